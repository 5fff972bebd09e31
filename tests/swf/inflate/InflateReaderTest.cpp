// InflateReader against the one-shot decoder: the same bytes and the same final
// status whatever the read sizes, limits and damage, across stored, fixed and
// dynamic blocks and across moves of the decode window.

#include "swf/compress/Inflate.h"

#include "base/core/Exception.h"
#include "tests/swf/inflate/DeflateWriter.h"
#include "tests/swf/inflate/ZlibOracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

using namespace zlib_oracle;

namespace {

struct Decoded {
    int32_t status = -2;
    std::vector<uint8_t> bytes;
};

Decoded OneShot(const std::vector<uint8_t>& stream, int32_t limit = 0)
{
    Decoded d;
    d.bytes = Inflate::Decompress(stream, 0, static_cast<int32_t>(stream.size()), 0, limit, d.status);
    return d;
}

// Reads the whole stream `piece` bytes at a time, checking the reader's contract on
// every call: no write past the piece, a short read only at the end, the position
// counting the bytes handed out.
Decoded ReadInPieces(const std::vector<uint8_t>& stream, int32_t piece, int32_t limit = 0)
{
    InflateReader reader(stream, 0, static_cast<int32_t>(stream.size()), limit);
    Decoded d;
    std::vector<uint8_t> buffer(static_cast<size_t>(piece) + 1);
    for (;;) {
        buffer.back() = 0xA5;
        const int32_t got = reader.Read(buffer.data(), piece);
        EXPECT_GE(got, 0);
        EXPECT_LE(got, piece);
        EXPECT_EQ(buffer.back(), 0xA5) << "wrote past the requested size";
        d.bytes.insert(d.bytes.end(), buffer.begin(), buffer.begin() + got);
        EXPECT_EQ(reader.Position(), static_cast<int64_t>(d.bytes.size()));
        if (got < piece)
            break;
        if (d.bytes.size() > (64u << 20)) {
            ADD_FAILURE() << "the reader does not end";
            break;
        }
    }
    d.status = reader.Status();
    EXPECT_NE(d.status, InflateReader::StatusRunning) << "a short read before the decoder stopped";
    // Once ended, it stays ended.
    uint8_t extra = 0;
    EXPECT_EQ(reader.Read(&extra, 1), 0);
    EXPECT_EQ(reader.Status(), d.status);
    return d;
}

std::vector<uint8_t> Raw(const std::vector<uint8_t>& input, int level, int strategy = Z_DEFAULT_STRATEGY)
{
    Settings s;
    s.level = level;
    s.windowBits = -15;
    s.strategy = strategy;
    return Compress(input, s);
}

struct Case {
    std::string name;
    std::vector<uint8_t> original;
    std::vector<uint8_t> stream;
    int blockType;  // of the first block, to show which kind the case exercises
};

const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases = [] {
        std::vector<Case> c;
        const auto add = [&c](std::string name, std::vector<uint8_t> original, std::vector<uint8_t> stream) {
            const int type = FirstBlockType(stream);
            c.push_back({std::move(name), std::move(original), std::move(stream), type});
        };
        // Several window moves each; long runs put matches across every move.
        const std::vector<uint8_t> mixed = Mixed(300 * 1024, 11);
        const std::vector<uint8_t> repetitive = Repetitive(400 * 1024, 12);
        add("stored", mixed, Raw(mixed, 0));
        add("fixed", mixed, Raw(mixed, 6, Z_FIXED));
        add("dynamic", mixed, Raw(mixed, 9));
        add("dynamic long runs", repetitive, Raw(repetitive, 9));
        add("fixed long runs", repetitive, Raw(repetitive, 1, Z_FIXED));
        add("small dynamic", Text(3000, 13), Raw(Text(3000, 13), 6));
        add("empty", {}, Raw({}, 6));
        Settings flushed;
        flushed.windowBits = -15;
        add("blocks of all kinds", mixed, Compress(mixed, flushed, 20000));
        // Random stretches between text: stored blocks straight after codes blocks,
        // whose last bits were read ahead into the stored data.
        std::vector<uint8_t> alternating;
        for (uint32_t i = 0; i < 6; ++i) {
            const std::vector<uint8_t> part = i % 2 == 0 ? Text(30000, 20 + i) : RandomBytes(70000, 20 + i);
            alternating.insert(alternating.end(), part.begin(), part.end());
        }
        add("stored after codes", alternating, Raw(alternating, 6));
        return c;
    }();
    return cases;
}

