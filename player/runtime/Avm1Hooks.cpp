// The hooks through which the AVM1 context asks the runtime, and the movie facts they
// answer from: byte counts, addresses, sandbox type, versions, loadable content.
//
// The load hooks (dataTransport, prepareClipForLoad, installLoadedMovie, unloadClipMovie)
// are installed with the loads (Avm1MovieLoads.cpp). Hooks whose runtime operation does not
// exist in this build stay empty, so the AVM1 side answers neutrally: drawIntoBitmap,
// queryBounds, loadLibraryBitmap, getClipWebUrl, isAvm2ConnectionName,
// sendToAvm2Connection, stopAllSounds, flushDeferredClipEvents, onTextFieldFontsChanged,
// measureDeviceText, policyFileResolver, xmlSocketOpener, showSettingsPanel,
// readLocalFile, dispatchAsyncCallback, builtinInstaller and externalCallHandler.

#include "player/runtime/SwfRuntime.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/loading/Avm1LoadedData.h"
#include "base/uri/Uri.h"
#include "display/movieclip/MovieClip.h"
#include "display/object/DisplayObjectContainer.h"
#include "display/stage/Stage.h"
#include "input/SwfInputManager.h"
#include "player/services/SwfMovieContext.h"
#include "render/textures/SwfTextureCache.h"
#include "swf/SwfHeader.h"
#include "swf/SwfMovie.h"
#include "swf/SwfTimeline.h"
#include "swf/font/SwfFontCharacter.h"

