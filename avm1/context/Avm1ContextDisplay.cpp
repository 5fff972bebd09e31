// Script objects of display objects, _levelN and _root, the drawing surfaces of clips,
// text-field selections, the input method's composition text and the stage events.

#include "avm1/context/Avm1Context.h"

#include <algorithm>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/builtins/Avm1TextBuiltins.h"
#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "avm1/display/Avm1GraphicsSurface.h"
#include "avm1/objects/Avm1Function.h"
#include "base/gc/GcHeap.h"
#include "display/button/ButtonObject.h"
#include "display/button/ButtonStateContainer.h"
#include "display/movieclip/MovieClip.h"
#include "display/object/DisplayObjectContainer.h"
#include "display/shape/ShapeObject.h"
#include "display/stage/Stage.h"
#include "display/text/TextFieldObject.h"
#include "display/video/VideoObject.h"
#include "input/SwfInputMethod.h"

namespace {

// Internal depth of the shape that a clip's drawing API draws into.
constexpr int32_t DrawingDepth = -16384;

bool IsTextField(DisplayObject* object) { return dynamic_cast<TextFieldObject*>(object) != nullptr; }
bool IsVideo(DisplayObject* object) { return dynamic_cast<VideoObject*>(object) != nullptr; }
bool IsStage(DisplayObject* object) { return dynamic_cast<Stage*>(object) != nullptr; }

bool HasPrototype(const Avm1Object* object) {
    return object->GetPrototype() != nullptr || !object->GetPrototypeValue().IsUndefined();
}

}  // namespace

// ---- script objects ----

std::u16string Avm1Context::GetWrapperClassName(DisplayObject* object) {
    if (!object) return u"MovieClip";
    if (IsTextField(object)) return u"TextField";
    if (object->AsButton()) return u"Button";
    if (IsVideo(object)) return u"Video";
    return u"MovieClip";
}

Avm1Object* Avm1Context::GetWrapperPrototype(DisplayObject* object) {
    Avm1BuiltinSet* set = GetBuiltinSetOf(object);
    std::u16string className = GetWrapperClassName(object);
    if (className == u"Video" && !set->videoPrototype) className = u"MovieClip";
    if (set->global) {
        // A script's own replacement of the class wins over the builtin prototype.
        Avm1Object* classObject = set->global->GetMember(className, this).AsObject();
        if (classObject)
            if (Avm1Object* prototype = classObject->GetMember(u"prototype", this).AsObject()) return prototype;
    }
    if (className == u"TextField") return set->textFieldPrototype;
    if (className == u"Button") return set->buttonPrototype;
    if (className == u"Video") return set->videoPrototype;
    return set->movieClipPrototype;
}

void Avm1Context::ApplyTextFieldExtras(DisplayObject* object, Avm1Object* scriptObject) {
    if (!IsTextField(object) || !scriptObject) return;
    // Only once the builtins are installed.
    if (!GetActiveBuiltinSet()->arrayPrototype) return;
    Avm1Builtins::ApplyDeferredMembers(GetBuiltinSetOf(object)->textFieldPrototype);
    Avm1Builtins::AddTextFieldListeners(scriptObject, this);
}

void Avm1Context::LinkWrapperPrototype(DisplayObject* object, Avm1Object* scriptObject) {
    if (Avm1Object* prototype = GetWrapperPrototype(object)) scriptObject->SetPrototype(prototype);
    ApplyTextFieldExtras(object, scriptObject);
}

void Avm1Context::FixWrapperPrototype(DisplayObject* object, Avm1Object* scriptObject) {
    if (!scriptObject || HasPrototype(scriptObject)) return;
    LinkWrapperPrototype(object, scriptObject);
}

void Avm1Context::FixAllWrapperPrototypes() {
    // Linking may make script objects (listener arrays), never new table entries.
    std::vector<std::pair<DisplayObject*, Avm1Object*>> entries;
    for (const auto& [object, scriptObject] : wrappers) entries.emplace_back(object, scriptObject);
    for (const auto& [object, scriptObject] : entries) FixWrapperPrototype(object, scriptObject);
}