TEST(InflateReader, CasesCoverStoredFixedAndDynamicBlocks)
{
    bool seen[3] = {};
    for (const Case& c : Cases())
        if (c.blockType < 3)
            seen[c.blockType] = true;
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
}

TEST(InflateReader, ReadingInPiecesOfAnySizeGivesTheOneShotBytes)
{
    for (const Case& c : Cases()) {
        const Decoded expected = OneShot(c.stream);
        ASSERT_EQ(expected.status, Inflate::StatusComplete) << c.name;
        ASSERT_TRUE(expected.bytes == c.original) << c.name;
        for (int32_t piece : {1, 7, 4096, 1 << 20}) {
            if (piece == 1 && c.original.size() > 100000 && c.name != "dynamic long runs")
                continue;  // one byte at a time is slow under sanitizers; one large case suffices
            const Decoded got = ReadInPieces(c.stream, piece);
            EXPECT_EQ(got.status, Inflate::StatusComplete) << c.name << ", pieces of " << piece;
            EXPECT_TRUE(got.bytes == c.original) << c.name << ", pieces of " << piece << ": " << got.bytes.size()
                                                  << " bytes vs " << c.original.size();
        }
    }
}

TEST(InflateReader, ReadsNothingBeforeTheFirstCallAndStatusIsRunningUntilTheDecoderStops)
{
    const Case& c = Cases()[2];
    InflateReader reader(c.stream, 0, static_cast<int32_t>(c.stream.size()), 0);
    EXPECT_EQ(reader.Position(), 0);
    EXPECT_EQ(reader.Status(), InflateReader::StatusRunning);
    std::vector<uint8_t> first(1000);
    ASSERT_EQ(reader.Read(first.data(), 1000), 1000);
    EXPECT_EQ(reader.Status(), InflateReader::StatusRunning) << "300 KiB cannot be decoded by the first read";
    EXPECT_TRUE(std::equal(first.begin(), first.end(), c.original.begin()));
    EXPECT_EQ(reader.Read(nullptr, 0), 0);
    EXPECT_EQ(reader.Position(), 1000);
}

TEST(InflateReader, LimitsCutTheSameBytesWithTheSameStatusAsTheOneShotDecoder)
{
    for (const Case& c : Cases()) {
        if (c.original.empty())
            continue;
        const int32_t size = static_cast<int32_t>(c.original.size());
        // Around the first window moves (the window holds 96 KiB), inside and at the end.
        for (int32_t limit : {1, 17, 32768, 98303, 98304, 98305, 163841, size / 2 + 3, size - 1, size, size + 1}) {
            if (limit <= 0)
                continue;
            const Decoded expected = OneShot(c.stream, limit);
            for (int32_t piece : {7, 4096}) {
                const Decoded got = ReadInPieces(c.stream, piece, limit);
                EXPECT_EQ(got.status, expected.status) << c.name << ", limit " << limit << ", pieces of " << piece;
                EXPECT_TRUE(got.bytes == expected.bytes)
                    << c.name << ", limit " << limit << ", pieces of " << piece << ": " << got.bytes.size()
                    << " bytes vs " << expected.bytes.size();
            }
        }
    }
}

