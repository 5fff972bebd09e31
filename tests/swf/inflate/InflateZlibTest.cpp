// Round trips against zlib's encoder across its levels, windows, memory levels and
// strategies, raw and wrapped, and every prefix of truncated streams.

#include "swf/compress/Inflate.h"

#include "tests/swf/inflate/ZlibOracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace zlib_oracle;

namespace {

struct NamedInput {
    const char* name;
    std::vector<uint8_t> bytes;
};

const std::vector<NamedInput>& Inputs()
{
    static const std::vector<NamedInput> inputs = {
        {"empty", {}},
        {"one byte", {0x5A}},
        {"random", RandomBytes(5000, 1)},
        {"text", Text(20000, 2)},
        {"repetitive", Repetitive(20000, 3)},
        {"skewed", Skewed(12000, 4)},
        {"mixed 200 KiB", Mixed(200 * 1024, 5)},
    };
    return inputs;
}

// Decodes a stream with every entry point that applies and checks each against `original`.
void ExpectAllEntryPointsRestore(const std::vector<uint8_t>& stream, bool zlibWrapped,
                                 const std::vector<uint8_t>& original)
{
    const int32_t offset = zlibWrapped ? 2 : 0;
    const int32_t count = static_cast<int32_t>(stream.size()) - offset;
    int32_t status = -1;

    const std::vector<uint8_t> grown = Inflate::Decompress(stream, offset, count, 0, 0, status);
    EXPECT_EQ(status, Inflate::StatusComplete);
    EXPECT_TRUE(grown == original) << "growing output differs, " << grown.size() << " vs " << original.size();

    // Capacity 1: every growth step of the output is taken.
    status = -1;
    const std::vector<uint8_t> fromOne = Inflate::Decompress(stream, offset, count, 1, 0, status);
    EXPECT_EQ(status, Inflate::StatusComplete);
    EXPECT_TRUE(fromOne == original) << "output grown from 1 byte differs";

    // Exact buffer: the last symbols go through the checked path.
    std::vector<uint8_t> exact(original.size() + 1, 0xEE);
    status = -1;
    const int32_t written = Inflate::DecompressInto(stream, offset, count, exact.data(),
                                                    static_cast<int32_t>(original.size()), 0, status);
    EXPECT_EQ(status, Inflate::StatusComplete);
    ASSERT_EQ(static_cast<size_t>(written), original.size());
    EXPECT_TRUE(std::equal(original.begin(), original.end(), exact.begin())) << "fixed buffer output differs";
    EXPECT_EQ(exact.back(), 0xEE) << "wrote past the destination size";

    if (zlibWrapped) {
        status = -1;
        EXPECT_TRUE(Inflate::DecompressZlib(stream, 0, status) == original) << "DecompressZlib differs";
        EXPECT_EQ(status, Inflate::StatusComplete);
    }
}

} // namespace

TEST(InflateZlib, RestoresEveryLevelAndWindowSizeRawAndWrapped)
{
    for (const NamedInput& input : Inputs()) {
        for (int level = 0; level <= 9; ++level) {
            for (int windowBits = 9; windowBits <= 15; ++windowBits) {
                for (bool wrapped : {false, true}) {
                    Settings s;
                    s.level = level;
                    s.windowBits = wrapped ? windowBits : -windowBits;
                    SCOPED_TRACE(std::string(input.name) + ", " + Describe(s));
                    ExpectAllEntryPointsRestore(Compress(input.bytes, s), wrapped, input.bytes);
                }
            }
        }
    }
}

TEST(InflateZlib, RestoresEveryStrategyAndMemoryLevel)
{
    for (const NamedInput& input : Inputs()) {
        for (int strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED}) {
            for (int memLevel : {1, 2, 5, 9}) {
                for (int level : {1, 6, 9}) {
                    Settings s;
                    s.level = level;
                    s.windowBits = -15;
                    s.memLevel = memLevel;
                    s.strategy = strategy;
                    SCOPED_TRACE(std::string(input.name) + ", " + Describe(s));
                    ExpectAllEntryPointsRestore(Compress(input.bytes, s), false, input.bytes);
                }
            }
        }
    }
}

