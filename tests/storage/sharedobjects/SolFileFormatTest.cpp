// The shared-object file format: what the serializer writes and what the reader makes
// of good, damaged and hostile bytes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/core/Exception.h"
#include "storage/SharedObjectStore.h"

namespace {

using Script::PersistedValue;
using Script::PersistedValuePtr;
using Bytes = std::vector<uint8_t>;

Bytes WithHeader(Bytes body) {
    Bytes out = {1, 0, 0, 0};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

PersistedValuePtr ReadRoot(const Bytes& file) {
    PersistedValueReader reader(file.data(), file.size());
    EXPECT_EQ(reader.ReadInt32(), 1);
    return SharedObjectStore::ReadValue(reader, 0);
}

// The exception type name and message that reading the bytes throws; "" when it reads.
std::string ReadFailure(const Bytes& file) {
    try {
        ReadRoot(file);
        return "";
    } catch (const Exception& e) {
        return std::string(e.TypeName()) + ": " + e.what();
    }
}

TEST(SolFileFormat, SerializesTheWorkedExamplesByteForByte) {
    auto object = PersistedValue::NewObject();
    object->members->Set(u"a", PersistedValue::FromBoolean(1));
    EXPECT_EQ(SharedObjectStore::Serialize(object), (Bytes{1, 0, 0, 0, 5, 1, 0, 0, 0, 1, 0x61, 2, 1}));
    EXPECT_EQ(SharedObjectStore::Serialize(PersistedValue::NewObject()), (Bytes{1, 0, 0, 0, 5, 0, 0, 0, 0}));
    EXPECT_EQ(SharedObjectStore::Serialize(nullptr), (Bytes{1, 0, 0, 0, 0}));
    EXPECT_EQ(ReadRoot(Bytes{1, 0, 0, 0, 0})->kind, PersistedValue::Undefined);
    // Any non-zero boolean byte is stored as 1 and reads back true.
    EXPECT_EQ(SharedObjectStore::Serialize(PersistedValue::FromBoolean(2)), (Bytes{1, 0, 0, 0, 2, 1}));
}

TEST(SolFileFormat, EveryKindRoundTrips) {
    auto root = PersistedValue::NewObject();
    root->members->Set(u"n", PersistedValue::FromNumber(-2.5e300));
    root->members->Set(u"s", PersistedValue::FromString(u"h\u00e9llo \U0001F600"));
    root->members->Set(u"b", PersistedValue::FromBytes({0, 255, 7}));
    root->members->Set(u"null", PersistedValue::Create(PersistedValue::Null));
    auto list = PersistedValue::NewArray();
    list->items->push_back(PersistedValue::FromBoolean(0));
    list->items->push_back(nullptr);
    root->members->Set(u"list", list);

    const PersistedValuePtr back = ReadRoot(SharedObjectStore::Serialize(root));
    ASSERT_EQ(back->kind, PersistedValue::Object);
    ASSERT_EQ(back->members->Count(), 5);
    EXPECT_EQ((*back->members->FindValue(u"n"))->number, -2.5e300);
    EXPECT_EQ((*back->members->FindValue(u"s"))->string, u"h\u00e9llo \U0001F600");
    EXPECT_EQ((*back->members->FindValue(u"b"))->bytes, (Bytes{0, 255, 7}));
    EXPECT_EQ((*back->members->FindValue(u"null"))->kind, PersistedValue::Null);
    const auto& items = *(*back->members->FindValue(u"list"))->items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->kind, PersistedValue::Boolean);
    EXPECT_EQ(items[0]->boolean, 0);
    EXPECT_EQ(items[1]->kind, PersistedValue::Undefined);
    // Written again, the tree gives the same bytes.
    EXPECT_EQ(SharedObjectStore::Serialize(back), SharedObjectStore::Serialize(root));
}

TEST(SolFileFormat, StringLengthsCountUtf8BytesInSevenBitGroups) {
    const Bytes accented = SharedObjectStore::Serialize(PersistedValue::FromString(u"\u00e9"));
    EXPECT_EQ(accented, (Bytes{1, 0, 0, 0, 4, 2, 0xC3, 0xA9}));
    const Bytes long128 = SharedObjectStore::Serialize(PersistedValue::FromString(std::u16string(128, u'x')));
    EXPECT_EQ(long128[5], 0x80);
    EXPECT_EQ(long128[6], 0x01);
    EXPECT_EQ(long128.size(), 4u + 1 + 2 + 128);
}

TEST(SolFileFormat, MalformedInputThrowsTheFixedMessages) {
    struct Case {
        Bytes file;
        const char* failure;
    } cases[] = {
        {WithHeader({4, 0x80, 0x80, 0x80, 0x80, 0x80}),
         "FormatException: Too many bytes in what should have been a 7-bit encoded integer."},
        {WithHeader({4, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}), "IOException: Invalid string length."},
        {WithHeader({4, 0x05, 'a'}), "EndOfStreamException: Unable to read beyond the end of the stream."},
        {WithHeader({3, 0, 0, 0}), "EndOfStreamException: Unable to read beyond the end of the stream."},
        {WithHeader({5, 1, 0}), "EndOfStreamException: Unable to read beyond the end of the stream."},
        {WithHeader({}), "EndOfStreamException: Unable to read beyond the end of the stream."},
        {WithHeader({6, 0x40, 0x42, 0x0F, 0x00}), "EndOfStreamException: Unable to read beyond the end of the stream."},
        {WithHeader({9, 1, 2, 3}), ""},
        {WithHeader({6, 0xFF, 0xFF, 0xFF, 0xFF}), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadFailure(c.file), c.failure) << ::testing::PrintToString(c.file);
}

TEST(SolFileFormat, RepeatedKeysKeepTheFirstPlaceAndTheLastValue) {
    const Bytes file = WithHeader({5, 3, 0, 0, 0, 1, 'k', 3, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 1, 'j', 3, 0, 0, 0, 0,
                                   0, 0, 0, 0x40, 1, 'k', 3, 0, 0, 0, 0, 0, 0, 0x08, 0x40});
    const PersistedValuePtr root = ReadRoot(file);
    ASSERT_EQ(root->members->Count(), 2);
    std::vector<std::u16string> keys;
    for (const auto& [key, value] : *root->members) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::u16string>{u"k", u"j"}));
    EXPECT_EQ((*root->members->FindValue(u"k"))->number, 3.0);
}

