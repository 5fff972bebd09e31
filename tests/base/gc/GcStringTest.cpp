#include <gtest/gtest.h>

#include <string>

#include "base/core/Exception.h"
#include "base/gc/GcString.h"
#include "base/gc/GcWeak.h"
#include "tests/base/gc/GcTestSupport.h"

namespace {

using GcStringTest = gctest::HeapTest;

TEST_F(GcStringTest, TheEmptyStringIsSharedPinnedAndNeverFreed) {
    GcString* empty = GcString::Empty();
    EXPECT_EQ(GcString::Empty(), empty);
    EXPECT_TRUE(empty->Text().empty());
    EXPECT_EQ(empty->KindTag(), GcObject::KindString);
    GcWeak<GcString> weak(empty);
    heap.Collect(false);
    heap.Collect(false);
    EXPECT_EQ(weak.Get(), empty);
    EXPECT_EQ(GcString::Empty(), empty);
}

TEST_F(GcStringTest, CreateTakesTheTextAndLeavesTheSourceEmpty) {
    struct Case {
        std::u16string text;
    };
    const Case cases[] = {{u""}, {u"abc"}, {std::u16string(1000, u'\u00e9')}};
    for (const Case& c : cases) {
        std::u16string source = c.text;
        GcString* s = GcString::Create(std::move(source));
        EXPECT_TRUE(source.empty());
        EXPECT_EQ(s->Text(), c.text);
        EXPECT_EQ(s->KindTag(), GcObject::KindString);
        EXPECT_TRUE(s->IsRegistered());
    }
}

TEST_F(GcStringTest, FromStringAndFromViewCopyTheText) {
    std::u16string text = u"h\u00e9llo \U0001F600";
    GcString* a = GcString::FromString(text);
    GcString* b = GcString::FromView(text.data(), text.size());
    GcString* c = GcString::FromView(text.data() + 1, 3);
    EXPECT_EQ(a->Text(), text);
    EXPECT_EQ(b->Text(), text);
    EXPECT_EQ(c->Text(), u"\u00e9ll");
    EXPECT_EQ(text, u"h\u00e9llo \U0001F600");
}

TEST_F(GcStringTest, FromViewOfLengthZeroIsANewStringNotTheSharedOne) {
    GcString* shared = GcString::Empty();
    GcString* fresh = GcString::FromView(u"x", 0);
    GcString* fromNull = GcString::FromView(nullptr, 0);
    EXPECT_NE(fresh, shared);
    EXPECT_NE(fromNull, shared);
    EXPECT_NE(fresh, fromNull);
    EXPECT_TRUE(fresh->Text().empty());
    EXPECT_THROW(GcString::FromView(nullptr, 2), ArgumentNullException);
}

TEST_F(GcStringTest, APinnedStringLivesUntilItsPinIsReleased) {
    GcString* s = GcString::CreatePinned(u"kept");
    GcWeak<GcString> weak(s);
    EXPECT_EQ(s->RootCount(), 1u);
    heap.Collect(false);
    heap.Collect(false);
    ASSERT_EQ(weak.Get(), s);
    EXPECT_EQ(s->Text(), u"kept");
    heap.RemoveRoot(s);
    heap.Collect(false);
    EXPECT_EQ(weak.Get(), nullptr);
}

TEST_F(GcStringTest, UnreferencedStringsAreCollected) {
    GcWeak<GcString> weak(GcString::FromString(u"temporary"));
    EXPECT_EQ(heap.Collect(false), 1u);
    EXPECT_EQ(weak.Get(), nullptr);
}

}  // namespace