TEST(InflateReader, TruncatedStreamsEndWithTheOneShotBytesAndStatus)
{
    for (const Case& c : Cases()) {
        const size_t size = c.stream.size();
        // Prefixes ending in headers, early codes and deep inside later windows.
        for (size_t cut : {size_t{0}, size_t{1}, size_t{3}, size_t{6}, size / 3, size / 2 + 1, size - 1}) {
            if (cut >= size)
                continue;
            const std::vector<uint8_t> prefix(c.stream.begin(), c.stream.begin() + static_cast<ptrdiff_t>(cut));
            const Decoded expected = OneShot(prefix);
            EXPECT_EQ(expected.status, Inflate::StatusTruncated) << c.name << ", cut at " << cut;
            const Decoded got = ReadInPieces(prefix, 4096);
            EXPECT_EQ(got.status, expected.status) << c.name << ", cut at " << cut;
            EXPECT_TRUE(got.bytes == expected.bytes) << c.name << ", cut at " << cut;
        }
    }
}

TEST(InflateReader, CorruptStreamsEndWithTheBytesBeforeTheDamage)
{
    using namespace deflate_writer;
    // A stored block, then a block of type 3.
    const std::vector<uint8_t> badType = {0x00, 0x03, 0x00, 0xFC, 0xFF, 'a', 'b', 'c', 0x07};
    // A stored block whose NLEN does not match LEN.
    const std::vector<uint8_t> badNlen = {0x01, 0x03, 0x00, 0xFC, 0xFE, 'a', 'b', 'c'};
    // Fixed block: two literals, then a match reaching 3 bytes back.
    BitWriter w;
    w.Bits(1, 1);
    w.Bits(1, 2);
    const Alphabet lit = FixedLiterals();
    const Alphabet dist = FixedDistances();
    lit.Write(w, 'x');
    lit.Write(w, 'y');
    lit.Write(w, 257);  // length 3
    dist.Write(w, 2);   // distance 3
    lit.Write(w, 256);
    const std::vector<uint8_t> tooFar = w.Finish();
    // 150 KB of literals and matches (past the first window moves), then a block of type 3.
    BitWriter late;
    late.Bits(0, 1);
    late.Bits(1, 2);
    for (uint8_t b : Text(150000, 14))
        lit.Write(late, b);
    WriteMatch(late, lit, dist, 258, 32768);
    WriteMatch(late, lit, dist, 100, 3);
    lit.Write(late, 256);
    late.Bits(1, 1);
    late.Bits(3, 2);
    const std::vector<uint8_t> damagedLate = late.Finish();

    const struct {
        const char* name;
        const std::vector<uint8_t>& stream;
        size_t expectedBytes;
    } cases[] = {
        {"block type 3", badType, 3},
        {"wrong NLEN", badNlen, 0},
        {"distance before the start", tooFar, 2},
        {"block type 3 in a later window", damagedLate, 150358},
    };
    for (const auto& c : cases) {
        const Decoded expected = OneShot(c.stream);
        EXPECT_EQ(expected.status, Inflate::StatusCorrupt) << c.name;
        EXPECT_EQ(expected.bytes.size(), c.expectedBytes) << c.name;
        for (int32_t piece : {1, 4096}) {
            const Decoded got = ReadInPieces(c.stream, piece);
            EXPECT_EQ(got.status, Inflate::StatusCorrupt) << c.name << ", pieces of " << piece;
            EXPECT_TRUE(got.bytes == expected.bytes) << c.name << ", pieces of " << piece;
        }
    }
}

// Splits `stream` into pieces whose sizes cycle through `sizes` (0: an empty piece).
std::vector<std::span<const uint8_t>> Split(const std::vector<uint8_t>& stream, const std::vector<size_t>& sizes)
{
    std::vector<std::span<const uint8_t>> pieces;
    size_t pos = 0;
    for (size_t i = 0; pos < stream.size(); ++i) {
        const size_t n = std::min(sizes[i % sizes.size()], stream.size() - pos);
        pieces.emplace_back(stream.data() + pos, n);
        pos += n;
    }
    return pieces;
}

