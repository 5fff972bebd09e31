// Purging what parsed movies left behind in the process-wide registries.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "swf/SwfBitReader.h"
#include "swf/SwfBlockOrigins.h"
#include "swf/SwfMovieCache.h"

namespace {

TEST(SwfMovieCache, PurgeExpiredDropsDeadBlocksKeepsLiveOnesAndReleasesSources)
{
    const SwfByteBlock movie = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>(64, 7));
    SwfMovieCache::PurgeExpired();
    const size_t before = SwfBlockOrigins::Count();

    SwfByteBlock live;
    {
        SwfBitReader reader(movie);
        std::vector<SwfByteBlock> parsed;
        for (int i = 0; i < 6; ++i) parsed.push_back(reader.ReadBlock(8));
        live = parsed[3];
        ASSERT_EQ(SwfBlockOrigins::Count(), before + 6);
    }
    // Dead entries still hold the movie's bytes until purged.
    EXPECT_EQ(movie.use_count(), 1 + 6);

    SwfMovieCache::PurgeExpired();
    EXPECT_EQ(SwfBlockOrigins::Count(), before + 1);
    EXPECT_EQ(movie.use_count(), 1 + 1);
    SwfByteBlock source;
    int32_t start = -1;
    ASSERT_TRUE(SwfBlockOrigins::Find(live, source, start));
    EXPECT_EQ(source, movie);
    EXPECT_EQ(start, 24);

    live.reset();
    source.reset();
    SwfMovieCache::PurgeExpired();
    EXPECT_EQ(SwfBlockOrigins::Count(), before);
    EXPECT_EQ(movie.use_count(), 1);
}

}  // namespace
