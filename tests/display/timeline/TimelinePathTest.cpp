// Target paths resolved from a clip: keywords, child names and the root of a path.

#include <gtest/gtest.h>

#include "tests/display/timeline/TimelineFixtures.h"

namespace {

using namespace TimelineTest;

// stage-less tree: level (movie root) > top > mid > deep; top also holds x; mid holds a leaf.
struct PathTree {
    MovieClip* level;
    MovieClip* top;
    MovieClip* mid;
    MovieClip* deep;
    MovieClip* x;
    Leaf* leaf;
};

PathTree BuildPathTree() {
    auto* host = GcNew<TimelineHost>();
    PathTree t{NamedClip(host, "level"), NamedClip(host, "top"), NamedClip(host, "mid"),
               NamedClip(host, "deep"),  NamedClip(host, "x"),   GcNew<Leaf>()};
    t.leaf->AssignName(std::u16string(u"leaf"));
    t.level->movieRoot = 1;
    t.level->PlaceChildAtDepth(t.top, 1);
    t.top->PlaceChildAtDepth(t.mid, 1);
    t.top->PlaceChildAtDepth(t.x, 2);
    t.mid->PlaceChildAtDepth(t.deep, 1);
    t.mid->PlaceChildAtDepth(t.leaf, 2);
    return t;
}

TEST(TimelinePath, ResolvesKeywordsAndChildNamesFromAClip) {
    PathTree t = BuildPathTree();
    struct Case {
        const char16_t* path;
        DisplayObject* expected;
    };
    const Case cases[] = {
        {u"", t.deep},
        {u"this", t.deep},
        {u".", t.deep},
        {u"../_parent/x", t.x},
        {u"_parent._parent.x", t.x},
        {u"..", t.mid},
        {u"_root", t.level},
        {u"/", t.level},
        {u"/top/mid/leaf", t.leaf},
        {u"_root.top.mid.deep", t.deep},
        {u"//top//x", t.x},
        {u"_parent/nobody", nullptr},
        {u"_parent/leaf/inside", nullptr},
        {u"_PARENT", nullptr},
        {u"_parent/LEAF", nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(t.deep->ResolvePath(c.path, DisplayObjectContainer::NameExact), c.expected)
            << Narrow(std::u16string(c.path));
    }
    EXPECT_EQ(t.deep->ResolvePath(u"_parent/LEAF", DisplayObjectContainer::NameIgnoreCase), t.leaf);
}

TEST(TimelinePath, ParentAtTheTopStaysAndTheRootIsTheTopmostClipWithoutAMovieRoot) {
    PathTree t = BuildPathTree();
    t.level->movieRoot = 0;
    EXPECT_EQ(t.deep->ResolvePath(u"_root", 0), t.level);
    EXPECT_EQ(t.level->ResolvePath(u"_parent/_parent", 0), t.level);
    EXPECT_EQ(t.level->ResolvePath(u"/top", 0), t.top) << "an object without ancestor clips is its own root";
    t.top->movieRoot = 1;
    EXPECT_EQ(t.deep->ResolvePath(u"_root", 0), t.top) << "the nearest movie root wins";
}

}  // namespace
