#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "tests/display/object/DisplayTestObjects.h"

namespace {

constexpr double Nan = std::numeric_limits<double>::quiet_NaN();

TEST(DisplayObject, NewObjectsTakeConsecutiveSerialsAndDefaultSettings) {
    TestLeaf* first = GcNew<TestLeaf>();
    TestLeaf* second = GcNew<TestLeaf>();
    EXPECT_EQ(second->serial, first->serial + 1);
    EXPECT_DOUBLE_EQ(second->GetScaleXPercent(), 100.0);
    EXPECT_DOUBLE_EQ(second->GetScaleYPercent(), 100.0);
    EXPECT_DOUBLE_EQ(second->GetRotation(), 0.0);
    EXPECT_TRUE(second->IsVisible());
    EXPECT_EQ(second->mouseEnabled, 1);
    EXPECT_EQ(second->mouseChildren, 1);
    EXPECT_EQ(second->useHandCursor, 1);
    EXPECT_EQ(second->doubleClickEnabled, 0);
    EXPECT_EQ(second->transformsDirty, 1);
    EXPECT_EQ(second->GetParent(), nullptr);
}

TEST(DisplayObject, CreationTickFollowsTheDisplayTick) {
    const int64_t before = DisplayObject::CurrentDisplayTick();
    DisplayObject::AdvanceDisplayTick(false);
    DisplayObject::AdvanceDisplayTick(true);
    EXPECT_EQ(DisplayObject::CurrentDisplayTick(), before + 2);
    EXPECT_EQ(DisplayObject::LastFrameTick(), before + 1);
    EXPECT_EQ(GcNew<TestLeaf>()->creationTick, before + 2);
}

TEST(DisplayObject, SetXAndSetYConvertPixelsToClampedTruncatedTwips) {
    struct Case {
        double pixels;
        float twips;
    };
    const Case cases[] = {
        {Nan, 0.0f},          {1e12, 2147483648.0f}, {-1e12, -2147483648.0f}, {0.07, 1.0f},
        {-0.07, -1.0f},       {12.5, 250.0f},        {107374182.35, 2147483648.0f},
    };
    for (const Case& c : cases) {
        TestLeaf* leaf = GcNew<TestLeaf>();
        leaf->SetX(c.pixels);
        leaf->SetY(c.pixels);
        EXPECT_EQ(leaf->GetMatrix().tx, c.twips) << c.pixels;
        EXPECT_EQ(leaf->GetMatrix().ty, c.twips) << c.pixels;
        EXPECT_EQ(leaf->scriptMoved, 1);
    }
}

TEST(DisplayObject, DecompositionReadsRotationScaleAndSkewFromTheMatrix) {
    TestLeaf* leaf = GcNew<TestLeaf>();
    leaf->SetMatrix({0.0f, 2.0f, -3.0f, 0.0f, 0.0f, 0.0f});  // rotated 90 degrees, scaled 2 by 3
    EXPECT_NEAR(leaf->GetRotation(), 90.0, 1e-9);
    EXPECT_NEAR(leaf->GetScaleXPercent(), 200.0, 1e-9);
    EXPECT_NEAR(leaf->GetScaleYPercent(), 300.0, 1e-9);
    EXPECT_NEAR(leaf->skewRadians, 0.0, 1e-9);
    EXPECT_FLOAT_EQ(leaf->GetScaleX(), 2.0f);

    leaf->SetMatrix({1.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f});  // mirrored vertically
    EXPECT_NEAR(leaf->GetScaleYPercent(), 100.0, 1e-9) << "scales stay non-negative";
    EXPECT_NEAR(std::fabs(leaf->skewRadians), M_PI, 1e-9) << "the mirror lives in the skew";
}

TEST(DisplayObject, RotationAndScaleSettersRebuildTheMatrix) {
    TestLeaf* leaf = GcNew<TestLeaf>();
    leaf->SetScaleX(200);
    leaf->SetRotation(90);
    const Matrix2D& m = leaf->GetMatrix();
    EXPECT_NEAR(m.a, 0.0, 1e-6);
    EXPECT_NEAR(m.b, 2.0, 1e-6);
    EXPECT_NEAR(m.c, -1.0, 1e-6);
    EXPECT_NEAR(m.d, 0.0, 1e-6);
    leaf->SetScaleY(50);
    EXPECT_NEAR(leaf->GetMatrix().c, -0.5, 1e-6);
    EXPECT_NEAR(leaf->GetMatrix().b, 2.0, 1e-6) << "the first column is left alone";
    EXPECT_EQ(leaf->scriptMoved, 1);
}

TEST(DisplayObject, SetRotationNaNStoresTheAngleButLeavesMatrixAndCacheAlone) {
    TestLeaf* leaf = GcNew<TestLeaf>();
    leaf->SetMatrix({2.0f, 0.0f, 0.0f, 2.0f, 40.0f, 60.0f});
    leaf->GetConcatenatedMatrix();
    ASSERT_EQ(leaf->transformsDirty, 0);
    leaf->SetRotation(Nan);
    EXPECT_TRUE(std::isnan(leaf->rotationDegrees));
    EXPECT_EQ(leaf->GetMatrix(), (Matrix2D{2.0f, 0.0f, 0.0f, 2.0f, 40.0f, 60.0f}));
    EXPECT_EQ(leaf->transformsDirty, 0);
    // A later scale change treats the NaN rotation as 0.
    leaf->SetScaleX(300);
    EXPECT_FLOAT_EQ(leaf->GetMatrix().a, 3.0f);
    EXPECT_FLOAT_EQ(leaf->GetMatrix().b, 0.0f);
}

TEST(DisplayObject, ScaleAfterSetMatrixKeepingDecompositionStartsFromTheOldRotation) {
    TestLeaf* leaf = GcNew<TestLeaf>();
    leaf->SetMatrix({0.0f, 1.0f, -1.0f, 0.0f, 0.0f, 0.0f});  // 90 degrees
    leaf->SetMatrixKeepingDecomposition(Matrix2D{});
    EXPECT_EQ(leaf->matrixSetWhole, 1);
    leaf->SetScaleX(50);
    EXPECT_NEAR(leaf->GetMatrix().a, 0.0, 1e-6);
    EXPECT_NEAR(leaf->GetMatrix().b, 0.5, 1e-6);
    EXPECT_EQ(leaf->matrixSetWhole, 0);
    leaf->SetMatrixKeepingDecomposition(Matrix2D{});
    leaf->SetMatrix(Matrix2D{});
    EXPECT_EQ(leaf->matrixSetWhole, 0);
    EXPECT_EQ(leaf->decompositionValid, 0);
}

TEST(DisplayObject, QuantizeMatrixWrapsComponentsOutsideTheFixedPointRange) {
    struct Case {
        Matrix2D in;
        Matrix2D out;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {{40000.0f, 0.0f, 0.0f, 1.0f, 5.0f, 6.0f}, {-25536.0f, 0.0f, 0.0f, 1.0f, 5.0f, 6.0f}},
        {{-40000.0f, 0.0f, 0.0f, 1.0f, 0, 0}, {25536.0f, 0.0f, 0.0f, 1.0f, 0, 0}},
        {{1.5f, 0.0f, 0.0f, -2.25f, 0, 0}, {1.5f, 0.0f, 0.0f, -2.25f, 0, 0}},
        {{1.5f, 40000.0f, 0.0f, 1.0f, 0, 0}, {1.5f, -25536.0f, 0.0f, 1.0f, 0, 0}},
        {{nan, 0.5f, inf, 1.0f, 0, 0}, {0.0f, 0.5f, 0.0f, 1.0f, 0, 0}},
        {{32768.0f, 0.0f, 0.0f, 98304.0f, 0, 0}, {-32768.0f, 0.0f, 0.0f, -32768.0f, 0, 0}},
    };
    for (const Case& c : cases) {
        TestLeaf* leaf = GcNew<TestLeaf>();
        leaf->SetMatrix(c.in);
        leaf->QuantizeMatrix();
        const Matrix2D& m = leaf->GetMatrix();
        EXPECT_EQ(m, c.out) << c.in.a << " " << c.in.b << " " << c.in.c << " " << c.in.d;
    }
}

TEST(DisplayObject, AxisAlignedQuantizeUsesTheDecomposedScale) {
    TestLeaf* leaf = GcNew<TestLeaf>();
    leaf->SetScaleX(4000000);  // a = 40000, held exactly in the percent
    leaf->QuantizeMatrix();
    EXPECT_EQ(leaf->GetMatrix().a, -25536.0f);
}

TEST(DisplayObject, ColorAndAlphaSettersStoreAndInvalidate) {
    TestLeaf* leaf = GcNew<TestLeaf>();
    leaf->GetConcatenatedMatrix();
    ColorTransform ct;
    ct.redMultiplier = 0.5f;
    ct.blueOffset = 1.0f;
    leaf->SetColorTransform(ct);
    EXPECT_EQ(leaf->GetColorTransform(), ct);
    EXPECT_EQ(leaf->transformsDirty, 1);
    leaf->GetConcatenatedMatrix();
    leaf->SetAlpha(0.25f);
    EXPECT_EQ(leaf->GetColorTransform().alphaMultiplier, 0.25f);
    EXPECT_EQ(leaf->GetColorTransform().redMultiplier, 0.5f);
    EXPECT_EQ(leaf->scriptMoved, 1);
    EXPECT_EQ(leaf->transformsDirty, 1);
}

TEST(DisplayObject, ScrollRectAndScale9GridInvalidateOnlyWhenTheyChange) {
    TestLeaf* leaf = GcNew<TestLeaf>();
    const PixelRect rect{1, 2, 3, 4};
    leaf->SetScrollRect(rect);
    EXPECT_EQ(leaf->hasScrollRect, 1);
    leaf->GetConcatenatedMatrix();
    leaf->SetScrollRect(rect);
    EXPECT_EQ(leaf->transformsDirty, 0) << "an unchanged scroll rectangle does nothing";
    leaf->SetScrollRect(std::nullopt);
    EXPECT_EQ(leaf->hasScrollRect, 0);
    EXPECT_EQ(leaf->transformsDirty, 1);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    leaf->SetScale9Grid(PixelRect{nan, 0, 10, 10});
    leaf->GetConcatenatedMatrix();
    leaf->SetScale9Grid(PixelRect{nan, 0, 10, 10});
    EXPECT_EQ(leaf->transformsDirty, 1) << "NaN compares unequal, so it counts as a change";
    leaf->GetConcatenatedMatrix();
    leaf->SetScale9Grid(std::nullopt);
    EXPECT_EQ(leaf->hasScale9Grid, 0);
    EXPECT_EQ(leaf->transformsDirty, 1);
}

TEST(DisplayObject, OpaqueBackgroundForcesFullAlphaAndBlendShaderRaisesTheFlag) {
    TestLeaf* leaf = GcNew<TestLeaf>();
    leaf->SetOpaqueBackground(0x12345678u);
    EXPECT_EQ(leaf->opaqueBackground, 0xFF345678u);
    EXPECT_EQ(leaf->hasOpaqueBackground, 1);
    leaf->SetOpaqueBackground(std::nullopt);
    EXPECT_EQ(leaf->hasOpaqueBackground, 0);

    leaf->SetBlendShader(nullptr);
    EXPECT_EQ(leaf->blendShader, nullptr);
    leaf->SetBlendShader(std::make_shared<int>(7));
    EXPECT_TRUE(DisplayObject::BlendShaderUsed());
    leaf->SetBlendShader(nullptr);
    EXPECT_TRUE(DisplayObject::BlendShaderUsed()) << "never cleared";
}

TEST(DisplayObject, DefaultInstanceNamesAreInstanceFollowedByDigitsOnly) {
    struct Case {
        const char16_t* text;
        bool expected;
    };
    const Case cases[] = {
        {u"instance1", true},  {u"instance0042", true}, {u"instance", false},
        {u"instance1a", false}, {u"Instance1", false},  {u"instanc1", false},
        {u"", false},           {u"xinstance1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DisplayObject::IsDefaultInstanceName(c.text), c.expected) << std::string(c.text, c.text + 1);
}

TEST(DisplayObject, RenamingTellsTheParentButTheSameNameDoesNot) {
    TestClip* parent = GcNew<TestClip>();
    TestLeaf* leaf = GcNew<TestLeaf>();
    parent->AddChild(leaf);
    leaf->AssignName(std::u16string(u"a"));
    const uint64_t version = parent->NameVersion();
    leaf->AssignName(std::u16string(u"a"));
    EXPECT_EQ(parent->NameVersion(), version);
    leaf->AssignName(std::u16string(u"b"));
    EXPECT_GT(parent->NameVersion(), version);
    leaf->AssignName(std::nullopt);
    EXPECT_FALSE(leaf->GetName().has_value());
}

TEST(DisplayObject, SetNameMarksTheNameGeneratedUntilTheNextAssignName) {
    TestLeaf* leaf = GcNew<TestLeaf>();
    leaf->SetName(u"instance7");
    EXPECT_EQ(leaf->nameIsGenerated, 1);
    EXPECT_EQ(*leaf->GetName(), u"instance7");
    leaf->AssignName(std::u16string(u"named"));
    EXPECT_EQ(leaf->nameIsGenerated, 0);
}

TEST(DisplayObject, WatchNameFlagTurnsOnWhenAnObjectTakesTheName) {
    std::atomic<uint8_t>* flag = DisplayObject::WatchName(u"heroWatchedOnce");
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(flag->load(), 0);
    EXPECT_EQ(DisplayObject::WatchName(u"heroWatchedOnce"), flag) << "the same flag again";
    GcNew<TestLeaf>()->AssignName(std::u16string(u"heroWatchedOnce"));
    EXPECT_EQ(flag->load(), 1);
    EXPECT_EQ(DisplayObject::WatchName(u"heroWatchedOnce"), nullptr);
}

TEST(DisplayObject, WatchNameRefusesNamesThatCannotBeCached) {
    EXPECT_EQ(DisplayObject::WatchName(u""), nullptr);
    EXPECT_EQ(DisplayObject::WatchName(u"instance12"), nullptr);
    GcNew<TestLeaf>()->AssignName(std::u16string(u"alreadyUsedName"));
    EXPECT_EQ(DisplayObject::WatchName(u"alreadyUsedName"), nullptr);
    // Default instance names never enter the filter, so they never trip a watch.
    GcNew<TestLeaf>()->SetName(u"instance99");
    std::atomic<uint8_t>* flag = DisplayObject::WatchName(u"neverGivenName");
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(flag->load(), 0);
}

TEST(DisplayObject, TargetPathsFollowTheAvm1LevelRules) {
    TestStage* stage = GcNew<TestStage>();
    TestClip* a = GcNew<TestClip>();
    a->AssignName(std::u16string(u"a"));
    stage->AddChild(a);
    TestClip* b = GcNew<TestClip>();
    b->AssignName(std::u16string(u"b"));
    a->AddChild(b);
    TestLeaf* unnamed = GcNew<TestLeaf>();
    b->AddChild(unnamed);
    TestClip* level3 = GcNew<TestClip>();
    level3->AssignName(std::u16string(u"_level3"));
    stage->AddChild(level3);
    TestClip* shortName = GcNew<TestClip>();
    shortName->AssignName(std::u16string(u"_leve"));
    stage->AddChild(shortName);

    EXPECT_EQ(a->GetTargetPath(), u"_level0");
    EXPECT_EQ(b->GetTargetPath(), u"_level0.b");
    EXPECT_EQ(unnamed->GetTargetPath(), u"_level0.b");
    EXPECT_EQ(level3->GetTargetPath(), u"_level3");
    EXPECT_EQ(shortName->GetTargetPath(), u"_level0");

    TestLeaf* detachedNamed = GcNew<TestLeaf>();
    detachedNamed->AssignName(std::u16string(u""));
    EXPECT_EQ(detachedNamed->GetTargetPath(), u"") << "an empty name counts for a root";
    EXPECT_EQ(GcNew<TestLeaf>()->GetTargetPath(), u"_level0");
    TestClip* detachedRoot = GcNew<TestClip>();
    detachedRoot->AssignName(std::u16string(u"top"));
    TestLeaf* child = GcNew<TestLeaf>();
    child->AssignName(std::u16string(u"kid"));
    detachedRoot->AddChild(child);
    EXPECT_EQ(child->GetTargetPath(), u"top.kid");
}

TEST(DisplayObject, HidingTheFocusedObjectClearsFocusButHidingItsParentDoesNot) {
    StageHooksScope hooks;
    TestStage* stage = GcNew<TestStage>();
    TestClip* parent = GcNew<TestClip>();
    TestLeaf* leaf = GcNew<TestLeaf>();
    stage->AddChild(parent);
    parent->AddChild(leaf);
    stage->focus = leaf;
    parent->SetVisible(false);
    EXPECT_EQ(stage->focus, leaf);
    leaf->SetVisible(false);
    EXPECT_EQ(stage->focus, nullptr);

    const int64_t tick = DisplayObject::CurrentDisplayTick();
    DisplayObject::AdvanceDisplayTick(false);
    leaf->SetVisible(true);
    EXPECT_EQ(leaf->creationTick, tick + 1) << "made visible again restarts its history";
}

TEST(DisplayObject, SelfMaskGetsNoBackLinkAndIsNotCounted) {
    TestLeaf* leaf = GcNew<TestLeaf>();
    const int32_t before = DisplayObject::ActiveMaskCount();
    leaf->SetMask(leaf);
    EXPECT_EQ(leaf->GetMask(), leaf);
    EXPECT_EQ(leaf->GetMaskee(), nullptr);
    EXPECT_FALSE(leaf->IsUsedAsMask());
    EXPECT_EQ(DisplayObject::ActiveMaskCount(), before);
    leaf->SetMask(nullptr);
    EXPECT_EQ(DisplayObject::ActiveMaskCount(), before);
}

TEST(DisplayObject, AMaskGivenToASecondObjectIsTakenFromTheFirst) {
    TestLeaf* first = GcNew<TestLeaf>();
    TestLeaf* second = GcNew<TestLeaf>();
    TestLeaf* mask = GcNew<TestLeaf>();
    const int32_t before = DisplayObject::ActiveMaskCount();
    first->SetMask(mask);
    EXPECT_EQ(DisplayObject::ActiveMaskCount(), before + 1);
    EXPECT_TRUE(mask->IsUsedAsMask());
    second->SetMask(mask);
    EXPECT_EQ(first->GetMask(), nullptr);
    EXPECT_EQ(second->GetMask(), mask);
    EXPECT_EQ(mask->GetMaskee(), second);
    EXPECT_EQ(DisplayObject::ActiveMaskCount(), before + 1);
    second->SetMask(nullptr);
    EXPECT_EQ(mask->GetMaskee(), nullptr);
    EXPECT_FALSE(mask->IsUsedAsMask());
    EXPECT_EQ(DisplayObject::ActiveMaskCount(), before);
}

TEST(DisplayObject, ClipLayerNeedsAClipDepthAboveItsDepthAndSomethingToClipWith) {
    TestLeaf* leaf = GcNew<TestLeaf>();
    leaf->depth = 3;
    leaf->clipDepth = 5;
    EXPECT_TRUE(leaf->IsClipLayer());
    leaf->clipDepth = 3;
    EXPECT_FALSE(leaf->IsClipLayer());
    leaf->clipDepth = 0;
    EXPECT_FALSE(leaf->IsClipLayer());

    TestClip* outer = GcNew<TestClip>();
    outer->depth = 1;
    outer->clipDepth = 9;
    EXPECT_FALSE(outer->IsClipLayer()) << "an empty container clips with nothing";
    TestClip* inner = GcNew<TestClip>();
    outer->AddChild(inner);
    EXPECT_FALSE(outer->IsClipLayer()) << "nor does one holding only empty containers";
    inner->AddChild(GcNew<TestLeaf>());
    EXPECT_TRUE(outer->IsClipLayer());
}

TEST(DisplayObject, MarkTreeChangedVersionsDetachedTreesOnly) {
    TestStage* stage = GcNew<TestStage>();
    TestClip* onStage = GcNew<TestClip>();
    stage->AddChild(onStage);
    DisplayObject::MarkTreeChanged(onStage);
    EXPECT_EQ(stage->treeVersion, 0u);
    DisplayObject::MarkTreeChanged(nullptr);

    TestClip* root = GcNew<TestClip>();
    TestLeaf* leaf = GcNew<TestLeaf>();
    root->AddChild(leaf);
    DisplayObject::MarkTreeChanged(leaf);
    EXPECT_EQ(root->treeVersion, DisplayObject::TreeVersionCounter());
    EXPECT_EQ(leaf->treeVersion, 0u);
}

TEST(DisplayObject, TreeOperationsVersionTreesWhileAnAvm2MachineRuns) {
    TestClip* root = GcNew<TestClip>();
    TestLeaf* leaf = GcNew<TestLeaf>();
    root->AddChild(leaf);
    EXPECT_EQ(root->treeVersion, 0u) << "no AVM2 machine, no versions";
    DisplayObject::NoteAvm2MachineStarted();
    const uint64_t before = DisplayObject::TreeVersionCounter();
    root->RemoveChild(leaf);
    EXPECT_GT(leaf->treeVersion, before) << "the removed object roots its own tree";
    EXPECT_GT(root->treeVersion, leaf->treeVersion) << "the container's names changed after";
    const uint64_t rootVersion = root->treeVersion;
    root->AddChild(leaf);
    EXPECT_GT(root->treeVersion, rootVersion);
    EXPECT_EQ(root->treeVersion, DisplayObject::TreeVersionCounter());
    DisplayObject::NoteAvm2MachineStopped();
    EXPECT_FALSE(DisplayObject::IsAvm2MachineRunning());
}

}  // namespace

namespace {

TEST(DisplayObject, BlendModeNamesFollowTheSwfNumberingAndLookupTakesTheFirstMatch) {
    EXPECT_STREQ(DisplayObject::BlendModeName(0), "normal");
    EXPECT_STREQ(DisplayObject::BlendModeName(1), "normal");
    EXPECT_STREQ(DisplayObject::BlendModeName(7), "difference");
    EXPECT_STREQ(DisplayObject::BlendModeName(15), "shader");
    EXPECT_EQ(DisplayObject::BlendModeName(16), nullptr);
    EXPECT_EQ(DisplayObject::BlendModeFromName("normal"), 0);
    EXPECT_EQ(DisplayObject::BlendModeFromName("hardlight"), 14);
    EXPECT_EQ(DisplayObject::BlendModeFromName("Hardlight"), -1);
    EXPECT_EQ(DisplayObject::BlendModeFromName(""), -1);
}

}  // namespace
