#include "base/core/HashSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

template <class T>
std::vector<T> Items(const HashSet<T>& set) {
    return std::vector<T>(set.begin(), set.end());
}

TEST(HashSet, AddReportsWhetherTheKeyWasNewAndContainsFollowsIt) {
    HashSet<std::u16string> set;
    EXPECT_FALSE(set.Contains(u"a"));
    EXPECT_EQ(set.BucketCount(), 0);  // the lookup did not initialise it
    EXPECT_TRUE(set.Add(u"a"));
    EXPECT_TRUE(set.Add(u"b"));
    EXPECT_FALSE(set.Add(u"a"));
    EXPECT_TRUE(set.Contains(u"a"));
    EXPECT_FALSE(set.Contains(u"A"));
    EXPECT_EQ(set.Count(), 2);
    EXPECT_EQ(Items(set), (std::vector<std::u16string>{u"a", u"b"}));
}

TEST(HashSet, RemovalAndReuseKeepTheDictionaryOrderAndGrowth) {
    HashSet<int32_t> set;
    for (int32_t k = 1; k <= 5; ++k) set.Add(k);
    EXPECT_EQ(set.BucketCount(), 8);
    EXPECT_TRUE(set.Remove(2));
    EXPECT_FALSE(set.Remove(2));
    EXPECT_TRUE(set.Remove(4));
    set.Add(40);
    set.Add(20);
    EXPECT_EQ(Items(set), (std::vector<int32_t>{1, 20, 3, 40, 5}));
    EXPECT_EQ(set.KeyAt(set.FindEntry(40)), 40);
    EXPECT_EQ(set.UsedCount(), 5);
    set.Clear();
    EXPECT_TRUE(set.IsEmpty());
    EXPECT_FALSE(set.Contains(1));
    EXPECT_EQ(set.BucketCount(), 8);
}

TEST(HashSet, InitializeAndResizeSizeTheArraysAsTheDictionaryDoes) {
    HashSet<int64_t> set;
    set.Initialize(100);
    EXPECT_EQ(set.BucketCount(), 128);
    set.Add(7);
    set.Resize(256);
    EXPECT_EQ(set.BucketCount(), 256);
    EXPECT_TRUE(set.Contains(7));
    EXPECT_THROW(set.Resize(100), ArgumentOutOfRangeException);
}

}  // namespace
