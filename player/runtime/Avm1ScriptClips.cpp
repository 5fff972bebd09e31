// Clips that AVM1 scripts make: createEmptyMovieClip and duplicateMovieClip (with the
// copies of buttons, videos and text fields it also makes). The copy of a clip raises its
// events in the order Flash uses for duplicates: load, then initialize and construct,
// unless a registered class takes over the construction.

#include <typeinfo>

#include "avm1/builtins/Avm1CoreClasses.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "display/button/ButtonObject.h"
#include "display/movieclip/MovieClip.h"
#include "display/text/TextFieldObject.h"
#include "display/video/VideoObject.h"
#include "player/runtime/SwfRuntime.h"
#include "player/services/SwfMovieContext.h"
#include "swf/sprite/SwfSpriteCharacter.h"
#include "swf/SwfTimeline.h"

namespace Core {

namespace {

constexpr int32_t LoadEvent = static_cast<int32_t>(::SwfClipEventFlags::Load);
constexpr int32_t InitializeEvent = static_cast<int32_t>(::SwfClipEventFlags::Initialize);
constexpr int32_t ConstructEvent = static_cast<int32_t>(::SwfClipEventFlags::Construct);

using Avm1Builtins::IsDepthInRange;

MovieClip* ParentClipOf(DisplayObject* object) {
    DisplayObjectContainer* parent = object ? object->GetParent() : nullptr;
    return parent ? parent->AsMovieClip() : nullptr;
}

// The copy takes the source's name, place and transforms.
void PlaceCopy(DisplayObject* copy, DisplayObject* source, MovieClip* parent, const std::u16string& name,
               int32_t depth) {
    copy->AssignName(name);
    parent->PlaceChildAtDepth(copy, depth);
    copy->SetMatrix(source->GetMatrix());
    copy->SetColorTransform(source->GetColorTransform());
}

}  // namespace

MovieClip* SwfRuntime::CreateEmptyMovieClip(MovieClip* parent, const std::u16string& name, int32_t depth) {
    if (!parent) return nullptr;
    auto* clip = GcNew<MovieClip>(this, std::make_shared<SwfTimeline>());
    clip->AssignName(name);
    clip->movieId = parent->movieId;
    parent->PlaceChildAtDepth(clip, depth);
    return clip;
}

DisplayObject* SwfRuntime::DuplicateMovieClip(DisplayObject* source, const std::u16string& name, int32_t depth,
                                              Avm1Object* initObject) {
    if (!source) return nullptr;
    if (auto* field = dynamic_cast<TextFieldObject*>(source)) return DuplicateTextField(field, name, depth);
    if (source->AsButton() || dynamic_cast<VideoObject*>(source)) return DuplicatePlainObject(source, name, depth);
    MovieClip* original = source->AsMovieClip();
    MovieClip* parent = ParentClipOf(source);
    if (!original || !parent || !IsDepthInRange(depth)) return nullptr;

    SwfMovieContext* context = ContextOf(parent);
    const uint16_t characterId = original->characterId;
    MovieClip* copy = nullptr;
    const std::shared_ptr<SwfCharacter> character =
        characterId != 0 ? ResolveCharacterDefinition(context, characterId) : nullptr;
    if (dynamic_cast<SwfSpriteCharacter*>(character.get())) {
        DisplayObject* made = InstantiateFrom(context, characterId, parent, nullptr);
        copy = made ? made->AsMovieClip() : nullptr;
        if (!copy) return nullptr;
    } else {
        copy = NewMovieClip(context, std::make_shared<SwfTimeline>());
        copy->movieId = context ? context->movieId : original->movieId;
    }
    PlaceCopy(copy, original, parent, name, depth);
    copy->clipActions = original->clipActions;
    copy->clipEventMask = original->clipEventMask;
    Avm1Context* script = avm1 ? avm1->GetContext() : nullptr;
    if (script) script->CopyGraphicsSurface(original, copy);

    ApplyAvm1RegisteredClass(copy, context, characterId, std::nullopt);
    RaiseClipEvent(copy, LoadEvent, false);
    copy->ConstructFrame();
    CopyAvm1InitObject(script ? script->WrapDisplayObject(copy) : nullptr, initObject);
    if (RunPendingAvm1Constructor(copy)) return copy;

    RaiseClipEvent(copy, InitializeEvent, false);
    // From SWF 6 the copy's construct handlers run at once instead of waiting in the queue.
    bool ranConstructHandlers = false;
    if (avm1 && SwfVersionOf(copy) >= 6) {
        const SwfClipActionList handlers = copy->clipActions;
        for (const auto& handler : handlers) {
            if (!handler || (handler->eventFlags & ::SwfClipEventFlags::Construct) == 0 || !handler->actions ||
                handler->actions->empty())
                continue;
            avm1->ExecuteOnLargeStack(handler->actions, copy, nullptr);
            ranConstructHandlers = true;
        }
    }
    RaiseClipEvent(copy, ConstructEvent, ranConstructHandlers);
    return copy;
}

DisplayObject* SwfRuntime::DuplicateTextField(TextFieldObject* source, const std::u16string& name, int32_t depth) {
    MovieClip* parent = ParentClipOf(source);
    if (!parent || !IsDepthInRange(depth) || source->characterId == 0) return nullptr;
    DisplayObject* made = InstantiateFrom(ContextOf(source), source->characterId, parent, nullptr);
    if (!dynamic_cast<TextFieldObject*>(made)) return nullptr;
    PlaceCopy(made, source, parent, name, depth);
    return made;
}

DisplayObject* SwfRuntime::DuplicatePlainObject(DisplayObject* source, const std::u16string& name, int32_t depth) {
    MovieClip* parent = ParentClipOf(source);
    if (!parent || !IsDepthInRange(depth) || source->characterId == 0) return nullptr;
    DisplayObject* made = InstantiateFrom(ContextOf(source), source->characterId, parent, nullptr);
    if (!made || typeid(*made) != typeid(*source)) return nullptr;
    PlaceCopy(made, source, parent, name, depth);
    return made;
}

}  // namespace Core
