#include "base/core/Dictionary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using IntMap = Dictionary<int32_t, int32_t>;
using TextMap = Dictionary<std::u16string, std::u16string>;

// Every key in one chain, so chain order and unlinking are visible.
struct SameHash {
    uint64_t operator()(int32_t) const noexcept { return 42; }
};

// Few distinct hashes: long chains with distinct cached hashes inside them.
struct CoarseHash {
    uint64_t operator()(int32_t key) const noexcept { return uint64_t(key) % 5; }
};

struct AsciiFoldHash {
    uint64_t operator()(const std::u16string& text) const {
        uint64_t h = 1469598103934665603ull;
        for (char16_t c : text) h = (h ^ uint64_t(Fold(c))) * 1099511628211ull;
        return h;
    }
    static char16_t Fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }
};
struct AsciiFoldEqual {
    bool operator()(const std::u16string& a, const std::u16string& b) const {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (AsciiFoldHash::Fold(a[i]) != AsciiFoldHash::Fold(b[i])) return false;
        return true;
    }
};

template <class D>
std::vector<typename D::KeyType> KeysInOrder(const D& dictionary) {
    std::vector<typename D::KeyType> keys;
    for (const auto& [key, value] : dictionary) keys.push_back(key);
    return keys;
}

// The chain of the bucket that `key` falls in, as entry indices.
template <class D>
std::vector<int32_t> ChainOf(const D& dictionary, const typename D::KeyType& key) {
    std::vector<int32_t> chain;
    for (int32_t i = dictionary.BucketHead(dictionary.BucketOf(dictionary.HashOf(key))); i >= 0;
         i = dictionary.EntryAt(i).next)
        chain.push_back(i);
    return chain;
}

TEST(Dictionary, GrowsFromFourToEightBucketsAtTheFifthInsertionAndToSixteenAtTheNinth) {
    IntMap map;
    EXPECT_EQ(map.BucketCount(), 0);
    const int32_t expectedBuckets[] = {4, 4, 4, 4, 8, 8, 8, 8, 16};
    const int32_t expectedShift[] = {62, 62, 62, 62, 61, 61, 61, 61, 60};
    for (int32_t i = 0; i < 9; ++i) {
        map.Add(i * 1000, i);
        EXPECT_EQ(map.BucketCount(), expectedBuckets[i]) << "after insertion " << i + 1;
        EXPECT_EQ(map.Shift(), expectedShift[i]) << "after insertion " << i + 1;
    }
    for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(map.FindEntry(i * 1000), i);
}

TEST(Dictionary, EntriesSitInTheBucketGivenByTheFibonacciIndexOfTheirCachedHash) {
    TextMap map;
    for (int i = 0; i < 40; ++i) map.Add(u"key" + std::u16string(size_t(i), u'x'), u"v");
    ASSERT_EQ(map.BucketCount(), 64);
    for (const auto& entry : map) {
        EXPECT_EQ(entry.hash, HashUtf16(entry.key));
        const int32_t bucket = int32_t((entry.hash * 0x9E3779B97F4A7C15ull) >> 58);
        bool found = false;
        for (int32_t i = map.BucketHead(bucket); i >= 0; i = map.EntryAt(i).next)
            found = found || map.EntryAt(i).key == entry.key;
        EXPECT_TRUE(found);
    }
}

TEST(Dictionary, RemovedSlotIsReusedSoIterationYieldsAThenDThenC) {
    TextMap map;
    map.Add(u"A", u"1");
    map.Add(u"B", u"2");
    map.Add(u"C", u"3");
    EXPECT_TRUE(map.Remove(u"B"));
    map.Add(u"D", u"4");
    EXPECT_EQ(KeysInOrder(map), (std::vector<std::u16string>{u"A", u"D", u"C"}));
    EXPECT_EQ(map.FindEntry(u"D"), 1);
    EXPECT_EQ(map.UsedCount(), 3);
}