TEST(InflateZlib, StreamsExerciseStoredFixedAndDynamicBlocks)
{
    // The fixtures above are only as good as the block types they contain.
    const std::vector<uint8_t> text = Text(4000, 9);
    EXPECT_EQ(FirstBlockType(Compress(text, {0, -15, 8, Z_DEFAULT_STRATEGY})), 0);
    EXPECT_EQ(FirstBlockType(Compress(text, {6, -15, 8, Z_FIXED})), 1);
    EXPECT_EQ(FirstBlockType(Compress(text, {6, -15, 8, Z_DEFAULT_STRATEGY})), 2);
}

TEST(InflateZlib, RestoresStreamsWithFlushBlocksBetweenPieces)
{
    // Z_SYNC_FLUSH ends each piece with an empty stored block, so block types
    // alternate and stored headers start at arbitrary bit positions.
    const std::vector<uint8_t> input = Mixed(150000, 11);
    for (size_t chunk : {1u, 7u, 1000u, 40000u}) {
        for (int level : {0, 1, 6}) {
            Settings s;
            s.level = level;
            s.windowBits = -15;
            SCOPED_TRACE("chunk " + std::to_string(chunk) + ", " + Describe(s));
            const std::vector<uint8_t> source(input.begin(), input.begin() + (chunk == 1 ? 3000 : input.size()));
            ExpectAllEntryPointsRestore(Compress(source, s, chunk), false, source);
        }
    }
}

TEST(InflateZlib, EveryPrefixOfAStreamEndsTruncatedWithAPrefixOfTheOriginal)
{
    const std::vector<uint8_t> original = Text(3000, 21);
    const Settings variants[] = {
        {0, -15, 8, Z_DEFAULT_STRATEGY},  // stored
        {6, -15, 8, Z_FIXED},             // fixed
        {6, -15, 8, Z_DEFAULT_STRATEGY},  // dynamic
    };
    for (const Settings& s : variants) {
        const std::vector<uint8_t> stream = Compress(original, s);
        size_t previous = 0;
        for (size_t cut = 0; cut < stream.size(); ++cut) {
            SCOPED_TRACE(Describe(s) + ", cut at " + std::to_string(cut) + " of " + std::to_string(stream.size()));
            int32_t status = -1;
            const std::vector<uint8_t> out =
                Inflate::Decompress(stream, 0, static_cast<int32_t>(cut), 0, 0, status);
            ASSERT_EQ(status, Inflate::StatusTruncated);
            ASSERT_LE(out.size(), original.size());
            ASSERT_TRUE(std::equal(out.begin(), out.end(), original.begin())) << "not a prefix of the original";
            ASSERT_GE(out.size(), previous) << "more input gave less output";
            previous = out.size();

            // The fixed-buffer form stops at the same place with the same bytes.
            std::vector<uint8_t> fixed(original.size());
            status = -1;
            const int32_t written = Inflate::DecompressInto(stream, 0, static_cast<int32_t>(cut), fixed.data(),
                                                            static_cast<int32_t>(fixed.size()), 0, status);
            ASSERT_EQ(status, Inflate::StatusTruncated);
            ASSERT_EQ(static_cast<size_t>(written), out.size());
            ASSERT_TRUE(std::equal(out.begin(), out.end(), fixed.begin()));
        }
        // Most of the original is recovered from all but the last byte.
        EXPECT_GT(previous, original.size() - 300) << Describe(s);
    }
}

