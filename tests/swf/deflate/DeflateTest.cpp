// The encoder's streams read back with our own decoder and with zlib's, the exact
// symbols of its greedy match choice, and its choice between the fixed block and
// stored blocks.

#include "swf/compress/Deflate.h"

#include "base/core/Exception.h"
#include "swf/compress/Inflate.h"
#include "tests/swf/inflate/ZlibOracle.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ZlibInflateRaw(const Bytes& stream, size_t expectedSize)
{
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK)
        throw std::runtime_error("inflateInit2 failed");
    Bytes out(expectedSize + 16);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    const size_t consumed = stream.size() - z.avail_in;
    out.resize(z.total_out);
    inflateEnd(&z);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("zlib inflate result " + std::to_string(rc));
    if (consumed != stream.size())
        throw std::runtime_error("bytes after the final block");
    return out;
}

// One symbol of a fixed-Huffman block: a literal (distance 0) or a match.
struct Token {
    int32_t length = 0;  // literal byte value when distance is 0
    int32_t distance = 0;
    friend bool operator==(const Token&, const Token&) = default;
};

std::ostream& operator<<(std::ostream& os, const Token& t)
{
    return t.distance == 0 ? os << "lit " << t.length : os << "(" << t.length << "," << t.distance << ")";
}

Token Lit(int32_t value) { return {value, 0}; }
Token Match(int32_t length, int32_t distance) { return {length, distance}; }

// A reader of exactly one final fixed-Huffman block, written from RFC 1951 alone,
// so the tests can see which symbols the encoder chose.
class FixedBlockParser {
public:
    explicit FixedBlockParser(const Bytes& stream) : stream_(stream) {}

    std::vector<Token> Parse()
    {
        if (Bits(1) != 1 || Bits(2) != 1)
            throw std::runtime_error("not a single final fixed block");
        std::vector<Token> tokens;
        for (;;) {
            const int32_t symbol = Symbol();
            if (symbol < 256) {
                tokens.push_back(Lit(symbol));
                continue;
            }
            if (symbol == 256)
                break;
            static const int32_t lengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,  17,  19,  23, 27,
                                                   31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
            static const int32_t lengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
            static const int32_t distanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                                     33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                                     1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
            const int32_t li = symbol - 257;
            if (li > 28)
                throw std::runtime_error("invalid length symbol");
            const int32_t length = lengthBase[li] + static_cast<int32_t>(Bits(lengthExtra[li]));
            int32_t dcode = 0;
            for (int i = 0; i < 5; ++i)
                dcode = (dcode << 1) | static_cast<int32_t>(Bits(1));
            if (dcode > 29)
                throw std::runtime_error("invalid distance symbol");
            const int32_t extra = dcode < 4 ? 0 : dcode / 2 - 1;
            tokens.push_back(Match(length, distanceBase[dcode] + static_cast<int32_t>(Bits(extra))));
        }
        if ((bit_ + 7) / 8 != stream_.size())
            throw std::runtime_error("bytes after the end-of-block code");
        if (bit_ % 8 != 0 && (stream_.back() >> (bit_ % 8)) != 0)
            throw std::runtime_error("padding bits are not zero");
        return tokens;
    }

private:
    uint32_t Bits(int32_t count)
    {
        uint32_t value = 0;
        for (int32_t i = 0; i < count; ++i, ++bit_) {
            if (bit_ / 8 >= stream_.size())
                throw std::runtime_error("stream ends inside the block");
            value |= static_cast<uint32_t>((stream_[bit_ / 8] >> (bit_ % 8)) & 1) << i;
        }
        return value;
    }

