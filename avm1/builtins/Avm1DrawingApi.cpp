// The MovieClip drawing members: argument conversions in front of the clip's drawing
// surface. Arguments are read in order from the first, since conversions can run script
// code (valueOf, toString, getters) whose side effects show the order.

#include "avm1/builtins/Avm1DrawingApi.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/builtins/Avm1DisplayBuiltins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "avm1/display/Avm1GraphicsSurface.h"
#include "avm1/objects/Avm1Array.h"
#include "avm1/objects/Avm1BitmapDataObject.h"
#include "avm1/objects/Avm1Object.h"
#include "swf/shape/SwfShapeData.h"

namespace {

using Arguments = std::vector<Avm1Value>;
using DrawingBody = std::function<void(Avm1GraphicsSurface& surface, Avm1Context* context, const Arguments& arguments)>;

// Counts past this are cut; a gradient of more records is not drawn differently.
constexpr int32_t MaxArrayLikeCount = 65535;

Avm1Value Argument(const Arguments& arguments, size_t index) {
    return index < arguments.size() ? arguments[index] : Avm1Value::Undefined();
}

// Defines a member whose body runs only for a receiver that resolves to a live clip, on
// that clip's drawing surface (made on first use).
void AddDrawingMethod(Avm1Object* prototype, const std::u16string& name, DrawingBody body, Avm1Context* context,
                      int32_t minimumVersion) {
    Avm1Builtins::AddClipMethod(
        prototype, name,
        [body = std::move(body)](MovieClip* clip, Avm1Context* ctx, const Arguments& arguments) {
            if (Avm1GraphicsSurface* surface = ctx->GetGraphicsSurface(clip)) body(*surface, ctx, arguments);
            return Avm1Value::Undefined();
        },
        context, minimumVersion);
}

float NarrowedNumber(const Avm1Value& value, Avm1Context* context) {
    return static_cast<float>(Avm1Value::ToNumber(value, context));
}

// A number, boolean or other value as a number, without going through ToNumber for the
// first two (matrix members and the focal point read this way).
double PlainNumber(const Avm1Value& value, Avm1Context* context) {
    if (value.IsNumber() || value.IsBoolean()) return value.GetNumber();
    return Avm1Value::ToNumber(value, context);
}

// The text of an optional string argument: empty when missing, undefined or null.
std::u16string OptionalText(const Arguments& arguments, size_t index, Avm1Context* context) {
    if (index >= arguments.size() || arguments[index].IsUndefinedOrNull()) return {};
    return Avm1Value::ToString(arguments[index], context);
}

// The colour of a colour number with the alpha byte of a percentage.
uint32_t ColorWithAlpha(double rgb, float alphaPercent) {
    const uint32_t color = Avm1Builtins::ColorFromNumber(rgb);
    return (color & 0x00FFFFFFu) | static_cast<uint32_t>(Avm1Builtins::AlphaPercentToByte(alphaPercent)) << 24;
}

// ---- array-like reads of the gradient arrays ----

int32_t ArrayLikeCount(Avm1Object* object, Avm1Context* context) {
    if (auto* array = dynamic_cast<Avm1Array*>(object)) return std::min(array->GetLength(context), MaxArrayLikeCount);
    const double length = Avm1Value::ToNumber(object->GetMember(u"length", context), context);
    if (!(length > 0.0) || length >= 2147483648.0) return 0;
    return static_cast<int32_t>(std::min(length, static_cast<double>(MaxArrayLikeCount)));
}

// The element as a number; `present` tells whether it exists at all (a missing one reads 0).
double ArrayLikeNumberAt(Avm1Object* object, int32_t index, Avm1Context* context, bool& present) {
    Avm1Value value;
    if (auto* array = dynamic_cast<Avm1Array*>(object)) {
        present = array->HasElement(index);
        if (present) value = array->GetAt(index);
    } else {
        const std::u16string name = Avm1Value::IndexToName(index);
        present = object->HasMember(name, context);
        if (present) value = object->GetMember(name, context);
    }
    if (!present) return 0.0;
    if (value.IsNumber()) return value.GetNumber();
    if (context->GetSwfVersion() <= 7) return 0.0;
    if (value.IsBoolean()) return value.GetBoolean() ? 1.0 : 0.0;
    return Avm1Value::ToNumber(value, context);
}

// A matrix member as beginBitmapFill reads it: undefined takes the default.
double BitmapMatrixMember(Avm1Object* matrix, const char16_t* name, double fallback, Avm1Context* context) {
    const Avm1Value value = matrix->GetMember(name, context);
    if (value.IsUndefined()) return fallback;
    return PlainNumber(value, context);
}

// The fill type of a gradient fill-type argument, or 0 for an unknown name.
uint8_t GradientFillType(const Avm1Value& value, Avm1Context* context) {
    const std::u16string text = Avm1Value::ToString(value, context);
    if (text == u"linear") return SwfFillStyle::LinearGradient;
    if (text == u"radial") return SwfFillStyle::RadialGradient;
    return 0;
}

// Records, spread, interpolation and focal point of a gradient call (arguments 1 to 3 and
// 5 to 7); null when the records are invalid.
std::shared_ptr<SwfGradient> GradientOfArguments(const Arguments& arguments, Avm1Context* context) {
    std::vector<SwfGradientRecord> records;
    if (!Avm1Builtins::ReadGradientRecords(Argument(arguments, 1).AsObject(), Argument(arguments, 2).AsObject(),
                                           Argument(arguments, 3).AsObject(), context, records))
        return nullptr;
    auto gradient = std::make_shared<SwfGradient>();
    gradient->records = std::move(records);
    if (arguments.size() >= 6)
        gradient->spreadMode = Avm1Builtins::ParseSpreadMethod(Avm1Value::ToString(arguments[5], context));
    if (arguments.size() >= 7 && Avm1Value::ToString(arguments[6], context) == u"linearRGB")
        gradient->interpolationMode = 1;
    if (arguments.size() >= 8) gradient->focalPoint = Avm1Builtins::ToFocalPointRatio(PlainNumber(arguments[7], context));
    return gradient;
}

// ---- the members ----

void LineStyleMember(Avm1GraphicsSurface& surface, Avm1Context* context, const Arguments& arguments) {
    const bool present = !arguments.empty() && !arguments[0].IsUndefined();
    const float thickness = present ? NarrowedNumber(arguments[0], context) : 0.0f;
    const Avm1Value rgb = arguments.size() >= 2 ? arguments[1] : Avm1Value::FromNumber(0);
    const double rgbNumber = Avm1Value::ToNumber(rgb, context);
    const float alpha = arguments.size() >= 3 ? NarrowedNumber(arguments[2], context) : 100.0f;
    const uint32_t color = ColorWithAlpha(rgbNumber, alpha);
    const bool pixelHinting =
        arguments.size() >= 4 && Avm1Value::ToBoolean(arguments[3], context->GetSwfVersion());
    const std::u16string scaleMode = OptionalText(arguments, 4, context);
    const std::u16string caps = OptionalText(arguments, 5, context);
    const std::u16string joints = OptionalText(arguments, 6, context);
    const float miterLimit = arguments.size() >= 8 ? NarrowedNumber(arguments[7], context) : 3.0f;
    surface.LineStyle(thickness, color, present, pixelHinting, scaleMode, caps, joints, miterLimit);
}

void BeginFillMember(Avm1GraphicsSurface& surface, Avm1Context* context, const Arguments& arguments) {
    if (arguments.empty() || arguments[0].IsUndefined()) {
        surface.EndFill();
        return;
    }
    const double rgb = Avm1Value::ToNumber(arguments[0], context);
    const float alpha = arguments.size() >= 2 ? NarrowedNumber(arguments[1], context) : 100.0f;
    surface.BeginSolidFill(ColorWithAlpha(rgb, alpha));
}

void BeginGradientFillMember(Avm1GraphicsSurface& surface, Avm1Context* context, const Arguments& arguments) {
    if (arguments.empty() || arguments[0].IsUndefined()) {
        surface.EndFill();
        return;
    }
    // Code before SWF 8 passes exactly the five arguments it knew.
    if (arguments.size() < 5 || arguments.size() > 8) return;
    if (arguments.size() > 5 && context->GetSwfVersion() < 8) return;
    uint8_t type = GradientFillType(arguments[0], context);
    if (type == 0) return;
    std::shared_ptr<SwfGradient> gradient = GradientOfArguments(arguments, context);
    if (!gradient) return;
    if (type == SwfFillStyle::RadialGradient && gradient->focalPoint != 0.0f) type = SwfFillStyle::FocalRadialGradient;
    Avm1Object* matrix = arguments[4].AsObject();
    if (!matrix) return;
    surface.BeginGradientFill(type, std::move(gradient), Avm1Builtins::ReadGradientMatrix(matrix, context));
}

void MoveToMember(Avm1GraphicsSurface& surface, Avm1Context* context, const Arguments& arguments) {
    const double x = Avm1Value::ToNumber(Argument(arguments, 0), context);
    const double y = Avm1Value::ToNumber(Argument(arguments, 1), context);
    surface.MoveTo(x, y);
}

void LineToMember(Avm1GraphicsSurface& surface, Avm1Context* context, const Arguments& arguments) {
    const double x = Avm1Value::ToNumber(Argument(arguments, 0), context);
    const double y = Avm1Value::ToNumber(Argument(arguments, 1), context);
    surface.LineTo(x, y);
}

void CurveToMember(Avm1GraphicsSurface& surface, Avm1Context* context, const Arguments& arguments) {
    const double cx = Avm1Value::ToNumber(Argument(arguments, 0), context);
    const double cy = Avm1Value::ToNumber(Argument(arguments, 1), context);
    const double ax = Avm1Value::ToNumber(Argument(arguments, 2), context);
    const double ay = Avm1Value::ToNumber(Argument(arguments, 3), context);
    surface.CurveTo(cx, cy, ax, ay);
}

}  // namespace

