#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "avm1/images/LoadedImage.h"
#include "avm1/loading/Avm1MovieLoadQueue.h"
#include "avm1/loading/Avm1MovieLoading.h"
#include "tests/player/avm1loads/LoadsFixture.h"

namespace Avm1LoadsTest {
namespace {

TEST(Avm1LoadingRules, LevelNamesGiveTheirNumber) {
    const std::pair<std::u16string, int32_t> cases[] = {
        {u"_level", 0},
        {u"_level3", 3},
        {u"_level 3 ", 3},
        {u"_levelx", -1},
        {u"_LEVEL3", -1},
        {u"_leve", -1},
        {u"_level99999999999", INT32_MIN},
        {u"_level2.7", 2},
        {u"_level-2", -2},
        {u"holder", -1},
    };
    for (const auto& [name, level] : cases)
        EXPECT_EQ(Avm1MovieLoading::ParseLevelName(name), level) << std::string(name.begin(), name.end());
}

TEST(Avm1LoadingRules, QueriesAppendWithTheRightSeparator) {
    EXPECT_EQ(Avm1MovieLoading::AppendQuery(u"a.swf", u""), u"a.swf");
    EXPECT_EQ(Avm1MovieLoading::AppendQuery(u"a.swf", u"x=1"), u"a.swf?x=1");
    EXPECT_EQ(Avm1MovieLoading::AppendQuery(u"a.swf?y=2", u"x=1"), u"a.swf?y=2&x=1");
}

TEST(Avm1LoadingRules, OnlyWholeSignaturesCountAsImagesOrMovies) {
    const std::vector<uint8_t> gif = OnePixelGif();
    const std::vector<uint8_t> shortGif(gif.begin(), gif.begin() + 9);
    const std::vector<uint8_t> png = TwoPixelPng();
    const std::vector<uint8_t> shortPng(png.begin(), png.begin() + 7);
    const std::vector<uint8_t> jpeg = {0xFF, 0xD8};
    const std::vector<uint8_t> text = {'h', 'i'};
    EXPECT_TRUE(LoadedImage::IsSupported(gif.data(), gif.size()));
    EXPECT_FALSE(LoadedImage::IsSupported(shortGif.data(), shortGif.size()));
    EXPECT_TRUE(LoadedImage::IsSupported(png.data(), png.size()));
    EXPECT_FALSE(LoadedImage::IsSupported(shortPng.data(), shortPng.size()));
    EXPECT_TRUE(LoadedImage::IsSupported(jpeg.data(), jpeg.size()));
    EXPECT_FALSE(LoadedImage::IsSupported(text.data(), text.size()));
    EXPECT_EQ(LoadedImage::DecodeToTexture(jpeg.data(), jpeg.size()), nullptr)
        << "a bare JPEG start decodes to nothing";
    EXPECT_EQ(Avm1MovieLoadQueue::ReadSwfVersion({'C', 'W', 'S', 9}), 9);
    EXPECT_EQ(Avm1MovieLoadQueue::ReadSwfVersion({'C', 'W', 'X', 9}), 0);
    EXPECT_EQ(Avm1MovieLoadQueue::ReadSwfVersion({'F', 'W', 'S'}), 0);
}

}  // namespace
}  // namespace Avm1LoadsTest