    // Huffman codes arrive most significant bit first.
    int32_t Symbol()
    {
        int32_t code = 0;
        for (int i = 0; i < 7; ++i)
            code = (code << 1) | static_cast<int32_t>(Bits(1));
        if (code <= 0x17)
            return 256 + code;
        code = (code << 1) | static_cast<int32_t>(Bits(1));
        if (code >= 0x30 && code <= 0xBF)
            return code - 0x30;
        if (code >= 0xC0 && code <= 0xC7)
            return 280 + code - 0xC0;
        code = (code << 1) | static_cast<int32_t>(Bits(1));
        return 144 + code - 0x190;
    }

    const Bytes& stream_;
    size_t bit_ = 0;
};

std::vector<Token> ParseFixed(const Bytes& stream) { return FixedBlockParser(stream).Parse(); }

Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes CompressAll(const Bytes& input) { return Deflate::Compress(input, 0, static_cast<int32_t>(input.size())); }

// Every 3-byte sequence distinct and every byte below 144 (so each literal costs
// exactly 8 bits): a three-digit base-48 counter whose digits take the byte ranges
// 0-47, 48-95 and 96-143, so no sequence can straddle two counter values in a way
// that repeats another.
Bytes CounterBytes(size_t size)
{
    Bytes v;
    v.reserve(size + 2);
    for (uint32_t n = 0; v.size() < size; ++n) {
        v.push_back(static_cast<uint8_t>(n / (48 * 48)));
        v.push_back(static_cast<uint8_t>(48 + n / 48 % 48));
        v.push_back(static_cast<uint8_t>(96 + n % 48));
    }
    v.resize(size);
    return v;
}

struct RoundTripCase {
    const char* name;
    Bytes input;
};

