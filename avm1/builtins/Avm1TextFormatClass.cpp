// The AVM1 TextFormat class: the record each TextFormat object holds, the nineteen
// accessors over it, the constructor's arguments, and getTextExtent, which measures a
// text in a temporary field with the receiver's format.

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <type_traits>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/builtins/Avm1TextBuiltins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/objects/Avm1Array.h"
#include "avm1/objects/Avm1Function.h"
#include "base/gc/GcHeap.h"
#include "base/gc/GcWeakTable.h"
#include "base/text/SwfCaseMapping.h"
#include "display/text/FlashTextModel.h"
#include "display/text/TextFieldObject.h"

// A format record holds texts and numbers only.
template <>
struct GcHoldsNoManagedObjects<Display::FlashTextFormat> : std::true_type {};

namespace Avm1TextFormatNative {

namespace {

using Arguments = std::vector<Avm1Value>;
using Format = Display::FlashTextFormat;
using FieldGetter = std::function<Avm1Value(const Format&, Avm1Context*)>;
using FieldSetter = std::function<void(Format&, const Avm1Value&, Avm1Context*)>;

GcWeakTable<Avm1Object, std::shared_ptr<Format>>& FormatTable() {
    static GcWeakTable<Avm1Object, std::shared_ptr<Format>> table;
    return table;
}

Avm1Value Argument(const Arguments& arguments, size_t index) {
    return index < arguments.size() ? arguments[index] : Avm1Value::Undefined();
}

// Without a context the rules of SWF 8 apply.
int32_t Version(Avm1Context* context) { return context ? context->GetSwfVersion() : 8; }

std::u16string TextOf(const Avm1Value& value, Avm1Context* context) {
    return value.IsString() ? value.AsString() : Avm1Value::ConvertToString(value, context);
}

double NumberOf(const Avm1Value& value, Avm1Context* context) {
    if (value.IsNumber() || value.IsBoolean()) return value.GetNumber();
    return Avm1Value::ToNumber(value, context);
}

bool TruthOf(const Avm1Value& value, Avm1Context* context) {
    if (value.IsNumber() || value.IsBoolean()) {
        const double number = value.GetNumber();
        return number != 0 && !std::isnan(number);
    }
    if (value.IsObject()) return true;
    return Avm1Value::StringToBoolean(value, Version(context));
}

std::u16string FontText(const Avm1Value& value, Avm1Context* context) {
    std::u16string text = TextOf(value, context);
    if (text.size() > 64) text.resize(64);
    return text;
}

// The four alignments, lower-cased; anything else leaves the field.
void ApplyAlign(Format& format, const Avm1Value& value, Avm1Context* context) {
    if (value.IsUndefinedOrNull()) return;
    const std::u16string text = SwfCaseMapping::ConvertCase(TextOf(value, context), false);
    if (text == u"left" || text == u"center" || text == u"right" || text == u"justify") format.align = text;
}

Avm1Value Text(const std::optional<std::u16string>& text) {
    return text ? Avm1Value::FromString(*text) : Avm1Value::Null();
}
Avm1Value Number(const std::optional<double>& number) {
    return number ? Avm1Value::FromNumber(*number) : Avm1Value::Null();
}
Avm1Value Flag(const std::optional<bool>& flag) { return flag ? Avm1Value::FromBoolean(*flag) : Avm1Value::Null(); }

void Define(Avm1Object* prototype, Avm1Context* context, const std::u16string& name, FieldGetter getter,
            FieldSetter setter) {
    if (prototype->HasOwnMember(name, context)) return;
    Avm1Function* get = Avm1Builtins::CreateNativeFunction(
        context, name, [getter = std::move(getter)](Avm1Context* ctx, const Avm1Value& self, const Arguments&) {
            const std::shared_ptr<Format> format = GetFormat(self.AsObject());
            return format ? getter(*format, ctx) : Avm1Value::Undefined();
        });
    Avm1Function* set = Avm1Builtins::CreateNativeFunction(
        context, name,
        [setter = std::move(setter)](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
            if (const std::shared_ptr<Format> format = GetFormat(self.AsObject())) setter(*format, Argument(arguments, 0), ctx);
            return Avm1Value::Undefined();
        });
    prototype->DefineAccessor(name, get, set, context);
}

// The setter of a text member: no value unsets it.
FieldSetter TextSetter(std::optional<std::u16string> Format::*member) {
    return [member](Format& format, const Avm1Value& value, Avm1Context* context) {
        if (value.IsUndefinedOrNull())
            (format.*member).reset();
        else
            format.*member = TextOf(value, context);
    };
}

FieldSetter FlagSetter(std::optional<bool> Format::*member) {
    return [member](Format& format, const Avm1Value& value, Avm1Context* context) {
        if (value.IsUndefinedOrNull())
            (format.*member).reset();
        else
            format.*member = TruthOf(value, context);
    };
}

// SWF 7 and earlier: the integer, at least 0 when `nonNegative`; later: the rounded number,
// clamped at 0 (NaN counting as 0) when `clampAtZero`.
FieldSetter MeasureSetter(std::optional<double> Format::*member, bool nonNegative, bool clampAtZero) {
    return [member, nonNegative, clampAtZero](Format& format, const Avm1Value& value, Avm1Context* context) {
        if (value.IsUndefinedOrNull()) {
            (format.*member).reset();
            return;
        }
        if (Version(context) < 8) {
            const int32_t integer = Avm1Value::ToInt32(value, context);
            format.*member = nonNegative ? std::max(integer, 0) : integer;
            return;
        }
        double number = NumberOf(value, context);
        if (clampAtZero) number = std::isnan(number) ? 0 : std::max(number, 0.0);
        format.*member = RoundToInt32(number);
    };
}

template <typename T>
FieldGetter Reader(std::optional<T> Format::*member) {
    return [member](const Format& format, Avm1Context*) {
        if constexpr (std::is_same_v<T, bool>)
            return Flag(format.*member);
        else if constexpr (std::is_same_v<T, double>)
            return Number(format.*member);
        else
            return Text(format.*member);
    };
}

// The constructor's integer arguments: ToInt32 whatever the version, no clamping.
void IntegerArgument(std::optional<double>& field, const Avm1Value& value, Avm1Context* context) {
    if (!value.IsUndefinedOrNull()) field = Avm1Value::ToInt32(value, context);
}

// ---- getTextExtent ----

Avm1Value GetTextExtent(Avm1Context* context, const Avm1Value& self, const Arguments& arguments) {
    const int32_t version = Version(context);
    const std::u16string text = TextOf(Argument(arguments, 0), context);
    bool wrap = false;
    float width = 100000.0f;
    if (arguments.size() > 1 && !arguments[1].IsUndefined()) {
        wrap = true;
        width = std::max(0.0f, static_cast<float>(NumberOf(arguments[1], context)));
    }
    if (!std::isfinite(width)) width = 0;

    auto* field = GcNew<TextFieldObject>();
    const float twips = width * 20.0f;
    const int32_t right = twips > -2147483649.0f && twips < 2147483648.0f ? static_cast<int32_t>(twips)
                                                                         : std::numeric_limits<int32_t>::min();
    field->SetBounds(DisplayRect{0, right, 0, 2000000});
    field->fontName = u"_sans";
    field->fontSize = 240;
    field->multiline = 1;
    field->wordWrap = wrap ? 1 : 0;
    Display::FlashTextModel& model = field->EnsureTextModel(version);
    if (const std::shared_ptr<Format> own = GetFormat(self.AsObject()))
        model.base = Format::Merge(*own, model.base.get());
    field->SetTextKeepingFormat(text, version);
    field->RefreshFromModel();
    if (context && context->onTextFieldFontsChanged) context->onTextFieldFontsChanged(field);

    std::array<float, 4> device{0, 0, 0, 0};
    if (context && context->measureDeviceText) device = context->measureDeviceText(field);
    double measuredWidth = device[0];
    double measuredHeight = 0;
    if (!text.empty()) {
        if (device[0] <= 0) {
            Avm1Builtins::RefreshTextFieldLayout(field, context);
            measuredWidth = std::trunc(std::nearbyint(field->GetTextWidth() * 20.0) / 20.0);
        }
        if (device[1] > 0) {
            measuredHeight = device[1];
        } else {
            Avm1Builtins::RefreshTextFieldLayout(field, context);
            const float minimum = 240.0f * 0.05f;
            measuredHeight = std::trunc(std::nearbyint(std::max(field->GetTextHeight(), minimum) * 20.0) / 20.0);
        }
    }
    Avm1Object* result = Avm1Object::Create();
    result->SetOwnMember(u"ascent", Avm1Value::FromNumber(device[2]), context);
    result->SetOwnMember(u"descent", Avm1Value::FromNumber(device[3]), context);
    result->SetOwnMember(u"width", Avm1Value::FromNumber(measuredWidth), context);
    result->SetOwnMember(u"height", Avm1Value::FromNumber(measuredHeight), context);
    result->SetOwnMember(u"textFieldWidth", Avm1Value::FromNumber((wrap ? width : measuredWidth) + 4), context);
    result->SetOwnMember(u"textFieldHeight", Avm1Value::FromNumber(measuredHeight + 4), context);
    return Avm1Value::FromObject(result);
}

}  // namespace

std::shared_ptr<Format> GetFormat(Avm1Object* object) {
    if (!object) return nullptr;
    std::shared_ptr<Format> format;
    FormatTable().TryGetValue(object, format);
    return format;
}

void AttachFormat(Avm1Object* object, std::shared_ptr<Format> format) {
    if (!object) return;
    FormatTable().Remove(object);
    FormatTable()[object] = format ? std::move(format) : MakeDefaultFormat();
}

std::shared_ptr<Format> MakeDefaultFormat() {
    auto format = std::make_shared<Format>();
    format->display = u"block";
    return format;
}

double RoundToInt32(double value) {
    if (!std::isfinite(value)) return -2147483648.0;
    const double rounded = std::nearbyint(value);
    if (rounded > 2147483647.0 || rounded < -2147483648.0) return -2147483648.0;
    return rounded;
}

Avm1Object* CreateObject(Avm1Context* context, const Format* format) {
    Avm1Object* object = Avm1Object::Create();
    if (context) {
        Avm1Object* prototype = context->GetTextFormatPrototype();
        object->SetPrototype(prototype ? prototype : context->GetObjectPrototype());
        Avm1Builtins::ApplyDeferredMembers(prototype);
        if (Avm1Object* extent = context->GetTextExtentFunction()) {
            object->SetOwnMember(u"getTextExtent", Avm1Value::FromObject(extent), context);
            object->MarkDontEnum(u"getTextExtent", context);
        }
    }
    AttachFormat(object, format ? std::make_shared<Format>(*format) : MakeDefaultFormat());
    return object;
}

void Construct(Avm1Context* context, Avm1Object* object, const Arguments& arguments) {
    std::shared_ptr<Format> format = MakeDefaultFormat();
    const auto given = [&](size_t index, Avm1Value& value) {
        value = Argument(arguments, index);
        return !value.IsUndefinedOrNull();
    };
    Avm1Value value;
    if (given(0, value)) format->font = FontText(value, context);
    IntegerArgument(format->size, Argument(arguments, 1), context);
    if (given(2, value)) format->color = static_cast<uint32_t>(Avm1Value::ToInt32(value, context));
    if (given(3, value)) format->bold = TruthOf(value, context);
    if (given(4, value)) format->italic = TruthOf(value, context);
    if (given(5, value)) format->underline = TruthOf(value, context);
    if (given(6, value)) format->url = TextOf(value, context);
    if (given(7, value)) format->target = TextOf(value, context);
    ApplyAlign(*format, Argument(arguments, 8), context);
    IntegerArgument(format->leftMargin, Argument(arguments, 9), context);
    IntegerArgument(format->rightMargin, Argument(arguments, 10), context);
    IntegerArgument(format->indent, Argument(arguments, 11), context);
    IntegerArgument(format->leading, Argument(arguments, 12), context);
    AttachFormat(object, std::move(format));
}

void InstallProperties(Avm1Object* prototype, Avm1Context* context) {
    if (!prototype) return;
    Define(prototype, context, u"font", Reader(&Format::font), [](Format& format, const Avm1Value& value, Avm1Context* ctx) {
        if (value.IsUndefinedOrNull())
            format.font.reset();
        else
            format.font = FontText(value, ctx);
    });
    Define(prototype, context, u"size", Reader(&Format::size), MeasureSetter(&Format::size, false, false));
    Define(
        prototype, context, u"color",
        [](const Format& format, Avm1Context*) {
            return format.color ? Avm1Value::FromNumber(*format.color) : Avm1Value::Null();
        },
        [](Format& format, const Avm1Value& value, Avm1Context* ctx) {
            if (value.IsUndefinedOrNull())
                format.color.reset();
            else
                format.color = static_cast<uint32_t>(Avm1Value::ToInt32(value, ctx));
        });
    Define(prototype, context, u"url", Reader(&Format::url), TextSetter(&Format::url));
    Define(prototype, context, u"target", Reader(&Format::target), TextSetter(&Format::target));
    Define(prototype, context, u"bold", Reader(&Format::bold), FlagSetter(&Format::bold));
    Define(prototype, context, u"italic", Reader(&Format::italic), FlagSetter(&Format::italic));
    Define(prototype, context, u"underline", Reader(&Format::underline), FlagSetter(&Format::underline));
    Define(prototype, context, u"align", Reader(&Format::align), ApplyAlign);
    Define(prototype, context, u"leftMargin", Reader(&Format::leftMargin), MeasureSetter(&Format::leftMargin, true, true));
    Define(prototype, context, u"rightMargin", Reader(&Format::rightMargin), MeasureSetter(&Format::rightMargin, true, true));
    Define(prototype, context, u"indent", Reader(&Format::indent), MeasureSetter(&Format::indent, true, false));
    Define(prototype, context, u"leading", Reader(&Format::leading), MeasureSetter(&Format::leading, true, false));
    Define(prototype, context, u"blockIndent", Reader(&Format::blockIndent), MeasureSetter(&Format::blockIndent, true, false));
    Define(
        prototype, context, u"tabStops",
        [](const Format& format, Avm1Context* ctx) {
            if (!format.tabStops || !ctx) return Avm1Value::Null();
            Avm1Array* list = ctx->CreateArray(0);
            for (double stop : *format.tabStops) list->Push(Avm1Value::FromNumber(stop));
            return Avm1Value::FromObject(list);
        },
        [](Format& format, const Avm1Value& value, Avm1Context* ctx) {
            Avm1Object* source = value.AsObject();
            if (!source) {
                format.tabStops = nullptr;
                return;
            }
            const int32_t length = std::max(0, Avm1Value::ToInt32(source->GetMember(u"length", ctx), ctx));
            auto stops = std::make_shared<Display::TabStopList>();
            // A script-controlled length must not build an unbounded list.
            const int32_t count = std::min(length, 1 << 16);
            stops->reserve(static_cast<size_t>(count));
            for (int32_t i = 0; i < count; ++i)
                stops->push_back(RoundToInt32(NumberOf(source->GetMember(Avm1Value::IndexToName(i), ctx), ctx)));
            format.tabStops = std::move(stops);
        });
    Define(prototype, context, u"bullet", Reader(&Format::bullet), FlagSetter(&Format::bullet));
    Define(prototype, context, u"display", Reader(&Format::display), [](Format& format, const Avm1Value& value, Avm1Context* ctx) {
        std::u16string text = value.IsUndefinedOrNull() ? std::u16string() : TextOf(value, ctx);
        format.display = text == u"inline" || text == u"none" ? text : u"block";
    });
    Define(prototype, context, u"kerning", Reader(&Format::kerning), FlagSetter(&Format::kerning));
    Define(prototype, context, u"letterSpacing", Reader(&Format::letterSpacing),
           [](Format& format, const Avm1Value& value, Avm1Context* ctx) {
               if (value.IsUndefinedOrNull())
                   format.letterSpacing.reset();
               else
                   format.letterSpacing = NumberOf(value, ctx);
           });
}

}  // namespace Avm1TextFormatNative

