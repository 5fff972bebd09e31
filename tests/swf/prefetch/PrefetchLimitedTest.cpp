// Without VORBELIN_ALL_CORES exactly "1" no read-ahead thread is started.

#include <gtest/gtest.h>

#include <cstdlib>

#include "PrefetchTestSupport.h"
#include "swf/prefetch/SwfPrefetch.h"
#include "tests/support/fixtures/ProcessSwitch.h"

namespace {

using namespace PrefetchTest;


TEST_F(GameFiles, WithHelperThreadsLimitedStartReadsNothingAndTakeFindsNothing) {
    if (!TestSwitch::Is("VORBELIN_ALL_CORES", nullptr)) GTEST_SKIP() << TestSwitch::Needs("VORBELIN_ALL_CORES", nullptr);
    const std::vector<uint8_t> movie = GameMovie(TestSwf::Compression::Zlib);
    const std::string path = Write("game.swf", movie);
    SwfPrefetch::Start(path);
    std::vector<uint8_t> out = {1, 2, 3};
    EXPECT_FALSE(SwfPrefetch::Take(path, out));
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3})) << "out is left alone";
    SwfHeaderResult header;
    EXPECT_FALSE(SwfPrefetch::TakeDecodedHeader(out, header));
}

}  // namespace
