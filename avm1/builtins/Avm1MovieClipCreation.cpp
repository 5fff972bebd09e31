// The MovieClip members that create clips (attachMovie, createEmptyMovieClip,
// duplicateMovieClip), mask them, and answer questions about depths, bounds, coordinates
// and versions. The runtime builds the clips through the context's creation hooks; these
// natives check and convert the script's arguments and hand the new clips back as script
// objects.

#include <cmath>
#include <limits>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/builtins/Avm1CoreClasses.h"
#include "avm1/builtins/Avm1DisplayBuiltins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1Object.h"
#include "base/text/Utf.h"
#include "display/movieclip/MovieClip.h"
#include "display/object/DisplayObjectContainer.h"
#include "display/text/TextFieldObject.h"
#include "player/diagnostics/SwfDiagnostics.h"

namespace Avm1DisplayBuiltins {

namespace {

// Empty bounds read as this many twips in every member (0x7FFFFFF, or 0x8000000 once SWF 8
// bounds were asked for in another clip's space).
constexpr int32_t EmptyBoundsTwips = 134217727;
constexpr int32_t EmptyBoundsTwipsSince8 = 134217728;

Avm1Value ArgumentAt(const Arguments& arguments, size_t index) {
    return index < arguments.size() ? arguments[index] : Avm1Value::Undefined();
}

MovieClip* ClipOfReceiver(const Avm1Value& self) {
    auto* object = dynamic_cast<Avm1MovieClipObject*>(self.AsObject());
    return object ? object->ResolveClip() : nullptr;
}

DisplayObject* DisplayOfReceiver(const Avm1Value& self) {
    Avm1Object* object = self.AsObject();
    if (auto* clipObject = dynamic_cast<Avm1MovieClipObject*>(object)) return clipObject->ResolveClip();
    if (auto* wrapper = dynamic_cast<Avm1DisplayObjectWrapper*>(object)) return wrapper->GetDisplayObject();
    return nullptr;
}

Avm1Object* InitObjectOf(const Avm1Value& value) { return value.IsObject() ? value.AsObject() : nullptr; }

int32_t StoredDepthOf(const Avm1Value& value, Avm1Context* context) {
    return Avm1Builtins::FromScriptDepth(Avm1Value::ToInt32(value, context));
}

Avm1Value AttachMovie(Avm1Context* context, const Avm1Value& self, const Arguments& arguments) {
    MovieClip* clip = ClipOfReceiver(self);
    if (!clip || !context->attachMovie) return Avm1Value::Undefined();
    const std::u16string id = Avm1Value::ToString(ArgumentAt(arguments, 0), context);
    const std::u16string name = Avm1Value::ToString(ArgumentAt(arguments, 1), context);
    const int32_t depth = StoredDepthOf(ArgumentAt(arguments, 2), context);
    if (!Avm1Builtins::IsDepthInRange(depth)) return Avm1Value::Undefined();
    DisplayObject* made = context->attachMovie(clip, id, name, depth, InitObjectOf(ArgumentAt(arguments, 3)));
    if (!made) {
        if (context->diagnostics)
            context->diagnostics->ReportWarning(SwfDiagnostics::Category::Avm1,
                                                "attachMovie('" + Utf16ToUtf8(id) +
                                                    "') failed: no library symbol is exported under that name.");
        return Avm1Value::Undefined();
    }
    Avm1Object* object = context->WrapDisplayObject(made);
    return object ? Avm1Value::FromObject(object) : Avm1Value::Undefined();
}

Avm1Value CreateEmptyMovieClip(Avm1Context* context, const Avm1Value& self, const Arguments& arguments) {
    MovieClip* clip = ClipOfReceiver(self);
    if (!clip || !context->createEmptyMovieClip) return Avm1Value::Undefined();
    const std::u16string name = Avm1Value::ToString(ArgumentAt(arguments, 0), context);
    // No range test here: a negative depth places the clip below the timeline's children.
    const int32_t depth = StoredDepthOf(ArgumentAt(arguments, 1), context);
    MovieClip* made = context->createEmptyMovieClip(clip, name, depth);
    if (!made) return Avm1Value::Undefined();
    made->ConstructFrame();
    Avm1Object* object = context->WrapDisplayObject(made);
    if (!object) return Avm1Value::Undefined();
    if (context->interpreter) context->interpreter->CallMethodByName(object, u"onConstruct");
    return Avm1Value::FromObject(object);
}

Avm1Value DuplicateMovieClip(Avm1Context* context, const Avm1Value& self, const Arguments& arguments) {
    DisplayObject* source = DisplayOfReceiver(self);
    if (!source || !source->GetParent() || !context->duplicateMovieClip || arguments.empty())
        return Avm1Value::Undefined();
    const std::u16string name = Avm1Value::ToString(arguments[0], context);
    const int32_t depth = StoredDepthOf(ArgumentAt(arguments, 1), context);
    if (!Avm1Builtins::IsDepthInRange(depth)) return Avm1Value::Undefined();
    DisplayObject* made = context->duplicateMovieClip(source, name, depth, InitObjectOf(ArgumentAt(arguments, 2)));
    // SWF 5 code gets the copy but not its object.
    if (!made || context->GetSwfVersion() < 6) return Avm1Value::Undefined();
    Avm1Object* object = context->WrapDisplayObject(made);
    return object ? Avm1Value::FromObject(object) : Avm1Value::Undefined();
}

Avm1Value SetMask(Avm1Context* context, const Avm1Value& self, const Arguments& arguments) {
    DisplayObject* object = DisplayOfReceiver(self);
    if (!object || arguments.empty()) return Avm1Value::Undefined();
    // A script mask replaces any timeline clipping layer on either side.
    if (arguments[0].IsUndefinedOrNull()) {
        object->clipDepth = 0;
        object->SetMask(nullptr);
        return Avm1Value::FromBoolean(true);
    }
    DisplayObject* mask = context->interpreter ? context->interpreter->ResolveTargetStrict(arguments[0]) : nullptr;
    if (!mask) return Avm1Value::FromBoolean(false);
    object->clipDepth = 0;
    object->SetMask(mask);
    mask->clipDepth = 0;
    return Avm1Value::FromBoolean(true);
}

Avm1Value GetNextHighestDepth(Avm1Context*, const Avm1Value& self, const Arguments&) {
    MovieClip* clip = ClipOfReceiver(self);
    if (!clip) return Avm1Value::Undefined();
    int64_t highest = std::numeric_limits<int32_t>::min();
    for (DisplayObject* child : clip->Children())
        if (child && child->depth > highest) highest = child->depth;
    const int64_t next = highest - (DisplayObject::ScriptDepthOffset - 1);
    return Avm1Value::FromNumber(static_cast<double>(next > 0 ? next : 0));
}

Avm1Value GetInstanceAtDepth(Avm1Context* context, const Avm1Value& self, const Arguments& arguments) {
    MovieClip* clip = ClipOfReceiver(self);
    if (!clip || arguments.empty() || arguments[0].IsUndefined()) return Avm1Value::Undefined();
    DisplayObject* child = clip->GetChildAtDepth(StoredDepthOf(arguments[0], context));
    if (!child) return Avm1Value::Undefined();
    Avm1Object* object = context->WrapScriptableAncestor(child);
    return object ? Avm1Value::FromObject(object) : Avm1Value::Null();
}

DisplayPoint Apply(const Matrix2D& m, double x, double y) {
    return {double(m.a) * x + double(m.c) * y + double(m.tx), double(m.b) * x + double(m.d) * y + double(m.ty)};
}

int32_t RoundTwips(double value) {
    const double rounded = std::floor(value + 0.5);
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(rounded);
}

// The rectangle of `object`'s space in `target`'s: the four corners through both
// concatenated matrices, the smallest and largest rounded to whole twips.
DisplayRect TransformBounds(DisplayObject* object, const DisplayRect& rect, DisplayObject* target) {
    if (rect.IsEmpty() || object == target) return rect;
    const Matrix2D& outward = object->GetConcatenatedMatrix();
    Matrix2D inward;
    const bool invertible = DisplayObject::Invert(target->GetConcatenatedMatrix(), inward);
    double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    for (const double x : {double(rect.xMin), double(rect.xMax)}) {
        for (const double y : {double(rect.yMin), double(rect.yMax)}) {
            DisplayPoint p = Apply(outward, x, y);
            if (invertible) p = Apply(inward, p.x, p.y);
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    }
    return {RoundTwips(minX), RoundTwips(maxX), RoundTwips(minY), RoundTwips(maxY)};
}

Avm1Value MeasureBounds(Avm1Context* context, const Avm1Value& self, const Arguments& arguments, bool withoutStrokes) {
    DisplayObject* object = DisplayOfReceiver(self);
    if (!object) return Avm1Value::Undefined();
    DisplayObject* space = object;
    if (!arguments.empty()) {
        DisplayObject* base = object->AsMovieClip();
        if (!base && object->GetParent() && object->GetParent()->AsMovieClip()) base = object->GetParent();
        space = context->interpreter ? context->interpreter->ResolveTarget(arguments[0], base, false) : nullptr;
        if (!space) return Avm1Value::Undefined();
    }
    if (context->GetSwfVersion() >= 8 || context->GetSwfVersionOf(context->rootClip) >= 8)
        context->boundsVersion8Seen = 1;
    const DisplayRect local = withoutStrokes ? object->GetLocalRectOrScrollRect() : object->GetLocalBoundsOrScrollRect();
    DisplayRect bounds = TransformBounds(object, local, space);
    if (bounds.IsEmpty()) {
        const int32_t twips = context->boundsVersion8Seen && object != space ? EmptyBoundsTwipsSince8 : EmptyBoundsTwips;
        bounds = {twips, twips, twips, twips};
    }
    // Older players scale by 0.05, newer ones divide: the last bit differs for some values.
    const bool dividing = context->playerVersion >= 10;
    auto pixels = [dividing](int32_t twips) { return dividing ? twips / 20.0 : twips * 0.05; };
    Avm1Object* result = Avm1Object::Create();
    if (Avm1Object* objectPrototype = context->GetObjectPrototype()) result->SetPrototype(objectPrototype);
    result->SetOwnMember(u"xMin", Avm1Value::FromNumber(pixels(bounds.xMin)), context);
    result->SetOwnMember(u"xMax", Avm1Value::FromNumber(pixels(bounds.xMax)), context);
    result->SetOwnMember(u"yMin", Avm1Value::FromNumber(pixels(bounds.yMin)), context);
    result->SetOwnMember(u"yMax", Avm1Value::FromNumber(pixels(bounds.yMax)), context);
    return Avm1Value::FromObject(result);
}

Avm1Value GetSwfVersion(Avm1Context* context, const Avm1Value& self, const Arguments&) {
    MovieClip* clip = ClipOfReceiver(self);
    if (!clip && !dynamic_cast<Avm1MovieClipObject*>(self.AsObject())) {
        DisplayObject* object = Avm1DisplayObjectWrapper::DisplayObjectOf(self.AsObject());
        if (dynamic_cast<TextFieldObject*>(object) && object->GetParent()) clip = object->GetParent()->AsMovieClip();
    }
    if (!clip || clip->failedLoadUrl || clip->waitingForLoad) return Avm1Value::FromNumber(-1);
    return Avm1Value::FromNumber(context->GetSwfVersionOf(clip));
}

// An HTTP method argument as 1 (GET), 2 (POST) or 0, lower-cased by the value's own
// toLowerCase.
Avm1Value Meth(Avm1Context* context, const Avm1Value&, const Arguments& arguments) {
    if (arguments.empty()) return Avm1Value::FromNumber(0);
    const Avm1Value method = arguments[0];
    Avm1Object* holder = nullptr;
    if (method.IsObject())
        holder = method.AsObject();
    else if (method.IsString())
        holder = context->GetStringPrototype();
    else if (method.IsNumber())
        holder = context->GetNumberPrototype();
    else if (method.IsBoolean())
        holder = context->GetBooleanPrototype();
    if (!holder) return Avm1Value::FromNumber(0);
    auto* lower = dynamic_cast<Avm1Function*>(holder->GetMember(u"toLowerCase", context).AsObject());
    if (!lower) return Avm1Value::FromNumber(0);
    const std::u16string text = Avm1Value::ToString(lower->InvokeAsScriptFrame(context, method, {}), context);
    return Avm1Value::FromNumber(text == u"get" ? 1 : text == u"post" ? 2 : 0);
}

// Pixels to twips: NaN as 0, saturated to 32 bits.
double ToTwips(double pixels) {
    if (std::isnan(pixels)) return 0;
    return std::clamp(pixels * 20.0, -2147483648.0, 2147483647.0);
}

// localToGlobal and globalToLocal: a point object's own numeric x and y converted in place.
Avm1Value ConvertPoint(Avm1Context* context, const Avm1Value& self, const Arguments& arguments, bool toGlobal) {
    MovieClip* clip = ClipOfReceiver(self);
    Avm1Object* point = arguments.empty() ? nullptr : InitObjectOf(arguments[0]);
    if (!clip || !point) return Avm1Value::Undefined();
    Avm1Value x, y;
    if (point->IsAccessorMember(u"x", context) || point->IsAccessorMember(u"y", context) ||
        !point->TryGetOwnMember(u"x", x, context) || !point->TryGetOwnMember(u"y", y, context) || !x.IsNumber() ||
        !y.IsNumber())
        return Avm1Value::Undefined();
    Matrix2D matrix = clip->GetConcatenatedMatrix();
    bool apply = true;
    if (!toGlobal) {
        Matrix2D inverse;
        apply = DisplayObject::Invert(matrix, inverse);
        matrix = inverse;
    }
    double twipsX = ToTwips(x.GetNumber());
    double twipsY = ToTwips(y.GetNumber());
    if (apply) {
        const DisplayPoint mapped = Apply(matrix, twipsX, twipsY);
        twipsX = RoundTwips(mapped.x);
        twipsY = RoundTwips(mapped.y);
    }
    point->SetMember(u"x", Avm1Value::FromNumber(twipsX / 20.0), context);
    point->SetMember(u"y", Avm1Value::FromNumber(twipsY / 20.0), context);
    return Avm1Value::Undefined();
}

}  // namespace

void InstallClipCreation(Avm1Context* context) {
    Avm1Object* prototype = context ? context->GetMovieClipPrototype() : nullptr;
    if (!prototype) return;
    DefineMethod(prototype, u"attachMovie", AttachMovie, context);
    DefineMethod(prototype, u"createEmptyMovieClip", CreateEmptyMovieClip, context, 6);
    DefineMethod(prototype, u"duplicateMovieClip", DuplicateMovieClip, context);
    DefineMethod(prototype, u"setMask", SetMask, context, 6);
    DefineMethod(prototype, u"getNextHighestDepth", GetNextHighestDepth, context, 7);
    DefineMethod(prototype, u"getInstanceAtDepth", GetInstanceAtDepth, context, 7);
    DefineMethod(prototype, u"getBounds", [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        return MeasureBounds(ctx, self, arguments, false);
    }, context);
    DefineMethod(prototype, u"getRect", [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        return MeasureBounds(ctx, self, arguments, true);
    }, context, 8);
    DefineMethod(prototype, u"getSWFVersion", GetSwfVersion, context);
    // A native that counts as the caller of the toLowerCase it calls.
    DefineMethod(prototype, u"meth", Meth, context)->actsAsCaller = true;
    DefineMethod(prototype, u"localToGlobal", [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        return ConvertPoint(ctx, self, arguments, true);
    }, context);
    DefineMethod(prototype, u"globalToLocal", [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        return ConvertPoint(ctx, self, arguments, false);
    }, context);
}

}  // namespace Avm1DisplayBuiltins
