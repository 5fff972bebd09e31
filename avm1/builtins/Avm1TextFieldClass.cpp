// The AVM1 TextField class: the accessors of TextField.prototype over the display list's
// text field, its methods, the TextField function with getFontList, the listener list of
// every field's script object, and MovieClip.prototype.createTextField.
//
// Most accessors wait in the prototype's deferred queue until the first text field of the
// builtin set gets its script object, so a movie without text fields never builds them.

#include <cmath>
#include <limits>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/builtins/Avm1CoreClasses.h"
#include "avm1/builtins/Avm1TextBuiltins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "avm1/objects/Avm1Array.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/tables/Avm1StartupTables.h"
#include "base/core/HashSet.h"
#include "base/text/StringUtil.h"
#include "base/text/SwfCaseMapping.h"
#include "display/fonts/SystemFontCatalog.h"
#include "display/movieclip/MovieClip.h"
#include "display/object/DisplayObjectContainer.h"
#include "display/text/FlashTextModel.h"
#include "display/text/TextFieldObject.h"
#include "swf/text/SwfEditTextCharacter.h"

namespace Avm1Builtins {

namespace {

using Arguments = std::vector<Avm1Value>;
using FieldGetter = std::function<Avm1Value(TextFieldObject*, Avm1Context*)>;
using FieldSetter = std::function<void(TextFieldObject*, const Avm1Value&, Avm1Context*)>;

Avm1Value Argument(const Arguments& arguments, size_t index) {
    return index < arguments.size() ? arguments[index] : Avm1Value::Undefined();
}

int32_t Version(Avm1Context* context) { return context ? context->GetSwfVersion() : 8; }

bool Truth(const Avm1Value& value, Avm1Context* context) { return Avm1Value::ToBoolean(value, Version(context)); }

// Booleans and numbers by value, anything else through the number conversion.
double NumberOf(const Avm1Value& value, Avm1Context* context) {
    if (value.IsNumber() || value.IsBoolean()) return value.GetNumber();
    return Avm1Value::ToNumber(value, context);
}

Avm1Value Flag(uint8_t value) { return Avm1Value::FromBoolean(value != 0); }
Avm1Value Number(double value) { return Avm1Value::FromNumber(value); }

uint32_t RgbOf(uint32_t packed) {
    // Colours are kept with red in the low byte.
    return (packed & 0xFFu) << 16 | (packed & 0xFF00u) | (packed >> 16 & 0xFFu);
}

uint32_t PackedOf(int32_t value) {
    const uint32_t n = static_cast<uint32_t>(value);
    return 0xFF000000u | (n >> 16 & 0xFFu) | (n & 0xFF00u) | (n & 0xFFu) << 16;
}

// trunc(rint(pixels × 20) ÷ 20): whole twips, then whole pixels.
double WholePixels(double pixels) { return std::trunc(std::nearbyint(pixels * 20.0) / 20.0); }

void FontsChanged(TextFieldObject* field, Avm1Context* context) {
    if (context && context->onTextFieldFontsChanged) context->onTextFieldFontsChanged(field);
}

void TextChanged(TextFieldObject* field, Avm1Context* context) {
    if (context && context->onTextFieldTextChanged) context->onTextFieldTextChanged(field);
}

bool EqualsIgnoringCase(const std::u16string& text, const char16_t* word) { return StringUtil::EqualsIgnoreCase(text, word); }

void AttachTextFieldProperty(Avm1Object* prototype, const std::u16string& name, FieldGetter getter, FieldSetter setter,
                             Avm1Context* context, int32_t minimumVersion) {
    Avm1Function* get = CreateNativeFunction(
        context, name, [getter = std::move(getter)](Avm1Context* ctx, const Avm1Value& self, const Arguments&) {
            TextFieldObject* field = GetTextFieldOf(self);
            return field ? getter(field, ctx) : Avm1Value::Undefined();
        });
    Avm1Function* set = nullptr;
    if (setter)
        set = CreateNativeFunction(
            context, name, [setter = std::move(setter)](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
                if (TextFieldObject* field = GetTextFieldOf(self)) setter(field, Argument(arguments, 0), ctx);
                return Avm1Value::Undefined();
            });
    prototype->DefineAccessor(name, get, set, context);
    if (minimumVersion > 5) prototype->SetMemberMinVersion(name, minimumVersion, context);
}

// The rendering properties are attached at once; every other one waits for the first text
// field, and a member a script defined by then wins.
void DefineTextFieldProperty(Avm1Object* prototype, const std::u16string& name, FieldGetter getter,
                             FieldSetter setter, Avm1Context* context, int32_t minimumVersion) {
    static const HashSet<std::u16string> immediate = [] {
        HashSet<std::u16string> names;
        for (const std::u16string& each : TextFieldRenderingProperties()) names.Add(each);
        return names;
    }();
    if (immediate.Contains(name)) {
        AttachTextFieldProperty(prototype, name, std::move(getter), std::move(setter), context, minimumVersion);
        return;
    }
    DeferMember(prototype, [prototype, name, getter = std::move(getter), setter = std::move(setter), context,
                            minimumVersion] {
        if (prototype->HasOwnMember(name, context)) return;
        AttachTextFieldProperty(prototype, name, getter, setter, context, minimumVersion);
    });
}

const std::vector<std::u16string>& MemberOrder() {
    static const std::vector<std::u16string> order = {
        u"gridFitType", u"antiAliasType", u"thickness", u"sharpness", u"filters", u"scroll", u"maxscroll",
        u"borderColor", u"backgroundColor", u"textColor", u"tabIndex", u"autoSize", u"text", u"type", u"htmlText",
        u"variable", u"hscroll", u"maxhscroll", u"maxChars", u"embedFonts", u"html", u"border", u"background",
        u"wordWrap", u"password", u"multiline", u"selectable", u"length", u"bottomScroll", u"textWidth",
        u"textHeight", u"restrict", u"condenseWhite", u"mouseWheelEnabled", u"styleSheet"};
    return order;
}

// Setter of a flag that only stores the truth of the value.
FieldSetter StoreFlag(uint8_t TextFieldObject::*member) {
    return [member](TextFieldObject* field, const Avm1Value& value, Avm1Context* context) {
        field->*member = Truth(value, context) ? 1 : 0;
    };
}

FieldGetter ReadFlag(uint8_t TextFieldObject::*member) {
    return [member](TextFieldObject* field, Avm1Context*) { return Flag(field->*member); };
}

// Stores the truth of the value and lays the field out again.
FieldSetter StoreLayoutFlag(uint8_t TextFieldObject::*member) {
    return [member](TextFieldObject* field, const Avm1Value& value, Avm1Context* context) {
        field->*member = Truth(value, context) ? 1 : 0;
        field->ResetLayout(true);
    };
}

void SetHtmlFlag(TextFieldObject* field, const Avm1Value& value, Avm1Context* context) {
    if (value.IsUndefinedOrNull()) {
        field->html = 0;
        return;
    }
    bool on;
    if (value.IsBoolean() || value.IsNumber()) {
        const double number = value.GetNumber();
        on = number != 0 && !std::isnan(number);
    } else if (value.IsString()) {
        on = Avm1Value::StringToBoolean(value, Version(context));
    } else {
        on = true;
    }
    field->SetHtml(on);
}

void SetVariable(TextFieldObject* field, const Avm1Value& value, Avm1Context* context) {
    std::optional<std::u16string> name;
    if (!value.IsUndefinedOrNull()) name = Avm1Value::ToString(value, context);
    if (context && context->onTextFieldVariableChanged) {
        context->onTextFieldVariableChanged(field, name);
        return;
    }
    const std::shared_ptr<SwfEditTextCharacter>& character = field->GetCharacter();
    field->SetPlainText(character ? std::u16string_view(character->initialText) : std::u16string_view());
    field->variable = std::move(name);
}

void SetRestrict(TextFieldObject* field, const Avm1Value& value, Avm1Context* context) {
    if (value.IsUndefinedOrNull()) {
        field->restrict.reset();
        return;
    }
    std::u16string text = Avm1Value::ToString(value, context);
    if (text.empty() && context && context->playerVersion >= 18) {
        field->restrict.reset();
        return;
    }
    field->restrict = std::move(text);
}

void SetType(TextFieldObject* field, const Avm1Value& value, Avm1Context* context) {
    const std::u16string text = Avm1Value::ToString(value, context);
    uint8_t input;
    if (EqualsIgnoringCase(text, u"input"))
        input = 1;
    else if (EqualsIgnoringCase(text, u"dynamic"))
        input = 0;
    else
        return;
    if (field->input == input) return;
    field->input = input;
    field->InvalidateLayout();
}

void SetScroll(TextFieldObject* field, const Avm1Value& value, Avm1Context* context) {
    RefreshTextFieldLayout(field, context);
    int32_t line = Avm1Value::ToInt32(value, context);
    if (line == std::numeric_limits<int32_t>::min())
        line = std::numeric_limits<int32_t>::max();
    else if (line < 1)
        line = 1;
    field->SetScrollV(line);
    RefreshTextFieldLayout(field, context);
}

void SetHScroll(TextFieldObject* field, const Avm1Value& value, Avm1Context* context) {
    RefreshTextFieldLayout(field, context);
    field->SetScrollH(Avm1Value::ToInt32(value, context));
    RefreshTextFieldLayout(field, context);
}

// Numbers and booleans as they are, else the number conversion; a 32-bit float, no
// clamping.
FieldSetter StoreFloat(float TextFieldObject::*member) {
    return [member](TextFieldObject* field, const Avm1Value& value, Avm1Context* context) {
        field->*member = static_cast<float>(NumberOf(value, context));
    };
}

void SetStyleSheet(TextFieldObject* field, const Avm1Value& value, Avm1Context* context) {
    Avm1Object* sheet = value.AsObject();
    if (sheet && dynamic_cast<Avm1DisplayObjectWrapper*>(sheet)) sheet = nullptr;
    // No style-sheet class parses styles yet, so a stored sheet gives no lookup.
    field->SetStyleSheet(sheet, Display::HtmlStyleLookup{});
    field->ReparseHtml(Version(context));
}

void InstallProperties(Avm1Object* prototype, Avm1Context* context) {
    const auto define = [&](const char16_t* name, FieldGetter getter, FieldSetter setter, int32_t version = 0) {
        DefineTextFieldProperty(prototype, name, std::move(getter), std::move(setter), context, version);
    };
    define(
        u"text", [](TextFieldObject* field, Avm1Context*) { return Avm1Value::FromString(field->GetText()); },
        [](TextFieldObject* field, const Avm1Value& value, Avm1Context* context) {
            const std::u16string text = Avm1Value::ToString(value, context);
            if (field->HasStyleSheet())
                field->SetHtmlText(text, Version(context));
            else
                field->SetTextKeepingFormat(text, Version(context));
            FontsChanged(field, context);
            TextChanged(field, context);
        });
    define(u"html", ReadFlag(&TextFieldObject::html), SetHtmlFlag);
    define(
        u"htmlText",
        [](TextFieldObject* field, Avm1Context* context) {
            return Avm1Value::FromString(field->GetHtmlText(Version(context)));
        },
        [](TextFieldObject* field, const Avm1Value& value, Avm1Context* context) {
            field->SetHtmlText(Avm1Value::ToString(value, context), Version(context));
            FontsChanged(field, context);
        });
    define(u"condenseWhite", ReadFlag(&TextFieldObject::condenseWhite), StoreFlag(&TextFieldObject::condenseWhite));
    define(
        u"variable",
        [](TextFieldObject* field, Avm1Context*) {
            return field->variable ? Avm1Value::FromString(*field->variable) : Avm1Value::Null();
        },
        SetVariable);
    define(
        u"textColor",
        [](TextFieldObject* field, Avm1Context* context) {
            const Display::FlashTextModel& model = field->EnsureTextModel(Version(context));
            if (!model.base || !model.base->color) return Avm1Value::Undefined();
            return Number(*model.base->color & 0xFFFFFFu);
        },
        [](TextFieldObject* field, const Avm1Value& value, Avm1Context* context) {
            const uint32_t color = static_cast<uint32_t>(Avm1Value::ToInt32(value, context)) & 0xFFFFFFu;
            field->SetTextColorThroughModel(color, Version(context));
        });
    define(u"selectable", ReadFlag(&TextFieldObject::selectable), StoreFlag(&TextFieldObject::selectable));
    define(u"multiline", ReadFlag(&TextFieldObject::multiline), StoreLayoutFlag(&TextFieldObject::multiline));
    define(u"wordWrap", ReadFlag(&TextFieldObject::wordWrap), StoreLayoutFlag(&TextFieldObject::wordWrap));
    define(u"password", ReadFlag(&TextFieldObject::password), StoreLayoutFlag(&TextFieldObject::password));
    define(u"embedFonts", ReadFlag(&TextFieldObject::useEmbeddedFonts),
           [](TextFieldObject* field, const Avm1Value& value, Avm1Context* context) {
               field->useEmbeddedFonts = Truth(value, context) ? 1 : 0;
               FontsChanged(field, context);
               field->ResetLayout(true);
           });
    define(u"border", ReadFlag(&TextFieldObject::border), StoreFlag(&TextFieldObject::border));
    define(u"background", ReadFlag(&TextFieldObject::background), StoreFlag(&TextFieldObject::background));
    define(
        u"borderColor", [](TextFieldObject* field, Avm1Context*) { return Number(RgbOf(field->borderColor)); },
        [](TextFieldObject* field, const Avm1Value& value, Avm1Context* context) {
            field->borderColor = PackedOf(Avm1Value::ToInt32(value, context));
            field->redrawNeeded = 1;
        });
    define(
        u"backgroundColor", [](TextFieldObject* field, Avm1Context*) { return Number(RgbOf(field->backgroundColor)); },
        [](TextFieldObject* field, const Avm1Value& value, Avm1Context* context) {
            field->backgroundColor = PackedOf(Avm1Value::ToInt32(value, context));
            field->redrawNeeded = 1;
        });
    define(
        u"maxChars",
        [](TextFieldObject* field, Avm1Context*) {
            return field->maxChars == 0 ? Avm1Value::Null() : Number(field->maxChars);
        },
        [](TextFieldObject* field, const Avm1Value& value, Avm1Context* context) {
            field->maxChars = Avm1Value::ToInt32(value, context);
        });
    define(
        u"restrict",
        [](TextFieldObject* field, Avm1Context*) {
            return field->restrict ? Avm1Value::FromString(*field->restrict) : Avm1Value::Null();
        },
        SetRestrict);
    define(
        u"type",
        [](TextFieldObject* field, Avm1Context*) { return Avm1Value::FromString(field->input ? u"input" : u"dynamic"); },
        SetType);
    define(u"length", [](TextFieldObject* field, Avm1Context*) { return Number(field->GetTextLength()); }, nullptr);
    define(
        u"textWidth",
        [](TextFieldObject* field, Avm1Context* context) {
            if (field->GetText().empty()) return Number(0);
            RefreshTextFieldLayout(field, context);
            return Number(WholePixels(field->GetTextWidth()));
        },
        nullptr);
    define(
        u"textHeight",
        [](TextFieldObject* field, Avm1Context* context) {
            RefreshTextFieldLayout(field, context);
            const float height = field->GetTextHeight();
            const float minimum = static_cast<float>(field->fontSize) * 0.05f;
            return Number(WholePixels(std::max(height, minimum)));
        },
        nullptr);
    const auto scrollGetter = [](int32_t (TextFieldObject::*query)()) -> FieldGetter {
        return [query](TextFieldObject* field, Avm1Context* context) {
            RefreshTextFieldLayout(field, context);
            return Number((field->*query)());
        };
    };
    define(u"scroll", scrollGetter(&TextFieldObject::GetScrollV), SetScroll);
    define(u"maxscroll", scrollGetter(&TextFieldObject::GetMaxScrollV), nullptr);
    define(
        u"autoSize", [](TextFieldObject* field, Avm1Context*) { return Avm1Value::FromString(field->GetAutoSize()); },
        [](TextFieldObject* field, const Avm1Value& value, Avm1Context* context) {
            if (value.IsBoolean()) {
                field->SetAutoSize(value.GetBoolean() ? u"left" : u"none");
                return;
            }
            field->SetAutoSize(Avm1Value::ToString(value, context));
        });
    define(u"hscroll", scrollGetter(&TextFieldObject::GetScrollH), SetHScroll);
    define(u"maxhscroll", scrollGetter(&TextFieldObject::GetMaxScrollH), nullptr);
    define(u"bottomScroll", scrollGetter(&TextFieldObject::GetBottomScrollV), nullptr);
    define(
        u"antiAliasType",
        [](TextFieldObject* field, Avm1Context*) {
            return Avm1Value::FromString(field->advancedAntiAlias ? u"advanced" : u"normal");
        },
        [](TextFieldObject* field, const Avm1Value& value, Avm1Context* context) {
            const std::u16string text = Avm1Value::ToString(value, context);
            if (text == u"advanced") field->advancedAntiAlias = 1;
            if (text == u"normal") field->advancedAntiAlias = 0;
        },
        8);
    define(
        u"gridFitType",
        [](TextFieldObject* field, Avm1Context*) {
            static const char16_t* const names[3] = {u"none", u"pixel", u"subpixel"};
            return Avm1Value::FromString(names[field->gridFitType < 3 ? field->gridFitType : 0]);
        },
        [](TextFieldObject* field, const Avm1Value& value, Avm1Context* context) {
            const std::u16string text = Avm1Value::ToString(value, context);
            if (text == u"none") field->gridFitType = 0;
            if (text == u"pixel") field->gridFitType = 1;
            if (text == u"subpixel") field->gridFitType = 2;
        },
        8);
    define(u"thickness", [](TextFieldObject* field, Avm1Context*) { return Number(field->thickness); },
           StoreFloat(&TextFieldObject::thickness), 8);
    define(u"sharpness", [](TextFieldObject* field, Avm1Context*) { return Number(field->sharpness); },
           StoreFloat(&TextFieldObject::sharpness), 8);
}

void InstallLateProperties(Avm1Object* prototype, Avm1Context* context) {
    DefineTextFieldProperty(
        prototype, u"tabIndex",
        [](TextFieldObject* field, Avm1Context*) {
            if (!field->hasTabIndex) return Avm1Value::Undefined();
            return Number(static_cast<uint32_t>(field->tabIndex));
        },
        [](TextFieldObject* field, const Avm1Value& value, Avm1Context* context) {
            if (value.IsUndefinedOrNull()) {
                field->hasTabIndex = 0;
                return;
            }
            field->tabIndex = Avm1Value::ToInt32(value, context);
            field->hasTabIndex = 1;
        },
        context, 0);
    // No AVM1 filter class exists yet: the list reads as an empty array, and a write can
    // only give an empty list.
    DefineTextFieldProperty(
        prototype, u"filters",
        [](TextFieldObject*, Avm1Context* context) { return Avm1Value::FromObject(context->CreateArray(0)); },
        [](TextFieldObject* field, const Avm1Value& value, Avm1Context*) {
            if (!value.IsObject()) return;
            field->filters = {};
            field->cacheAsBitmap = 0;
            field->redrawNeeded = 1;
        },
        context, 8);
    DefineTextFieldProperty(prototype, u"mouseWheelEnabled", ReadFlag(&TextFieldObject::mouseWheelEnabled),
                            StoreFlag(&TextFieldObject::mouseWheelEnabled), context, 0);
    DefineTextFieldProperty(
        prototype, u"styleSheet",
        [](TextFieldObject* field, Avm1Context*) {
            auto* sheet = dynamic_cast<Avm1Object*>(field->GetStyleSheet());
            return sheet ? Avm1Value::FromObject(sheet) : Avm1Value::Undefined();
        },
        SetStyleSheet, context, 0);
}

// ---- methods ----

using FieldMethod = std::function<Avm1Value(TextFieldObject*, Avm1Context*, const Arguments&)>;

Avm1Function* AddFieldMethod(Avm1Object* prototype, const std::u16string& name, FieldMethod body, Avm1Context* context,
                             int32_t minimumVersion) {
    return AddMethod(
        prototype, name,
        [body = std::move(body)](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
            TextFieldObject* field = GetTextFieldOf(self);
            return field ? body(field, ctx, arguments) : Avm1Value::Undefined();
        },
        context, minimumVersion);
}

Avm1Value FormatObject(Avm1Context* context, const Display::FlashTextFormat* format) {
    Avm1Object* object = Avm1TextFormatNative::CreateObject(context, format);
    return object ? Avm1Value::FromObject(object) : Avm1Value::Null();
}

Avm1Value GetTextFormat(TextFieldObject* field, Avm1Context* context, const Arguments& arguments) {
    Display::FlashTextModel& model = field->EnsureTextModel(Version(context));
    int32_t begin = 0;
    int32_t end = static_cast<int32_t>(model.text.size());
    if (arguments.size() == 1) {
        begin = Avm1Value::ToInt32(arguments[0], context);
        end = static_cast<int32_t>(static_cast<uint32_t>(begin) + 1u);
    } else if (arguments.size() >= 2) {
        begin = Avm1Value::ToInt32(arguments[0], context);
        end = Avm1Value::ToInt32(arguments[1], context);
    }
    const std::shared_ptr<Display::FlashTextFormat> format = model.GetTextFormat(std::max(begin, 0), std::max(end, 0));
    return FormatObject(context, format.get());
}

Avm1Value SetTextFormat(TextFieldObject* field, Avm1Context* context, const Arguments& arguments) {
    if (arguments.empty()) return Avm1Value::Undefined();
    Display::FlashTextModel& model = field->EnsureTextModel(Version(context));
    int32_t begin = 0;
    int32_t end = static_cast<int32_t>(model.text.size());
    Avm1Value format = arguments[0];
    if (arguments.size() == 2) {
        begin = Avm1Value::ToInt32(arguments[0], context);
        end = static_cast<int32_t>(static_cast<uint32_t>(begin) + 1u);
        format = arguments[1];
    } else if (arguments.size() >= 3) {
        begin = Avm1Value::ToInt32(arguments[0], context);
        end = Avm1Value::ToInt32(arguments[1], context);
        format = arguments[2];
    }
    const std::shared_ptr<Display::FlashTextFormat> record = Avm1TextFormatNative::GetFormat(format.AsObject());
    if (!record) return Avm1Value::Undefined();
    model.SetTextFormat(std::max(begin, 0), std::max(end, 0), record.get());
    field->RefreshFromModel();
    FontsChanged(field, context);
    return Avm1Value::Undefined();
}

Avm1Value ReplaceText(TextFieldObject* field, Avm1Context* context, const Arguments& arguments) {
    if (arguments.size() < 3) return Avm1Value::Undefined();
    const double begin = NumberOf(arguments[0], context);
    const double end = NumberOf(arguments[1], context);
    if (begin < 0 || end < 0) return Avm1Value::Undefined();
    const std::u16string text = Avm1Value::ToString(arguments[2], context);
    field->ReplaceText(ClampTextIndex(begin), ClampTextIndex(end), text, Version(context));
    FontsChanged(field, context);
    return Avm1Value::Undefined();
}

Avm1Value ReplaceSelection(TextFieldObject* field, Avm1Context* context, const Arguments& arguments) {
    if (arguments.empty()) return Avm1Value::Undefined();
    const std::u16string text = Avm1Value::ToString(arguments[0], context);
    const int32_t version = Version(context);
    if (text.empty() && version < 8) return Avm1Value::Undefined();
    int32_t begin = 0, end = 0, caret = 0;
    context->GetSelection(field, begin, end, caret);
    const int32_t length = field->GetTextLength();
    const int32_t from = begin < 0 ? 0 : std::min(begin, length);
    const int32_t to = end < from ? from : std::min(end, length);
    field->ReplaceText(from, to, text, version);
    FontsChanged(field, context);
    const int32_t after = from + static_cast<int32_t>(text.size());
    context->SetSelection(field, after, after);
    TextChanged(field, context);
    return Avm1Value::Undefined();
}

void InstallMethodsBeforeLateProperties(Avm1Object* prototype, Avm1Context* context) {
    AddFieldMethod(
        prototype, u"getDepth",
        [](TextFieldObject* field, Avm1Context*, const Arguments&) {
            return Number(static_cast<double>(field->depth) - DisplayObject::ScriptDepthOffset);
        },
        context, 0);
    AddFieldMethod(
        prototype, u"removeTextField",
        [](TextFieldObject* field, Avm1Context* context, const Arguments&) {
            if (CanRemoveAtDepth(field, Version(context))) field->GetParent()->RemoveChild(field);
            return Avm1Value::Undefined();
        },
        context, 0);
    AddFieldMethod(prototype, u"replaceText", ReplaceText, context, 0);
    AddFieldMethod(prototype, u"replaceSel", ReplaceSelection, context, 6);
    prototype->SetMemberAttributes(u"replaceSel", Avm1Object::DontDelete, 0, context);
    AddFieldMethod(prototype, u"getTextFormat", GetTextFormat, context, 0);
}

void InstallMethodsAfterLateProperties(Avm1Object* prototype, Avm1Context* context) {
    AddFieldMethod(prototype, u"setTextFormat", SetTextFormat, context, 0);
    AddFieldMethod(
        prototype, u"getNewTextFormat",
        [](TextFieldObject* field, Avm1Context* context, const Arguments&) {
            const Display::FlashTextModel& model = field->EnsureTextModel(Version(context));
            return FormatObject(context, model.base.get());
        },
        context, 0);
    AddFieldMethod(
        prototype, u"setNewTextFormat",
        [](TextFieldObject* field, Avm1Context* context, const Arguments& arguments) {
            const std::shared_ptr<Display::FlashTextFormat> record =
                Avm1TextFormatNative::GetFormat(Argument(arguments, 0).AsObject());
            if (!record) return Avm1Value::Undefined();
            Display::FlashTextModel& model = field->EnsureTextModel(Version(context));
            model.ApplyDefaultFormat(record.get());
            model.newFormatSet = true;
            if (model.text.empty()) {
                field->RefreshFromModel();
                FontsChanged(field, context);
            }
            return Avm1Value::Undefined();
        },
        context, 0);
    for (const char16_t* name : {u"getNewTextFormat", u"setNewTextFormat"})
        prototype->SetMemberAttributes(name, Avm1Object::DontDelete, 0, context);
    for (const char16_t* name :
         {u"getDepth", u"removeTextField", u"getTextFormat", u"setTextFormat", u"getNewTextFormat", u"setNewTextFormat"})
        prototype->SetMemberMinVersion(name, 6, context);
    prototype->SetMemberMinVersion(u"replaceText", 7, context);
}

Avm1Value CreateTextField(MovieClip* clip, Avm1Context* context, const Arguments& arguments) {
    if (!context->createTextField || arguments.size() < 6) return Avm1Value::Undefined();
    const int32_t depth = static_cast<int32_t>(static_cast<uint32_t>(Avm1Value::ToInt32(arguments[1], context)) +
                                               static_cast<uint32_t>(DisplayObject::ScriptDepthOffset));
    if (static_cast<uint32_t>(depth) > 2130706428u) return Avm1Value::Undefined();
    const std::u16string name = Avm1Value::ToString(arguments[0], context);
    const auto measure = [&](size_t index) { return static_cast<float>(Avm1Value::ToInt32(arguments[index], context)); };
    TextFieldObject* field =
        context->createTextField(clip, name, depth, measure(2), measure(3), measure(4), measure(5));
    if (!field) return Avm1Value::Undefined();
    Avm1Object* object = context->WrapDisplayObject(field);
    if (object) context->RunClassConstructor(field);
    if (Version(context) < 8) return Avm1Value::Undefined();
    return object ? Avm1Value::FromObject(object) : Avm1Value::Null();
}

Avm1Value TextFieldCall(Avm1Context* context, const Avm1Value& self, const Arguments&) {
    Avm1Object* object = self.AsObject();
    if (!object) object = Avm1Object::Create();
    Avm1Object* prototype = context->GetTextFieldPrototype();
    if (!object->GetPrototype() && object->GetPrototypeValue().IsUndefined()) object->SetPrototype(prototype);
    object->MarkBuiltinInstance();
    ApplyDeferredMembers(prototype);
    AddTextFieldListeners(object, context);
    object->SetForInHidden({u"_listeners"});
    return Avm1Value::FromObject(object);
}

}  // namespace

// ---- shared helpers ----

TextFieldObject* GetTextFieldOf(const Avm1Value& value) {
    auto* wrapper = dynamic_cast<Avm1DisplayObjectWrapper*>(value.AsObject());
    return wrapper ? dynamic_cast<TextFieldObject*>(wrapper->GetDisplayObject()) : nullptr;
}

void AddTextFieldListeners(Avm1Object* object, Avm1Context* context) {
    if (!object || !context) return;
    auto* listeners = dynamic_cast<Avm1Array*>(object->GetOwnMemberValue(u"_listeners", context).AsObject());
    if (!listeners) {
        listeners = context->CreateArray(0);
        object->SetOwnMember(u"_listeners", Avm1Value::FromObject(listeners), context);
        object->SetMemberAttributes(u"_listeners", Avm1Object::DontEnum, 0, context);
    }
    const int32_t length = listeners->GetLength(context);
    for (int32_t i = 0; i < length; ++i)
        if (listeners->GetAt(i).AsObject() == object) return;
    listeners->InsertAt(0, Avm1Value::FromObject(object));
}

void RefreshTextFieldLayout(TextFieldObject* field, Avm1Context* context) {
    if (!field) return;
    if (context && context->measureDeviceText && !field->IsDeviceTextAspectCurrent()) context->measureDeviceText(field);
    field->CommitLayout();
}

int32_t ClampTextIndex(double value) {
    if (std::isnan(value) || value <= 0) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

const std::vector<std::u16string>& GetFontNames() {
    static const std::vector<std::u16string> names = [] {
        std::vector<std::u16string> list;
        HashSet<std::u16string, SwfCaseMapping::IgnoreCaseHash, SwfCaseMapping::IgnoreCaseEqual> seen;
        try {
            for (const std::u16string& name : Rendering::SystemFontCatalog::ListFamilies())
                if (!name.empty() && seen.Add(name)) list.push_back(name);
        } catch (const std::exception&) {
            // What was gathered before the failure stays.
        }
        return list;
    }();
    return names;
}

void InstallTextField(Avm1Context* context) {
    Avm1Object* global = context ? context->GetGlobalObject() : nullptr;
    Avm1Object* prototype = context ? context->GetTextFieldPrototype() : nullptr;
    if (!global) return;
    if (!prototype) {
        prototype = Avm1Object::Create();
        prototype->SetPrototype(context->GetObjectPrototype());
        context->SetTextFieldPrototype(prototype);
    }
    InstallProperties(prototype, context);
    InstallMethodsBeforeLateProperties(prototype, context);
    InstallLateProperties(prototype, context);
    prototype->MoveMembersLast(MemberOrder());
    DeferMember(prototype, [prototype] { prototype->MoveMembersLast(MemberOrder()); });
    InstallMethodsAfterLateProperties(prototype, context);
    InitializeBroadcaster(prototype, context, false);

    Avm1Function* textField = CreateNativeFunction(context, u"TextField", TextFieldCall);
    textField->nativeNewBody = [textField](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
        Avm1Object* object = Avm1Object::Create();
        Avm1Object* own = textField->GetMember(u"prototype", ctx).AsObject();
        object->SetPrototype(own ? own : ctx->GetTextFieldPrototype());
        return TextFieldCall(ctx, Avm1Value::FromObject(object), arguments);
    };
    textField->nativePrototype = prototype;
    textField->retained.push_back(prototype);
    textField->SetOwnMember(u"prototype", Avm1Value::FromObject(prototype), context);
    textField->SetMemberMinVersion(u"prototype", 6, context);
    prototype->SetMemberMinVersion(u"__proto__", 6, context);
    prototype->SetOwnMember(u"constructor", Avm1Value::FromObject(textField), context);
    prototype->MarkDontEnum(u"constructor", context);
    AddMethod(
        textField, u"getFontList",
        [](Avm1Context* ctx, const Avm1Value&, const Arguments&) {
            Avm1Array* list = ctx->CreateArray(0);
            for (const std::u16string& name : GetFontNames()) list->Push(Avm1Value::FromString(name));
            return Avm1Value::FromObject(list);
        },
        context, 0);
    global->SetOwnMember(u"TextField", Avm1Value::FromObject(textField), context);

    if (Avm1Object* movieClip = context->GetMovieClipPrototype())
        AddMethod(
            movieClip, u"createTextField",
            [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
                auto* clipObject = dynamic_cast<Avm1MovieClipObject*>(self.AsObject());
                MovieClip* clip = clipObject ? clipObject->ResolveClip() : nullptr;
                return clip ? CreateTextField(clip, ctx, arguments) : Avm1Value::Undefined();
            },
            context, 0);
}

}  // namespace Avm1Builtins
