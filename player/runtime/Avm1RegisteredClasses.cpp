// AVM1 registered classes (Object.registerClass) and library attachment (attachMovie):
// finding a clip's class, linking its script object to the class prototype, running the
// constructor, and building instances of exported symbols. Also the import-chain walk that
// both this and the timeline binding use to reach a character's definition.

#include <utility>

#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1Object.h"
#include "display/movieclip/MovieClip.h"
#include "player/runtime/SwfClipEventFlags.h"
#include "player/runtime/SwfRuntime.h"
#include "player/services/SwfMovieContext.h"
#include "swf/SwfHeader.h"
#include "swf/SwfMovie.h"
#include "swf/SwfTimeline.h"

namespace Core {

namespace {

bool IsAbsentOrEmpty(const std::optional<std::u16string>& name) {
    return !name || name->empty();
}

}  // namespace

// ---- import chains ----

bool SwfRuntime::FindImportedCharacter(const SwfMovieContext* context, uint16_t characterId, SwfMovieContext*& source,
                                       uint16_t& sourceId) const {
    source = nullptr;
    sourceId = 0;
    if (!context || !context->movie) return false;
    for (const auto& block : context->movie->imports) {
        if (!block) continue;
        for (const auto& asset : block->assets) {
            if (!asset || asset->assetId != characterId) continue;
            const ImportRecord* record = importedLibraries.FindValue(block->url);
            if (!record) return false;  // library not loaded: an unresolved import
            const SwfMovie* library = record->movie     ? record->movie.get()
                                      : record->context ? record->context->movie.get()
                                                        : nullptr;
            uint16_t exportedId = 0;
            if (!library || !LookupExportByName(library, asset->assetName, exportedId)) return false;
            source = record->context;
            sourceId = exportedId;
            return true;
        }
    }
    return false;
}

bool SwfRuntime::HasUnresolvedImport(const SwfMovieContext* context, uint16_t characterId) const {
    if (!context || !context->movie) return false;
    for (const auto& block : context->movie->imports) {
        if (!block) continue;
        for (const auto& asset : block->assets) {
            if (!asset || asset->assetId != characterId) continue;
            SwfMovieContext* source = nullptr;
            uint16_t sourceId = 0;
            return !FindImportedCharacter(context, characterId, source, sourceId);
        }
    }
    return false;
}

std::shared_ptr<SwfCharacter> SwfRuntime::ResolveCharacterDefinition(SwfMovieContext* context,
                                                                     uint16_t characterId) const {
    for (int32_t lookups = 1;; ++lookups) {
        if (lookups > MaxImportLookups || !context) return nullptr;
        SwfMovieContext* source = nullptr;
        uint16_t sourceId = 0;
        if (!FindImportedCharacter(context, characterId, source, sourceId)) break;
        context = source;
        characterId = sourceId;
    }
    if (HasUnresolvedImport(context, characterId) || !context->movie) return nullptr;
    return context->movie->GetCharacter(characterId);
}

// ---- registered classes ----

void SwfRuntime::ApplyAvm1RegisteredClass(DisplayObjectContainer* container, SwfMovieContext* context,
                                          uint16_t characterId, const std::optional<std::u16string>& linkageName) {
    MovieClip* clip = container ? container->AsMovieClip() : nullptr;
    Avm1Context* script = avm1 ? avm1->GetContext() : nullptr;
    if (!clip || !script) return;
    if (pendingClassByClip.ContainsKey(clip) || classAppliedClips.Contains(clip)) return;

    std::optional<std::u16string> name = linkageName;
    if (IsAbsentOrEmpty(name) && context && context->movie) {
        if (const std::u16string* exported = context->movie->exportNames.FindValue(characterId)) name = *exported;
    }
    SwfMovieContext* own = FindMovieContext(clip->movieId);
    if (IsAbsentOrEmpty(name) && own && own->movie) {
        const uint16_t definitionId = clip->characterRef ? clip->characterRef->id : 0;
        if (const std::u16string* exported = own->movie->exportNames.FindValue(definitionId)) name = *exported;
    }
    if (IsAbsentOrEmpty(name) && clip->characterRef && clip->characterRef->className)
        name = clip->characterRef->className;
    if (IsAbsentOrEmpty(name)) return;

    const int32_t version =
        own && own->movie && own->movie->header ? own->movie->header->version : script->defaultSwfVersion;
    auto* constructor = dynamic_cast<Avm1Function*>(script->TryGetRegisteredClass(version, *name));
    if (!constructor && own && own->movie) {
        // The same symbol exported under another name may be the one a class was registered for.
        for (const auto& [exportName, exportedId] : own->movie->exportIds) {
            if (exportedId != clip->characterId || exportName == *name) continue;
            constructor = dynamic_cast<Avm1Function*>(script->TryGetRegisteredClass(version, exportName));
            if (constructor) break;
        }
    }
    if (!constructor) return;

    Avm1Object* self = script->WrapDisplayObject(clip);
    if (!self) return;
    Avm1Value prototype;
    if (constructor->TryGetOwnMember(u"prototype", prototype))
        self->SetOwnMember(u"__proto__", prototype);
    else
        self->ClearPrototype();
    pendingClassByClip.Set(clip, constructor);
}

bool SwfRuntime::RunPendingAvm1Constructor(MovieClip* clip) {
    GcObject* registered = nullptr;
    if (!clip || !pendingClassByClip.TryGetValue(clip, registered)) return false;
    pendingClassByClip.Remove(clip);
    if (!classAppliedClips.Add(clip)) return true;
    Avm1Context* script = avm1 ? avm1->GetContext() : nullptr;
    auto* constructor = dynamic_cast<Avm1Function*>(registered);
    if (script && constructor) {
        if (Avm1Object* self = script->WrapDisplayObject(clip))
            constructor->InvokeAsScriptFrame(script, Avm1Value::FromObject(self), {});
    }
    return true;
}

// ---- library attachment ----

bool SwfRuntime::LookupExportByName(const SwfMovie* movie, const std::u16string& name, uint16_t& characterId) {
    characterId = 0;
    if (!movie) return false;
    if (const uint16_t* exact = movie->exportIds.FindValue(name)) {
        characterId = *exact;
        return true;
    }
    for (const auto& [exportName, exportedId] : movie->exportIds) {
        if (SwfLabelEqual::Equal(exportName, name)) {
            characterId = exportedId;
            return true;
        }
    }
    return false;
}

bool SwfRuntime::IsExportFrameLoaded(SwfMovieContext* context, const std::u16string& linkageName) {
    if (!context || !context->movie || context->movie->isActionScript3) return true;
    const SwfMovie& movie = *context->movie;
    if (const int32_t* frame = movie.exportFrames.FindValue(linkageName)) return context->framesLoaded >= *frame;
    for (const auto& [exportName, frame] : movie.exportFrames) {
        if (SwfLabelEqual::Equal(exportName, linkageName)) return context->framesLoaded >= frame;
    }
    return true;
}

void SwfRuntime::CopyAvm1InitObject(Avm1Object* target, Avm1Object* initObject) {
    Avm1Context* script = avm1 ? avm1->GetContext() : nullptr;
    if (!target || !initObject || !script) return;
    // In for-in order: the newest member first.
    for (const std::u16string& name : initObject->GetEnumerableNames(script))
        target->SetMember(name, initObject->GetMember(name, script), script);
}

DisplayObject* SwfRuntime::AttachMovieFromLibrary(MovieClip* parent, const std::u16string& linkageName,
                                                  const std::u16string& instanceName, int32_t depth,
                                                  Avm1Object* initObject) {
    if (!parent || linkageName.empty()) return nullptr;
    SwfMovieContext* context = ContextOf(parent);
    uint16_t characterId = 0;
    if (!context || !LookupExportByName(context->movie.get(), linkageName, characterId)) return nullptr;
    if (!IsExportFrameLoaded(context, linkageName)) return nullptr;
    if (!ResolveCharacterDefinition(context, characterId)) return nullptr;

    // Built from the exporting movie's own id: InstantiateFrom follows imports itself.
    DisplayObject* instance = InstantiateFrom(context, characterId, parent, nullptr);
    if (!instance) return nullptr;
    instance->AssignName(instanceName);
    parent->PlaceChildAtDepth(instance, depth);

    MovieClip* clip = instance->AsMovieClip();
    if (clip) ApplyAvm1RegisteredClass(clip, context, characterId, linkageName);
    Avm1Context* script = avm1 ? avm1->GetContext() : nullptr;
    Avm1Object* self = script ? script->WrapDisplayObject(instance) : nullptr;
    if (clip) {
        clip->ConstructFrame();
        CopyAvm1InitObject(self, initObject);
        RunPendingAvm1Constructor(clip);
        RaiseClipEvent(clip, static_cast<int32_t>(::SwfClipEventFlags::Initialize), false);
        RaiseClipEvent(clip, static_cast<int32_t>(::SwfClipEventFlags::Construct), false);
        RaiseClipEvent(clip, static_cast<int32_t>(::SwfClipEventFlags::Load), false);
    }
    return instance;
}

}  // namespace Core
