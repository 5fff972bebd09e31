// AVM1 text fields made by scripts (createTextField) and the binding of text fields to
// variables: the target object a variable name leads to, the field following every write
// of the bound member, and typed text written back to the variable.

#include <algorithm>
#include <cmath>
#include <limits>

#include "avm1/context/Avm1Context.h"
#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "base/core/Exception.h"
#include "base/gc/GcHeap.h"
#include "base/text/StringUtil.h"
#include "display/fonts/SwfDeviceFontProvider.h"
#include "display/movieclip/MovieClip.h"
#include "display/object/DisplayObjectContainer.h"
#include "display/stage/Stage.h"
#include "display/text/TextFieldObject.h"
#include "player/runtime/SwfRuntime.h"
#include "swf/SwfHeader.h"
#include "swf/SwfMovie.h"
#include "swf/text/SwfEditTextCharacter.h"

namespace Core {

namespace {

bool IsOnStageOf(DisplayObject* object, const Stage* stage) {
    DisplayObject* top = object;
    while (top && top->GetParent()) top = top->GetParent();
    return top && top->isStage && (!stage || top == stage);
}

// Pixels as 32-bit floats to twips: NaN and products outside the 32-bit range give the
// lowest value, and the size is its absolute value (mirroring is remembered apart).
int32_t TwipsOfSize(float pixels) {
    const float twips = pixels * 20.0f;
    const int64_t whole = twips > -2147483649.0f && twips < 2147483648.0f ? static_cast<int64_t>(twips)
                                                                          : std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(std::min<int64_t>(std::llabs(whole), std::numeric_limits<int32_t>::max()));
}

bool IsWord(const std::u16string& text, const char16_t* word) { return StringUtil::EqualsIgnoreCase(text, word); }

}  // namespace

// ---- variable names ----

bool SwfRuntime::SplitVariableName(const std::u16string& name, std::u16string& path, std::u16string& member) {
    const size_t dot = name.rfind(u'.');
    const size_t colon = name.rfind(u':');
    size_t split = std::u16string::npos;
    if (dot != std::u16string::npos) split = dot;
    if (colon != std::u16string::npos && (split == std::u16string::npos || colon > split)) split = colon;
    if (split == std::u16string::npos) {
        path.clear();
        member = name;
    } else {
        path = name.substr(0, split);
        member = name.substr(split + 1);
    }
    return true;
}

std::vector<std::u16string> SwfRuntime::SplitVariablePath(const std::u16string& path) {
    std::vector<std::u16string> elements;
    std::u16string current;
    const auto flush = [&] {
        if (!current.empty()) elements.push_back(current);
        current.clear();
    };
    const size_t length = path.size();
    for (size_t i = 0; i < length; ++i) {
        const char16_t unit = path[i];
        const bool afterSeparator = current.empty();
        if (unit == u'.' && afterSeparator && i + 1 < length && path[i + 1] == u'.') {
            const size_t next = i + 2;
            if (next == length || path[next] == u'/' || path[next] == u':' || path[next] == u'.') {
                elements.push_back(u"..");
                ++i;
                continue;
            }
        }
        if (unit == u'/' || unit == u':' || unit == u'.') {
            flush();
            continue;
        }
        current.push_back(unit);
    }
    flush();
    return elements;
}

MovieClip* SwfRuntime::GetTextFieldBindingOwner(DisplayObject* field) {
    for (DisplayObject* at = field ? field->GetParent() : nullptr; at; at = at->GetParent())
        if (MovieClip* clip = at->AsMovieClip()) return clip;
    return rootClip;
}

Avm1Object* SwfRuntime::ResolveTextFieldVariableTarget(DisplayObject* field, const std::u16string& variable,
                                                        std::u16string& member) {
    Avm1Context* context = avm1 ? avm1->GetContext() : nullptr;
    if (!context) return nullptr;
    std::u16string path;
    SplitVariableName(variable, path, member);
    MovieClip* home = GetTextFieldBindingOwner(field);
    if (!home) return nullptr;
    if (path.empty() || IsWord(path, u"this")) return context->WrapDisplayObject(home);
    MovieClip* homeRoot = context->FindRoot(home);
    MovieClip* start = path[0] == u'/' ? homeRoot : home;
    Avm1Object* target = context->WrapDisplayObject(start);
    for (const std::u16string& element : SplitVariablePath(path)) {
        if (!target) break;
        if (IsWord(element, u"this")) continue;
        if (IsWord(element, u"_root") || IsWord(element, u"_level0")) {
            target = context->WrapDisplayObject(homeRoot);
        } else if (element == u".." || IsWord(element, u"_parent")) {
            DisplayObject* display = Avm1DisplayObjectWrapper::DisplayObjectOf(target);
            DisplayObject* parent = display ? display->GetParent() : nullptr;
            target = parent && !parent->isStage ? context->WrapDisplayObject(parent) : nullptr;
        } else {
            target = target->GetMember(element, context).AsObject();
        }
    }
    return target;
}

// ---- binding ----

bool SwfRuntime::BindTextFieldVariable(DisplayObject* field, bool syncValue) {
    if (!field || !avm1 || !rootClip || textFieldVariableBindings.ContainsKey(field)) return true;
    auto* textField = dynamic_cast<TextFieldObject*>(field);
    std::optional<std::u16string> variable;
    if (textField) {
        variable = textField->variable;
    } else if (IsAvm1TextField(field)) {
        variable = static_cast<const SwfEditTextCharacter*>(field->characterRef.get())->variableName;
    }
    if (!variable || variable->empty()) return true;
    if (!IsOnStageOf(field, stage)) return false;

    Avm1Context* context = avm1->GetContext();
    std::u16string member;
    Avm1Object* target = ResolveTextFieldVariableTarget(field, *variable, member);
    if (!target) return false;
    if (syncValue) {
        if (target->HasMember(member, context)) {
            SetTextFieldFromValue(textField, target->GetMember(member, context));
        } else if (textField && textField->GetCharacter() && !textField->GetText().empty()) {
            target->SetMember(member, Avm1Value::FromString(textField->GetText()), context);
        }
    }
    DisplayObject* owner = Avm1DisplayObjectWrapper::DisplayObjectOf(target);
    if (!owner || !IsOnStageOf(owner, stage)) return false;

    auto binding = std::make_shared<Avm1TextFieldVariableBinding>();
    binding->field = field;
    binding->owner = owner;
    binding->variablePath = *variable;
    binding->target = target;
    binding->member = member;
    target->_boundToText = true;
    textFieldVariableBindings.Set(field, binding);
    if (auto* list = textFieldBindingsByOwner.FindValue(owner))
        list->push_back(std::move(binding));
    else
        textFieldBindingsByOwner.Set(owner, std::vector<std::shared_ptr<Avm1TextFieldVariableBinding>>{binding});
    unboundTextVariables.Remove(field);
    return true;
}

void SwfRuntime::RebindTextFieldVariable(TextFieldObject* field, const std::optional<std::u16string>& name) {
    if (!field) return;
    std::shared_ptr<Avm1TextFieldVariableBinding> binding;
    if (textFieldVariableBindings.TryGetValue(field, binding)) DropTextFieldBinding(binding);
    unboundTextVariables.Remove(field);
    if (const std::shared_ptr<SwfEditTextCharacter>& character = field->GetCharacter())
        field->SetPlainText(character->initialText);
    field->variable = name;
    if (avm1 && name && !BindTextFieldVariable(field, true)) unboundTextVariables.Add(field);
}

void SwfRuntime::SetTextFieldFromValue(TextFieldObject* field, const Avm1Value& value) {
    Avm1Context* context = avm1 ? avm1->GetContext() : nullptr;
    if (!field || !context) return;
    const std::u16string text = value.IsString() ? value.AsString() : Avm1Value::ConvertToString(value, context);
    if (field->html != 0 || field->GetPendingHtmlSource()) {
        field->SetHtmlText(text, GetTextFieldSwfVersion(field));
        return;
    }
    field->SetPlainText(text);
}

void SwfRuntime::OnAvm1DisplayMemberSet(Avm1Object* object, const std::u16string& name, const Avm1Value& value) {
    DisplayObject* display = Avm1DisplayObjectWrapper::DisplayObjectOf(object);
    std::vector<std::shared_ptr<Avm1TextFieldVariableBinding>>* list =
        display ? textFieldBindingsByOwner.FindValue(display) : nullptr;
    if (!list || list->empty()) return;
    int32_t version = 0;
    if (avm1 && avm1->HasCurrentFrame()) version = avm1->GetCurrentFrameSwfVersion();
    if (version <= 0) version = GetDisplayObjectSwfVersion(display);
    // Setting a field's text runs no script, so the list stays as it is while it is walked.
    const std::vector<std::shared_ptr<Avm1TextFieldVariableBinding>> bindings = *list;
    for (const auto& binding : bindings) {
        if (!binding || binding->target != object) continue;
        const bool same = version >= 7 ? binding->member == name : StringUtil::EqualsIgnoreCase(binding->member, name);
        if (!same || !IsOnStageOf(binding->field, stage) || !IsOnStageOf(display, stage)) continue;
        SetTextFieldFromValue(dynamic_cast<TextFieldObject*>(binding->field), value);
    }
}

void SwfRuntime::WriteBackTextFieldVariable(TextFieldObject* field) {
    Avm1Context* context = avm1 ? avm1->GetContext() : nullptr;
    if (!field || !context || !field->variable || field->variable->empty()) return;
    std::u16string member;
    Avm1Object* target = ResolveTextFieldVariableTarget(field, *field->variable, member);
    if (!target) return;
    const std::u16string text = field->html != 0 ? field->GetHtmlText(GetTextFieldSwfVersion(field)) : field->GetText();
    target->SetMember(member, Avm1Value::FromString(text), context);
}

int32_t SwfRuntime::GetTextFieldSwfVersion(TextFieldObject* field) {
    if (!field) throw NullReferenceException(ExceptionText::NullReference);
    return GetDisplayObjectSwfVersion(field);
}

// ---- fields made by scripts ----

TextFieldObject* SwfRuntime::CreateTextField(MovieClip* parent, const std::u16string& name, int32_t depth, float x,
                                             float y, float width, float height) {
    if (!parent) return nullptr;
    auto* field = GcNew<TextFieldObject>();
    field->AssignName(name);
    field->movieId = parent->movieId;
    field->deviceFontProvider = EnsureDeviceFonts().ForFields();
    field->SetBounds(DisplayRect{0, TwipsOfSize(width), 0, TwipsOfSize(height)});
    // NaN is not negative: only a real negative size mirrors the field.
    field->mirrorX = width < 0 ? 1 : 0;
    field->mirrorY = height < 0 ? 1 : 0;
    field->SetX(x);
    field->SetY(y);
    parent->PlaceChildAtDepth(field, depth);
    return field;
}

// ---- selection view ----

std::shared_ptr<const TextSelectionOverlay> SwfRuntime::GetTextFieldSelectionView(TextFieldObject* field) {
    if (!field || !stage || (field->selectable == 0 && field->input == 0)) return nullptr;
    const bool focused = stage->GetFocus() == field;
    if (!focused && field->alwaysShowSelection == 0) return nullptr;
    const int32_t length = field->GetTextLength();
    const int32_t caret = std::clamp(field->caretIndex, 0, length);
    int32_t begin = caret, end = caret;
    Avm1Context* context = avm1 ? avm1->GetContext() : nullptr;
    if (context && context->textSelections.FindValue(field)) {
        int32_t caretAt = 0;
        context->GetSelection(field, begin, end, caretAt);
        begin = std::clamp(begin, 0, length);
        end = std::clamp(end, begin, length);
    }
    const int32_t caretIndex = begin == end ? begin : -1;
    constexpr uint32_t Black = 0xFF000000u;
    constexpr uint32_t Grey = 0xFF555555u;
    bool draw = false;
    bool withCaret = false;
    uint32_t color = Black;
    if (focused) {
        if (field != caretMemoryField || caretIndex != caretMemoryIndex || length != caretMemoryLength) {
            caretMemoryField = field;
            caretMemoryIndex = caretIndex;
            caretMemoryLength = length;
            caretBase = caretClock;
        }
        if (field->input != 0) {
            draw = begin != end || IsCaretVisible(caretClock, caretBase);
            withCaret = begin == end && draw;
        }
    }
    if (!draw && !(focused && field->input != 0)) {
        if (begin == end) return nullptr;
        draw = true;
        color = focused ? Black : Grey;
    }
    if (!draw) return nullptr;
    auto view = std::make_shared<TextSelectionOverlay>();
    view->selectionColor = color;
    view->caretColor = Black;
    field->ComputeSelectionOverlay(begin, end, withCaret, caretIndex, *view);
    if (view->selectionRects.empty() && !view->caretVisible) return nullptr;
    return view;
}

void SwfRuntime::InstallAvm1TextFieldHooks(Avm1Context* context) {
    if (stage)
        stage->textSelectionProvider = [this](TextFieldObject& field) { return GetTextFieldSelectionView(&field); };
    context->createTextField = [this](MovieClip* parent, const std::u16string& name, int32_t depth, float x, float y,
                                      float width, float height) {
        return CreateTextField(parent, name, depth, x, y, width, height);
    };
    context->onTextFieldVariableChanged = [this](TextFieldObject* field, const std::optional<std::u16string>& name) {
        RebindTextFieldVariable(field, name);
    };
    context->onTextFieldTextChanged = [this](TextFieldObject* field) { WriteBackTextFieldVariable(field); };
    context->onDisplayMemberSet = [this](Avm1Object* object, const std::u16string& name, const Avm1Value& value) {
        OnAvm1DisplayMemberSet(object, name, value);
    };
}

}  // namespace Core