TEST(Dictionary, FreedSlotsAreFilledMostRecentlyFreedFirstBeforeNeverUsedOnes) {
    IntMap map;
    for (int32_t k = 0; k < 6; ++k) map.Add(k, k);
    for (int32_t k : {1, 4, 2}) EXPECT_TRUE(map.Remove(k));
    EXPECT_EQ(map.Count(), 3);
    EXPECT_EQ(map.FreeCount(), 3);
    EXPECT_EQ(map.FreeHead(), 2);

    map.Add(100, 0);
    map.Add(101, 0);
    map.Add(102, 0);
    map.Add(103, 0);
    EXPECT_EQ(map.FindEntry(100), 2);
    EXPECT_EQ(map.FindEntry(101), 4);
    EXPECT_EQ(map.FindEntry(102), 1);
    EXPECT_EQ(map.FindEntry(103), 6);
    EXPECT_EQ(map.FreeHead(), -1);
    EXPECT_EQ(map.BucketCount(), 8);
}

TEST(Dictionary, RemovingEveryKeyKeepsUsedAndChainsTheFreeListWithEncodedLinks) {
    IntMap map;
    for (int32_t k = 0; k < 5; ++k) map.Add(k, k * 10);
    for (int32_t k = 0; k < 5; ++k) EXPECT_TRUE(map.Remove(k));
    EXPECT_EQ(map.Count(), 0);
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_EQ(map.UsedCount(), 5);
    EXPECT_TRUE(KeysInOrder(map).empty());

    // Free list: 4 -> 3 -> 2 -> 1 -> 0, each link stored as -3 - next, -2 at the end.
    std::vector<int32_t> freeList;
    for (int32_t i = map.FreeHead(); i >= 0;) {
        freeList.push_back(i);
        const int32_t encoded = map.EntryAt(i).next;
        ASSERT_LT(encoded, -1);
        EXPECT_EQ(map.EntryAt(i).key, 0);  // reset to the default
        EXPECT_EQ(map.EntryAt(i).value, 0);
        i = -3 - encoded;
    }
    EXPECT_EQ(freeList, (std::vector<int32_t>{4, 3, 2, 1, 0}));
    EXPECT_EQ(map.EntryAt(0).next, -2);

    for (int32_t k = 10; k < 15; ++k) map.Add(k, k);
    EXPECT_EQ(KeysInOrder(map), (std::vector<int32_t>{14, 13, 12, 11, 10}));
    EXPECT_EQ(map.UsedCount(), 5);
    EXPECT_EQ(map.BucketCount(), 8);
}

TEST(Dictionary, LookupsOnANeverInitialisedDictionaryFindNothingAndAllocateNothing) {
    TextMap map;
    const TextMap& view = map;
    std::u16string out = u"stale";
    EXPECT_EQ(map.FindEntry(u"x"), -1);
    EXPECT_EQ(map.FindEntryWithHash(u"x", HashUtf16(u"x")), -1);
    EXPECT_FALSE(map.ContainsKey(u"x"));
    EXPECT_FALSE(map.TryGetValue(u"x", out));
    EXPECT_EQ(out, u"");
    EXPECT_EQ(map.FindValue(u"x"), nullptr);
    EXPECT_EQ(view.FindValue(u"x"), nullptr);
    EXPECT_FALSE(map.Remove(u"x"));
    map.Clear();
    EXPECT_EQ(map.BucketCount(), 0);
    EXPECT_EQ(map.UsedCount(), 0);
    EXPECT_EQ(map.begin(), map.end());
}

struct BehaviorCase {
    InsertionBehavior behavior;
    bool returns;
    std::u16string valueAfter;
};

TEST(Dictionary, TryInsertOnAPresentKeyFollowsItsBehavior) {
    const BehaviorCase cases[] = {
        {InsertionBehavior::KeepExisting, false, u"old"},
        {InsertionBehavior::OverwriteExisting, true, u"new"},
    };
    for (const BehaviorCase& c : cases) {
        TextMap map;
        EXPECT_TRUE(map.TryInsert(u"k", u"old", c.behavior));  // a missing key is always inserted
        EXPECT_EQ(map.TryInsert(u"k", u"new", c.behavior), c.returns);
        EXPECT_EQ(*map.FindValue(u"k"), c.valueAfter);
        EXPECT_EQ(map.Count(), 1);
        EXPECT_EQ(map.UsedCount(), 1);
    }
}