TEST(SolFileFormat, ObjectCountsStopAtTheCapAndTheRestIsLeftUnread) {
    Bytes body = {5};
    const int32_t count = 70000;
    for (int shift = 0; shift < 32; shift += 8) body.push_back(static_cast<uint8_t>(count >> shift));
    for (int32_t i = 0; i < count; ++i) {
        const std::string key = std::to_string(i);
        body.push_back(static_cast<uint8_t>(key.size()));
        body.insert(body.end(), key.begin(), key.end());
        body.push_back(1);
    }
    const Bytes file = WithHeader(body);
    PersistedValueReader reader(file.data(), file.size());
    reader.ReadInt32();
    const PersistedValuePtr root = SharedObjectStore::ReadValue(reader, 0);
    EXPECT_EQ(root->members->Count(), 65536);
    EXPECT_GT(reader.Remaining(), 0u);
}

TEST(SolFileFormat, OverLongByteArraysReadAsUndefinedAndShortOnesAsWhatIsThere) {
    // 1,048,577 declared: undefined, and the count's bytes are followed by the next value.
    const Bytes big = WithHeader({6, 2, 0, 0, 0, 7, 0x01, 0x00, 0x10, 0x00, 1});
    const PersistedValuePtr list = ReadRoot(big);
    ASSERT_EQ(list->items->size(), 2u);
    EXPECT_EQ((*list->items)[0]->kind, PersistedValue::Undefined);
    EXPECT_EQ((*list->items)[1]->kind, PersistedValue::Null);

    const PersistedValuePtr shortBytes = ReadRoot(WithHeader({7, 10, 0, 0, 0, 1, 2, 3}));
    EXPECT_EQ(shortBytes->bytes, (Bytes{1, 2, 3}));
}

TEST(SolFileFormat, NestingBeyondThirtyTwoLevelsIsStoredAsUndefined) {
    auto root = PersistedValue::NewArray();
    PersistedValuePtr at = root;
    for (int depth = 1; depth <= 34; ++depth) {
        auto next = PersistedValue::NewArray();
        at->items->push_back(next);
        at = next;
    }
    PersistedValuePtr back = ReadRoot(SharedObjectStore::Serialize(root));
    for (int depth = 1; depth <= 32; ++depth) {
        ASSERT_EQ(back->kind, PersistedValue::Array) << depth;
        ASSERT_EQ(back->items->size(), 1u) << depth;
        back = (*back->items)[0];
    }
    EXPECT_EQ(back->kind, PersistedValue::Array);  // depth 32 is written in full
    ASSERT_EQ(back->items->size(), 1u);
    EXPECT_EQ((*back->items)[0]->kind, PersistedValue::Undefined);  // depth 33 is not
}

TEST(SolFileFormat, RemovedMembersAreNeitherWrittenNorCounted) {
    auto object = PersistedValue::NewObject();
    object->members->Set(u"gone", PersistedValue::FromNumber(1));
    object->members->Set(u"kept", PersistedValue::Create(PersistedValue::Null));
    object->members->Remove(u"gone");
    EXPECT_EQ(SharedObjectStore::Serialize(object), (Bytes{1, 0, 0, 0, 5, 1, 0, 0, 0, 4, 'k', 'e', 'p', 't', 1}));
}

}  // namespace