namespace Core {

namespace {

constexpr uint32_t DataClipEvent = 256;
constexpr int32_t RollOverEvent = 0x2000;
constexpr int32_t RollOutEvent = 0x4000;

// An absolute address whose scheme is http or https (any case) and that names a host.
bool IsHttpAddress(const std::u16string& address) {
    Uri uri;
    return Uri::TryCreate(address, UriKind::Absolute, uri) &&
           (uri.GetScheme() == u"http" || uri.GetScheme() == u"https") && !uri.GetHost().empty();
}

uint32_t LittleEndian32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

uint32_t ClampToUint32(size_t value) { return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(value); }

}  // namespace

// ---- hook installation ----

void SwfRuntime::InstallAvm1Hooks(Avm1Context* context) {
    context->getMovieTime = [this] { return GetMovieTimeMilliseconds(); };
    context->getClipBytesTotal = [this](MovieClip* clip) { return GetClipBytesTotal(clip); };
    context->getClipBytesLoaded = [this](MovieClip* clip) { return GetAvm1ClipBytesLoaded(clip); };
    context->getClipProgressBytes = [this](MovieClip* clip) { return GetClipLoadedBytes(clip); };
    context->isClipShowingImage = [this](MovieClip* clip) {
        const std::shared_ptr<Avm1LoadedContent>* record = clip ? loadedContentByClip.FindValue(clip) : nullptr;
        return record && *record && (*record)->image != nullptr;
    };
    context->onClipMovieInstalled = [this](MovieClip* clip, const std::optional<std::u16string>& url) {
        RecordClipMovieUrl(clip, url);
    };
    context->isButtonLikeClip = [this](MovieClip* clip) { return IsMouseActiveClip(clip); };
    context->onFocusMoved = [this](DisplayObject* object) { MoveAvm1Focus(object); };
    context->isInAvm1Content = [this](DisplayObject* object) { return !avm2 || IsInAvm1Content(object); };
    context->isLoadableContent = [](const Bytes& bytes) { return IsAvm1LoadableContent(bytes); };
    context->swfVersionResolver = [this](MovieClip* clip) { return GetDisplayObjectSwfVersion(clip); };
    context->getPointerPosition = [this] { return input ? input->GetPointerPosition() : DisplayPoint{}; };
    context->getClipUrl = [this](MovieClip* clip) { return GetClipBaseUrl(clip); };
    context->getRequestBaseUrl = [this](MovieClip* clip) -> std::optional<std::u16string> { return MovieUrlOf(clip); };
    context->getSandboxType = [this](MovieClip* clip) { return GetAvm1SandboxType(clip); };
    // Bitmap fills of script drawing name their BitmapData by an id of the root movie's
    // texture cache, which hands out ids from the top of the range down.
    context->getSurfaceTextureId = [this](const std::shared_ptr<SwfBitmapSurface>& surface) -> uint16_t {
        SwfMovieContext* root = movies.empty() ? nullptr : movies.front();
        Rendering::SwfTextureCache* cache = root ? root->GetTextureCache() : nullptr;
        return cache ? cache->RegisterSurface(surface) : 0;
    };
    context->getQuality = [this] { return qualityName; };
    context->setQuality = [this](const std::u16string& name) { SetQualityByName(name); };
    context->requestUpdateAfterEvent = [this] { NotifyStateChanged(); };
    context->getEventSequence = [] { return SwfQueuedAction::CurrentSequence(); };
    context->runInitAndConstructActionsSince = [this](int64_t sequence) { RunInitAndConstructActionsSince(sequence); };
    context->stage = stage;
    context->attachMovie = [this](MovieClip* parent, const std::u16string& linkageName,
                                  const std::u16string& instanceName, int32_t depth, Avm1Object* initObject) {
        return AttachMovieFromLibrary(parent, linkageName, instanceName, depth, initObject);
    };
    context->createEmptyMovieClip = [this](MovieClip* parent, const std::u16string& name, int32_t depth) {
        return CreateEmptyMovieClip(parent, name, depth);
    };
    context->duplicateMovieClip = [this](DisplayObject* source, const std::u16string& name, int32_t depth,
                                         Avm1Object* initObject) {
        return DuplicateMovieClip(source, name, depth, initObject);
    };
    context->findFontCharacter = [this](int32_t movieId, uint16_t fontId) { return FindFontCharacter(movieId, fontId); };
    context->onNavigation = [this](const Avm1NavigationRequest& request, bool hasSubscribers) {
        if (!request.handled) NoteAvm1Navigation(request, hasSubscribers);
    };
    context->raiseDataEvent = [this](MovieClip* clip) {
        if (clip) RaiseClipEvent(clip, DataClipEvent);
    };
    InstallAvm1TextFieldHooks(context);
    context->callProductFunction = [](const std::u16string& name, const std::vector<SwfExternalValue>&,
                                      SwfExternalValue& result) { return AnswerProductCall(name, result); };
    InstallAvm1LoadHooks(context);
}

bool SwfRuntime::AnswerProductCall(const std::u16string& name, SwfExternalValue& result) {
    // Exactly "Vorbelin.stick": the position of an on-screen touch stick. No touch controls
    // are shown by this player, so the answer is null; the call still counts as handled.
    if (name != u"Vorbelin.stick") return false;
    result = SwfExternalValue{};
    return true;
}

// ---- focus ----

void SwfRuntime::MoveAvm1Focus(DisplayObject* object) {
    if (!avm1 || !input) return;
    // The input manager keeps its focus on its stage.
    Stage* focusStage = input->stage ? input->stage : stage;
    if (!focusStage) return;
    DisplayObject* previous = focusStage->GetFocus();
    focusStage->SetFocus(object, true);
    if (previous)
        if (DisplayObjectContainer* container = previous->AsContainer()) DispatchButtonEvent(container, RollOutEvent);
    if (object)
        if (DisplayObjectContainer* container = object->AsContainer()) DispatchButtonEvent(container, RollOverEvent);
}

// ---- startup-wrapper watch ----

void SwfRuntime::ConfigureAvm1DataTransport(bool mode) { avm1TransportMode = mode; }

void SwfRuntime::NoteAvm1Navigation(const Avm1NavigationRequest& request, bool hasSubscribers) {
    if (!startupWrapperWatch || request.loadVariables) return;
    if (request.loadTarget) {
        startupWrapperWatch->NoteMovieNavigation(rootClip, hasSubscribers);
    } else {
        startupWrapperWatch->NoteOtherNavigation(rootClip);
    }
}

// ---- addresses ----

void SwfRuntime::RecordClipMovieUrl(MovieClip* clip, const std::optional<std::u16string>& address) {
    if (!clip) return;
    if (!address || address->empty()) {
        clipUrlRecords.Remove(clip);
        return;
    }
    const SwfMovieContext* context = FindMovieContext(MovieIdOf(clip));
    const std::u16string base = context ? context->url : movieUrl;
    ClipUrlRecord record;
    record.address = ResolveUrl(base, *address);
    if (!pageUrl.empty()) record.webAddress = ResolveUrl(MovieUrlOf(clip), *address);
    clipUrlRecords[clip] = std::move(record);
}

std::optional<std::u16string> SwfRuntime::GetClipBaseUrl(MovieClip* clip) const {
    if (clip)
        if (const ClipUrlRecord* record = const_cast<GcWeakTable<DisplayObject, ClipUrlRecord>&>(clipUrlRecords).Find(clip))
            return record->address;
    if (const SwfMovieContext* context = FindMovieContext(clip ? clip->movieId : 0)) return context->url;
    return movieUrl;
}

Avm1SandboxType SwfRuntime::GetAvm1SandboxType(MovieClip* clip) const {
    const SwfMovieContext* context = FindMovieContext(clip ? clip->movieId : 0);
    if (!context)
        for (const SwfMovieContext* candidate : movies)
            if (candidate) {
                context = candidate;
                break;
            }
    const std::u16string& address = context ? context->url : movieUrl;
    if (IsHttpAddress(address) || IsHttpAddress(pageUrl)) return Avm1SandboxType::Remote;
    if (context && context->trustedLocal) return Avm1SandboxType::LocalTrusted;
    if (context && context->movie && context->movie->useNetwork) return Avm1SandboxType::LocalWithNetwork;
    return Avm1SandboxType::LocalWithFile;
}

// ---- movie facts ----

int32_t SwfRuntime::GetDisplayObjectSwfVersion(const DisplayObject* object) const {
    const int32_t movieId = object ? object->movieId : 0;
    for (const SwfMovieContext* context : movies)
        if (context && context->movieId == movieId && context->movie && context->movie->header)
            return context->movie->header->version;
    if (rootMovie && rootMovie->header) return rootMovie->header->version;
    return 7;
}

bool SwfRuntime::IsMovieRootClip(const MovieClip* clip) const {
    if (!clip) return false;
    if (clip == rootClip) return true;
    for (const SwfMovieContext* context : movies)
        if (context && context->contentClip == clip) return true;
    const Avm1ClipMarks* marks = const_cast<SwfRuntime*>(this)->FindClipMarks(clip);
    return marks && marks->loadedContentRoot;
}

namespace {

// The header of the movie with that id: its context's movie, else the root movie when no
// context has the id; null when there is none.
const SwfHeader* HeaderOfMovie(const SwfMovieContext* context, const std::shared_ptr<SwfMovie>& rootMovie) {
    if (context) return context->movie && context->movie->header ? context->movie->header.get() : nullptr;
    return rootMovie && rootMovie->header ? rootMovie->header.get() : nullptr;
}

int32_t SpriteDataLength(const MovieClip* clip) {
    const std::shared_ptr<SwfTimeline>& timeline = clip->GetTimeline();
    return timeline ? std::max(0, timeline->bodyLength) : 0;
}

}  // namespace

uint32_t SwfRuntime::GetClipBytesTotal(MovieClip* clip) const {
    if (clip) {
        const std::shared_ptr<Avm1LoadedContent>* record = loadedContentByClip.FindValue(clip);
        if (record && *record && (*record)->image) return ClampToUint32((*record)->image->size());
        if (!IsMovieRootClip(clip)) return static_cast<uint32_t>(SpriteDataLength(clip));
    }
    const SwfHeader* header = HeaderOfMovie(FindMovieContext(clip ? clip->movieId : 0), rootMovie);
    return header ? header->declaredLength : 0;
}

uint32_t SwfRuntime::GetClipLoadedBytes(MovieClip* clip) const {
    if (clip) {
        const std::shared_ptr<Avm1LoadedContent>* record = loadedContentByClip.FindValue(clip);
        if (record && *record && (*record)->image) return ClampToUint32((*record)->image->size());
    }
    const SwfHeader* header = HeaderOfMovie(FindMovieContext(clip ? clip->movieId : 0), rootMovie);
    if (!header) return 0;
    uint32_t value = header->fileLength > 0 ? static_cast<uint32_t>(header->fileLength) : header->declaredLength;
    if (clip && !IsMovieRootClip(clip) && header->declaredLength != 0) {
        const double share = static_cast<double>(SpriteDataLength(clip)) / header->declaredLength * value;
        value = static_cast<uint32_t>(std::min(std::floor(share), 4294967295.0));
    }
    return value;
}

uint32_t SwfRuntime::GetAvm1ClipBytesLoaded(MovieClip* clip) const {
    if (clip && IsMovieRootClip(clip) && !loadedContentByClip.FindValue(clip)) {
        const SwfHeader* header = HeaderOfMovie(FindMovieContext(clip->movieId), rootMovie);
        // The bytes of the movie that are present: fewer than declared while it streams.
        if (header && header->declaredLength >= 9 && header->effectiveLength >= 0 &&
            static_cast<uint32_t>(header->effectiveLength) < header->declaredLength)
            return static_cast<uint32_t>(header->effectiveLength);
    }
    return GetClipBytesTotal(clip);
}

double SwfRuntime::GetMovieTimeMilliseconds() const { return movieClockEnabled ? movieClock.ElapsedMilliseconds() : 0.0; }

// ---- loaded bytes ----

SwfRuntime::Bytes SwfRuntime::FindEmbeddedMovie(const Bytes& bytes) {
    if (!bytes || bytes->size() < 8) return bytes;
    const std::vector<uint8_t>& data = *bytes;
    const size_t size = data.size();
    for (size_t at = 0; at + 8 <= size; ++at) {
        const uint8_t kind = data[at];
        if ((kind != 'F' && kind != 'C' && kind != 'Z') || data[at + 1] != 'W' || data[at + 2] != 'S') continue;
        const uint32_t length = LittleEndian32(&data[at + 4]);
        if (length <= 7) continue;
        size_t end = size;
        if (kind == 'F') {
            // An uncompressed file must fit whole; its length field cannot be 2 GB or more.
            if ((length & 0x80000000u) != 0 || size - at < length) continue;
            end = at + length;
        }
        if (at == 0 && end == size) return bytes;
        return std::make_shared<const std::vector<uint8_t>>(data.begin() + static_cast<std::ptrdiff_t>(at),
                                                            data.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return bytes;
}

bool SwfRuntime::IsAvm1LoadableContent(const Bytes& bytes) {
    if (!bytes || bytes->empty()) return false;
    if (IsImageData(bytes->data(), bytes->size())) return true;
    const Bytes movie = FindEmbeddedMovie(bytes);
    if (!movie || movie->size() <= 2) return false;
    const uint8_t kind = (*movie)[0];
    return (kind == 'F' || kind == 'C' || kind == 'Z') && (*movie)[1] == 'W' && (*movie)[2] == 'S';
}

}  // namespace Core