TEST(Dictionary, ThrowingBehaviorReportsTheDuplicateAndLeavesTheDictionaryUnchanged) {
    TextMap map;
    for (const char16_t* key : {u"a", u"b", u"c", u"d"}) map.Add(key, u"v");  // full: the next insertion would grow
    map.Remove(u"b");
    map.Add(u"e", u"w");
    const std::vector<std::u16string> before = KeysInOrder(map);

    try {
        map.TryInsert(u"c", u"other", InsertionBehavior::ThrowOnExisting);
        FAIL() << "no exception";
    } catch (const ArgumentException& e) {
        EXPECT_STREQ(e.what(), "An item with the same key has already been added.");
        EXPECT_STREQ(e.TypeName(), "ArgumentException");
    }
    EXPECT_THROW(map.Add(u"e", u"x"), ArgumentException);
    EXPECT_EQ(KeysInOrder(map), before);
    EXPECT_EQ(*map.FindValue(u"c"), u"v");
    EXPECT_EQ(*map.FindValue(u"e"), u"w");
    EXPECT_EQ(map.Count(), 4);
    EXPECT_EQ(map.UsedCount(), 4);
    EXPECT_EQ(map.BucketCount(), 4);
}

TEST(Dictionary, GrowthRelinksEveryChainFromTheHighestIndexDown) {
    Dictionary<int32_t, int32_t, SameHash> map;
    for (int32_t k = 0; k < 4; ++k) map.Add(k, k);
    EXPECT_EQ(ChainOf(map, 0), (std::vector<int32_t>{3, 2, 1, 0}));
    map.Remove(1);
    map.Add(11, 11);  // reuses entry 1 and goes to the chain's front
    EXPECT_EQ(ChainOf(map, 0), (std::vector<int32_t>{1, 3, 2, 0}));
    map.Add(20, 20);  // full: grows, relinks 0..3, then links entry 4
    EXPECT_EQ(map.BucketCount(), 8);
    EXPECT_EQ(ChainOf(map, 0), (std::vector<int32_t>{4, 3, 2, 1, 0}));
    for (int32_t k : {0, 11, 2, 3, 20}) EXPECT_TRUE(map.ContainsKey(k)) << k;
    EXPECT_FALSE(map.ContainsKey(1));
}

TEST(Dictionary, RemovalUnlinksFromTheHeadMiddleAndTailOfAChain) {
    for (int32_t victim = 0; victim < 4; ++victim) {
        Dictionary<int32_t, int32_t, SameHash> map;
        for (int32_t k = 0; k < 4; ++k) map.Add(k, k + 100);
        EXPECT_TRUE(map.Remove(victim));
        EXPECT_FALSE(map.Remove(victim));
        for (int32_t k = 0; k < 4; ++k) {
            if (k == victim) EXPECT_EQ(map.FindValue(k), nullptr);
            else EXPECT_EQ(*map.FindValue(k), k + 100);
        }
        EXPECT_EQ(ChainOf(map, 0).size(), 3u);
    }
}

TEST(Dictionary, ClearEmptiesButKeepsTheArraysAndRestartsAtIndexZero) {
    IntMap map;
    for (int32_t k = 0; k < 6; ++k) map.Add(k, k);
    map.Remove(3);
    map.Clear();
    EXPECT_EQ(map.Count(), 0);
    EXPECT_EQ(map.UsedCount(), 0);
    EXPECT_EQ(map.FreeCount(), 0);
    EXPECT_EQ(map.FreeHead(), -1);
    EXPECT_EQ(map.BucketCount(), 8);
    for (int32_t b = 0; b < 8; ++b) EXPECT_EQ(map.BucketHead(b), -1);
    for (int32_t k = 0; k < 6; ++k) EXPECT_FALSE(map.ContainsKey(k));
    map.Add(77, 1);
    EXPECT_EQ(map.FindEntry(77), 0);
    EXPECT_EQ(KeysInOrder(map), std::vector<int32_t>{77});
}

