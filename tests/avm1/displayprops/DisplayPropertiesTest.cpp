// The 22 display properties by index and by name: the name fold, reads and writes with
// their units, rounding and clamping, the read-only set, slash paths and quality.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "avm1/context/Avm1Context.h"
#include "avm1/display/Avm1DisplayProperties.h"
#include "avm1/objects/Avm1Object.h"
#include "base/gc/GcRoot.h"
#include "display/movieclip/MovieClip.h"
#include "display/shape/ShapeObject.h"
#include "display/stage/Stage.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "swf/SwfTimeline.h"
#include "display/text/TextFieldObject.h"

namespace {

namespace Props = Avm1DisplayProperties;

// A stage with a level-0 root, a clip "a" in it and an unnamed clip inside "a".
class PropertyStage {
public:
    explicit PropertyStage(int32_t swfVersion, int32_t playerVersion = 32) {
        stage = GcRoot<Stage>(GcNew<Stage>());
        root = GcNew<MovieClip>(nullptr, nullptr);
        stage->PlaceChildAtDepth(root, 0);
        diagnostics = std::make_shared<SwfDiagnostics>();
        diagnostics->traceSink = [this](const std::u16string& line) { traces.push_back(line); };
        context = GcRoot<Avm1Context>(GcNew<Avm1Context>(swfVersion, root, diagnostics));
        context->stage = stage.Get();
        context->playerVersion = playerVersion;
        a = GcNew<MovieClip>(nullptr, nullptr);
        a->SetName(u"a");
        root->PlaceChildAtDepth(a, 1);
        unnamed = GcNew<MovieClip>(nullptr, nullptr);
        a->PlaceChildAtDepth(unnamed, 1);
        b = GcNew<MovieClip>(nullptr, nullptr);
        b->SetName(u"b");
        a->PlaceChildAtDepth(b, 2);
    }

    Avm1Value Read(DisplayObject* object, const char16_t* name) {
        Avm1Value value;
        EXPECT_TRUE(Props::TryGet(object, name, context.Get(), value));
        return value;
    }
    void Write(DisplayObject* object, const char16_t* name, const Avm1Value& value) {
        EXPECT_TRUE(Props::TrySet(object, name, value, context.Get()));
    }

    GcRoot<Stage> stage;
    MovieClip* root = nullptr;
    MovieClip* a = nullptr;
    MovieClip* unnamed = nullptr;
    MovieClip* b = nullptr;
    std::shared_ptr<SwfDiagnostics> diagnostics;
    std::vector<std::u16string> traces;
    GcRoot<Avm1Context> context;
};

Avm1Value N(double value) { return Avm1Value::FromNumber(value); }
Avm1Value S(const char16_t* text) { return Avm1Value::FromString(text); }

}  // namespace

TEST(Avm1DisplayProperties, NamesFoldToOneIndexInEveryVersion) {
    struct Case {
        const char16_t* name;
        int32_t index;
    };
    const Case cases[] = {{u"_x", 0},           {u"_X", 0},         {u"_XSCALE", 2},  {u"_xScale", 2}, {u"_currentframe", 4},
                          {u"_alpha", 6},       {u"_name", 13},     {u"_NAME", 13},   {u"_quality", 19}, {u"_ymouse", 21},
                          {u"_v\u0131s\u0131ble", 7}, {u"_\u017Foundbuftime", 18}, {u"x", -1}, {u"", -1}, {u"_xx", -1},
                          {u"_\u00E9", -1}};
    for (const Case& c : cases) EXPECT_EQ(Props::LookupIndex(c.name), c.index) << int(c.name[1]);
    int readOnly = 0;
    for (int32_t i = 0; i < Props::Count; ++i) readOnly += Props::IsReadOnly(i) ? 1 : 0;
    EXPECT_EQ(readOnly, 8);
    for (int32_t i : {4, 5, 11, 12, 14, 15, 20, 21}) EXPECT_TRUE(Props::IsReadOnly(i)) << i;
}

