// Hand-made streams: block types, damaged headers and codes, limits, history and
// the edges between the fast and the checked decoding paths.

#include "swf/compress/Inflate.h"

#include "base/core/Exception.h"
#include "tests/swf/inflate/DeflateWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace deflate_writer;

namespace {

struct Result {
    int32_t status;
    std::vector<uint8_t> bytes;
};

Result Inflated(const std::vector<uint8_t>& stream, int32_t limit = 0)
{
    Result r{-1, {}};
    r.bytes = Inflate::Decompress(stream, 0, static_cast<int32_t>(stream.size()), 0, limit, r.status);
    return r;
}

std::vector<uint8_t> Repeat(uint8_t value, size_t n) { return std::vector<uint8_t>(n, value); }

std::vector<uint8_t> Ascii(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

void WriteLiterals(BitWriter& w, const Alphabet& lit, const std::vector<uint8_t>& bytes)
{
    for (uint8_t b : bytes)
        lit.Write(w, b);
}

// A fixed block holding `bytes` as literals, then `tail` writes more symbols.
template <typename Tail>
std::vector<uint8_t> FixedBlock(bool final, const std::vector<uint8_t>& bytes, Tail tail)
{
    const Alphabet lit = FixedLiterals();
    const Alphabet dist = FixedDistances();
    BitWriter w;
    w.Bits(final ? 1 : 0, 1);
    w.Bits(1, 2);
    WriteLiterals(w, lit, bytes);
    tail(w, lit, dist);
    return w.Finish();
}

std::vector<uint8_t> EndOfBlock(bool final, const std::vector<uint8_t>& bytes)
{
    return FixedBlock(final, bytes, [](BitWriter& w, const Alphabet& lit, const Alphabet&) { lit.Write(w, 256); });
}

std::vector<uint8_t> Stored(bool final, const std::vector<uint8_t>& bytes, uint16_t nlenXor = 0xFFFF)
{
    std::vector<uint8_t> s = {static_cast<uint8_t>(final ? 1 : 0), static_cast<uint8_t>(bytes.size()),
                              static_cast<uint8_t>(bytes.size() >> 8)};
    const uint16_t nlen = static_cast<uint16_t>(bytes.size() ^ nlenXor);
    s.push_back(static_cast<uint8_t>(nlen));
    s.push_back(static_cast<uint8_t>(nlen >> 8));
    s.insert(s.end(), bytes.begin(), bytes.end());
    return s;
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A dynamic block with the given code lengths, written one by one, then `tail`.
template <typename Tail>
std::vector<uint8_t> DynamicBlock(const std::vector<uint8_t>& litLengths, const std::vector<uint8_t>& distLengths,
                                  Tail tail)
{
    BitWriter w;
    w.Bits(1, 1);
    w.Bits(2, 2);
    WriteDynamicHeader(w, static_cast<int>(litLengths.size()), static_cast<int>(distLengths.size()),
                       Literally(Concat(litLengths, distLengths)));
    tail(w, Alphabet(litLengths), Alphabet(distLengths));
    return w.Finish();
}

// Literal/length lengths: literals 'a' and 'b' and end-of-block, plus length
// symbol 257 (a match of 3), all of length 2.
std::vector<uint8_t> SmallLiteralLengths()
{
    std::vector<uint8_t> l(258, 0);
    l['a'] = 2;
    l['b'] = 2;
    l[256] = 2;
    l[257] = 2;
    return l;
}

} // namespace

TEST(InflateStream, EmptyStoredFinalBlockCompletesWithNoOutput)
{
    const Result r = Inflated({0x01, 0x00, 0x00, 0xFF, 0xFF});
    EXPECT_EQ(r.status, Inflate::StatusComplete);
    EXPECT_TRUE(r.bytes.empty());
}

TEST(InflateStream, StoredBlocksAfterBitsOfAnEarlierBlockStartOnTheNextByte)
{
    // Fixed block "ab" (not final) leaves the stored header mid-byte; the stored
    // header's own bits are followed by padding to the byte boundary.
    const Alphabet lit = FixedLiterals();
    BitWriter w;
    w.Bits(0, 1);
    w.Bits(1, 2);
    WriteLiterals(w, lit, Ascii("ab"));
    lit.Write(w, 256);
    w.Bits(1, 1);
    w.Bits(0, 2);
    w.AlignToByte();
    w.Bytes({3, 0, 0xFC, 0xFF, 'c', 'd', 'e'});
    const Result r = Inflated(w.Finish());
    EXPECT_EQ(r.status, Inflate::StatusComplete);
    EXPECT_EQ(r.bytes, Ascii("abcde"));
}

TEST(InflateStream, StoredBlockWithWrongNlenIsCorruptAndKeepsEarlierBlocks)
{
    const Result r = Inflated(Concat(Stored(false, Ascii("kept")), Stored(true, Ascii("lost"), 0xFFFE)));
    EXPECT_EQ(r.status, Inflate::StatusCorrupt);
    EXPECT_EQ(r.bytes, Ascii("kept"));
}

TEST(InflateStream, StoredBlockCutShortReportsTheLimitOrTheInputAsTheCause)
{
    const std::vector<uint8_t> stream = Stored(true, Ascii("0123456789"));
    struct Case {
        size_t inputBytes;
        int32_t limit;
        int32_t status;
        size_t produced;
    } cases[] = {
        {stream.size(), 4, Inflate::StatusLimit, 4},
        {stream.size() - 3, 0, Inflate::StatusTruncated, 7},
        {stream.size() - 3, 4, Inflate::StatusLimit, 4},
        {stream.size() - 3, 7, Inflate::StatusLimit, 7},   // both run out together: the limit counts
        {stream.size() - 3, 9, Inflate::StatusTruncated, 7},
        {4, 0, Inflate::StatusTruncated, 0},              // header itself incomplete
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("input " + std::to_string(c.inputBytes) + ", limit " + std::to_string(c.limit));
        int32_t status = -1;
        const std::vector<uint8_t> out =
            Inflate::Decompress(stream, 0, static_cast<int32_t>(c.inputBytes), 0, c.limit, status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(out, Ascii(std::string("0123456789").substr(0, c.produced)));
    }
}

TEST(InflateStream, EmptyOrHeaderlessInputEndsTruncated)
{
    EXPECT_EQ(Inflated({}).status, Inflate::StatusTruncated);
    // A final fixed block header whose first code is cut after five bits.
    EXPECT_EQ(Inflated({0x03}).status, Inflate::StatusTruncated);
    // A non-final block followed by nothing.
    EXPECT_EQ(Inflated(EndOfBlock(false, Ascii("x"))).status, Inflate::StatusTruncated);
    EXPECT_EQ(Inflated(EndOfBlock(false, Ascii("x"))).bytes, Ascii("x"));
}

TEST(InflateStream, BlockTypeThreeIsCorrupt)
{
    EXPECT_EQ(Inflated({0x07}).status, Inflate::StatusCorrupt);
    EXPECT_EQ(Inflated({0x06}).status, Inflate::StatusCorrupt);
    // After good output, that output is kept.
    const Result r = Inflated(Concat(Stored(false, Ascii("ok")), {0x07, 0x00}));
    EXPECT_EQ(r.status, Inflate::StatusCorrupt);
    EXPECT_EQ(r.bytes, Ascii("ok"));
}

TEST(InflateStream, MatchOfLength258AtDistanceOneRepeatsTheByte)
{
    const std::vector<uint8_t> stream =
        FixedBlock(true, {'z'}, [](BitWriter& w, const Alphabet& lit, const Alphabet& dist) {
            WriteMatch(w, lit, dist, 258, 1);
            lit.Write(w, 256);
        });
    const Result r = Inflated(stream);
    EXPECT_EQ(r.status, Inflate::StatusComplete);
    EXPECT_EQ(r.bytes, Repeat('z', 259));
}

TEST(InflateStream, OverlappingMatchesRepeatTheirPatternAtEveryShortDistance)
{
    // Distances 1-9 cover the byte fill, the forward byte copy and the 8-byte moves.
    for (int distance = 1; distance <= 9; ++distance) {
        for (int length : {3, 8, 17, 258}) {
            SCOPED_TRACE("distance " + std::to_string(distance) + ", length " + std::to_string(length));
            const std::vector<uint8_t> seed = Ascii(std::string("ABCDEFGHI").substr(0, distance));
            // Enough trailing literals keep the match on the fast path.
            const std::vector<uint8_t> tail = Repeat('.', 300);
            const std::vector<uint8_t> stream =
                FixedBlock(true, seed, [&](BitWriter& w, const Alphabet& lit, const Alphabet& dist) {
                    WriteMatch(w, lit, dist, length, distance);
                    WriteLiterals(w, lit, tail);
                    lit.Write(w, 256);
                });
            std::vector<uint8_t> expected = seed;
            for (int i = 0; i < length; ++i)
                expected.push_back(expected[expected.size() - distance]);
            expected.insert(expected.end(), tail.begin(), tail.end());

            const Result r = Inflated(stream);
            EXPECT_EQ(r.status, Inflate::StatusComplete);
            EXPECT_EQ(r.bytes, expected);
            // The same through the checked path: a buffer too small for the fast path.
            std::vector<uint8_t> exact(expected.size());
            int32_t status = -1;
            EXPECT_EQ(Inflate::DecompressInto(stream, 0, static_cast<int32_t>(stream.size()), exact.data(),
                                              static_cast<int32_t>(exact.size()), 0, status),
                      static_cast<int32_t>(expected.size()));
            EXPECT_EQ(status, Inflate::StatusComplete);
            EXPECT_EQ(exact, expected);
        }
    }
}

TEST(InflateStream, DistanceBeforeTheFirstByteIsCorruptUnlessHistoryCoversIt)
{
    const std::vector<uint8_t> stream =
        FixedBlock(true, Ascii("ab"), [](BitWriter& w, const Alphabet& lit, const Alphabet& dist) {
            WriteMatch(w, lit, dist, 4, 5);
            lit.Write(w, 256);
        });
    const Result r = Inflated(stream);
    EXPECT_EQ(r.status, Inflate::StatusCorrupt);
    EXPECT_EQ(r.bytes, Ascii("ab"));

    // Three history bytes make distance 5 reach the first of them.
    const std::vector<uint8_t> history = Ascii("xyz");
    uint8_t out[16] = {};
    int32_t status = -1;
    const int32_t n = Inflate::DecompressWithHistory(stream, 0, static_cast<int32_t>(stream.size()), history, out,
                                                     sizeof(out), 0, status);
    EXPECT_EQ(status, Inflate::StatusComplete);
    EXPECT_EQ(std::vector<uint8_t>(out, out + n), Ascii("abxyza"));

    // Two history bytes are one short.
    EXPECT_EQ(Inflate::DecompressWithHistory(stream, 0, static_cast<int32_t>(stream.size()), Ascii("yz"), out,
                                             sizeof(out), 0, status),
              2);
    EXPECT_EQ(status, Inflate::StatusCorrupt);
}

TEST(InflateStream, UnusedFixedSymbolsAreCorrupt)
{
    struct Case {
        const char* name;
        int literalSymbol;
        int distanceSymbol;  // -1: none
    } cases[] = {{"length symbol 286", 286, -1},
                 {"length symbol 287", 287, -1},
                 {"distance symbol 30", 257, 30},
                 {"distance symbol 31", 257, 31}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Long enough that the symbol is met on the fast path, then on the checked path.
        for (size_t padding : {size_t{0}, size_t{40}}) {
            const std::vector<uint8_t> stream =
                FixedBlock(true, Ascii("abc"), [&](BitWriter& w, const Alphabet& lit, const Alphabet& dist) {
                    lit.Write(w, c.literalSymbol);
                    if (c.distanceSymbol >= 0)
                        dist.Write(w, c.distanceSymbol);
                    WriteLiterals(w, lit, Repeat('q', padding));
                    lit.Write(w, 256);
                });
            const Result r = Inflated(stream);
            EXPECT_EQ(r.status, Inflate::StatusCorrupt);
            EXPECT_EQ(r.bytes, Ascii("abc"));
        }
    }
}

TEST(InflateStream, LimitOf17StopsALargerStreamWithExactly17Bytes)
{
    const std::vector<uint8_t> text = Ascii("The quick brown fox jumps over the lazy dog");
    const Result r = Inflated(EndOfBlock(true, text), 17);
    EXPECT_EQ(r.status, Inflate::StatusLimit);
    EXPECT_EQ(r.bytes, std::vector<uint8_t>(text.begin(), text.begin() + 17));
}

TEST(InflateStream, MatchCrossingTheLimitCopiesThePartThatFits)
{
    const std::vector<uint8_t> stream =
        FixedBlock(true, Ascii("ab"), [](BitWriter& w, const Alphabet& lit, const Alphabet& dist) {
            WriteMatch(w, lit, dist, 10, 2);
            lit.Write(w, 256);
        });
    const Result r = Inflated(stream, 7);
    EXPECT_EQ(r.status, Inflate::StatusLimit);
    EXPECT_EQ(r.bytes, Ascii("abababa"));
    // A limit equal to the stream's output still completes.
    EXPECT_EQ(Inflated(stream, 12).status, Inflate::StatusComplete);
}

TEST(InflateStream, BytesAfterTheFinalBlockAreIgnored)
{
    const std::vector<uint8_t> stream = EndOfBlock(true, Ascii("payload"));
    for (const std::vector<uint8_t>& trailer :
         {std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78}, std::vector<uint8_t>{0xFF}, Repeat(0x07, 100)}) {
        const Result r = Inflated(Concat(stream, trailer));
        EXPECT_EQ(r.status, Inflate::StatusComplete);
        EXPECT_EQ(r.bytes, Ascii("payload"));
    }
}

TEST(InflateStream, DynamicBlockWithOneDistanceCodeOfLengthOneIsAccepted)
{
    std::vector<uint8_t> dist(1, 1);
    dist[0] = 1;  // distance symbol 0 (distance 1) only, an incomplete one-code set
    const std::vector<uint8_t> stream =
        DynamicBlock(SmallLiteralLengths(), dist, [](BitWriter& w, const Alphabet& lit, const Alphabet& d) {
            lit.Write(w, 'a');
            lit.Write(w, 'b');
            lit.Write(w, 257);
            d.Write(w, 0);
            lit.Write(w, 256);
        });
    const Result r = Inflated(stream);
    EXPECT_EQ(r.status, Inflate::StatusComplete);
    EXPECT_EQ(r.bytes, Ascii("abbbb"));
}

TEST(InflateStream, DynamicBlockWithoutDistanceCodesDecodesLiteralsOnly)
{
    // RFC 1951 3.2.7: one distance code length of zero means no distances are used.
    const std::vector<uint8_t> stream =
        DynamicBlock(SmallLiteralLengths(), {0}, [](BitWriter& w, const Alphabet& lit, const Alphabet&) {
            lit.Write(w, 'a');
            lit.Write(w, 'b');
            lit.Write(w, 256);
        });
    const Result r = Inflated(stream);
    EXPECT_EQ(r.status, Inflate::StatusComplete);
    EXPECT_EQ(r.bytes, Ascii("ab"));

    // Using a distance in such a block is corrupt.
    const std::vector<uint8_t> misuse =
        DynamicBlock(SmallLiteralLengths(), {0}, [](BitWriter& w, const Alphabet& lit, const Alphabet&) {
            lit.Write(w, 'a');
            lit.Write(w, 257);
            w.Bits(0, 16);
        });
    EXPECT_EQ(Inflated(misuse).status, Inflate::StatusCorrupt);
}

TEST(InflateStream, InvalidDynamicHeadersAreCorrupt)
{
    const std::vector<uint8_t> goodLit = SmallLiteralLengths();
    std::vector<uint8_t> overLit = goodLit;
    overLit['c'] = 2;  // five codes of length 2
    std::vector<uint8_t> incompleteLit = goodLit;
    incompleteLit['b'] = 0;  // three codes of length 2
    std::vector<uint8_t> noEndOfBlock = goodLit;
    noEndOfBlock[256] = 0;
    noEndOfBlock['c'] = 2;

    struct Case {
        const char* name;
        std::vector<uint8_t> lit;
        std::vector<uint8_t> dist;
    } cases[] = {
        {"two distance codes of length 2 (incomplete)", goodLit, {2, 2}},
        {"three distance codes of length 1 (over-subscribed)", goodLit, {1, 1, 1}},
        {"over-subscribed literal/length code", overLit, {1}},
        {"incomplete literal/length code with three codes", incompleteLit, {1}},
        {"end-of-block without a code", noEndOfBlock, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> stream = DynamicBlock(c.lit, c.dist, [](BitWriter& w, const Alphabet&,
                                                                           const Alphabet&) { w.Bits(0, 32); });
        EXPECT_EQ(Inflated(stream).status, Inflate::StatusCorrupt);
    }
}

TEST(InflateStream, InvalidCodeLengthSequencesAreCorrupt)
{
    // 258 literal/length lengths and 1 distance length are expected (259 in all).
    const std::vector<uint8_t> lengths = Concat(SmallLiteralLengths(), {1});
    const std::vector<CodeLengthSymbol> good = Literally(lengths);

    std::vector<CodeLengthSymbol> repeatFirst = {{16, 0}};
    repeatFirst.insert(repeatFirst.end(), good.begin() + 3, good.end());

    std::vector<CodeLengthSymbol> zerosPastEnd(good.begin(), good.end() - 2);
    zerosPastEnd.push_back({17, 2});  // 5 zeros where 2 lengths remain

    std::vector<CodeLengthSymbol> longZerosPastEnd(good.begin(), good.begin() + 250);
    longZerosPastEnd.push_back({18, 0});  // 11 zeros where 9 lengths remain

    std::vector<CodeLengthSymbol> repeatPastEnd(good.begin(), good.end() - 2);
    repeatPastEnd.push_back({16, 0});  // 3 copies where 2 lengths remain

    struct Case {
        const char* name;
        int hlit;
        int hdist;
        std::vector<CodeLengthSymbol> symbols;
        std::vector<uint8_t> codeLengthLengths;
    } cases[] = {
        {"repeat code 16 as the first length", 258, 1, repeatFirst, {}},
        {"zeros of code 17 running past the end", 258, 1, zerosPastEnd, {}},
        {"zeros of code 18 running past the end", 258, 1, longZerosPastEnd, {}},
        {"repeat code 16 running past the end", 258, 1, repeatPastEnd, {}},
        {"more than 286 literal/length codes", 287, 1, {}, {}},
        {"more than 30 distance codes", 258, 31, {}, {}},
        // Code-length codes: 19 codes of length 5 do not fill the code space; 19 of
        // length 4 overfill it.
        {"incomplete code-length code", 258, 1, {}, std::vector<uint8_t>(19, 5)},
        {"over-subscribed code-length code", 258, 1, {}, std::vector<uint8_t>(19, 4)},
        {"code-length code with one code", 258, 1, {},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitWriter w;
        w.Bits(1, 1);
        w.Bits(2, 2);
        WriteDynamicHeader(w, c.hlit, c.hdist, c.codeLengthLengths.empty() ? c.symbols : std::vector<CodeLengthSymbol>{},
                           c.codeLengthLengths);
        w.Bits(0, 40);
        EXPECT_EQ(Inflated(w.Finish()).status, Inflate::StatusCorrupt);
    }

    // The good sequence itself is accepted, with repeat codes in the mix.
    std::vector<CodeLengthSymbol> withRepeats = {
        {18, 97 - 11},   // 0-96 zero
        {3},             // 'a'
        {16, 0},         // 'b', 'c', 'd' copy it
        {18, 138 - 11},  // 101-238 zero
        {17, 10 - 3},    // 239-248 zero
        {17, 7 - 3},     // 249-255 zero
        {1},             // 256
        {0},             // 257
        {1},             // distance 0
    };
    std::vector<uint8_t> lit(258, 0);
    lit['a'] = lit['b'] = lit['c'] = lit['d'] = 3;
    lit[256] = 1;
    BitWriter w;
    w.Bits(1, 1);
    w.Bits(2, 2);
    WriteDynamicHeader(w, 258, 1, withRepeats);
    const Alphabet alpha(lit);
    for (char ch : std::string("dcba"))
        alpha.Write(w, ch);
    alpha.Write(w, 256);
    const Result r = Inflated(w.Finish());
    EXPECT_EQ(r.status, Inflate::StatusComplete);
    EXPECT_EQ(r.bytes, Ascii("dcba"));
}

TEST(InflateStream, CodesLongerThanTenBitsDecodeOnBothPaths)
{
    // Lengths 1..14 for 'a'..'n', 15 for 'o' and end-of-block: a complete code
    // whose long codes miss the 10-bit direct table.
    std::vector<uint8_t> lit(257, 0);
    for (int i = 0; i < 14; ++i)
        lit['a' + i] = static_cast<uint8_t>(i + 1);
    lit['o'] = 15;
    lit[256] = 15;
    std::vector<uint8_t> expected;
    for (int round = 0; round < 40; ++round) {
        for (int i = 0; i < 15; ++i)
            expected.push_back(static_cast<uint8_t>('a' + (i * 7 + round) % 15));
    }
    const std::vector<uint8_t> stream = DynamicBlock(lit, {1}, [&](BitWriter& w, const Alphabet& a, const Alphabet&) {
        for (uint8_t b : expected)
            a.Write(w, b);
        a.Write(w, 256);
    });
    const Result r = Inflated(stream);
    EXPECT_EQ(r.status, Inflate::StatusComplete);
    EXPECT_EQ(r.bytes, expected);

    std::vector<uint8_t> exact(expected.size());
    int32_t status = -1;
    Inflate::DecompressInto(stream, 0, static_cast<int32_t>(stream.size()), exact.data(),
                            static_cast<int32_t>(exact.size()), 0, status);
    EXPECT_EQ(status, Inflate::StatusComplete);
    EXPECT_EQ(exact, expected);

    // Every cut ends truncated with a prefix, including cuts inside long codes.
    for (size_t cut = 0; cut < stream.size(); ++cut) {
        int32_t s = -1;
        const std::vector<uint8_t> out = Inflate::Decompress(stream, 0, static_cast<int32_t>(cut), 0, 0, s);
        ASSERT_EQ(s, Inflate::StatusTruncated) << "cut " << cut;
        ASSERT_TRUE(std::equal(out.begin(), out.end(), expected.begin())) << "cut " << cut;
    }
}

TEST(InflateStream, LaterDynamicBlocksReplaceEarlierTables)
{
    // Two dynamic blocks with different codes for the same symbols.
    std::vector<uint8_t> first(257, 0);
    first['x'] = 1;
    first[256] = 1;
    std::vector<uint8_t> second(257, 0);
    second['y'] = 2;
    second['z'] = 2;
    second['x'] = 2;
    second[256] = 2;
    BitWriter w;
    w.Bits(0, 1);
    w.Bits(2, 2);
    WriteDynamicHeader(w, 257, 1, Literally(Concat(first, {0})));
    const Alphabet a(first);
    a.Write(w, 'x');
    a.Write(w, 256);
    w.Bits(1, 1);
    w.Bits(2, 2);
    WriteDynamicHeader(w, 257, 1, Literally(Concat(second, {0})));
    const Alphabet b(second);
    for (char ch : std::string("zyx"))
        b.Write(w, ch);
    b.Write(w, 256);
    const Result r = Inflated(w.Finish());
    EXPECT_EQ(r.status, Inflate::StatusComplete);
    EXPECT_EQ(r.bytes, Ascii("xzyx"));
}

TEST(InflateStream, DecompressZlibSkipsTwoHeaderBytesUnexamined)
{
    const std::vector<uint8_t> body = EndOfBlock(true, Ascii("hello"));
    int32_t status = -1;
    EXPECT_EQ(Inflate::DecompressZlib(Concat({0x00, 0x00}, body), 0, status), Ascii("hello"));
    EXPECT_EQ(status, Inflate::StatusComplete);

    for (const std::vector<uint8_t>& tiny : {std::vector<uint8_t>{}, std::vector<uint8_t>{0x78, 0x9C}}) {
        status = -1;
        EXPECT_TRUE(Inflate::DecompressZlib(tiny, 0, status).empty());
        EXPECT_EQ(status, Inflate::StatusTruncated);
    }
}

TEST(InflateStream, WindowOffsetAndCountSelectTheStream)
{
    const std::vector<uint8_t> stream = Concat(Concat({0xAA, 0xBB, 0xCC}, EndOfBlock(true, Ascii("mid"))), {0x07});
    int32_t status = -1;
    EXPECT_EQ(Inflate::Decompress(stream, 3, static_cast<int32_t>(stream.size() - 4), 0, 0, status), Ascii("mid"));
    EXPECT_EQ(status, Inflate::StatusComplete);
}

TEST(InflateStream, WindowsOutsideTheBytesAreArgumentErrors)
{
    const std::vector<uint8_t> bytes(10, 0);
    uint8_t out[4];
    int32_t status = -1;
    EXPECT_THROW(Inflate::Decompress(bytes, -1, 5, 0, 0, status), ArgumentOutOfRangeException);
    EXPECT_THROW(Inflate::Decompress(bytes, 0, -1, 0, 0, status), ArgumentOutOfRangeException);
    EXPECT_THROW(Inflate::Decompress(bytes, 6, 5, 0, 0, status), ArgumentOutOfRangeException);
    EXPECT_THROW(Inflate::DecompressInto(bytes, 0, 10, out, -1, 0, status), ArgumentOutOfRangeException);
    EXPECT_THROW(Inflate::DecompressInto(bytes, 0, 10, nullptr, 4, 0, status), ArgumentOutOfRangeException);
    EXPECT_THROW(Inflate::DecompressWithHistory(bytes, 2, 9, {}, out, 4, 0, status), ArgumentOutOfRangeException);
    // A zero-sized destination is allowed: an empty stored block completes into it.
    const std::vector<uint8_t> empty = {0x01, 0x00, 0x00, 0xFF, 0xFF};
    EXPECT_EQ(Inflate::DecompressInto(empty, 0, 5, nullptr, 0, 0, status), 0);
    EXPECT_EQ(status, Inflate::StatusComplete);
}