// ---- the SWF 8 extensions ----

namespace Avm1DisplayBuiltins {

void BeginBitmapFill(Avm1GraphicsSurface& surface, Avm1Context* context, const Arguments& arguments) {
    Avm1Object* source = Argument(arguments, 0).AsObject();
    auto* bitmap = dynamic_cast<Avm1BitmapDataObject*>(source);
    if (!bitmap && source) bitmap = dynamic_cast<Avm1BitmapDataObject*>(source->GetNativePayload());
    if (!bitmap || bitmap->disposed || !bitmap->surface || !context->getSurfaceTextureId) return;
    const uint16_t id = context->getSurfaceTextureId(bitmap->surface);
    if (id == 0) return;  // no character id left
    const int32_t version = context->GetSwfVersion();
    const bool repeat = arguments.size() < 3 || Avm1Value::ToBoolean(arguments[2], version);
    const bool smooth = arguments.size() >= 4 && Avm1Value::ToBoolean(arguments[3], version);
    // One bitmap pixel is 20 twips.
    Avm1GraphicsSurface::FillMatrix matrix{20.0f, 0.0f, 0.0f, 20.0f, 0.0f, 0.0f};
    if (Avm1Object* m = Argument(arguments, 1).AsObject()) {
        const double values[6] = {BitmapMatrixMember(m, u"a", 1.0, context), BitmapMatrixMember(m, u"b", 0.0, context),
                                  BitmapMatrixMember(m, u"c", 0.0, context), BitmapMatrixMember(m, u"d", 1.0, context),
                                  BitmapMatrixMember(m, u"tx", 0.0, context), BitmapMatrixMember(m, u"ty", 0.0, context)};
        for (size_t i = 0; i < 6; ++i) matrix[i] = static_cast<float>(values[i] * 20.0);
    }
    surface.BeginBitmapFill(id, matrix, repeat, smooth);
}

void LineGradientStyle(Avm1GraphicsSurface& surface, Avm1Context* context, const Arguments& arguments) {
    // The matrix argument is required, as for beginGradientFill.
    if (arguments.size() < 5 || arguments.size() > 8) return;
    uint8_t type = GradientFillType(arguments[0], context);
    if (type == 0) return;
    std::shared_ptr<SwfGradient> gradient = GradientOfArguments(arguments, context);
    if (!gradient) return;
    if (type == SwfFillStyle::RadialGradient && gradient->focalPoint != 0.0f) type = SwfFillStyle::FocalRadialGradient;
    surface.LineGradientStyle(type, std::move(gradient),
                              Avm1Builtins::ReadGradientMatrix(arguments[4].AsObject(), context));
}

void InstallMovieClipDrawingExtensions(Avm1Object* prototype, Avm1Context* context) {
    if (!prototype) return;
    AddDrawingMethod(prototype, u"beginBitmapFill", BeginBitmapFill, context, 0);
    AddDrawingMethod(prototype, u"lineGradientStyle", LineGradientStyle, context, 0);
}

}  // namespace Avm1DisplayBuiltins