TEST(Avm1DisplayProperties, NumericWritesRoundAndClampAsOlderAndNewerPlayersDid) {
    struct Case {
        const char16_t* name;
        Avm1Value value;
        int32_t player;
        double expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {u"_alpha", N(50), 32, 50},          {u"_alpha", N(33.3), 32, 33.203125},  {u"_alpha", S(u"abc"), 32, 100},
        {u"_alpha", N(12800), 32, -12800},   {u"_alpha", N(inf), 32, 0},          {u"_alpha", Avm1Value::Null(), 32, 100},
        {u"_x", N(1e9), 9, -73741824},       {u"_x", N(1e9), 10, -107374182.4},   {u"_x", N(inf), 9, 0},
        {u"_x", N(inf), 10, -107374182.4},   {u"_x", S(u"12.5"), 32, 12.5},     
        {u"_y", N(-3.25), 32, -3.25},        {u"_x", N(std::nan("")), 32, 0},     {u"_xscale", N(50), 32, 50},
        {u"_yscale", N(200), 32, 200},       {u"_rotation", N(270), 32, -90},     {u"_rotation", N(-190), 32, 170},
        {u"_rotation", N(540), 32, 180},     {u"_rotation", N(-180), 32, -180},   {u"_soundbuftime", N(1e12), 32, -2147483648.0},
        {u"_soundbuftime", N(7.9), 32, 7},   {u"_soundbuftime", Avm1Value::Undefined(), 32, 5},
    };
    for (const Case& c : cases) {
        PropertyStage stage(8, c.player);
        stage.Write(stage.a, c.name, c.value);
        const double read = stage.Read(stage.a, c.name).GetNumber();
        EXPECT_NEAR(read, c.expected, 1e-6) << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name))
                                            << " player " << c.player;
    }
}

TEST(Avm1DisplayProperties, VisibilityNamesAndTheReadOnlySet) {
    PropertyStage stage(8);
    stage.Write(stage.a, u"_visible", S(u"0"));
    EXPECT_FALSE(stage.a->IsVisible());
    stage.Write(stage.a, u"_visible", Avm1Value::Null());
    EXPECT_FALSE(stage.a->IsVisible()) << "null changes nothing";
    stage.Write(stage.a, u"_visible", Avm1Value::FromBoolean(true));
    EXPECT_TRUE(stage.Read(stage.a, u"_visible").GetBoolean());

    struct NameCase {
        int32_t version;
        Avm1Value value;
        const char16_t* name;
    };
    const NameCase names[] = {{7, N(std::nan("")), u"0"}, {6, N(std::nan("")), u"NaN"}, {8, N(12), u"12"}, {8, S(u"renamed"), u"renamed"}};
    for (const NameCase& c : names) {
        PropertyStage each(c.version);
        each.Write(each.b, u"_name", c.value);
        EXPECT_EQ(each.Read(each.b, u"_name").AsString(), c.name) << c.version;
    }

    EXPECT_EQ(stage.Read(stage.root, u"_target").AsString(), u"/");
    EXPECT_EQ(stage.Read(stage.a, u"_target").AsString(), u"/a");
    EXPECT_EQ(stage.Read(stage.unnamed, u"_target").AsString(), u"/a") << "unnamed objects add nothing";
    EXPECT_EQ(stage.Read(stage.b, u"_target").AsString(), u"/a/b");
    stage.Write(stage.b, u"_target", S(u"/elsewhere"));
    EXPECT_EQ(stage.Read(stage.b, u"_target").AsString(), u"/a/b") << "read-only";
    EXPECT_TRUE(Props::Get(nullptr, 0, stage.context.Get()).IsUndefined());
    EXPECT_TRUE(Props::Get(stage.a, 22, stage.context.Get()).IsUndefined());
    auto* shape = GcNew<ShapeObject>();
    stage.root->PlaceChildAtDepth(shape, 9);
    Avm1Value value;
    EXPECT_FALSE(Props::TryGet(shape, u"_x", stage.context.Get(), value)) << "shapes take no properties";
}

TEST(Avm1DisplayProperties, LevelRootsCarryTheirLevelInSlashPaths) {
    PropertyStage stage(8);
    auto* level = GcNew<MovieClip>(nullptr, nullptr);
    level->movieRoot = 1;
    stage.stage->PlaceChildAtDepth(level, 3);
    auto* child = GcNew<MovieClip>(nullptr, nullptr);
    child->SetName(u"a");
    level->PlaceChildAtDepth(child, 1);
    EXPECT_EQ(Props::GetSlashPath(level), u"_level3");
    EXPECT_EQ(Props::GetSlashPath(child), u"_level3/a");
    EXPECT_EQ(Props::GetSlashPath(nullptr), u"");
}