TEST(Dictionary, InitializeRoundsTheCapacityUpToAPowerOfTwoOfAtLeastFour) {
    const std::pair<size_t, int32_t> cases[] = {{0, 4}, {1, 4}, {4, 4}, {5, 8}, {16, 16}, {17, 32}, {1000, 1024}};
    for (const auto& [capacity, size] : cases) {
        IntMap map;
        map.Initialize(capacity);
        EXPECT_EQ(map.BucketCount(), size) << capacity;
        EXPECT_EQ(map.Shift(), 64 - std::countr_zero(uint32_t(size))) << capacity;
        EXPECT_EQ(map.Count(), 0);
    }
    IntMap tooBig;
    EXPECT_THROW(tooBig.Initialize(size_t(IntMap::MaxSize) + 1), OutOfMemoryException);
    EXPECT_EQ(tooBig.BucketCount(), 0);
}

TEST(Dictionary, InitializeOnAFilledDictionaryOnlyGrowsAndKeepsTheKeys) {
    IntMap map;
    for (int32_t k = 0; k < 3; ++k) map.Add(k, k);
    map.Remove(1);
    map.Initialize(2);
    EXPECT_EQ(map.BucketCount(), 4);
    map.Initialize(20);
    EXPECT_EQ(map.BucketCount(), 32);
    EXPECT_EQ(KeysInOrder(map), (std::vector<int32_t>{0, 2}));
    map.Add(9, 9);
    EXPECT_EQ(map.FindEntry(9), 1);  // the free list survived
}

TEST(Dictionary, ResizeRelinksKeysAndRefusesSizesThatWouldCutEntriesOrBreakTheIndex) {
    IntMap map;
    for (int32_t k = 0; k < 7; ++k) map.Add(k, k * 3);
    map.Remove(5);
    map.Resize(64);
    EXPECT_EQ(map.BucketCount(), 64);
    EXPECT_EQ(map.Shift(), 58);
    for (int32_t k = 0; k < 7; ++k) EXPECT_EQ(map.ContainsKey(k), k != 5) << k;
    map.Add(50, 0);
    EXPECT_EQ(map.FindEntry(50), 5);
    map.Resize(8);
    EXPECT_EQ(KeysInOrder(map), (std::vector<int32_t>{0, 1, 2, 3, 4, 50, 6}));

    for (size_t bad : {size_t(0), size_t(2), size_t(6), size_t(4) /* fewer than used */}) {
        EXPECT_THROW(map.Resize(bad), ArgumentOutOfRangeException) << bad;
    }
    EXPECT_EQ(map.BucketCount(), 8);
    EXPECT_EQ(map.Count(), 7);
}

TEST(Dictionary, ValueAccessorsCopyPointAndInsertDefaults) {
    TextMap map;
    std::u16string out;
    map.Add(u"a", u"alpha");
    EXPECT_TRUE(map.TryGetValue(u"a", out));
    EXPECT_EQ(out, u"alpha");
    EXPECT_FALSE(map.TryGetValue(u"b", out));
    EXPECT_EQ(out, u"");

    *map.FindValue(u"a") = u"changed";
    EXPECT_EQ(*map.FindValue(u"a"), u"changed");

    std::u16string& fresh = map.GetOrAddDefault(u"b");
    EXPECT_EQ(fresh, u"");
    fresh = u"beta";
    EXPECT_EQ(map.GetOrAddDefault(u"b"), u"beta");
    EXPECT_EQ(map.Count(), 2);

    map.Set(u"b", u"gamma");
    map.Set(u"c", u"delta");
    EXPECT_EQ(*map.FindValue(u"b"), u"gamma");
    EXPECT_EQ(KeysInOrder(map), (std::vector<std::u16string>{u"a", u"b", u"c"}));
}

TEST(Dictionary, InsertingAValueThatLivesInTheDictionaryWorksAcrossAGrowth) {
    TextMap map;
    const std::u16string longValue(100, u'v');  // beyond the small-string buffer
    for (const char16_t* key : {u"a", u"b", u"c", u"d"}) map.Add(key, longValue);
    map.Add(u"e", *map.FindValue(u"a"));  // this insertion moves the entries
    EXPECT_EQ(*map.FindValue(u"e"), longValue);
    map.Add(map.EntryAt(0).key + u"x", map.EntryAt(1).value);
    EXPECT_EQ(*map.FindValue(u"ax"), longValue);
}

