#include "display/fonts/DeviceFontCache.h"

#include <gtest/gtest.h>

#include <cmath>

#include "display/fonts/SwfOpenTypeFont.h"
#include "display/fonts/SystemFontCatalog.h"
#include "tests/display/hostfonts/HostFontTestSupport.h"

namespace {

using Rendering::AdvanceToPixels;
using Rendering::DeviceFontCache;
using Rendering::SwfDeviceFontProvider;

TEST(DeviceFontAdvance, TruncatesToTwipsThenRoundsToPixels) {
    const struct {
        int32_t units;
        float size;
        int32_t unitsPerEm;
        float pixels;
    } cases[] = {
        {1366, 12.0f, 2048, 8.0f},  // 160.078 twips
        {1366, 12.5f, 2048, 8.0f},  // 166.748 twips: 8.3 pixels
        {1000, 10.0f, 1000, 10.0f},
        {1050, 10.0f, 1000, 11.0f},  // 210 twips: 10.5 rounds away from zero
        {-1050, 10.0f, 1000, -11.0f},
        {0, 10.0f, 1000, 0.0f},
    };
    for (const auto& c : cases) EXPECT_EQ(AdvanceToPixels(c.units, c.size, c.unitsPerEm), c.pixels) << c.units << " " << c.size;
    // Out of range: the twips are the smallest 32-bit value.
    EXPECT_EQ(AdvanceToPixels(1, 1e30f, 1), static_cast<float>(std::round(-2147483648.0 / 20.0)));
}

class DeviceFontMeasure : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HostFontTest::HaveDejaVu()) GTEST_SKIP() << "fonts-dejavu-core missing";
        HostFontTest::UseMachineFonts();
    }
    static std::shared_ptr<Rendering::SwfOpenTypeFont> Lookup(const std::u16string& name, bool bold = false) {
        DeviceFontCache& cache = DeviceFontCache::Instance();
        std::lock_guard<std::recursive_mutex> guard(cache.lock);
        return cache.Lookup(name, bold, false);
    }
};

TEST_F(DeviceFontMeasure, MeasuresInTheFontWithKernTableKerningBeforeOrdinaryCharacters) {
    EXPECT_TRUE(std::isnan(SwfDeviceFontProvider::MeasureGlyphAdvance(u"DejaVu Sans", false, false, 0.0f, 'A', -1)));
    EXPECT_TRUE(std::isnan(SwfDeviceFontProvider::MeasureGlyphAdvance(u"DejaVu Sans", false, false, -3.0f, 'A', -1)));
    auto font = Lookup(u"DejaVu Sans");
    ASSERT_NE(font, nullptr);
    ASSERT_TRUE(font->kernPairs.has_value()) << "DejaVu Sans has a kern table";
    const int32_t a = font->GetGlyphIndex('A');
    const int32_t v = font->GetGlyphIndex('V');
    const int32_t kern = font->GetKernTablePair(a, v);
    ASSERT_NE(kern, 0);
    const float size = 200.0f;
    const float plain = AdvanceToPixels(font->GetAdvanceWidth(a), size, font->unitsPerEm);
    const float kerned = AdvanceToPixels(font->GetAdvanceWidth(a) + kern, size, font->unitsPerEm);
    ASSERT_NE(plain, kerned);
    EXPECT_EQ(SwfDeviceFontProvider::MeasureGlyphAdvance(u"DejaVu Sans", false, false, size, 'A', 'V'), kerned);
    for (const int32_t next : {13, 10, 0, -1}) {
        EXPECT_EQ(SwfDeviceFontProvider::MeasureGlyphAdvance(u"DejaVu Sans", false, false, size, 'A', next), plain)
            << next;
    }
    // A space the font lacks would keep the missing glyph's advance; DejaVu has one.
    EXPECT_EQ(SwfDeviceFontProvider::MeasureGlyphAdvance(u"DejaVu Sans", false, false, size, ' ', -1),
              AdvanceToPixels(font->GetAdvanceWidth(font->GetGlyphIndex(' ')), size, font->unitsPerEm));
}

TEST_F(DeviceFontMeasure, SharesAnswersByTrimmedNameIgnoringCaseAndFacesByFile) {
    DeviceFontCache& cache = DeviceFontCache::Instance();
    auto first = Lookup(u"DejaVu Serif", true);
    const int32_t names = cache.byName.Count();
    const int32_t files = cache.byFile.Count();
    auto second = Lookup(u" DEJAVU SERIF ", true);
    EXPECT_EQ(cache.byName.Count(), names) << "one entry for both spellings";
    EXPECT_EQ(cache.recentName, u" DEJAVU SERIF ") << "the memo keeps the untrimmed name";
    EXPECT_EQ(first, second);
    auto third = Lookup(u"DejaVu Serif, No Such Family", true);
    EXPECT_EQ(cache.byName.Count(), names + 1);
    EXPECT_EQ(cache.byFile.Count(), files);
    EXPECT_EQ(third, first);
    EXPECT_NE(Lookup(u"DejaVu Serif", false), first);
}

TEST_F(DeviceFontMeasure, UnknownFamiliesAreAskedForOnceAndGiveNoAdvance) {
    std::string path;
    int64_t directory = 0;
    const bool sansInstalled = Rendering::SystemFontCatalog::FindFontFile(
        Rendering::DeviceFontNames::Resolve(u"Vorbelin No Such Family"), false, false, path, directory);
    DeviceFontCache& cache = DeviceFontCache::Instance();
    const float advance =
        SwfDeviceFontProvider::MeasureGlyphAdvance(u"Vorbelin No Such Family", false, false, 12.0f, 'x', -1);
    EXPECT_EQ(std::isnan(advance), !sansInstalled);
    Lookup(u"DejaVu Sans");
    const int32_t names = cache.byName.Count();
    SwfDeviceFontProvider::MeasureGlyphAdvance(u"Vorbelin No Such Family", false, false, 14.0f, 'y', -1);
    Lookup(u"vorbelin no such family");
    EXPECT_EQ(cache.byName.Count(), names) << "the miss is remembered";
}

}  // namespace
