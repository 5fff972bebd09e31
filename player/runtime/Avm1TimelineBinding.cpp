// AVM1 timeline children: what a clip's timeline gives each object it places (registered
// class, automatic instance name, the parent's member, text-variable bindings, AS2
// replacements of the built-in classes), and the small queries used around it.

#include <string>
#include <typeinfo>
#include <utility>

#include "avm1/context/Avm1Context.h"
#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "display/button/ButtonObject.h"
#include "display/movieclip/MovieClip.h"
#include "player/runtime/SwfRuntime.h"
#include "player/services/SwfMovieContext.h"
#include "swf/SwfMovie.h"
#include "swf/button/SwfButtonCharacter.h"
#include "swf/media/SwfVideoCharacter.h"
#include "swf/sprite/SwfSpriteCharacter.h"
#include "swf/text/SwfEditTextCharacter.h"

namespace Core {

namespace {

// Movie clips, buttons and text fields carry AVM1 instance names; shapes, static text,
// bitmaps and videos do not.
bool TakesAutomaticName(const DisplayObject* object) {
    auto* mutableObject = const_cast<DisplayObject*>(object);
    return mutableObject->AsMovieClip() || mutableObject->AsButton() || SwfRuntime::IsAvm1TextField(object);
}

}  // namespace

bool SwfRuntime::IsAvm1TextField(const DisplayObject* object) {
    return object && dynamic_cast<const SwfEditTextCharacter*>(object->characterRef.get()) != nullptr;
}

SwfMovieContext* SwfRuntime::ContextOf(const DisplayObject* object) const {
    if (object)
        if (SwfMovieContext* context = FindMovieContext(object->movieId)) return context;
    return movies.empty() ? nullptr : movies.front();
}

std::u16string SwfRuntime::NextAvm1InstanceName() {
    // The counter wraps like the signed 32-bit number it is; names after the wrap carry a
    // minus sign but still never repeat a live name in practice.
    avm1InstanceCounter = static_cast<int32_t>(static_cast<uint32_t>(avm1InstanceCounter) + 1u);
    const std::string digits = std::to_string(avm1InstanceCounter);
    std::u16string name = u"instance";
    name.append(digits.begin(), digits.end());
    return name;
}

void SwfRuntime::BindTimelineChild(MovieClip* parent, DisplayObject* child) {
    if (!avm1 || !parent || !child) return;
    Avm1Context* script = avm1->GetContext();

    if (MovieClip* clip = child->AsMovieClip()) {
        SwfMovieContext* context = ContextOf(parent);
        ApplyAvm1RegisteredClass(clip, context, clip->characterId, std::nullopt);
        if (!pendingClassByClip.ContainsKey(clip) && !classAppliedClips.Contains(clip)) {
            const bool exported =
                context && context->movie && context->movie->exportNames.ContainsKey(clip->characterId);
            const bool linked =
                clip->characterRef && clip->characterRef->className && !clip->characterRef->className->empty();
            if (exported || linked) pendingAttachByClip.Set(clip, PendingAttach{context, clip->characterId});
        }
    }

    const bool avm2Parent = IsAvm2Timeline(parent);
    if (!child->HasNonEmptyName() && !child->nameFromTimeline && !avm2Parent && TakesAutomaticName(child))
        child->SetName(NextAvm1InstanceName());

    ButtonObject* button = child->AsButton();
    if (button && !avm2Parent) NameButtonStateChildren(button);

    if (child->HasNonEmptyName() && script) {
        if (auto* parentObject = dynamic_cast<Avm1MovieClipObject*>(script->WrapDisplayObject(parent)))
            parentObject->OnChildInstanceCreated(child);
    }

    RegisterUnboundTextVariables(child);
    RetryUnboundTextVariables();

    const bool builtinKind = button || IsAvm1TextField(child) ||
                             dynamic_cast<const SwfVideoCharacter*>(child->characterRef.get()) != nullptr;
    if (builtinKind && !avm2Parent && SwfVersionOf(parent) >= 6 && script) script->RunClassConstructor(child);
}

void SwfRuntime::NameButtonStateChildren(ButtonObject* button) {
    DisplayObject* state = button ? button->GetButtonStateContainer() : nullptr;
    DisplayObjectContainer* container = state ? state->AsContainer() : nullptr;
    if (!container) return;
    for (DisplayObject* child : container->Children())
        if (child && !child->HasNonEmptyName() && TakesAutomaticName(child)) child->SetName(NextAvm1InstanceName());
}

void SwfRuntime::RegisterUnboundTextVariables(DisplayObject* root) {
    if (!avm1 || !root) return;
    if (IsAvm1TextField(root)) {
        const auto* definition = static_cast<const SwfEditTextCharacter*>(root->characterRef.get());
        if (definition->variableName && !definition->variableName->empty() && !BindTextFieldVariable(root, true))
            unboundTextVariables.Add(root);
    }
    if (ButtonObject* button = root->AsButton()) {
        for (int32_t state :
             {ButtonObject::StateUp, ButtonObject::StateOver, ButtonObject::StateDown, ButtonObject::StateHit})
            if (DisplayObjectContainer* container = button->GetStateContainer(state))
                RegisterUnboundTextVariables(container);
        return;
    }
    if (DisplayObjectContainer* container = root->AsContainer()) {
        // A binding may change the list (a setter placing children); walk a copy.
        const std::vector<DisplayObject*> children = container->Children();
        for (DisplayObject* child : children) RegisterUnboundTextVariables(child);
    }
}

void SwfRuntime::RetryUnboundTextVariables() {
    if (unboundTextVariables.IsEmpty()) return;
    std::vector<DisplayObject*> fields;
    for (DisplayObject* field : unboundTextVariables) fields.push_back(field);
    for (DisplayObject* field : fields)
        if (BindTextFieldVariable(field, true)) unboundTextVariables.Remove(field);
}

bool SwfRuntime::IsScriptableCharacter(SwfMovieContext* context, uint16_t characterId) {
    if (!context) context = movies.empty() ? nullptr : movies.front();
    const std::shared_ptr<SwfCharacter> definition = ResolveCharacterDefinition(context, characterId);
    if (!definition) return false;
    // Exactly a sprite: definitions derived from the sprite one are kinds of their own.
    return typeid(*definition) == typeid(SwfSpriteCharacter) ||
           dynamic_cast<const SwfButtonCharacter*>(definition.get()) ||
           dynamic_cast<const SwfEditTextCharacter*>(definition.get());
}

void SwfRuntime::CollectMovieClips(DisplayObject* root, std::vector<MovieClip*>& out) {
    if (!root) return;
    if (MovieClip* clip = root->AsMovieClip()) out.push_back(clip);
    DisplayObjectContainer* container = root->AsContainer();
    if (!container) return;
    for (DisplayObject* child : container->Children())
        if (child && child->GetParent() == container) CollectMovieClips(child, out);
}

}  // namespace Core