TEST(InflateZlib, LimitStopsLargeStreamsAtExactlyTheLimit)
{
    const std::vector<uint8_t> original = Mixed(100000, 31);
    for (int level : {0, 1, 6}) {
        const std::vector<uint8_t> stream = Compress(original, {level, -15, 8, Z_DEFAULT_STRATEGY});
        for (int32_t limit : {1, 17, 265, 266, 267, 4096, 65535, 65536, 99999}) {
            SCOPED_TRACE("level " + std::to_string(level) + ", limit " + std::to_string(limit));
            int32_t status = -1;
            const std::vector<uint8_t> out =
                Inflate::Decompress(stream, 0, static_cast<int32_t>(stream.size()), 0, limit, status);
            EXPECT_EQ(status, Inflate::StatusLimit);
            ASSERT_EQ(out.size(), static_cast<size_t>(limit));
            EXPECT_TRUE(std::equal(out.begin(), out.end(), original.begin()));

            std::vector<uint8_t> fixed(static_cast<size_t>(limit) + 8, 0xEE);
            status = -1;
            const int32_t written = Inflate::DecompressInto(stream, 0, static_cast<int32_t>(stream.size()),
                                                            fixed.data(), limit, 0, status);
            EXPECT_EQ(status, Inflate::StatusLimit);
            ASSERT_EQ(written, limit);
            EXPECT_TRUE(std::equal(out.begin(), out.end(), fixed.begin()));
            EXPECT_TRUE(std::all_of(fixed.begin() + limit, fixed.end(), [](uint8_t b) { return b == 0xEE; }))
                << "wrote past the destination size";
        }
        // A limit equal to the full size is not a limit.
        int32_t status = -1;
        const std::vector<uint8_t> out = Inflate::Decompress(stream, 0, static_cast<int32_t>(stream.size()), 0,
                                                             static_cast<int32_t>(original.size()), status);
        EXPECT_EQ(status, Inflate::StatusComplete);
        EXPECT_TRUE(out == original);
    }
}

TEST(InflateZlib, DecompressIntoHonoursTheSmallerOfLimitAndDestinationSize)
{
    const std::vector<uint8_t> original = Text(5000, 41);
    const std::vector<uint8_t> stream = Compress(original, {6, -15, 8, Z_DEFAULT_STRATEGY});
    std::vector<uint8_t> buffer(original.size());
    const int32_t size = static_cast<int32_t>(stream.size());
    int32_t status = -1;
    EXPECT_EQ(Inflate::DecompressInto(stream, 0, size, buffer.data(), 5000, 300, status), 300);
    EXPECT_EQ(status, Inflate::StatusLimit);
    EXPECT_EQ(Inflate::DecompressInto(stream, 0, size, buffer.data(), 300, 5000, status), 300);
    EXPECT_EQ(status, Inflate::StatusLimit);
    EXPECT_EQ(Inflate::DecompressInto(stream, 0, size, buffer.data(), 5000, -1, status), 5000);
    EXPECT_EQ(status, Inflate::StatusComplete);
    EXPECT_TRUE(buffer == original);
}

TEST(InflateZlib, HistoryLetsAStreamReferToEarlierData)
{
    // A stream compressed with a preset dictionary refers back into it.
    const std::vector<uint8_t> dictionary = Text(8000, 51);
    std::vector<uint8_t> original(dictionary.begin() + 1000, dictionary.begin() + 3000);
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    ASSERT_EQ(deflateSetDictionary(&z, dictionary.data(), static_cast<uInt>(dictionary.size())), Z_OK);
    std::vector<uint8_t> stream(4096);
    z.next_in = original.data();
    z.avail_in = static_cast<uInt>(original.size());
    z.next_out = stream.data();
    z.avail_out = static_cast<uInt>(stream.size());
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    stream.resize(z.total_out);
    deflateEnd(&z);
    ASSERT_LT(stream.size(), 100u) << "the fixture should be made of matches into the dictionary";

    std::vector<uint8_t> out(original.size());
    int32_t status = -1;
    const int32_t size = static_cast<int32_t>(stream.size());
    EXPECT_EQ(Inflate::DecompressWithHistory(stream, 0, size, dictionary, out.data(),
                                             static_cast<int32_t>(out.size()), 0, status),
              static_cast<int32_t>(original.size()));
    EXPECT_EQ(status, Inflate::StatusComplete);
    EXPECT_TRUE(out == original);

    // Without the history the first match reaches before the output.
    Inflate::DecompressInto(stream, 0, size, out.data(), static_cast<int32_t>(out.size()), 0, status);
    EXPECT_EQ(status, Inflate::StatusCorrupt);

    // The limit counts new bytes only.
    EXPECT_EQ(Inflate::DecompressWithHistory(stream, 0, size, dictionary, out.data(),
                                             static_cast<int32_t>(out.size()), 100, status),
              100);
    EXPECT_EQ(status, Inflate::StatusLimit);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 100, original.begin()));
}