Avm1Object* Avm1Context::WrapDisplayObject(DisplayObject* object) {
    if (!object) return nullptr;
    if (MovieClip* clip = object->AsMovieClip()) {
        auto* cached = dynamic_cast<Avm1MovieClipObject*>(clip->avm1Object);
        if (cached && cached->enteredInWrappers && cached->GetContext() == this) {
            FixWrapperPrototype(object, cached);
            return cached;
        }
    }
    if (Avm1Object** entry = wrappers.FindValue(object)) {
        Avm1Object* existing = *entry;
        if (!existing || HasPrototype(existing)) return existing;
        FixWrapperPrototype(object, existing);
        return existing;
    }
    Avm1Object* created = nullptr;
    if (MovieClip* clip = object->AsMovieClip()) {
        auto* clipObject = GcNew<Avm1MovieClipObject>(object, this);
        clipObject->enteredInWrappers = 1;
        clip->avm1Object = clipObject;
        created = clipObject;
    } else if (object->AsButton()) {
        created = GcNew<Avm1ButtonObject>(object, this);
    } else {
        created = GcNew<Avm1DisplayObjectWrapper>(object, this);
    }
    wrappers.Set(object, created);
    if (!HasPrototype(created)) {
        LinkWrapperPrototype(object, created);
        if (object->AsButton()) Avm1Builtins::ApplyDeferredMembers(GetBuiltinSetOf(object)->buttonPrototype);
        ApplyTextFieldExtras(object, created);
    }
    return created;
}

bool Avm1Context::TryGetWrapper(DisplayObject* object, Avm1Object*& scriptObject) {
    scriptObject = nullptr;
    if (!object) return false;
    Avm1Object** entry = wrappers.FindValue(object);
    if (!entry || !*entry) return false;
    scriptObject = *entry;
    FixWrapperPrototype(object, scriptObject);
    return true;
}

Avm1Object* Avm1Context::WrapScriptableAncestor(DisplayObject* object) {
    const int32_t version = GetEffectiveSwfVersion();
    DisplayObject* at = object;
    while (at) {
        if (at->AsMovieClip()) return WrapDisplayObject(at);
        if (at->AsButton() && version > 5) return WrapDisplayObject(at);
        if (IsVideo(at)) return WrapDisplayObject(at);
        if (IsTextField(at) && version > 5) {
            auto* fieldStage = dynamic_cast<Stage*>(at->GetStage());
            if (!fieldStage || !fieldStage->objectVersionQuery || fieldStage->objectVersionQuery(*at) > 5)
                return WrapDisplayObject(at);
        }
        DisplayObject* parent = at->GetParent();
        if (!parent) return nullptr;
        // A button's state container is not addressable: the walk goes on to the button.
        if (!dynamic_cast<ButtonStateContainer*>(parent)) return WrapDisplayObject(parent);
        at = parent->GetParent();
    }
    return nullptr;
}

void Avm1Context::RelinkBuiltinPrototype(DisplayObject* object) {
    Avm1Object* scriptObject = nullptr;
    if (!TryGetWrapper(object, scriptObject)) return;
    Avm1Object* current = scriptObject->GetPrototype();
    bool builtin = false;
    for (const std::unique_ptr<Avm1BuiltinSet>& set : builtinSets)
        if (set && current && set->movieClipPrototype == current) builtin = true;
    if (!builtin) return;
    if (Avm1Object* governing = GetBuiltinSetOf(object)->movieClipPrototype) scriptObject->SetPrototype(governing);
}

void Avm1Context::PruneWrappers() {
    std::vector<DisplayObject*> gone;
    for (const auto& [object, scriptObject] : wrappers)
        if (object && !object->GetParent() && object != rootClip) gone.push_back(object);
    for (DisplayObject* object : gone) {
        Avm1Object* scriptObject = nullptr;
        wrappers.TryGetValue(object, scriptObject);
        if (auto* clipObject = dynamic_cast<Avm1MovieClipObject*>(scriptObject)) clipObject->enteredInWrappers = 0;
        wrappers.Remove(object);
    }
}

void Avm1Context::RunClassConstructor(DisplayObject* object) {
    if (!object) return;
    const std::u16string className = GetWrapperClassName(object);
    if (className == u"MovieClip") return;
    Avm1BuiltinSet* set = GetBuiltinSetOf(object);
    if (!set->global) return;
    auto* function = dynamic_cast<Avm1Function*>(set->global->GetMember(className, this).AsObject());
    if (!function || function->IsNative()) return;
    function->InvokeAsScriptFrame(this, Avm1Value::FromObject(WrapDisplayObject(object)), {});
}

void Avm1Context::NotifyTextChanged(TextFieldObject* field) {
    Avm1Object* scriptObject = WrapDisplayObject(field);
    if (!scriptObject) return;
    Avm1Builtins::BroadcastMessageExcept(scriptObject, u"onChanged", this, scriptObject,
                                         {Avm1Value::FromObject(scriptObject)});
}

// ---- levels and roots ----