namespace Avm1Builtins {

uint32_t ColorFromNumber(double number) {
    int32_t value = -2147483647 - 1;
    if (number >= -2147483648.0 && number < 2147483648.0) value = static_cast<int32_t>(number);
    const auto bits = static_cast<uint32_t>(value);
    return SwfPackRgba(static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits),
                       255);
}

uint8_t AlphaPercentToByte(float percent) {
    if (std::isnan(percent)) return 0;
    const float scaled = std::clamp(percent, 0.0f, 100.0f) * 2.55f;
    return static_cast<uint8_t>(std::nearbyint(scaled));
}

uint8_t ParseSpreadMethod(const std::u16string& text) {
    if (text == u"reflect") return 1;
    if (text == u"repeat") return 2;
    return 0;
}

float ToFocalPointRatio(double number) {
    if (std::isnan(number)) return 0.0f;
    const double steps = std::clamp(std::trunc(number * 256.0), -32768.0, 32767.0);
    return std::clamp(static_cast<float>(steps / 256.0), -1.0f, 1.0f);
}

bool ReadGradientRecords(Avm1Object* colors, Avm1Object* alphas, Avm1Object* ratios, Avm1Context* context,
                         std::vector<SwfGradientRecord>& records) {
    records.clear();
    if (!colors || !alphas || !ratios) return false;
    const int32_t count = ArrayLikeCount(colors, context);
    if (ArrayLikeCount(alphas, context) != count || ArrayLikeCount(ratios, context) != count) return false;
    const bool allArrays = dynamic_cast<Avm1Array*>(colors) && dynamic_cast<Avm1Array*>(alphas) &&
                           dynamic_cast<Avm1Array*>(ratios);
    std::vector<SwfGradientRecord> out;
    out.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        if (!allArrays) {
            // Element reads can run getters that shorten the objects.
            const int32_t now = ArrayLikeCount(colors, context);
            if (now != ArrayLikeCount(alphas, context) || now != ArrayLikeCount(ratios, context) || i >= now) {
                out.push_back(SwfGradientRecord{});
                continue;
            }
        }
        bool present = false;
        const double colorNumber = ArrayLikeNumberAt(colors, i, context, present);
        const int32_t c = Avm1Value::DoubleToInt32(colorNumber);
        double a = ArrayLikeNumberAt(alphas, i, context, present);
        if (!present) a = static_cast<double>(c);
        double r = ArrayLikeNumberAt(ratios, i, context, present);
        if (!present) r = std::clamp(Avm1Value::DoubleToInt32(a), 0, 255);
        if (r <= -1.0 || r >= 256.0) return false;
        SwfGradientRecord record;
        record.ratio = std::isnan(r) ? 0 : static_cast<uint8_t>(static_cast<int32_t>(r));
        const auto bits = static_cast<uint32_t>(c);
        const uint8_t alpha =
            std::isnan(a) ? 0 : static_cast<uint8_t>(static_cast<int32_t>(std::clamp(a, 0.0, 100.0) / 100.0 * 255.0));
        record.color = SwfPackRgba(static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 8),
                                   static_cast<uint8_t>(bits), alpha);
        out.push_back(record);
    }
    records = std::move(out);
    return true;
}

