// The Color class: a named target clip whose colour transform is read or replaced as one
// RGB tint or as eight numbers in percent and offset units.

#include <cmath>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/builtins/Avm1DisplayBuiltins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1Object.h"
#include "display/movieclip/MovieClip.h"
#include "display/object/DisplayObject.h"

namespace Avm1DisplayBuiltins {

namespace {

// Resolved again at every call, so a path follows whatever clip answers to it now.
DisplayObject* ColorTarget(Avm1Context* context, const Avm1Value& self) {
    Avm1Object* object = self.AsObject();
    if (!object) return nullptr;
    const Avm1Value target = object->GetMember(u"target", context);
    if (target.IsUndefined()) return nullptr;
    if (auto* clip = dynamic_cast<Avm1MovieClipObject*>(target.AsObject())) return clip->ResolveClip();
    if (!context || !context->interpreter) return nullptr;
    return context->interpreter->ResolveTarget(target, nullptr, false);
}

// An offset held in 1/255 units back to the whole number scripts see.
int32_t WholeOffset(float value) {
    const double a = static_cast<double>(value) * 255;
    double e = std::fabs(a) * 0.0000002;
    if (!(e > 0.001)) e = 0.001;
    return static_cast<int32_t>(std::trunc(a + (a < 0 ? -e : e)));
}

// The truncation of q wrapped into a signed 16-bit integer; non-finite values give 0.
int32_t Wrap16(double q) {
    if (!std::isfinite(q)) return 0;
    return static_cast<int16_t>(static_cast<int32_t>(std::fmod(std::trunc(q), 65536.0)));
}

}  // namespace

void InstallColor(Avm1Context* context) {
    Avm1Object* global = context ? context->GetGlobalObject() : nullptr;
    if (!global) return;
    Avm1Object* prototype = Avm1Object::Create();
    if (Avm1Object* objectPrototype = context->GetObjectPrototype()) prototype->SetPrototype(objectPrototype);

    DefineMethod(prototype, u"setRGB", [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        DisplayObject* target = ColorTarget(ctx, self);
        if (!target) return Avm1Value::Undefined();
        const int32_t c = Avm1Value::ToInt32(arguments.empty() ? Avm1Value::Undefined() : arguments[0], ctx);
        target->scriptMoved = 1;
        const ColorTransform& current = target->GetColorTransform();
        ColorTransform tint;
        tint.redMultiplier = tint.greenMultiplier = tint.blueMultiplier = 0;
        tint.alphaMultiplier = current.alphaMultiplier;
        tint.redOffset = static_cast<float>((c >> 16) & 255) / 255.0f;
        tint.greenOffset = static_cast<float>((c >> 8) & 255) / 255.0f;
        tint.blueOffset = static_cast<float>(c & 255) / 255.0f;
        tint.alphaOffset = current.alphaOffset;
        target->SetColorTransform(tint);
        return Avm1Value::Undefined();
    }, context);
    DefineMethod(prototype, u"getRGB", [](Avm1Context* ctx, const Avm1Value& self, const Arguments&) {
        DisplayObject* target = ColorTarget(ctx, self);
        if (!target) return Avm1Value::Undefined();
        const ColorTransform& ct = target->GetColorTransform();
        // Components are not masked: an oversized or negative offset carries into its neighbours.
        const uint32_t rgb = (static_cast<uint32_t>(WholeOffset(ct.redOffset)) << 16) |
                             (static_cast<uint32_t>(WholeOffset(ct.greenOffset)) << 8) |
                             static_cast<uint32_t>(WholeOffset(ct.blueOffset));
        return Avm1Value::FromNumber(static_cast<int32_t>(rgb));
    }, context);
    DefineMethod(prototype, u"setTransform", [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        DisplayObject* target = ColorTarget(ctx, self);
        Avm1Object* transform = arguments.empty() ? nullptr : arguments[0].AsObject();
        if (!target || !transform) return Avm1Value::Undefined();
        ColorTransform ct = target->GetColorTransform();
        target->scriptMoved = 1;
        float* multipliers[4] = {&ct.redMultiplier, &ct.greenMultiplier, &ct.blueMultiplier, &ct.alphaMultiplier};
        float* offsets[4] = {&ct.redOffset, &ct.greenOffset, &ct.blueOffset, &ct.alphaOffset};
        const char16_t* multiplierKeys[4] = {u"ra", u"ga", u"ba", u"aa"};
        const char16_t* offsetKeys[4] = {u"rb", u"gb", u"bb", u"ab"};
        for (int i = 0; i < 4; ++i) {
            if (!transform->HasOwnMember(multiplierKeys[i], ctx)) continue;
            const double p = NumberFastPath(ctx, transform->GetMember(multiplierKeys[i], ctx));
            *multipliers[i] = static_cast<float>(Wrap16(p * 256 / 100)) / 256.0f;
        }
        for (int i = 0; i < 4; ++i) {
            if (!transform->HasOwnMember(offsetKeys[i], ctx)) continue;
            const double p = NumberFastPath(ctx, transform->GetMember(offsetKeys[i], ctx));
            *offsets[i] = static_cast<float>(Wrap16(p)) / 255.0f;
        }
        target->SetColorTransform(ct);
        return Avm1Value::Undefined();
    }, context);
    DefineMethod(prototype, u"getTransform", [](Avm1Context* ctx, const Avm1Value& self, const Arguments&) {
        DisplayObject* target = ColorTarget(ctx, self);
        if (!target) return Avm1Value::Undefined();
        const ColorTransform& ct = target->GetColorTransform();
        Avm1Object* result = Avm1Object::Create();
        if (Avm1Object* objectPrototype = ctx->GetObjectPrototype()) result->SetPrototype(objectPrototype);
        const float multipliers[4] = {ct.redMultiplier, ct.greenMultiplier, ct.blueMultiplier, ct.alphaMultiplier};
        const char16_t* multiplierKeys[4] = {u"ra", u"ga", u"ba", u"aa"};
        for (int i = 0; i < 4; ++i) {
            const double m = multipliers[i];
            const double k = std::trunc(m * 256 + (m < 0 ? -0.001 : 0.001));
            result->SetOwnMember(multiplierKeys[i], Avm1Value::FromNumber(k / 256 * 100), ctx);
        }
        const float offsets[4] = {ct.redOffset, ct.greenOffset, ct.blueOffset, ct.alphaOffset};
        const char16_t* offsetKeys[4] = {u"rb", u"gb", u"bb", u"ab"};
        for (int i = 0; i < 4; ++i) result->SetOwnMember(offsetKeys[i], Avm1Value::FromNumber(WholeOffset(offsets[i])), ctx);
        return Avm1Value::FromObject(result);
    }, context);

    Avm1Function* color = Avm1Builtins::CreateNativeFunction(
        context, u"Color", [prototype](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
            Avm1Object* object = self.AsObject();
            if (!object) object = Avm1Object::Create();
            if (!object->GetPrototype()) object->SetPrototype(prototype);
            object->SetOwnMember(u"target", arguments.empty() ? Avm1Value::Undefined() : arguments[0], ctx);
            object->SetMemberAttributes(u"target", Avm1Object::DontEnum | Avm1Object::DontDelete | Avm1Object::ReadOnly, 0, ctx);
            object->SetMemberAttributes(u"__proto__", Avm1Object::ReadOnly, 0, ctx);
            object->SetMemberAttributes(u"__constructor__", Avm1Object::DontDelete | Avm1Object::ReadOnly, 0, ctx);
            return Avm1Value::FromObject(object);
        });
    color->retained.push_back(prototype);
    color->SetOwnMember(u"prototype", Avm1Value::FromObject(prototype), context);
    prototype->SetOwnMember(u"constructor", Avm1Value::FromObject(color), context);
    prototype->MarkDontEnum(u"constructor", context);
    global->SetOwnMember(u"Color", Avm1Value::FromObject(color), context);
}

}  // namespace Avm1DisplayBuiltins