DisplayObject* Avm1Context::GetLevel(int32_t level) {
    if (rootClip && rootClip->avm1RootInAvm2Loader) return nullptr;
    if (level == 0) return rootClip;
    if (rootClip && rootClip->GetParent() && IsStage(rootClip->GetParent())) {
        DisplayObject* child = rootClip->GetParent()->GetChildAtDepth(level);
        MovieClip* clip = child ? child->AsMovieClip() : nullptr;
        return clip && clip->movieRoot ? clip : nullptr;
    }
    DisplayObject* const* entry = levels.FindValue(level);
    return entry ? *entry : nullptr;
}

DisplayObject* Avm1Context::SetLevel(int32_t level, DisplayObject* clip) {
    if (level == 0) return rootClip;
    DisplayObject* previous = nullptr;
    levels.TryGetValue(level, previous);
    if (clip)
        levels.Set(level, clip);
    else
        levels.Remove(level);
    return previous;
}

bool Avm1Context::RemoveLevel(int32_t level) {
    if (level == 0) return false;
    DisplayObject* clip = nullptr;
    if (!levels.TryGetValue(level, clip)) return false;
    levels.Remove(level);
    if (clip && clip->GetParent()) clip->GetParent()->RemoveChild(clip);
    return true;
}

MovieClip* Avm1Context::FindRoot(DisplayObject* object) {
    if (!object) return rootClip;
    MovieClip* topmost = nullptr;
    for (DisplayObject* at = object; at && !IsStage(at); at = at->GetParent()) {
        if (MovieClip* clip = at->AsMovieClip()) {
            if (clip->lockRoot || clip->avm1RootInAvm2Loader) return clip;
            topmost = clip;
        }
    }
    return topmost ? topmost : rootClip;
}

MovieClip* Avm1Context::FindLevelRoot(DisplayObject* object) {
    if (!object) return rootClip;
    MovieClip* topmost = nullptr;
    for (DisplayObject* at = object; at && !IsStage(at); at = at->GetParent()) {
        if (MovieClip* clip = at->AsMovieClip()) {
            if (clip->movieRoot) return clip;
            topmost = clip;
        }
    }
    return topmost ? topmost : rootClip;
}

// ---- drawing surfaces ----

ShapeObject* Avm1Context::CreateEmptyShape() { return GcNew<ShapeObject>(); }

Avm1GraphicsSurface* Avm1Context::GetGraphicsSurface(MovieClip* clip) {
    if (!clip) return nullptr;
    if (Avm1GraphicsSurface** existing = graphicsSurfaces->Find(clip)) return *existing;
    auto* shape = dynamic_cast<ShapeObject*>(clip->GetChildAtDepth(DrawingDepth));
    if (!shape) {
        shape = CreateEmptyShape();
        clip->PlaceChildAtDepth(shape, DrawingDepth);
    }
    // Renderers find the mesh cache and the bitmap ids of fills through the movie.
    shape->movieId = clip->movieId;
    auto* surface = GcNew<Avm1GraphicsSurface>(shape);
    surface->legacyBounds = GetSwfVersionOf(clip) < 8;
    (*graphicsSurfaces)[clip] = surface;
    return surface;
}

void Avm1Context::CopyGraphicsSurface(MovieClip* source, MovieClip* duplicate) {
    if (!duplicate || !source) return;
    Avm1GraphicsSurface** existing = graphicsSurfaces->Find(source);
    if (!existing || !*existing) return;
    Avm1GraphicsSurface* original = *existing;
    ShapeObject* shape = CreateEmptyShape();
    shape->movieId = duplicate->movieId;
    duplicate->PlaceChildAtDepth(shape, DrawingDepth);
    graphicsSurfaces->Remove(duplicate);
    (*graphicsSurfaces)[duplicate] = original->CloneOnto(shape);
}

void Avm1Context::ForgetGraphicsSurface(MovieClip* clip) {
    if (clip) graphicsSurfaces->Remove(clip);
}

// ---- text selections ----

namespace {
int32_t CollapsedCaret(TextFieldObject* field) {
    return std::max(0, std::min(field->caretIndex, field->GetTextLength()));
}
int32_t ClampToText(TextFieldObject* field, int32_t index) {
    return std::max(0, std::min(index, field->GetTextLength()));
}
}  // namespace

std::shared_ptr<Avm1Context::TextSelectionState> Avm1Context::GetSelectionState(TextFieldObject* field) {
    if (!field) return nullptr;
    std::shared_ptr<TextSelectionState>& state = textSelections.GetOrAddDefault(field);
    if (!state) {
        state = std::make_shared<TextSelectionState>();
        state->begin = state->end = std::min(field->caretIndex, field->GetTextLength());
    }
    return state;
}

