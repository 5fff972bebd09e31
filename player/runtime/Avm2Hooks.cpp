// The hooks of the AS3 machine: the runtime's answers to what the machine does not own.
// A hook whose runtime service is not built yet stays empty, and the machine behaves as
// without a runtime for it.

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "audio/SwfAudioManager.h"
#include "avm1/network/Avm1Requests.h"
#include "avm2/Avm2Object.h"
#include "avm2/Avm2Runtime.h"
#include "avm2/Avm2Value.h"
#include "display/button/ButtonObject.h"
#include "display/movieclip/MovieClip.h"
#include "display/stage/Stage.h"
#include "input/SwfInputManager.h"
#include "player/runtime/SwfRuntime.h"
#include "player/services/SwfMovieContext.h"
#include "swf/SwfMovie.h"
#include "swf/SwfTimeline.h"

namespace Core {

namespace {

// The 64-bit FNV prime, and the stamp's start value.
constexpr uint64_t StampPrime = 0x100000001B3ull;
constexpr uint64_t StampSeed = 0x14650FB0739D0383ull;

// Process-wide creation numbers of movie contexts, from 1.
std::atomic<uint64_t> nextMovieContextSerial{0};

// Display-list walks stop here: deeper chains are malformed.
constexpr int32_t MaxAncestorSteps = 4096;

}  // namespace

void SwfRuntime::InstallAvm2Hooks(Avm2Runtime& machine) {
    Avm2RuntimeHooks& hooks = machine.hooks;
    hooks.getRootMovieBytes = [this]() {
        return sourceBytes ? DecompressSwfForLoaderBytes(sourceBytes) : RebuildMovieBytes();
    };
    hooks.swfVersionResolver = [this](DisplayObject* object) { return SwfVersionOf(object); };
    hooks.isInAvm1Content = [this](DisplayObject* object) { return IsInAvm1Content(object); };
    hooks.getPointerPosition = [this]() {
        return input ? input->GetPointerPosition() : DisplayPoint{};
    };
    hooks.isKeyDown = [this](int32_t keyCode) { return input && input->IsKeyDown(keyCode); };
    hooks.getMovieTime = [this]() { return GetMovieTimeMilliseconds(); };
    hooks.getQuality = [this]() { return qualityName; };
    hooks.setQuality = [this](const std::u16string& name) { SetQualityByName(name); };
    hooks.createScriptContainer = [this]() -> DisplayObjectContainer* { return CreateScriptClip(); };
    hooks.createScriptClip = [this]() { return CreateScriptClip(); };
    hooks.setSoundTransform = [this](float volume, float pan) { SetAvm2SoundTransform(volume, pan); };
    hooks.findSymbolId = [this](const std::u16string& name) { return FindAvm2SymbolId(name); };
    hooks.instantiateSymbol = [this](const std::u16string& name) { return InstantiateAvm2Symbol(name); };
    hooks.hasSymbolForClass = [this](const std::u16string& name) { return HasSymbolForClass(name); };
    hooks.getLibraryStamp = [this]() { return GetLibraryStamp(); };
    hooks.bindTimelineChildren = [this](Avm2Object* instance, DisplayObjectContainer* container) {
        BindAvm2NamedChildren(instance, container);
    };
    hooks.onButtonConstructed = [this](ButtonObject* button) {
        if (button) avm2ButtonsConstructed[button] = true;
    };
    hooks.fsCommand = [this](const std::u16string& command, const std::u16string& arguments) {
        fsCommandRequested.Invoke(Avm1FsCommandRequest{command, arguments});
    };
    // The player's replacement transport; the runtime's own comes with the request queue.
    if (avm2NetworkTransport) hooks.networkTransport = avm2NetworkTransport;
    hooks.postToMainThread = [this](std::function<void()> callback) { PostToMainThread(std::move(callback)); };
    hooks.onContentUnloaded = [this](DisplayObject* object) { OnAvm2ContentUnloaded(object); };
}

bool SwfRuntime::WantsAvm2ContextMenuEvent(DisplayObjectContainer* target) {
    if (!avm2 || !target) return false;
    try {
        if (!avm2->stage || avm2->stage->showDefaultContextMenu) return true;
        DisplayObject* object = target;
        for (int32_t step = 0; object && step < MaxAncestorSteps; ++step, object = object->GetParent()) {
            Avm2Object* wrapper = nullptr;
            if (!avm2->TryGetDisplayObjectWrapper(object, wrapper) || !wrapper) continue;
            if (!wrapper->GetPublicProperty(u"__contextMenu").IsNullOrUndefined()) return true;
            if (avm2->HasEventListener(wrapper, u"contextMenu")) return true;
        }
    } catch (const std::exception&) {
        return false;
    }
    return false;
}

MovieClip* SwfRuntime::CreateScriptClip() {
    SwfMovieContext* context = movies.empty() ? nullptr : movies.front();
    MovieClip* clip = NewMovieClip(context, std::make_shared<SwfTimeline>());
    if (context) clip->movieId = context->movieId;
    return clip;
}

uint16_t SwfRuntime::FindAvm2SymbolId(const std::u16string& className) const {
    if (className.empty() || !rootMovie) return 0;
    const auto find = [this](const std::u16string& name) -> const SwfSymbolClassEntry* {
        for (const SwfSymbolClassEntry& entry : rootMovie->symbolClasses)
            if (entry.className == name) return &entry;
        return nullptr;
    };
    if (const SwfSymbolClassEntry* entry = find(className)) return entry->id;
    std::u16string dotted = className;
    for (size_t at = dotted.find(u"::"); at != std::u16string::npos; at = dotted.find(u"::", at + 1))
        dotted.replace(at, 2, u".");
    if (dotted != className)
        if (const SwfSymbolClassEntry* entry = find(dotted)) return entry->id;
    return 0;
}

bool SwfRuntime::HasSymbolForClass(const std::u16string& className) const {
    if (className.empty()) return false;
    for (const SwfMovieContext* context : movies) {
        if (!context || !context->movie) continue;
        for (const SwfSymbolClassEntry& entry : context->movie->symbolClasses)
            if (entry.id != 0 && entry.className == className && context->movie->GetCharacter(entry.id)) return true;
    }
    return false;
}

uint64_t SwfRuntime::GetLibraryStamp() {
    uint64_t h = (static_cast<uint64_t>(movies.size()) ^ StampSeed) * StampPrime;
    for (SwfMovieContext* context : movies) {
        if (!context) {
            h *= StampPrime;
            continue;
        }
        MovieContextSerial& serial = movieContextSerials[context];
        if (serial.value == 0) serial.value = nextMovieContextSerial.fetch_add(1, std::memory_order_relaxed) + 1;
        h = (h ^ serial.value) * StampPrime;
        uint64_t v = 0;
        if (const SwfMovie* movie = context->movie.get()) {
            // Two counters of the movie's loaded content: characters plus class links, and
            // the main timeline's frames. Their difference changes when either grows alone.
            const uint32_t a = static_cast<uint32_t>(movie->characters.Count()) +
                               static_cast<uint32_t>(movie->symbolClasses.size());
            const uint32_t b = movie->mainTimeline ? static_cast<uint32_t>(movie->mainTimeline->frames.size()) : 0u;
            const int32_t difference = static_cast<int32_t>(a - b);
            v = static_cast<uint64_t>(static_cast<int64_t>(difference)) + 1;
        }
        h = (h ^ v) * StampPrime;
    }
    return h;
}

void SwfRuntime::SetAvm2SoundTransform(float volume, float pan) {
    // NaN counts as the lower bound.
    masterVolume = volume >= 0.0f ? std::min(volume, 1.0f) : 0.0f;
    masterPan = pan >= -1.0f ? std::min(pan, 1.0f) : -1.0f;
    for (SwfMovieContext* context : movies) {
        if (!context || !context->audio) continue;
        context->audio->SetMasterVolume(masterVolume);
        context->audio->SetMasterPan(masterPan);
    }
}

void SwfRuntime::OnAvm2ContentUnloaded(DisplayObject* object) {
    MovieClip* clip = object ? object->AsMovieClip() : nullptr;
    if (!clip || clip->movieId <= 0) return;
    SwfMovieContext* context = FindMovieContext(clip->movieId);
    if (!context || (!movies.empty() && context == movies.front())) return;
    if (context->contentClip == clip) context->contentClip = nullptr;
}

bool SwfRuntime::IsInAvm1Content(DisplayObject* object) {
    for (int32_t step = 0; object && step < MaxAncestorSteps; ++step, object = object->GetParent()) {
        if (!object->AsMovieClip()) continue;
        const Avm1ClipMarks* marks = FindClipMarks(object);
        if (marks && marks->avm1ContentInAvm2Loader) return true;
    }
    return false;
}

}  // namespace Core