namespace Avm1Builtins {

void InstallTextFormat(Avm1Context* context) {
    Avm1Object* global = context ? context->GetGlobalObject() : nullptr;
    if (!global) return;
    Avm1Object* prototype = Avm1Object::Create();
    prototype->SetPrototype(context->GetObjectPrototype());
    context->SetTextFormatPrototype(prototype);
    Avm1Function* extent = CreateNativeFunction(context, u"getTextExtent", Avm1TextFormatNative::GetTextExtent);
    context->SetTextExtentFunction(extent);
    DeferMember(prototype, [prototype, context] { Avm1TextFormatNative::InstallProperties(prototype, context); });
    Avm1Function* textFormat = CreateNativeFunction(
        context, u"TextFormat",
        [prototype, extent](Avm1Context* ctx, const Avm1Value& self, const std::vector<Avm1Value>& arguments) {
            Avm1Object* object = self.AsObject();
            if (!object) object = Avm1Object::Create();
            if (!object->GetPrototype() && object->GetPrototypeValue().IsUndefined()) object->SetPrototype(prototype);
            object->MarkBuiltinInstance();
            ApplyDeferredMembers(prototype);
            object->SetOwnMember(u"getTextExtent", Avm1Value::FromObject(extent), ctx);
            Avm1TextFormatNative::Construct(ctx, object, arguments);
            return Avm1Value::FromObject(object);
        });
    textFormat->retained.push_back(prototype);
    textFormat->retained.push_back(extent);
    textFormat->nativePrototype = prototype;
    textFormat->SetOwnMember(u"prototype", Avm1Value::FromObject(prototype), context);
    prototype->SetOwnMember(u"constructor", Avm1Value::FromObject(textFormat), context);
    prototype->MarkDontEnum(u"constructor", context);
    global->SetOwnMember(u"TextFormat", Avm1Value::FromObject(textFormat), context);
}

}  // namespace Avm1Builtins
