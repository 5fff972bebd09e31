// AVM1 loads into clips and levels: the transport that carries AVM1 data requests through
// the runtime's request queue, the records that let a clip give its loaded content back,
// and the installing of a loaded movie or image into its target clip in place.

#include <algorithm>
#include <exception>
#include <string>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/images/LoadedImage.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/network/Avm1Requests.h"
#include "avm1/objects/Avm1Object.h"
#include "base/core/DescribeException.h"
#include "base/gc/GcHeap.h"
#include "base/text/StringUtil.h"
#include "base/text/Utf.h"
#include "display/bitmap/BitmapObject.h"
#include "display/movieclip/MovieClip.h"
#include "display/object/DisplayObjectContainer.h"
#include "display/stage/Stage.h"
#include "gfx/Texture.h"
#include "player/runtime/SwfRuntime.h"
#include "player/services/Avm1StartupWrapperWatch.h"
#include "player/services/SwfMovieContext.h"
#include "swf/SwfHeader.h"
#include "swf/SwfMovie.h"
#include "swf/SwfParser.h"
#include "swf/SwfTimeline.h"

namespace Core {

namespace {

constexpr uint32_t LoadClipEvent = 1;
constexpr uint32_t UnloadClipEvent = 4;

bool IsBlank(const std::u16string& text) {
    return StringUtil::Trim(text).empty();
}

// A pin on a managed object for as long as the callbacks that share it live.
std::shared_ptr<void> Pin(GcObject* object) {
    GcHeap::Instance().AddRoot(object);
    return std::shared_ptr<void>(object,
                                 [](void* pinned) { GcHeap::Instance().RemoveRoot(static_cast<GcObject*>(pinned)); });
}

}  // namespace

// ---- hooks ----

void SwfRuntime::InstallAvm1LoadHooks(Avm1Context* context) {
    context->dataTransport = [this](Avm1DataRequest* request) {
        if (avm1TransportMode && request && request->kind == Avm1DataRequest::KindMovieLoad && startupWrapperWatch)
            startupWrapperWatch->NoteDataRequest(request, rootClip);
        return QueueAvm1DataRequest(request);
    };
    context->prepareClipForLoad = [this](MovieClip* clip) {
        if (!clip || clip->removed || clip == rootClip) return;
        AttachTimelineClipRecord(clip);
    };
    context->installLoadedMovie = [this](MovieClip* clip, const Bytes& bytes, const std::u16string& address) {
        return LoadAvm1MovieIntoClip(clip, bytes, address);
    };
    context->unloadClipMovie = [this](MovieClip* clip) { return RemoveTimelineClipRecord(clip); };
}

// ---- the transport ----

bool SwfRuntime::QueueAvm1DataRequest(Avm1DataRequest* request) {
    if (!request) return false;
    DisplayObject* target = request->target;
    const std::u16string base = target ? MovieUrlOf(target) : movieUrl;
    const std::u16string address = ResolveUrl(base, request->address);
    if (address.empty()) {
        request->Fail("The request URL is empty.");
        return true;
    }
    const bool post = request->method == Avm1DataRequest::MethodPost;
    if (diagnostics)
        diagnostics->ReportInfo(SwfDiagnostics::Category::Network,
                                std::string("AVM1 ") + (post ? "POST" : "GET") + " '" + Utf16ToUtf8(address) + "'");
    auto headers = std::make_shared<SwfHttpHeaderDictionary>();
    for (const auto& [name, values] : request->requestHeaders) headers->Set(name, values);
    const std::shared_ptr<void> pin = Pin(request);
    QueueNetworkRequest(
        address, post ? u"POST" : u"GET", request->body, request->contentType,
        [request, pin](Bytes data, const std::u16string& contentType, int64_t length) {
            request->Succeed(std::move(data), contentType, length);
        },
        [request, pin](const std::u16string& message) { request->Fail(Utf16ToUtf8(message)); },
        [request, pin](int64_t loaded, int64_t total) { request->ReportProgress(loaded, total); },
        [request, pin] { return request->GetState() == Avm1DataRequest::StateCancelled; }, headers, nullptr);
    return true;
}

// ---- clip records ----

void SwfRuntime::DisposeLoadedContent(Avm1LoadedContent& record) {
    record.image.reset();
    if (record.texture) record.texture->ReleaseGpuResources();
    record.texture.reset();
    record.imageUrl.reset();
    record.imageWebUrl.reset();
    SwfMovieContext* loaded = record.loadedContext;
    record.loadedContext = nullptr;
    if (!loaded) return;
    loaded->Dispose();
    const int32_t index = loaded->movieIndex;
    if (index >= 1 && static_cast<size_t>(index) < movies.size() && movies[index] == loaded) movies[index] = nullptr;
}

std::shared_ptr<SwfRuntime::Avm1LoadedContent> SwfRuntime::AttachTimelineClipRecord(MovieClip* clip) {
    if (!clip) return nullptr;
    std::shared_ptr<Avm1LoadedContent> record;
    if (loadedContentByClip.TryGetValue(clip, record) && record) {
        clip->ReplaceTimeline(record->previousOwner, nullptr, record->previousMovieIndex,
                              record->previousLoadedContentRoot);
        DisposeLoadedContent(*record);
    } else {
        record = std::make_shared<Avm1LoadedContent>();
        record->previousHost = dynamic_cast<SwfMovieContext*>(clip->GetOwner());
        record->previousOwner = clip->GetOwner();
        record->previousMovieIndex = clip->movieId;
        record->previousLoadedContentRoot = clip->movieRoot != 0;
        loadedContentByClip.Set(clip, record);
    }
    ForgetClip(clip);
    if (Avm1Context* context = avm1 ? avm1->GetContext() : nullptr) context->ForgetGraphicsSurface(clip);
    return record;
}

bool SwfRuntime::RemoveTimelineClipRecord(MovieClip* clip) {
    if (!clip) return false;
    Avm1Context* context = avm1 ? avm1->GetContext() : nullptr;
    std::shared_ptr<Avm1LoadedContent> record;
    if (!loadedContentByClip.TryGetValue(clip, record) || !record) {
        if (clip->removed || clip == rootClip || clip->movieRoot) return false;
        ForgetClip(clip);
        if (context) context->ForgetGraphicsSurface(clip);
        clip->ReplaceTimeline(clip->GetOwner(), nullptr, clip->movieId, clip->movieRoot != 0);
        RaiseClipEvent(clip, UnloadClipEvent);
        return true;
    }
    ForgetClip(clip);
    if (context) context->ForgetGraphicsSurface(clip);
    if (!clip->removed)
        clip->ReplaceTimeline(record->previousOwner, nullptr, record->previousMovieIndex,
                              record->previousLoadedContentRoot);
    DisposeLoadedContent(*record);
    loadedContentByClip.Remove(clip);
    if (!clip->removed) RaiseClipEvent(clip, UnloadClipEvent);
    return true;
}

// ---- installing loaded content ----

bool SwfRuntime::LoadAvm1MovieIntoClip(MovieClip* target, const Bytes& bytes, const std::u16string& url) {
    if (!target || target->removed || !bytes || bytes->empty()) return false;
    const std::u16string resolved = ResolveUrl(MovieUrlOf(target), url);

    if (LoadedImage::IsSupported(bytes->data(), bytes->size())) return PlaceAvm1Image(target, bytes, resolved);

    const Bytes movieBytes = FindEmbeddedMovie(bytes);
    const bool swf = movieBytes && movieBytes->size() > 2 &&
                     ((*movieBytes)[0] == 'F' || (*movieBytes)[0] == 'C' || (*movieBytes)[0] == 'Z') &&
                     (*movieBytes)[1] == 'W' && (*movieBytes)[2] == 'S';
    if (!swf) {
        if (diagnostics)
            diagnostics->ReportWarning(
                SwfDiagnostics::Category::Parser,
                "MovieClipLoader response '" + Utf16ToUtf8(resolved) + "' is not SWF, JPEG, PNG or GIF data.");
        return false;
    }
    std::shared_ptr<SwfMovie> movie;
    try {
        SwfParser parser(diagnostics);
        movie = parser.Parse(*movieBytes);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& failure) {
        if (diagnostics)
            diagnostics->ReportError(
                SwfDiagnostics::Category::Parser,
                "AVM1 nested SWF failed to parse: " + DescribeException(failure) + ": " + failure.what());
        return false;
    }
    if (!movie || !movie->mainTimeline) {
        if (diagnostics)
            diagnostics->ReportError(SwfDiagnostics::Category::Parser,
                                     "AVM1 nested SWF failed to parse: no main timeline");
        return false;
    }

    if (movie->isActionScript3 && target == rootClip && !isWorker) {
        pendingRootMovieBytes = movieBytes;
        pendingRootMovieUrl = resolved;
        return true;
    }

    std::optional<std::u16string> requestAddress;
    if (!IsBlank(pageUrl) && !url.empty()) {
        std::optional<std::u16string> base = GetClipRequestUrl(target);
        requestAddress = ResolveUrl(base ? *base : MovieUrlOf(target), url);
    }

    if (movie->hasBackgroundColor && stage && !stage->hasMovieColor && !stage->colorSetByScript) {
        const StageColor color{movie->backgroundColor[0], movie->backgroundColor[1], movie->backgroundColor[2],
                               movie->backgroundColor[3]};
        stage->color = color;
        stage->movieColor = color;
        stage->hasMovieColor = 1;
    }

    const bool stoppedClip = target != rootClip && !target->playing;
    const std::shared_ptr<Avm1LoadedContent> record = AttachTimelineClipRecord(target);

    int32_t movieId = 1;
    while (static_cast<size_t>(movieId) < movies.size() && movies[movieId]) ++movieId;
    SwfMovieContext* context = NewMovieContext(movie, movieId);
    context->url = resolved;
    context->requestUrl = requestAddress;
    if (movie->mainTimeline) context->framesLoaded = static_cast<int32_t>(movie->mainTimeline->frames.size());
    if (static_cast<size_t>(movieId) == movies.size())
        movies.push_back(context);
    else
        movies[movieId] = context;
    if (record) record->loadedContext = context;

    target->ReplaceTimeline(context, movie->mainTimeline, movieId, true);
    target->SetVisible(true);
    context->contentClip = target;

    Avm1Context* avm1Context = avm1 ? avm1->GetContext() : nullptr;
    if (avm1Context) avm1Context->RelinkBuiltinPrototype(target);
    if (avm1Context && target->GetParent() && target->GetParent()->isStage)
        if (Avm1Object* object = avm1Context->WrapDisplayObject(target))
            object->SetOwnMember(u"$version", Avm1Value::FromString(Avm1Builtins::MakeVersionString(avm1Context)),
                                 avm1Context);
    if (target == rootClip && stage && movie->header) {
        const SwfRect& bounds = movie->header->frameBounds;
        stage->frameRect = DisplayRect{bounds.xMin, bounds.xMax, bounds.yMin, bounds.yMax};
        stage->frameRate = movie->header->frameRate;
    }
    if (diagnostics && movie->header)
        diagnostics->ReportInfo(SwfDiagnostics::Category::Parser,
                                "AVM1 nested SWF loaded in place: " + SwfParser::DescribeHeader(*movie->header) + ", " +
                                    std::to_string(movie->characters.Count()) + " character(s).");
    if (!movie->isActionScript3 && avm1) {
        HashSet<int32_t> visited;
        RunMovieInitActions(context, target, visited, false);
    }
    RaiseClipEvent(target, LoadClipEvent);
    if (!stoppedClip) {
        target->ConstructFrame();
    } else if (!target->constructed) {
        target->playing = 0;
        target->deferredConstruction = 1;
    }
    return true;
}

bool SwfRuntime::PlaceAvm1Image(MovieClip* target, const Bytes& bytes, const std::u16string& resolved) {
    std::shared_ptr<Gfx::Texture2D> texture = LoadedImage::DecodeToTexture(bytes->data(), bytes->size());
    if (!texture) {
        if (diagnostics)
            diagnostics->ReportWarning(SwfDiagnostics::Category::Rendering,
                                       "MovieClipLoader could not decode image '" + Utf16ToUtf8(resolved) + "'.");
        return false;
    }
    const std::shared_ptr<Avm1LoadedContent> record = AttachTimelineClipRecord(target);
    if (!record) return false;
    target->ReplaceTimeline(record->previousOwner, nullptr, record->previousMovieIndex,
                            record->previousLoadedContentRoot);
    target->SetVisible(true);
    BitmapObject* bitmap = BitmapObject::CreateForImage(texture, true);
    bitmap->movieId = record->previousMovieIndex;
    bitmap->smoothing = true;
    target->AddChild(bitmap);
    record->texture = std::move(texture);
    record->image = bytes;
    record->imageUrl = resolved;
    if (const ClipUrlRecord* addresses = clipUrlRecords.Find(target))
        record->imageWebUrl = addresses->webAddress;
    else
        record->imageWebUrl.reset();
    return true;
}

std::optional<std::u16string> SwfRuntime::GetClipRequestUrl(MovieClip* clip) const {
    if (IsBlank(pageUrl)) return std::nullopt;
    const int32_t movieId = std::max(0, MovieIdOf(clip));
    const int32_t rootId = !movies.empty() && movies.front() ? movies.front()->movieIndex : 0;
    if (movieId == rootId) return StringUtil::Trim(pageUrl);
    for (const SwfMovieContext* context : movies)
        if (context && context->movieIndex == movieId) return context->requestUrl;
    return std::nullopt;
}

}  // namespace Core
