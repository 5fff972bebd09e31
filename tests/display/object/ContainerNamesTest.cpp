#include <gtest/gtest.h>

#include "base/core/DefaultHash.h"
#include "tests/display/object/DisplayTestObjects.h"

namespace {

TestLeaf* Named(const char16_t* name) {
    TestLeaf* leaf = GcNew<TestLeaf>();
    leaf->AssignName(std::u16string(name));
    return leaf;
}

constexpr int32_t Exact = DisplayObjectContainer::NameExact;
constexpr int32_t IgnoreCase = DisplayObjectContainer::NameIgnoreCase;
constexpr int32_t Scan = 2;

TEST(ContainerNames, IgnoreCaseModeFoldsWithThePlayersCaseMapping) {
    TestClip* c = GcNew<TestClip>();
    TestLeaf* hero = Named(u"hero");
    TestLeaf* greek = Named(u"\u03C3\u03BF\u03C6\u03B9\u03B1");  // lower-case Greek
    c->AddChild(hero);
    c->AddChild(greek);
    EXPECT_EQ(c->GetChildByName(u"Hero", IgnoreCase), hero);
    EXPECT_EQ(c->GetChildByName(u"Hero", Exact), nullptr);
    EXPECT_EQ(c->GetChildByName(u"Hero", Scan), nullptr);
    EXPECT_EQ(c->GetChildByName(u"hero", Scan), hero);
    EXPECT_EQ(c->GetChildByName(u"\u03A3\u039F\u03A6\u0399\u0391", IgnoreCase), greek);
    EXPECT_EQ(c->GetChildByName(u"", IgnoreCase), nullptr);
    EXPECT_EQ(c->GetChildByName(u"", Exact), nullptr);
    EXPECT_EQ(c->GetChildByNameHashed(u"hero", HashUtf16(u"hero")), hero);
    EXPECT_EQ(c->GetChildByNameHashed(u"", HashUtf16(u"")), nullptr);
}

TEST(ContainerNames, TheLowestOfSameNamedChildrenWinsInEveryMode) {
    TestClip* c = GcNew<TestClip>();
    TestLeaf* lower = Named(u"a");
    TestLeaf* upper = Named(u"a");
    c->PlaceChildAtDepth(upper, 5);
    c->PlaceChildAtDepth(lower, 2);  // arrives later but draws lower
    for (int32_t mode : {Exact, IgnoreCase, Scan}) EXPECT_EQ(c->GetChildByName(u"a", mode), lower) << mode;
    lower->AssignName(std::u16string(u"z"));
    for (int32_t mode : {Exact, IgnoreCase, Scan}) EXPECT_EQ(c->GetChildByName(u"a", mode), upper) << mode;
    EXPECT_EQ(c->GetChildByName(u"Z", IgnoreCase), lower);
}

TEST(ContainerNames, IndexesStayCorrectAcrossEveryKindOfChange) {
    TestClip* c = GcNew<TestClip>();
    TestLeaf* a = Named(u"a");
    c->PlaceChildAtDepth(a, 3);
    ASSERT_EQ(c->GetChildByName(u"a", Exact), a);
    ASSERT_EQ(c->GetChildByName(u"A", IgnoreCase), a);

    // Added by depth while the indexes are current: kept current incrementally.
    TestLeaf* below = Named(u"a");
    c->PlaceChildAtDepth(below, 1);
    EXPECT_EQ(c->GetChildByName(u"a", Exact), below);
    EXPECT_EQ(c->GetChildByName(u"A", IgnoreCase), below);
    TestLeaf* above = Named(u"A");
    c->PlaceChildAtDepth(above, 9);
    EXPECT_EQ(c->GetChildByName(u"A", Exact), above);
    EXPECT_EQ(c->GetChildByName(u"a", IgnoreCase), below);
    TestLeaf* b = Named(u"b");
    c->PlaceChildAtDepth(b, 4);
    EXPECT_EQ(c->GetChildByName(u"b", Exact), b);
    c->PlaceChildAtDepth(GcNew<TestLeaf>(), 6);  // unnamed
    EXPECT_EQ(c->GetChildByName(u"b", IgnoreCase), b);

    // Removal, reordering and depth swaps drop the indexes; lookups rebuild them.
    c->RemoveChild(below);
    EXPECT_EQ(c->GetChildByName(u"a", Exact), a);
    c->AddChildAt(above, 0);
    EXPECT_EQ(c->GetChildByName(u"a", IgnoreCase), above);
    c->SwapChildrenAt(0, 1);
    EXPECT_EQ(c->GetChildByName(u"a", IgnoreCase), a);
    c->MoveChildToDepth(a, 20);
    EXPECT_EQ(c->GetChildByName(u"a", IgnoreCase), above);
    EXPECT_EQ(c->GetChildByName(u"b", Exact), b);

    // A child renamed while out of the container is seen with its new name.
    c->RemoveChild(b);
    b->AssignName(std::u16string(u"c"));
    c->AddChild(b);
    EXPECT_EQ(c->GetChildByName(u"b", Exact), nullptr);
    EXPECT_EQ(c->GetChildByName(u"c", Exact), b);
}

TEST(ContainerNames, TheDrawingShapeIsNeverFoundByName) {
    TestClip* c = GcNew<TestClip>();
    TestShape* shape = GcNew<TestShape>();
    shape->AssignName(std::u16string(u"s"));
    c->PlaceChildAtDepth(shape, DisplayObject::DrawingShapeDepth);
    for (int32_t mode : {Exact, IgnoreCase, Scan}) EXPECT_EQ(c->GetChildByName(u"s", mode), nullptr) << mode;
}

TEST(ContainerNames, NameVersionsMoveOnWithEveryChange) {
    TestClip* c = GcNew<TestClip>();
    TestLeaf* leaf = Named(u"n");
    uint64_t local = c->NameVersion();
    uint64_t global = DisplayObjectContainer::GlobalNameVersion();
    const std::function<void()> changes[] = {
        [&] { c->AddChild(leaf); },
        [&] { leaf->AssignName(std::u16string(u"m")); },
        [&] { c->AddChildAt(leaf, 0); },
        [&] { c->RemoveChild(leaf); },
    };
    for (const auto& change : changes) {
        change();
        EXPECT_GT(c->NameVersion(), local);
        EXPECT_GT(DisplayObjectContainer::GlobalNameVersion(), global);
        local = c->NameVersion();
        global = DisplayObjectContainer::GlobalNameVersion();
    }
}

}  // namespace