TEST(Dictionary, IterationUnpacksKeyAndWritableValueAndToleratesRemovingTheCurrentEntry) {
    IntMap map;
    for (int32_t k = 0; k < 20; ++k) map.Add(k, k);
    for (auto& [key, value] : map) {
        static_assert(std::is_const_v<std::remove_reference_t<decltype(key)>>);
        value += 1000;
        if (key % 3 == 0) map.Remove(key);
    }
    std::vector<int32_t> seen;
    for (const auto& entry : map) {
        EXPECT_EQ(entry.value, entry.key + 1000);
        seen.push_back(entry.key);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 4, 5, 7, 8, 10, 11, 13, 14, 16, 17, 19}));
    const IntMap& view = map;
    EXPECT_EQ(std::distance(view.begin(), view.end()), 13);
}

TEST(Dictionary, MovedFromDictionaryIsEmptyAndUsableWhileCopiesAreIndependent) {
    TextMap source;
    source.Add(u"a", u"1");
    source.Add(u"b", u"2");
    TextMap copy = source;
    TextMap moved = std::move(source);
    EXPECT_EQ(source.Count(), 0);   // NOLINT(bugprone-use-after-move): the state is specified
    EXPECT_EQ(source.BucketCount(), 0);
    EXPECT_FALSE(source.ContainsKey(u"a"));
    source.Add(u"c", u"3");
    EXPECT_EQ(KeysInOrder(source), std::vector<std::u16string>{u"c"});

    copy.Set(u"a", u"changed");
    EXPECT_EQ(*moved.FindValue(u"a"), u"1");
    EXPECT_EQ(KeysInOrder(moved), (std::vector<std::u16string>{u"a", u"b"}));

    moved = std::move(copy);
    EXPECT_EQ(*moved.FindValue(u"a"), u"changed");
    EXPECT_EQ(copy.Count(), 0);  // NOLINT(bugprone-use-after-move)
}

TEST(Dictionary, AcceptsCustomHashAndEqualityFunctorsForCaseInsensitiveKeys) {
    Dictionary<std::u16string, int32_t, AsciiFoldHash, AsciiFoldEqual> map;
    map.Add(u"Width", 1);
    EXPECT_TRUE(map.ContainsKey(u"WIDTH"));
    EXPECT_FALSE(map.TryInsert(u"width", 2, InsertionBehavior::KeepExisting));
    EXPECT_EQ(*map.FindValue(u"wIdTh"), 1);
    EXPECT_THROW(map.Add(u"WIDTH", 3), ArgumentException);
    EXPECT_TRUE(map.Remove(u"wiDTH"));
    EXPECT_EQ(map.Count(), 0);
}

// Differential run against std::unordered_map, with an independent model of
// which entry slot each key occupies (freed slots reused last-freed first).
template <class K, class V, class H>
struct ShadowModel {
    std::unordered_map<K, std::pair<int32_t, V>> byKey;
    std::vector<std::optional<K>> slots;
    std::vector<int32_t> freeSlots;

    int32_t Insert(const K& key, const V& value) {
        int32_t slot;
        if (!freeSlots.empty()) {
            slot = freeSlots.back();
            freeSlots.pop_back();
        } else {
            slot = int32_t(slots.size());
            slots.emplace_back();
        }
        slots[size_t(slot)] = key;
        byKey.emplace(key, std::make_pair(slot, value));
        return slot;
    }
    void Remove(const K& key) {
        const int32_t slot = byKey.at(key).first;
        slots[size_t(slot)].reset();
        freeSlots.push_back(slot);
        byKey.erase(key);
    }
    void Clear() {
        byKey.clear();
        slots.clear();
        freeSlots.clear();
    }
};

