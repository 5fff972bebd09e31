#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/core/Exception.h"
#include "swf/SwfBitReader.h"
#include "swf/SwfBlockOrigins.h"
#include "tests/swf/reader/ReaderTestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

SwfByteBlock TenBytes() {
    return MakeBuffer({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
}

TEST(SwfBitReaderBlocks, ReadBlockCopiesAlignedBytesIntoANewSharedBlock) {
    const SwfByteBlock buffer = TenBytes();
    SwfBitReader reader(buffer, 1, 8);
    reader.ReadUB(4);
    const SwfByteBlock block = reader.ReadBlock(3);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(*block, (Bytes{2, 3, 4}));
    EXPECT_NE(block, buffer);
    EXPECT_EQ(reader.Position(), 5);
    const SwfByteBlock empty = reader.ReadBlock(0);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->empty());
    EXPECT_EQ(*reader.ReadBlock(4), (Bytes{5, 6, 7, 8}));
    EXPECT_EQ(reader.Remaining(), 0);
    EXPECT_THROW(reader.ReadBlock(-1), ArgumentOutOfRangeException);
}

TEST(SwfBlockOrigins, KnowsTheSourceAndStartOfEveryBlockReadFromAnOwnedBuffer) {
    const SwfByteBlock buffer = TenBytes();
    SwfBitReader reader(buffer, 2, 6);
    reader.Skip(1);
    const SwfByteBlock block = reader.ReadBlock(4);
    SwfByteBlock source;
    int32_t start = -1;
    ASSERT_TRUE(SwfBlockOrigins::Find(block, source, start));
    EXPECT_EQ(source, buffer);
    EXPECT_EQ(start, 3);

    // Borrowed bytes have no owner to point back to; other blocks and null are unknown.
    SwfBitReader borrowed(buffer->data(), 10);
    const SwfByteBlock loose = borrowed.ReadBlock(2);
    EXPECT_FALSE(SwfBlockOrigins::Find(loose, source, start));
    EXPECT_FALSE(SwfBlockOrigins::Find(MakeBuffer({1, 2}), source, start));
    EXPECT_FALSE(SwfBlockOrigins::Find(nullptr, source, start));
}

TEST(SwfBlockOrigins, ForgetsBlocksThatAreGone) {
    const SwfByteBlock buffer = TenBytes();
    SwfBitReader reader(buffer);
    SwfBlockOrigins::PurgeExpired();
    const size_t before = SwfBlockOrigins::Count();
    std::vector<SwfByteBlock> blocks;
    for (int i = 0; i < 5; ++i) blocks.push_back(reader.ReadBlock(2));
    EXPECT_EQ(SwfBlockOrigins::Count(), before + 5);
    const SwfByteBlock kept = blocks[2];
    const void* goneAddress = blocks[0].get();
    blocks.clear();
    EXPECT_EQ(buffer.use_count(), 1 + 1 + 5);  // this test, the reader, the registry's entries

    // A block object that now sits at a dead block's address is not that block: the stale
    // entry goes. The stand-in is never dereferenced.
    const SwfByteBlock standIn(kept, static_cast<const std::vector<uint8_t>*>(goneAddress));
    SwfByteBlock source;
    int32_t start = -1;
    EXPECT_FALSE(SwfBlockOrigins::Find(standIn, source, start));
    EXPECT_EQ(SwfBlockOrigins::Count(), before + 4);

    SwfBlockOrigins::PurgeExpired();
    EXPECT_EQ(SwfBlockOrigins::Count(), before + 1);
    EXPECT_EQ(buffer.use_count(), 1 + 1 + 1);  // purged entries release their source
    ASSERT_TRUE(SwfBlockOrigins::Find(kept, source, start));
    EXPECT_EQ(start, 4);
}

TEST(SwfByteBlockCache, ReplaysTheRecordedBlocksToASecondParseOfTheSameBuffer) {
    const SwfByteBlock buffer = TenBytes();
    SwfByteBlockCache cache(buffer.get());
    std::vector<SwfByteBlock> first;
    {
        SwfByteBlockCache::Scope scope(&cache);
        SwfBitReader reader(buffer);
        reader.Skip(1);
        first.push_back(reader.ReadBlock(2));  // at 1
        reader.Skip(2);
        first.push_back(reader.ReadBlock(3));  // at 5
        reader.Seek(1);
        reader.ReadBlock(2);  // at 1 again: the first block recorded there stays
    }
    EXPECT_EQ(SwfByteBlockCache::Current(), nullptr);
    EXPECT_EQ(cache.Count(), 2u);
    EXPECT_EQ(cache.Find(1), first[0]);
    EXPECT_EQ(cache.Find(4), nullptr);

    cache.SetRecording(false);
    SwfByteBlockCache::Scope scope(&cache);
    SwfBitReader again(buffer);
    again.Skip(1);
    EXPECT_EQ(again.ReadBlock(2), first[0]);  // the very same object
    EXPECT_EQ(again.Position(), 3);
    again.Skip(2);
    EXPECT_EQ(again.ReadBlock(3), first[1]);
    again.Seek(5);
    const SwfByteBlock other = again.ReadBlock(2);  // same position, another length: a fresh copy
    EXPECT_NE(other, first[1]);
    EXPECT_EQ(*other, (Bytes{5, 6}));
    EXPECT_EQ(cache.Count(), 2u);  // replaying never records

    // Another buffer with equal bytes, or borrowed bytes, is not served.
    SwfBitReader lookalike(TenBytes());
    lookalike.Skip(1);
    EXPECT_NE(lookalike.ReadBlock(2), first[0]);
    SwfBitReader borrowed(buffer->data(), 10);
    borrowed.Skip(1);
    EXPECT_NE(borrowed.ReadBlock(2), first[0]);
}

TEST(SwfByteBlockCache, ReplayNeedsNoRoomInTheWindowAndClampsThePosition) {
    const SwfByteBlock buffer = TenBytes();
    SwfByteBlockCache cache(buffer.get(), true);
    SwfByteBlock recorded;
    {
        SwfByteBlockCache::Scope scope(&cache);
        SwfBitReader reader(buffer);
        reader.Seek(6);
        recorded = reader.ReadBlock(4);
    }
    cache.SetRecording(false);
    SwfByteBlockCache::Scope scope(&cache);
    SwfBitReader narrow(buffer, 6, 2);
    EXPECT_EQ(narrow.ReadBlock(4), recorded);
    EXPECT_EQ(narrow.Position(), 8);
}

TEST(SwfByteBlockCache, ListsBlocksInTheOrderTheirPositionsWereFirstRecorded) {
    const SwfByteBlock buffer = TenBytes();
    SwfByteBlockCache cache(buffer.get());
    SwfByteBlockCache::Scope scope(&cache);
    SwfBitReader reader(buffer);
    reader.Seek(7);
    const SwfByteBlock a = reader.ReadBlock(1);
    reader.Seek(2);
    const SwfByteBlock b = reader.ReadBlock(1);
    reader.Seek(5);
    const SwfByteBlock c = reader.ReadBlock(2);
    std::vector<SwfByteBlock> out = {nullptr};
    cache.AppendBlocksInOrder(out);
    EXPECT_EQ(out, (std::vector<SwfByteBlock>{nullptr, a, b, c}));
}

TEST(SwfByteBlockCache, BelongsToOneThreadAndScopesRestoreThePreviousCache) {
    SwfByteBlockCache outer(nullptr);
    SwfByteBlockCache inner(nullptr);
    {
        SwfByteBlockCache::Scope a(&outer);
        EXPECT_EQ(SwfByteBlockCache::Current(), &outer);
        {
            SwfByteBlockCache::Scope b(&inner);
            EXPECT_EQ(SwfByteBlockCache::Current(), &inner);
            SwfByteBlockCache* seenElsewhere = &inner;
            std::thread([&] { seenElsewhere = SwfByteBlockCache::Current(); }).join();
            EXPECT_EQ(seenElsewhere, nullptr);
        }
        EXPECT_EQ(SwfByteBlockCache::Current(), &outer);
    }
    EXPECT_EQ(SwfByteBlockCache::Current(), nullptr);
    EXPECT_EQ(SwfByteBlockCache::Install(&inner), nullptr);
    EXPECT_EQ(SwfByteBlockCache::Install(nullptr), &inner);
}

}  // namespace
