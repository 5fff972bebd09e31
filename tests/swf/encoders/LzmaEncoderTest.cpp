// The LZMA encoder's header, the exact symbols of its greedy choice (compared with a
// stream that the test's own symbol writer makes from the expected symbols), its
// reach, and its argument errors.

#include "swf/compress/Lzma.h"

#include "base/core/Exception.h"
#include "tests/swf/encoders/EncoderOracles.h"
#include "tests/swf/lzma/LzmaTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A literal (distance 0, the byte in length) or a match (1-based distance).
struct LzmaToken {
    uint32_t length = 0;
    uint32_t distance = 0;
};

LzmaToken Lit(uint8_t value) { return {value, 0}; }
LzmaToken Match(uint32_t length, uint32_t distance) { return {length, distance}; }

Bytes EncodeAll(const Bytes& input) {
    return Lzma::EncodeVector(input, 0, static_cast<int32_t>(input.size()));
}

Bytes Header(uint64_t size) {
    Bytes header = {0x5D, 0x00, 0x00, 0x10, 0x00};
    for (int i = 0; i < 8; ++i)
        header.push_back(static_cast<uint8_t>(size >> (8 * i)));
    return header;
}

// The encoding of exactly these symbols with the encoder's fixed properties.
Bytes Expected(const std::vector<LzmaToken>& tokens) {
    LzmaTest::StreamWriter writer(3, 0, 2);
    for (const LzmaToken& t : tokens) {
        if (t.distance == 0)
            writer.Literal(static_cast<uint8_t>(t.length));
        else
            writer.Match(t.distance - 1, t.length);
    }
    const size_t size = writer.Expected().size();
    Bytes out = Header(size);
    const Bytes stream = writer.Finish();
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

std::vector<LzmaToken> Literals(const Bytes& bytes) {
    std::vector<LzmaToken> tokens;
    for (const uint8_t b : bytes)
        tokens.push_back(Lit(b));
    return tokens;
}

// Decodes with our decoder, sized from the header, and insists on a clean decode that
// reads every byte written.
Bytes DecodeOurs(const Bytes& encoded) {
    uint64_t size = 0;
    for (int i = 0; i < 8; ++i)
        size |= static_cast<uint64_t>(encoded.at(5 + i)) << (8 * i);
    LzmaDecodeReport report;
    const int32_t streamLength = static_cast<int32_t>(encoded.size()) - Lzma::EncodedHeaderSize;
    Bytes out = Lzma::Decode(encoded.data(), 5, encoded.data(), static_cast<int32_t>(encoded.size()),
                             Lzma::EncodedHeaderSize, streamLength, static_cast<int32_t>(size), &report);
    EXPECT_TRUE(report.clean);
    EXPECT_EQ(report.bytesConsumed, streamLength);
    return out;
}

// Every 3-byte sequence distinct: a base-85 counter whose three digits take the byte
// ranges 0-84, 85-169 and 170-254, so a sequence that straddles two counter values
// still names one place (1.8 MB before it repeats).
Bytes UniqueTriples(size_t size) {
    Bytes v;
    v.reserve(size + 2);
    for (uint32_t n = 0; v.size() < size; ++n) {
        v.push_back(static_cast<uint8_t>(n / (85 * 85)));
        v.push_back(static_cast<uint8_t>(85 + n / 85 % 85));
        v.push_back(static_cast<uint8_t>(170 + n % 85));
    }
    v.resize(size);
    return v;
}

TEST(LzmaEncoder, EncodesAnEmptyRangeAsTheHeaderAndTheFiveFlushBytes) {
    Bytes expected = Header(0);
    expected.insert(expected.end(), 5, 0x00);
    EXPECT_EQ(EncodeAll({}), expected);
    EXPECT_EQ(Lzma::Encode(nullptr, 0, 0, 0), expected);
    const Bytes some = {1, 2, 3};
    EXPECT_EQ(Lzma::EncodeVector(some, 3, 0), expected);
    EXPECT_EQ(EncoderOracle::LiblzmaAlone(expected), Bytes{});
}

TEST(LzmaEncoder, ChoosesGreedyMatchesLongestFirstAndNearestAmongEqualOnes) {
    struct Case {
        std::string input;
        std::vector<LzmaToken> tokens;
    };
    const std::vector<Case> cases = {
        {"a", {Lit('a')}},
        {"ab", {Lit('a'), Lit('b')}},
        {"aaa", {Lit('a'), Lit('a'), Lit('a')}},
        {"aaaa", {Lit('a'), Match(3, 1)}},
        // Two earlier copies of "abc": the nearer one wins.
        {"abcXabcYabc", {Lit('a'), Lit('b'), Lit('c'), Lit('X'), Match(3, 4), Lit('Y'), Match(3, 4)}},
        // The nearer "abcY" gives 3, the farther "abcd" 4: the longer one wins.
        {"abcdXabcYabcd", {Lit('a'), Lit('b'), Lit('c'), Lit('d'), Lit('X'), Match(3, 5), Lit('Y'), Match(4, 9)}},
        // Greedy, not lazy: "abc" is taken at once although "bcdef" starts one later.
        {"abcXbcdefYabcdef",
         {Lit('a'), Lit('b'), Lit('c'), Lit('X'), Lit('b'), Lit('c'), Lit('d'), Lit('e'), Lit('f'), Lit('Y'),
          Match(3, 10), Match(3, 7)}},
        // Matches may overlap the bytes they produce; the literal after a match is coded
        // against the byte the match would have continued with.
        {"xyzxyzxyzxyz!", {Lit('x'), Lit('y'), Lit('z'), Match(9, 3), Lit('!')}},
        // The length coder's three ranges: 2-9, 10-17 and 18 on (lengths less 2: 0-7, 8-15, 16+).
        {std::string(12, 'q') + "!" + std::string(30, 'q'),
         {Lit('q'), Match(11, 1), Lit('!'), Match(12, 13), Match(18, 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const Bytes input(c.input.begin(), c.input.end());
        const Bytes encoded = EncodeAll(input);
        EXPECT_EQ(encoded, Expected(c.tokens));
        EXPECT_EQ(DecodeOurs(encoded), input);
    }
}

TEST(LzmaEncoder, EncodesARunOfOneValueAsOneLiteralAndMatchesOf273AtDistanceOne) {
    const Bytes input(1 << 20, 0x41);
    std::vector<LzmaToken> tokens = {Lit(0x41)};
    const uint32_t rest = (1u << 20) - 1;
    tokens.insert(tokens.end(), rest / 273, Match(273, 1));
    tokens.push_back(Match(rest % 273, 1));
    const Bytes encoded = EncodeAll(input);
    EXPECT_EQ(encoded, Expected(tokens));
    EXPECT_LT(encoded.size(), 400u);  // a few hundred bytes
    EXPECT_EQ(EncoderOracle::LiblzmaAlone(encoded), input);
}

TEST(LzmaEncoder, ReachesBackExactlyOneMebibyteAndNoFurther) {
    // Every 3-byte sequence is unique, so the only match is the copy of the start.
    for (const size_t gap : {size_t{0x100000}, size_t{0x100001}}) {
        SCOPED_TRACE(gap);
        Bytes input = UniqueTriples(gap);
        const Bytes start(input.begin(), input.begin() + 300);
        input.insert(input.end(), start.begin(), start.end());
        std::vector<LzmaToken> tokens = Literals(Bytes(input.begin(), input.begin() + gap));
        if (gap == 0x100000) {
            tokens.push_back(Match(273, 0x100000));
            tokens.push_back(Match(27, 0x100000));
        } else {
            const std::vector<LzmaToken> tail = Literals(Bytes(input.begin() + gap, input.end()));
            tokens.insert(tokens.end(), tail.begin(), tail.end());
        }
        const Bytes encoded = EncodeAll(input);
        EXPECT_EQ(encoded, Expected(tokens));
        // The farthest distance is the whole dictionary that the header names.
        EXPECT_EQ(EncoderOracle::LiblzmaAlone(encoded), input);
    }
}

// The match finder's hash of the three bytes at a position.
int32_t FinderHash(uint8_t b0, uint8_t b1, uint8_t b2) { return ((b2 << 11) ^ (b0 << 8) ^ (b1 << 4) ^ b2) & 0xFFFF; }

// `count` distinct 3-byte sequences other than "abc" that hash as "abc" does, made of
// bytes from 0x50 up outside "a".."h".
std::vector<Bytes> DecoysOfAbc(int count) {
    const int32_t target = FinderHash('a', 'b', 'c');
    auto usable = [](int v) { return v >= 0x50 && (v < 'a' || v > 'h'); };
    // The third byte's share of the hash, inverted: the one byte (if any) that gives it.
    std::vector<int> thirdFor(1 << 16, -1);
    for (int c = 0; c < 256; ++c)
        thirdFor[static_cast<size_t>(FinderHash(0, 0, uint8_t(c)))] = c;
    std::vector<Bytes> decoys;
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256 && static_cast<int>(decoys.size()) < count; ++b) {
            const int c = thirdFor[static_cast<size_t>(target ^ FinderHash(uint8_t(a), uint8_t(b), 0))];
            if (c >= 0 && usable(a) && usable(b) && usable(c))
                decoys.push_back({uint8_t(a), uint8_t(b), uint8_t(c)});
        }
    }
    return decoys;
}

TEST(LzmaEncoder, LooksAtNoMoreThan48EarlierPlacesWithTheSameHash) {
    // "abcdefgh", then `copies` blocks of three bytes with the hash of "abc" and a
    // distinct byte (0x20 up), then "abcdefgh" again: the full copy is the (copies + 1)-th
    // candidate, nearest first, so it is found only while that is at most 48. The blocks
    // are either more copies of "abc" (each matches the one before it) or other bytes
    // that only share the hash.
    for (const bool sameBytes : {true, false}) {
        for (const int copies : {47, 48}) {
            SCOPED_TRACE(std::string(sameBytes ? "copies of abc " : "other bytes ") + std::to_string(copies));
            const std::string head = "abcdefgh";
            Bytes input(head.begin(), head.end());
            std::vector<LzmaToken> tokens = Literals(input);
            const std::vector<Bytes> decoys = DecoysOfAbc(copies);
            ASSERT_EQ(static_cast<int>(decoys.size()), copies);
            for (int i = 0; i < copies; ++i) {
                const uint8_t separator = static_cast<uint8_t>(0x20 + i);
                const Bytes block = sameBytes ? Bytes{'a', 'b', 'c'} : decoys[static_cast<size_t>(i)];
                input.insert(input.end(), block.begin(), block.end());
                input.push_back(separator);
                if (sameBytes) {
                    tokens.push_back(Match(3, i == 0 ? 8 : 4));
                } else {
                    for (const uint8_t b : block)
                        tokens.push_back(Lit(b));
                }
                tokens.push_back(Lit(separator));
            }
            const uint32_t start = static_cast<uint32_t>(input.size());
            input.insert(input.end(), head.begin(), head.end());
            if (copies == 47) {
                tokens.push_back(Match(8, start));
            } else if (sameBytes) {
                // The rest, "defgh", still has its one earlier copy.
                tokens.push_back(Match(3, 4));
                tokens.push_back(Match(5, start));
            } else {
                tokens.push_back(Lit('a'));
                tokens.push_back(Match(7, start));
            }
            const Bytes encoded = EncodeAll(input);
            EXPECT_EQ(encoded, Expected(tokens));
            EXPECT_EQ(DecodeOurs(encoded), input);
        }
    }
}

TEST(LzmaEncoder, EncodesOnlyTheGivenRangeOfTheBytes) {
    const Bytes all = LzmaTest::MixedData(5000, 3);
    const Bytes middle(all.begin() + 1234, all.begin() + 1234 + 2000);
    const Bytes encoded = Lzma::Encode(all.data(), static_cast<int32_t>(all.size()), 1234, 2000);
    EXPECT_EQ(encoded, EncodeAll(middle));
    EXPECT_EQ(Lzma::EncodeVector(all, 1234, 2000), encoded);
    EXPECT_EQ(DecodeOurs(encoded), middle);
}

TEST(LzmaEncoder, RefusesAMissingArrayAndRangesOutsideItWithTheArgumentErrors) {
    try {
        Lzma::Encode(nullptr, 4, 0, 0);
        ADD_FAILURE() << "no exception";
    } catch (const ArgumentNullException& e) {
        EXPECT_STREQ(e.what(), "Value cannot be null. (Parameter 'input')");
    }
    const Bytes bytes(10, 1);
    struct Range {
        int32_t offset;
        int32_t count;
    };
    for (const Range r : {Range{-1, 1}, Range{0, -1}, Range{0, 11}, Range{11, 0}, Range{5, 6}, Range{1, INT32_MAX},
                          Range{INT32_MAX, 1}}) {
        SCOPED_TRACE(std::to_string(r.offset) + " " + std::to_string(r.count));
        try {
            Lzma::EncodeVector(bytes, r.offset, r.count);
            ADD_FAILURE() << "no exception";
        } catch (const ArgumentOutOfRangeException& e) {
            EXPECT_STREQ(e.what(), "Specified argument was out of the range of valid values. (Parameter 'count')");
        }
    }
    EXPECT_EQ(EncoderOracle::LiblzmaAlone(Lzma::EncodeVector(bytes, 0, 10)), bytes);
}

}  // namespace
