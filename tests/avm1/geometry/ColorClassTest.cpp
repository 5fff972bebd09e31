// The Color class on a clip: RGB tints, transforms in percent and offset units with their
// 16-bit wrap, and targets given as clips or paths.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1Object.h"
#include "base/text/Utf.h"
#include "tests/avm1/actions/ActionMachine.h"

namespace Avm1ActionsTest {

namespace {

struct ColorStage {
    ActionMachine machine{8};
    Avm1Context* context = machine.context.Get();
    MovieClip* clip = GcNew<MovieClip>(nullptr, nullptr);

    ColorStage() {
        clip->SetName(u"mc");
        machine.root->PlaceChildAtDepth(clip, 1);
    }
    Avm1Object* NewColor(const Avm1Value& target) {
        auto* color = static_cast<Avm1Function*>(context->GetGlobalObject()->GetMember(u"Color", context).AsObject());
        return color->Construct(context, {target}).AsObject();
    }
    Avm1Object* ClipColor() { return NewColor(Avm1Value::FromObject(context->WrapDisplayObject(clip))); }
    Avm1Value Call(Avm1Object* object, const char16_t* method, const std::vector<Avm1Value>& arguments = {}) {
        auto* function = static_cast<Avm1Function*>(object->GetMember(method, context).AsObject());
        return function->InvokeAsScriptFrame(context, Avm1Value::FromObject(object), arguments);
    }
    Avm1Value Transform(std::initializer_list<std::pair<const char16_t*, double>> members) {
        Avm1Object* object = Avm1Object::Create();
        for (const auto& [name, value] : members) object->SetMember(name, Avm1Value::FromNumber(value), context);
        return Avm1Value::FromObject(object);
    }
    std::string Text(const Avm1Value& value) { return Utf16ToUtf8(Avm1Value::ConvertToString(value, context)); }
};

Avm1Value Num(double value) { return Avm1Value::FromNumber(value); }

}  // namespace

TEST(Avm1ColorClass, RgbTintsKeepAlpha) {
    ColorStage s;
    ColorTransform start;
    start.alphaMultiplier = 0.5f;
    start.alphaOffset = 10.0f / 255;
    s.clip->SetColorTransform(start);
    Avm1Object* color = s.ClipColor();
    s.Call(color, u"setRGB", {Num(0xFF8000)});
    const ColorTransform& ct = s.clip->GetColorTransform();
    EXPECT_EQ(ct.redMultiplier, 0.0f);
    EXPECT_EQ(ct.alphaMultiplier, 0.5f);
    EXPECT_EQ(ct.alphaOffset, 10.0f / 255);
    EXPECT_EQ(s.Text(s.Call(color, u"getRGB")), "16744448");
    EXPECT_EQ(s.clip->scriptMoved, 1);

    s.Call(color, u"setRGB", {Num(-1)});
    EXPECT_EQ(s.Text(s.Call(color, u"getRGB")), "16777215");
    s.Call(color, u"setRGB", {Avm1Value::FromString(u"not a number")});
    EXPECT_EQ(s.Text(s.Call(color, u"getRGB")), "0");
}

TEST(Avm1ColorClass, TransformsWrapAndKeepWhatTheyDoNotName) {
    ColorStage s;
    Avm1Object* color = s.ClipColor();
    Avm1Object* untouched = s.Call(color, u"getTransform").AsObject();
    for (const char16_t* key : {u"ra", u"ga", u"ba", u"aa"}) EXPECT_EQ(s.Text(untouched->GetMember(key, s.context)), "100");
    for (const char16_t* key : {u"rb", u"gb", u"bb", u"ab"}) EXPECT_EQ(s.Text(untouched->GetMember(key, s.context)), "0");

    s.Call(color, u"setTransform", {s.Transform({{u"ra", 50}})});
    EXPECT_EQ(s.clip->GetColorTransform().redMultiplier, 0.5f);
    EXPECT_EQ(s.clip->GetColorTransform().greenMultiplier, 1.0f);
    s.Call(color, u"setTransform", {s.Transform({{u"ga", 33}})});
    EXPECT_EQ(s.clip->GetColorTransform().greenMultiplier, 0.328125f);
    s.Call(color, u"setTransform", {s.Transform({{u"ra", 12800}})});
    EXPECT_EQ(s.clip->GetColorTransform().redMultiplier, -128.0f);
    s.Call(color, u"setTransform", {s.Transform({{u"ra", NAN}})});
    EXPECT_EQ(s.clip->GetColorTransform().redMultiplier, 0.0f);

    s.Call(color, u"setTransform", {s.Transform({{u"rb", 300}})});
    EXPECT_EQ(s.Text(s.Call(color, u"getRGB")), std::to_string(300 << 16));
    s.Call(color, u"setTransform", {s.Transform({{u"rb", -1}})});
    EXPECT_LT(s.Call(color, u"getRGB").GetNumber(), 0);

    // A key inherited from the transform's prototype is ignored.
    Avm1Object* inherited = Avm1Object::Create();
    inherited->SetPrototype(s.Transform({{u"ba", 0}}).AsObject());
    s.Call(color, u"setTransform", {Avm1Value::FromObject(inherited)});
    EXPECT_EQ(s.clip->GetColorTransform().blueMultiplier, 1.0f);
}

TEST(Avm1ColorClass, TargetsAndTheTargetMember) {
    ColorStage s;
    // A path is resolved at each call.
    Avm1Object* byPath = s.NewColor(Avm1Value::FromString(u"/mc"));
    s.Call(byPath, u"setRGB", {Num(0x0000FF)});
    EXPECT_EQ(s.clip->GetColorTransform().blueOffset, 1.0f);
    Avm1Object* nowhere = s.NewColor(Avm1Value::FromString(u"nothing"));
    EXPECT_TRUE(s.Call(nowhere, u"getRGB").IsUndefined());
    EXPECT_TRUE(s.Call(s.NewColor(Avm1Value::Undefined()), u"getTransform").IsUndefined());

    // "target" cannot be changed, deleted or enumerated.
    Avm1Object* color = s.ClipColor();
    const Avm1Value before = color->GetMember(u"target", s.context);
    color->SetMember(u"target", Num(1), s.context);
    EXPECT_TRUE(Avm1Value::StrictEquals(color->GetMember(u"target", s.context), before));
    EXPECT_FALSE(color->DeleteMember(u"target", s.context));
    EXPECT_NE(color->GetMemberAttributes(u"target", s.context) & Avm1Object::DontEnum, 0u);

    // Called without a receiver: a fresh Color object.
    auto* function = static_cast<Avm1Function*>(s.context->GetGlobalObject()->GetMember(u"Color", s.context).AsObject());
    Avm1Object* made = function->InvokeAsScriptFrame(s.context, Avm1Value::Undefined(), {Num(7)}).AsObject();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetPrototype(), function->GetMember(u"prototype", s.context).AsObject());
    EXPECT_EQ(s.Text(made->GetMember(u"target", s.context)), "7");
}

}  // namespace Avm1ActionsTest
