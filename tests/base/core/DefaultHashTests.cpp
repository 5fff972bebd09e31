#include "base/core/DefaultHash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Reference forms written from the definitions, unit by unit, without the
// byte-block loads of the code under test.
uint64_t ReferenceFnv(const std::vector<uint8_t>& bytes) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (uint8_t b : bytes) {
        h ^= b;
        h *= 0x100000001B3ull;
    }
    return h;
}

template <class T>
std::vector<uint8_t> LowByteFirst(T value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof value);
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < sizeof value; ++i) bytes.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    return bytes;
}

uint64_t ReferenceUtf16(const std::u16string& text) {
    uint64_t h = (2 * uint64_t(text.size())) ^ 0x9E3779B97F4A7C15ull;
    size_t i = 0;
    for (; i + 4 <= text.size(); i += 4) {
        uint64_t word = 0;
        for (size_t k = 0; k < 4; ++k) word |= uint64_t(text[i + k]) << (16 * k);
        h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    if (i < text.size()) {
        uint64_t word = 0;
        for (size_t k = 0; i + k < text.size(); ++k) word |= uint64_t(text[i + k]) << (16 * k);
        h = (h ^ word) * 0x94D049BB133111EBull;
        h ^= h >> 29;
    }
    return h ^ (h >> 32);
}

TEST(DefaultHash, EmptyUtf16StringHashesToTheSeedFoldedWithItsHighHalf) {
    const uint64_t seed = 0x9E3779B97F4A7C15ull;
    EXPECT_EQ(DefaultHash<std::u16string>()(u""), seed ^ (seed >> 32));
}

TEST(DefaultHash, Utf16StringsOfEveryTailLengthMatchTheUnitByUnitDefinition) {
    const std::u16string source = u"\xD800\xFFFFquick brown fox \x00E9\x4E2D jumps over the lazy dog";
    for (size_t length = 0; length <= source.size(); ++length) {
        const std::u16string text = source.substr(0, length);
        SCOPED_TRACE(length);
        EXPECT_EQ(DefaultHash<std::u16string>()(text), ReferenceUtf16(text));
        EXPECT_EQ(DefaultHash<std::u16string_view>()(text), ReferenceUtf16(text));
        EXPECT_EQ(HashUtf16(text), ReferenceUtf16(text));
    }
}

TEST(DefaultHash, BlockHashReadsTextAtAnyByteAlignment) {
    const std::u16string text = u"misaligned text of some length";
    std::vector<unsigned char> buffer(text.size() * 2 + 8);
    for (size_t offset = 0; offset < 8; ++offset) {
        std::memcpy(buffer.data() + offset, text.data(), text.size() * 2);
        EXPECT_EQ(HashDetail::BlockHash(buffer.data() + offset, text.size() * 2), ReferenceUtf16(text)) << offset;
    }
}

TEST(DefaultHash, Fnv1aMatchesPublishedVectors) {
    EXPECT_EQ(HashDetail::Fnv1a64("", 0), 0xCBF29CE484222325ull);
    EXPECT_EQ(HashDetail::Fnv1a64("a", 1), 0xAF63DC4C8601EC8Cull);
    EXPECT_EQ(HashDetail::Fnv1a64("foobar", 6), 0x85944171F73967E8ull);
    EXPECT_EQ(DefaultHash<char>()('a'), 0xAF63DC4C8601EC8Cull);
}

TEST(DefaultHash, IntegersCharactersAndPointersHashTheirOwnWidthLowByteFirst) {
    int anchor = 0;
    EXPECT_EQ(DefaultHash<int32_t>()(0x12345678), ReferenceFnv({0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(DefaultHash<int32_t>()(-1), ReferenceFnv({0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(DefaultHash<uint16_t>()(0xBEEF), ReferenceFnv({0xEF, 0xBE}));
    EXPECT_EQ(DefaultHash<char16_t>()(u'\x4E2D'), ReferenceFnv({0x2D, 0x4E}));
    EXPECT_EQ(DefaultHash<int64_t>()(0x0102030405060708ll), ReferenceFnv({8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(DefaultHash<uint8_t>()(200), ReferenceFnv({200}));
    EXPECT_EQ(DefaultHash<int*>()(&anchor), ReferenceFnv(LowByteFirst(&anchor)));
    // The width matters: the same value as 4 and as 8 bytes hashes differently.
    EXPECT_NE(DefaultHash<int32_t>()(7), DefaultHash<int64_t>()(7));
}

TEST(DefaultHash, ByteStringsUseTheBlockMixOverTheirBytes) {
    // A UTF-16 text and a byte string with the same bytes hash alike.
    const std::u16string wide = u"ab\x0100";
    const std::string narrow("a\0b\0\0\1", 6);
    EXPECT_EQ(DefaultHash<std::string>()(narrow), ReferenceUtf16(wide));
    EXPECT_EQ(DefaultHash<std::string_view>()(narrow), ReferenceUtf16(wide));
    EXPECT_NE(DefaultHash<std::string>()("abc"), DefaultHash<std::string>()("abd"));
}

}  // namespace