Decoded ReadPieces(const std::vector<std::span<const uint8_t>>& pieces, int32_t limit)
{
    InflateReader reader(pieces, limit);
    Decoded d;
    std::vector<uint8_t> buffer(5000);
    int32_t got;
    do {
        got = reader.Read(buffer.data(), static_cast<int32_t>(buffer.size()));
        d.bytes.insert(d.bytes.end(), buffer.begin(), buffer.begin() + got);
    } while (got == static_cast<int32_t>(buffer.size()));
    d.status = reader.Status();
    return d;
}

TEST(InflateReader, StreamsSplitIntoPiecesReadAsTheWhole)
{
    // Pieces of one byte put every header, code and stored length across a boundary;
    // empty pieces must be passed over.
    const std::vector<std::vector<size_t>> patterns = {{1}, {3, 0, 1, 8}, {7, 9, 0, 0, 5}, {8192}, {100000}};
    for (const Case& c : Cases()) {
        const Decoded whole = OneShot(c.stream);
        for (const auto& pattern : patterns) {
            const Decoded split = ReadPieces(Split(c.stream, pattern), 0);
            EXPECT_EQ(split.status, whole.status) << c.name << ", first piece size " << pattern[0];
            EXPECT_TRUE(split.bytes == whole.bytes) << c.name << ", first piece size " << pattern[0];
        }
        // Limits and truncation cut the same bytes with the same status.
        const int32_t size = static_cast<int32_t>(c.original.size());
        if (size > 2) {
            for (int32_t limit : {size / 2, size - 1}) {
                const Decoded expected = OneShot(c.stream, limit);
                const Decoded split = ReadPieces(Split(c.stream, {7, 9, 0, 5}), limit);
                EXPECT_EQ(split.status, expected.status) << c.name << ", limit " << limit;
                EXPECT_TRUE(split.bytes == expected.bytes) << c.name << ", limit " << limit;
            }
        }
        const std::vector<uint8_t> prefix(c.stream.begin(), c.stream.begin() + c.stream.size() * 2 / 3);
        const Decoded expected = OneShot(prefix);
        const Decoded split = ReadPieces(Split(prefix, {1, 4, 0, 2}), 0);
        EXPECT_EQ(split.status, expected.status) << c.name << ", truncated";
        EXPECT_TRUE(split.bytes == expected.bytes) << c.name << ", truncated";
    }
    const std::vector<std::span<const uint8_t>> none;
    const Decoded empty = ReadPieces(none, 0);
    EXPECT_EQ(empty.status, Inflate::StatusTruncated);
    EXPECT_TRUE(empty.bytes.empty());
}

TEST(InflateReader, ReadsTheSelectedWindowOfTheBytes)
{
    const Case& c = Cases()[5];
    std::vector<uint8_t> framed = {0x78, 0x9C};
    framed.insert(framed.end(), c.stream.begin(), c.stream.end());
    framed.insert(framed.end(), {1, 2, 3, 4});
    InflateReader reader(framed, 2, static_cast<int32_t>(c.stream.size()), 0);
    std::vector<uint8_t> out(c.original.size() + 10);
    EXPECT_EQ(reader.Read(out.data(), static_cast<int32_t>(out.size())), static_cast<int32_t>(c.original.size()));
    out.resize(c.original.size());
    EXPECT_TRUE(out == c.original);
    EXPECT_EQ(reader.Status(), Inflate::StatusComplete);
}

TEST(InflateReader, WindowsAndDestinationsThatDoNotFitAreArgumentErrors)
{
    const std::vector<uint8_t> bytes(10);
    EXPECT_THROW(InflateReader(bytes, -1, 5, 0), ArgumentOutOfRangeException);
    EXPECT_THROW(InflateReader(bytes, 0, -1, 0), ArgumentOutOfRangeException);
    EXPECT_THROW(InflateReader(bytes, 6, 5, 0), ArgumentOutOfRangeException);
    InflateReader reader(bytes, 0, 10, 0);
    uint8_t one = 0;
    EXPECT_THROW(reader.Read(&one, -1), ArgumentOutOfRangeException);
    EXPECT_THROW(reader.Read(nullptr, 1), ArgumentOutOfRangeException);
}

} // namespace