namespace {
// The user moved the caret since the selection was stored: the selection collapses there.
void Normalise(Avm1Context::TextSelectionState& state, TextFieldObject* field) {
    const int32_t caret = CollapsedCaret(field);
    if (state.end != caret) {
        state.begin = state.end = caret;
        state.explicitlySet = true;
    }
    state.begin = ClampToText(field, state.begin);
    state.end = ClampToText(field, state.end);
}
}  // namespace

void Avm1Context::SetSelection(TextFieldObject* field, int32_t begin, int32_t end) {
    if (!field) return;
    std::shared_ptr<TextSelectionState> state = GetSelectionState(field);
    state->explicitlySet = true;
    state->begin = ClampToText(field, begin);
    state->end = ClampToText(field, end);
    field->caretIndex = state->end;
}

bool Avm1Context::GetSelection(TextFieldObject* field, int32_t& begin, int32_t& end, int32_t& caret) {
    begin = end = caret = -1;
    if (!field) return false;
    std::shared_ptr<TextSelectionState> state = GetSelectionState(field);
    Normalise(*state, field);
    begin = std::min(state->begin, state->end);
    end = std::max(state->begin, state->end);
    caret = state->end;
    return true;
}

bool Avm1Context::HasExplicitSelection(TextFieldObject* field) {
    if (!field) return false;
    std::shared_ptr<TextSelectionState> state = GetSelectionState(field);
    Normalise(*state, field);
    return state->explicitlySet;
}

void Avm1Context::ResetSelection(TextFieldObject* field) {
    if (!field) return;
    std::shared_ptr<TextSelectionState>* state = textSelections.FindValue(field);
    if (!state || !*state) return;
    (*state)->explicitlySet = false;
    (*state)->begin = (*state)->end = CollapsedCaret(field);
}

// ---- input method and stage events ----

void Avm1Context::DetachInputMethod() {
    // A runtime that went without shutting its machine down took its input method along;
    // one that no shared pointer owns is the caller's to keep alive until it detaches.
    const bool unowned = !inputMethodLife.owner_before(std::weak_ptr<SwfInputMethod>{}) &&
                         !std::weak_ptr<SwfInputMethod>{}.owner_before(inputMethodLife);
    const bool alive = unowned || !inputMethodLife.expired();
    if (inputMethod && alive && imeSubscription != 0)
        inputMethod->textEvent.Remove(static_cast<uint32_t>(imeSubscription));
    imeSubscription = 0;
    inputMethod = nullptr;
    inputMethodLife.reset();
}

void Avm1Context::SetInputMethod(SwfInputMethod* method) {
    DetachInputMethod();
    inputMethod = method;
    if (!method) return;
    inputMethodLife = method->weak_from_this();
    // The handler runs no script: the text reaches scripts at the next drain of the queue.
    imeSubscription = static_cast<int32_t>(method->textEvent.Add([this](const std::u16string& text) {
        std::u16string copy = text;
        QueueAsyncCallback([this, copy = std::move(copy)] { BroadcastImeComposition(copy); }, nullptr);
    }));
}

void Avm1Context::BroadcastImeComposition(const std::u16string& text) {
    if (!imeObject) return;
    auto* broadcast = dynamic_cast<Avm1Function*>(imeObject->GetMember(u"broadcastMessage", this).AsObject());
    if (!broadcast) return;
    broadcast->InvokeAsScriptFrame(this, Avm1Value::FromObject(imeObject),
                                   {Avm1Value::FromString(u"onIMEComposition"), Avm1Value::FromString(text)});
}

void Avm1Context::SetStageResizedHandler(std::function<void()> handler) {
    Avm1BuiltinSet* set = GetActiveBuiltinSet();
    if (stage && set->stageResizedSubscription != 0)
        stage->resizeListeners.Remove(static_cast<uint32_t>(set->stageResizedSubscription));
    set->stageResizedSubscription = 0;
    set->stageResizedHandler = std::move(handler);
    if (stage && set->stageResizedHandler)
        set->stageResizedSubscription = static_cast<int32_t>(stage->resizeListeners.Add(set->stageResizedHandler));
}

void Avm1Context::SetFocusChangedHandler(std::function<void(DisplayObject*, DisplayObject*)> handler) {
    Avm1BuiltinSet* set = GetActiveBuiltinSet();
    if (stage && set->focusChangedSubscription != 0)
        stage->focusChangedListeners.Remove(static_cast<uint32_t>(set->focusChangedSubscription));
    set->focusChangedSubscription = 0;
    set->focusChangedHandler = std::move(handler);
    if (stage && set->focusChangedHandler)
        set->focusChangedSubscription =
            static_cast<int32_t>(stage->focusChangedListeners.Add(set->focusChangedHandler));
}