template <class K, class V, class H, class MakeKey>
void RunDifferential(uint32_t seed, int operations, MakeKey makeKey) {
    std::mt19937 random(seed);
    Dictionary<K, V, H> map;
    ShadowModel<K, V, H> model;
    auto checkWhole = [&] {
        ASSERT_EQ(map.Count(), int32_t(model.byKey.size()));
        ASSERT_EQ(map.UsedCount(), int32_t(model.slots.size()));
        ASSERT_EQ(map.FreeCount(), int32_t(model.freeSlots.size()));
        std::vector<K> expected;
        for (const auto& slot : model.slots)
            if (slot) expected.push_back(*slot);
        ASSERT_EQ(KeysInOrder(map), expected);
        for (const auto& [key, slotAndValue] : model.byKey) {
            ASSERT_EQ(map.FindEntry(key), slotAndValue.first);
            ASSERT_EQ(map.EntryAt(slotAndValue.first).value, slotAndValue.second);
        }
    };
    for (int op = 0; op < operations; ++op) {
        const K key = makeKey(random);
        const V value = V(random());
        const auto present = model.byKey.find(key);
        switch (random() % 16) {
            case 0: case 1: case 2: case 3: case 4: {
                const auto behavior = InsertionBehavior(random() % 3);
                if (present == model.byKey.end()) {
                    ASSERT_TRUE(map.TryInsert(key, value, behavior));
                    const int32_t slot = model.Insert(key, value);
                    ASSERT_EQ(map.FindEntry(key), slot);
                } else if (behavior == InsertionBehavior::ThrowOnExisting) {
                    ASSERT_THROW(map.TryInsert(key, value, behavior), ArgumentException);
                } else {
                    ASSERT_EQ(map.TryInsert(key, value, behavior), behavior == InsertionBehavior::OverwriteExisting);
                    if (behavior == InsertionBehavior::OverwriteExisting) present->second.second = value;
                }
                break;
            }
            case 5: case 6: case 7: case 8:
                ASSERT_EQ(map.Remove(key), present != model.byKey.end());
                if (present != model.byKey.end()) model.Remove(key);
                break;
            case 9: {
                V& stored = map.GetOrAddDefault(key);
                if (present == model.byKey.end()) {
                    ASSERT_EQ(stored, V());
                    model.Insert(key, V());
                } else {
                    ASSERT_EQ(stored, present->second.second);
                }
                break;
            }
            case 10:
                if (random() % 64 == 0) {
                    map.Clear();
                    model.Clear();
                }
                break;
            default: {
                V out;
                const bool found = map.TryGetValue(key, out);
                ASSERT_EQ(found, present != model.byKey.end());
                ASSERT_EQ(out, found ? present->second.second : V());
                ASSERT_EQ(map.FindEntry(key), found ? present->second.first : -1);
                break;
            }
        }
        if (op % 997 == 0) checkWhole();
        if (::testing::Test::HasFatalFailure()) return;
    }
    checkWhole();
}

TEST(Dictionary, RandomMixMatchesTheStandardMapAndTheSlotModel) {
    auto smallInt = [](std::mt19937& random) { return int32_t(random() % 700) - 350; };
    auto wideInt = [](std::mt19937& random) { return int32_t(random() % 20000); };
    {
        SCOPED_TRACE("default hash, small key range");
        RunDifferential<int32_t, int32_t, DefaultHash<int32_t>>(1, 60000, smallInt);
    }
    {
        SCOPED_TRACE("default hash, wide key range");
        RunDifferential<int32_t, int32_t, DefaultHash<int32_t>>(2, 60000, wideInt);
    }
    {
        SCOPED_TRACE("colliding hash");
        RunDifferential<int32_t, int32_t, CoarseHash>(3, 20000, smallInt);
    }
    {
        SCOPED_TRACE("UTF-16 keys");
        std::vector<std::u16string> pool;
        std::mt19937 make(4);
        for (int i = 0; i < 500; ++i) {
            std::u16string text(make() % 24, u'\0');
            for (char16_t& c : text) c = char16_t(make() % 3 == 0 ? make() % 0x10000 : u'a' + make() % 4);
            pool.push_back(std::move(text));
        }
        RunDifferential<std::u16string, int64_t, DefaultHash<std::u16string>>(
            5, 60000, [&](std::mt19937& random) { return pool[random() % pool.size()]; });
    }
}

}  // namespace