TEST(Deflate, StreamsOfEveryKindOfInputInflateBackWithOurDecoderAndWithZlib)
{
    using namespace zlib_oracle;
    Bytes periodicFarAway = RandomBytes(3000, 7);
    {
        const Bytes filler = Text(40000, 8);
        periodicFarAway.insert(periodicFarAway.end(), filler.begin(), filler.end());
        const Bytes copy(periodicFarAway.begin(), periodicFarAway.begin() + 3000);
        periodicFarAway.insert(periodicFarAway.end(), copy.begin(), copy.end());
    }
    const std::vector<RoundTripCase> cases = {
        {"empty", {}},
        {"one byte", {0x00}},
        {"two equal bytes", {0xFF, 0xFF}},
        {"three equal bytes", {7, 7, 7}},
        {"four equal bytes", {7, 7, 7, 7}},
        {"text", Text(30000, 1)},
        {"repetitive", Repetitive(50000, 2)},
        {"skewed", Skewed(20000, 3)},
        {"random", RandomBytes(5000, 4)},
        {"random past one stored block", RandomBytes(140000, 5)},
        {"mixed 300 KiB", Mixed(300 * 1024, 6)},
        {"one value 100000 times", Bytes(100000, 0xAB)},
        {"a repeat beyond the window", periodicFarAway},
        {"counter", CounterBytes(70000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes stream = CompressAll(c.input);
        int32_t status = -1;
        const Bytes ours = Inflate::Decompress(stream, 0, static_cast<int32_t>(stream.size()), 0, 0, status);
        EXPECT_EQ(status, Inflate::StatusComplete);
        EXPECT_TRUE(ours == c.input);
        Bytes theirs;
        ASSERT_NO_THROW(theirs = ZlibInflateRaw(stream, c.input.size()));
        EXPECT_TRUE(theirs == c.input);
    }
}

TEST(Deflate, CompressesOnlyTheGivenRangeOfTheBytes)
{
    const Bytes all = zlib_oracle::Text(5000, 9);
    const Bytes middle(all.begin() + 1234, all.begin() + 1234 + 2000);
    const Bytes stream = Deflate::CompressRange(all, 1234, 2000);
    EXPECT_EQ(stream, CompressAll(middle));
    EXPECT_EQ(ZlibInflateRaw(stream, middle.size()), middle);
}

TEST(Deflate, EncodesAnEmptyRangeAsAFixedBlockHoldingOnlyTheEndCode)
{
    EXPECT_EQ(CompressAll({}), (Bytes{0x03, 0x00}));
    const Bytes some = {1, 2, 3};
    EXPECT_EQ(Deflate::CompressRange(some, 3, 0), (Bytes{0x03, 0x00}));
}

TEST(Deflate, ChoosesGreedyMatchesLongestFirstAndNearestAmongEqualOnes)
{
    struct Case {
        const char* input;
        std::vector<Token> tokens;
    };
    const std::vector<Case> cases = {
        {"ab", {Lit('a'), Lit('b')}},
        {"aaaa", {Lit('a'), Match(3, 1)}},
        // Two earlier copies of "abc": the nearer one wins.
        {"abcXabcYabc", {Lit('a'), Lit('b'), Lit('c'), Lit('X'), Match(3, 4), Lit('Y'), Match(3, 4)}},
        // The nearer "abcY" gives 3, the farther "abcd" 4: the longer one wins.
        {"abcdXabcYabcd",
         {Lit('a'), Lit('b'), Lit('c'), Lit('d'), Lit('X'), Match(3, 5), Lit('Y'), Match(4, 9)}},
        // Greedy, not lazy: "abc" is taken at once although "bcdef" starts one later.
        {"abcXbcdefYabcdef",
         {Lit('a'), Lit('b'), Lit('c'), Lit('X'), Lit('b'), Lit('c'), Lit('d'), Lit('e'), Lit('f'), Lit('Y'),
          Match(3, 10), Match(3, 7)}},
        // Matches may overlap the bytes they produce.
        {"xyzxyzxyzxyz!", {Lit('x'), Lit('y'), Lit('z'), Match(9, 3), Lit('!')}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(ParseFixed(CompressAll(Str(c.input))), c.tokens);
    }
}

TEST(Deflate, CompressesARunOfOneValueToOneLiteralAndMatchesOfTheLongestLengthAtDistanceOne)
{
    const Bytes stream = CompressAll(Bytes(100000, 0x41));
    // Header 3 bits, the literal 8, 387 x (8-bit symbol 285 + 5-bit distance code),
    // length 153 as symbol 281 with 5 extra bits and a distance code, end code 7:
    // 5067 bits.
    EXPECT_EQ(stream.size(), 634u);
    std::vector<Token> expected = {Lit(0x41)};
    // 99999 = 387 x 258 + 153.
    expected.insert(expected.end(), 387, Match(258, 1));
    expected.push_back(Match(153, 1));
    EXPECT_EQ(ParseFixed(stream), expected);
}

TEST(Deflate, ReachesBackExactlyTheWindowSizeAndNoFurther)
{
    // Every 3-byte sequence of the counter is unique, so the only match is the copy.
    for (const size_t gap : {size_t{32768}, size_t{32770}}) {
        SCOPED_TRACE(gap);
        Bytes input = CounterBytes(gap);
        // Inserting a vector's own range into it is undefined: copy the start first.
        const Bytes start(input.begin(), input.begin() + 300);
        input.insert(input.end(), start.begin(), start.end());
        std::vector<Token> expected;
        for (const uint8_t b : input)
            expected.push_back(Lit(b));
        if (gap == 32768) {
            expected.resize(gap);
            expected.push_back(Match(258, 32768));
            expected.push_back(Match(42, 32768));
        }
        EXPECT_EQ(ParseFixed(CompressAll(input)), expected);
    }
}

void ExpectStoredBlocks(const Bytes& stream, const Bytes& input, const std::vector<size_t>& sizes)
{
    size_t at = 0;
    size_t from = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_LE(at + 5 + sizes[i], stream.size());
        EXPECT_EQ(stream[at], i + 1 == sizes.size() ? 1 : 0);
        const size_t len = stream[at + 1] | stream[at + 2] << 8;
        const size_t nlen = stream[at + 3] | stream[at + 4] << 8;
        EXPECT_EQ(len, sizes[i]);
        EXPECT_EQ(nlen, 0xFFFF ^ sizes[i]);
        EXPECT_TRUE(std::equal(stream.begin() + at + 5, stream.begin() + at + 5 + sizes[i], input.begin() + from));
        at += 5 + sizes[i];
        from += sizes[i];
    }
    EXPECT_EQ(at, stream.size());
    EXPECT_EQ(from, input.size());
}

TEST(Deflate, StoresRandomDataInBlocksOfAtMost65535Bytes)
{
    const Bytes input = zlib_oracle::RandomBytes(70000, 11);
    const Bytes stream = CompressAll(input);
    EXPECT_EQ(stream.size(), 70010u);
    ExpectStoredBlocks(stream, input, {65535, 4465});

    const Bytes exact = zlib_oracle::RandomBytes(2 * 65535, 12);
    ExpectStoredBlocks(CompressAll(exact), exact, {65535, 65535});
}

TEST(Deflate, KeepsTheFixedBlockUpToFiveBytesMoreThanTheInputPerStoredBlock)
{
    // Distinct bytes from 144 up cost 9 bits each with no match: 30 of them make
    // 3 + 270 + 7 bits = 35 bytes, exactly the allowance of 30 + 5; 31 make 37 > 36.
    auto highBytes = [](int32_t n) {
        Bytes v;
        for (int32_t i = 0; i < n; ++i)
            v.push_back(static_cast<uint8_t>(144 + i));
        return v;
    };
    const Bytes thirty = highBytes(30);
    const Bytes thirtyStream = CompressAll(thirty);
    EXPECT_EQ(thirtyStream.size(), 35u);
    EXPECT_EQ(ParseFixed(thirtyStream).size(), 30u);

    const Bytes thirtyOne = highBytes(31);
    const Bytes thirtyOneStream = CompressAll(thirtyOne);
    EXPECT_EQ(thirtyOneStream.size(), 36u);
    ExpectStoredBlocks(thirtyOneStream, thirtyOne, {31});

    // Past 65535 bytes the allowance grows by 5 per full block. 70000 literals, k of
    // them of 9 bits: k = 50 makes 10 + 560050 bits = 70008 bytes, kept under 70010;
    // k = 100 makes 70014 bytes, stored as 70010.
    for (const int32_t highCount : {50, 100}) {
        SCOPED_TRACE(highCount);
        Bytes input = CounterBytes(70000);
        for (int32_t i = 0; i < highCount; ++i)
            input[static_cast<size_t>(i) * 600] = static_cast<uint8_t>(144 + i);
        const Bytes stream = CompressAll(input);
        if (highCount == 50) {
            EXPECT_EQ(stream.size(), 70008u);
            EXPECT_EQ(ParseFixed(stream).size(), 70000u);
        } else {
            ExpectStoredBlocks(stream, input, {65535, 4465});
        }
    }
}

TEST(Deflate, RefusesRangesOutsideTheVectorWithTheArgumentError)
{
    const Bytes bytes(10, 1);
    struct Case {
        int32_t offset;
        int32_t count;
    };
    for (const Case c : {Case{-1, 1}, Case{0, -1}, Case{0, 11}, Case{11, 0}, Case{5, 6}, Case{1, INT32_MAX}}) {
        SCOPED_TRACE(std::to_string(c.offset) + " " + std::to_string(c.count));
        try {
            Deflate::CompressRange(bytes, c.offset, c.count);
            ADD_FAILURE() << "no exception";
        } catch (const ArgumentOutOfRangeException& e) {
            EXPECT_STREQ(e.what(), "Specified argument was out of the range of valid values.");
        }
    }
    EXPECT_EQ(ZlibInflateRaw(Deflate::CompressRange(bytes, 10, 0), 0), Bytes{});
    EXPECT_EQ(ZlibInflateRaw(Deflate::CompressRange(bytes, 0, 10), 10), bytes);
}

}  // namespace
