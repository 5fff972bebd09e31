// The AVM1 Selection object: the stage focus, the focused text field's selection, and the
// focus-change events (onKillFocus, onSetFocus and Selection's own listeners).

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/builtins/Avm1CoreClasses.h"
#include "avm1/builtins/Avm1TextBuiltins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/objects/Avm1Function.h"
#include "display/movieclip/MovieClip.h"
#include "display/object/DisplayObjectContainer.h"
#include "display/stage/Stage.h"
#include "display/text/TextFieldObject.h"

namespace Avm1Builtins {

namespace {

using Arguments = std::vector<Avm1Value>;

TextFieldObject* AsTextField(DisplayObject* object) { return dynamic_cast<TextFieldObject*>(object); }

TextFieldObject* FocusedTextField(Avm1Context* context) {
    return context->stage ? AsTextField(context->stage->GetFocus()) : nullptr;
}

bool IsLevelRoot(Avm1Context* context, MovieClip* clip) {
    if (clip == context->rootClip) return true;
    if (clip->GetParent() && clip->GetParent()->isStage) return true;
    for (const auto& [level, object] : context->levels)
        if (object == clip) return true;
    return false;
}

bool IsFocusable(Avm1Context* context, DisplayObject* object) {
    MovieClip* clip = object->AsMovieClip();
    if (!clip) return true;
    if (IsLevelRoot(context, clip)) return false;
    if (context->isButtonLikeClip && context->isButtonLikeClip(clip)) return true;
    Avm1Object* scriptObject = context->WrapDisplayObject(clip);
    if (!scriptObject) return false;
    return Avm1Value::ToBoolean(scriptObject->GetMember(u"focusEnabled", context), context->GetSwfVersion());
}

Avm1Value SetFocus(Avm1Context* context, const Avm1Value&, const Arguments& arguments) {
    Stage* stage = context->stage;
    if (arguments.empty() || !stage) return Avm1Value::FromBoolean(false);
    if (arguments[0].IsUndefinedOrNull()) {
        if (context->onFocusMoved) context->onFocusMoved(nullptr);
        stage->SetFocus(nullptr, true);
        return Avm1Value::FromBoolean(arguments.size() == 1);
    }
    DisplayObject* object = context->interpreter ? context->interpreter->ResolveTargetStrict(arguments[0]) : nullptr;
    if (!object || object->GetStage() != stage || !IsFocusable(context, object)) return Avm1Value::FromBoolean(false);
    if (context->onFocusMoved) context->onFocusMoved(object);
    stage->SetFocus(object, true);
    stage->SetFocusFromKeyboard(true);
    if (TextFieldObject* field = AsTextField(object)) context->SetSelection(field, 0, field->GetTextLength());
    return Avm1Value::FromBoolean(true);
}

// begin, end or caret of the focused field's selection; -1 without one.
Avm1Value SelectionIndex(Avm1Context* context, int which) {
    TextFieldObject* field = FocusedTextField(context);
    if (!field || !context->HasExplicitSelection(field)) return Avm1Value::FromNumber(-1);
    int32_t begin = 0, end = 0, caret = 0;
    context->GetSelection(field, begin, end, caret);
    return Avm1Value::FromNumber(which == 0 ? begin : which == 1 ? end : caret);
}

}  // namespace

void InstallSelection(Avm1Context* context) {
    Avm1Object* global = context ? context->GetGlobalObject() : nullptr;
    if (!global) return;
    Avm1Object* selection = Avm1Object::Create();
    selection->SetPrototype(context->GetObjectPrototype());
    InitializeBroadcaster(selection, context, false);
    SetBroadcasterMinVersion(selection, context);
    AddMethod(
        selection, u"getFocus",
        [](Avm1Context* ctx, const Avm1Value&, const Arguments&) {
            DisplayObject* focus = ctx->stage ? ctx->stage->GetFocus() : nullptr;
            return focus ? Avm1Value::FromString(focus->GetTargetPath()) : Avm1Value::Null();
        },
        context, 0);
    AddMethod(selection, u"setFocus", SetFocus, context, 0);
    AddMethod(
        selection, u"setSelection",
        [](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
            TextFieldObject* field = FocusedTextField(ctx);
            if (arguments.size() != 2 || !field) return Avm1Value::Undefined();
            ctx->SetSelection(field, std::max(0, Avm1Value::ToInt32(arguments[0], ctx)),
                              std::max(0, Avm1Value::ToInt32(arguments[1], ctx)));
            return Avm1Value::Undefined();
        },
        context, 0);
    AddMethod(selection, u"getBeginIndex", [](Avm1Context* ctx, const Avm1Value&, const Arguments&) { return SelectionIndex(ctx, 0); },
              context, 0);
    AddMethod(selection, u"getEndIndex", [](Avm1Context* ctx, const Avm1Value&, const Arguments&) { return SelectionIndex(ctx, 1); },
              context, 0);
    AddMethod(selection, u"getCaretIndex", [](Avm1Context* ctx, const Avm1Value&, const Arguments&) { return SelectionIndex(ctx, 2); },
              context, 0);
    selection->SetMemberAttributes(u"__proto__", Avm1Object::ReadOnly, 0, context);
    global->SetOwnMember(u"Selection", Avm1Value::FromObject(selection), context);
    context->SetFocusChangedHandler([context, selection](DisplayObject* oldFocus, DisplayObject* newFocus) {
        OnFocusChanged(context, selection, oldFocus, newFocus);
    });
}

void OnFocusChanged(Avm1Context* context, Avm1Object* selection, DisplayObject* oldFocus, DisplayObject* newFocus) {
    if (!context) return;
    const auto inAvm1 = [context](DisplayObject* object) {
        return !context->isInAvm1Content || context->isInAvm1Content(object);
    };
    if (TextFieldObject* field = AsTextField(oldFocus); field && oldFocus != newFocus && inAvm1(field)) {
        context->SetSelection(field, 0, 0);
        context->ResetSelection(field);
    }
    if (TextFieldObject* field = AsTextField(newFocus)) context->ResetSelection(field);
    if (oldFocus && !inAvm1(oldFocus)) oldFocus = nullptr;
    if (newFocus && !inAvm1(newFocus)) newFocus = nullptr;
    Avm1Object* oldObject = oldFocus ? context->WrapDisplayObject(oldFocus) : nullptr;
    Avm1Object* newObject = newFocus ? context->WrapDisplayObject(newFocus) : nullptr;
    const Avm1Value oldValue = oldObject ? Avm1Value::FromObject(oldObject) : Avm1Value::Null();
    const Avm1Value newValue = newObject ? Avm1Value::FromObject(newObject) : Avm1Value::Null();
    if (oldObject)
        if (auto* handler = dynamic_cast<Avm1Function*>(oldObject->GetMember(u"onKillFocus", context).AsObject()))
            handler->InvokeAsScriptFrame(context, oldValue, {newValue});
    if (newObject)
        if (auto* handler = dynamic_cast<Avm1Function*>(newObject->GetMember(u"onSetFocus", context).AsObject()))
            handler->InvokeAsScriptFrame(context, newValue, {oldValue});
    if (selection) BroadcastToListeners(selection, u"onSetFocus", context, nullptr, {oldValue, newValue});
}

void InstallTextClasses(Avm1Context* context) {
    InstallTextField(context);
    InstallSelection(context);
    InstallTextFormat(context);
}

}  // namespace Avm1Builtins