std::array<float, 6> ReadGradientMatrix(Avm1Object* matrix, Avm1Context* context) {
    if (!matrix) return {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    using Avm1DisplayBuiltins::ReadNumberMember;
    // The gradient square is 32768 twips wide, 1638.4 pixels.
    constexpr float Square = 1638.4f;
    if (Avm1Value::ToString(matrix->GetMember(u"matrixType", context), context) == u"box") {
        const float w = ReadNumberMember(matrix, context, u"w", 0.0f);
        const float h = ReadNumberMember(matrix, context, u"h", 0.0f);
        const float r = ReadNumberMember(matrix, context, u"r", 0.0f);
        const float x = ReadNumberMember(matrix, context, u"x", 0.0f);
        const float y = ReadNumberMember(matrix, context, u"y", 0.0f);
        const auto cosine = static_cast<float>(std::cos(static_cast<double>(r)));
        const auto sine = static_cast<float>(std::sin(static_cast<double>(r)));
        return {(w / Square) * cosine, (h / Square) * sine, -(w / Square) * sine, (h / Square) * cosine,
                (w / 2.0f + x) * 20.0f, (y + h / 2.0f) * 20.0f};
    }
    if (context->GetSwfVersion() >= 8) {
        bool matrixForm = true;
        for (const char16_t* name : {u"a", u"b", u"c", u"d", u"tx", u"ty"})
            matrixForm = matrixForm && matrix->HasOwnMember(name, context);
        for (const char16_t* name : {u"a", u"b", u"c", u"d"}) {
            if (!matrixForm) break;
            matrixForm = std::isfinite(Avm1Value::ToNumber(matrix->GetMember(name, context), context));
        }
        if (matrixForm) {
            return {ReadNumberMember(matrix, context, u"a", 1.0f),         ReadNumberMember(matrix, context, u"b", 0.0f),
                    ReadNumberMember(matrix, context, u"c", 0.0f),         ReadNumberMember(matrix, context, u"d", 1.0f),
                    ReadNumberMember(matrix, context, u"tx", 0.0f) * 20.0f, ReadNumberMember(matrix, context, u"ty", 0.0f) * 20.0f};
        }
    }
    const float a = ReadNumberMember(matrix, context, u"a", 0.0f);
    const float b = ReadNumberMember(matrix, context, u"b", 0.0f);
    const float d = ReadNumberMember(matrix, context, u"d", 0.0f);
    const float e = ReadNumberMember(matrix, context, u"e", 0.0f);
    const float g = ReadNumberMember(matrix, context, u"g", 0.0f);
    const float h = ReadNumberMember(matrix, context, u"h", 0.0f);
    return {a / Square, b / Square, d / Square, e / Square, g * 20.0f, h * 20.0f};
}

void InstallDrawingApi(Avm1Context* context) {
    Avm1Object* prototype = context ? context->GetMovieClipPrototype() : nullptr;
    if (!prototype) return;
    AddDrawingMethod(prototype, u"beginFill", BeginFillMember, context, 6);
    AddDrawingMethod(prototype, u"beginGradientFill", BeginGradientFillMember, context, 6);
    AddDrawingMethod(prototype, u"moveTo", MoveToMember, context, 6);
    AddDrawingMethod(prototype, u"lineTo", LineToMember, context, 6);
    AddDrawingMethod(prototype, u"curveTo", CurveToMember, context, 6);
    AddDrawingMethod(prototype, u"lineStyle", LineStyleMember, context, 6);
    AddDrawingMethod(
        prototype, u"endFill", [](Avm1GraphicsSurface& surface, Avm1Context*, const Arguments&) { surface.EndFill(); },
        context, 6);
    AddDrawingMethod(
        prototype, u"clear", [](Avm1GraphicsSurface& surface, Avm1Context*, const Arguments&) { surface.Clear(); },
        context, 6);
    Avm1DisplayBuiltins::InstallMovieClipDrawingExtensions(prototype, context);
    prototype->SetMemberMinVersion(u"beginBitmapFill", 8, context);
    prototype->SetMemberMinVersion(u"lineGradientStyle", 8, context);
}

}  // namespace Avm1Builtins