TEST(Avm1DisplayProperties, QualityFocusRectAndTheObjectRefusal) {
    PropertyStage stage(8);
    EXPECT_EQ(stage.Read(stage.a, u"_quality").AsString(), u"HIGH") << "no getter";
    EXPECT_EQ(stage.Read(stage.a, u"_highquality").GetNumber(), 1);
    std::u16string quality = u"low";
    stage.context->getQuality = [&quality] { return quality; };
    EXPECT_EQ(stage.Read(stage.a, u"_quality").AsString(), u"LOW");
    EXPECT_EQ(stage.Read(stage.a, u"_highquality").GetNumber(), 0);
    quality = u"best";
    EXPECT_EQ(stage.Read(stage.a, u"_highquality").GetNumber(), 2);
    std::vector<std::u16string> set;
    stage.context->setQuality = [&set](const std::u16string& name) { set.push_back(name); };
    for (double n : {1.0, 2.0, 0.0, 1.5}) stage.Write(stage.a, u"_highquality", N(n));
    EXPECT_EQ(set, (std::vector<std::u16string>{u"HIGH", u"BEST", u"LOW", u"HIGH"}));
    stage.Write(stage.a, u"_quality", S(u"medium"));
    EXPECT_EQ(set.back(), u"medium") << "the setter decides";

    EXPECT_TRUE(stage.Read(stage.a, u"_focusrect").IsNull()) << "never set";
    EXPECT_TRUE(stage.Read(stage.root, u"_focusrect").GetBoolean()) << "a level root reads the global flag";
    stage.Write(stage.a, u"_focusrect", N(0));
    EXPECT_FALSE(stage.Read(stage.a, u"_focusrect").GetBoolean());
    stage.Write(stage.root, u"_focusrect", N(0));
    EXPECT_FALSE(stage.context->focusRect);
    PropertyStage five(5);
    EXPECT_EQ(five.Read(five.a, u"_focusrect").GetNumber(), 1) << "SWF 5 reads the global flag as a number";

    PropertyStage nineteen(8, 19);
    nineteen.Write(nineteen.a, u"_alpha", Avm1Value::FromObject(Avm1Object::Create()));
    EXPECT_EQ(nineteen.Read(nineteen.a, u"_alpha").GetNumber(), 100);
    ASSERT_EQ(nineteen.traces.size(), 1u);
    EXPECT_EQ(nineteen.traces[0], u"This method no longer accepts Objects implementing valueOf() or toString() as values.");
}

TEST(Avm1DisplayProperties, TwipClampTable) {
    PropertyStage nine(8, 9);
    PropertyStage ten(8, 10);
    struct Case {
        double pixels;
        double old;
        double current;
    };
    const Case cases[] = {{5, 5, 5},
                          {107374182.35, 107374182.35, 107374182.35},
                          {107374182.4, -107374182.4, -107374182.4},
                          {-107374182.45, 107374182.35, -107374182.4}};
    for (const Case& c : cases) {
        EXPECT_NEAR(Props::ClampToTwipRange(c.pixels, nine.context.Get()), c.old, 1e-6) << c.pixels;
        EXPECT_NEAR(Props::ClampToTwipRange(c.pixels, ten.context.Get()), c.current, 1e-6) << c.pixels;
    }
    EXPECT_TRUE(std::isnan(Props::ClampToTwipRange(std::nan(""), nullptr)));
}

TEST(Avm1DisplayProperties, FrameCountsOfClipsOnly) {
    PropertyStage stage(8);
    auto timeline = std::make_shared<SwfTimeline>();
    for (int i = 0; i < 3; ++i) timeline->frames.push_back(std::make_shared<SwfFrame>());
    timeline->declaredFrameCount = 5;
    auto* clip = GcNew<MovieClip>(nullptr, timeline);
    stage.root->PlaceChildAtDepth(clip, 7);
    clip->currentFrame = 1;
    EXPECT_EQ(stage.Read(clip, u"_currentframe").GetNumber(), 2);
    EXPECT_EQ(stage.Read(clip, u"_totalframes").GetNumber(), 5);
    EXPECT_EQ(stage.Read(clip, u"_framesloaded").GetNumber(), 5);
    stage.Write(clip, u"_currentframe", N(1));
    EXPECT_EQ(clip->currentFrame, 1) << "read-only";
    EXPECT_EQ(stage.Read(stage.a, u"_currentframe").GetNumber(), 0) << "no parsed frame";
    EXPECT_EQ(stage.Read(stage.a, u"_totalframes").GetNumber(), 1) << "unknown count: at least 1";
    clip->unloaded = 1;
    EXPECT_EQ(stage.Read(clip, u"_currentframe").GetNumber(), 0);
    EXPECT_EQ(stage.Read(clip, u"_totalframes").GetNumber(), 0);
    auto* field = GcNew<TextFieldObject>();
    stage.root->PlaceChildAtDepth(field, 8);
    EXPECT_TRUE(stage.Read(field, u"_framesloaded").IsUndefined());
}
