#include <gtest/gtest.h>

#include "display/fonts/SwfHostFont.h"
#include "gfx/Texture.h"
#include "gfx/gl/GlGraphics.h"
#include "tests/support/gl/GlTestContext.h"
#include "tests/display/hostfonts/HostFontTestSupport.h"

namespace {

using Rendering::HostGlyph;
using Rendering::SwfHostFont;

constexpr int32_t kSize = 10;

// A font whose glyphs the test puts in the cache itself: the atlas logic runs without
// any face (nothing needs rasterising) and without a graphics context.
class GlyphAtlas : public ::testing::Test {
protected:
    SwfHostFont font;
    int32_t listenerId = 0;
    int32_t notifications = 0;

    void SetUp() override {
        font.RebuildAtlas(SwfHostFont::InitialAtlasSize, SwfHostFont::InitialAtlasSize, {}, true);
        listenerId = SwfHostFont::AddAtlasListener([this](SwfHostFont& changed) {
            if (&changed == &font) ++notifications;
        });
    }
    void TearDown() override { SwfHostFont::RemoveAtlasListener(listenerId); }

    // Row i of the bitmap holds the value i + 1 in every column.
    void Put(char16_t unit, int32_t width, int32_t height, int32_t style = 0) {
        HostGlyph glyph;
        glyph.codeUnit = unit;
        glyph.size = kSize;
        glyph.style = style;
        glyph.width = width;
        glyph.height = height;
        for (int32_t row = 0; row < height; ++row) glyph.bitmap.insert(glyph.bitmap.end(), size_t(width), uint8_t(row + 1));
        const uint64_t key = SwfHostFont::GlyphKey(unit, kSize, style);
        font.glyphs.Set(key, std::move(glyph));
        font.residentKeys.push_back(key);
    }
    const HostGlyph& Cached(char16_t unit) { return *font.glyphs.FindValue(SwfHostFont::GlyphKey(unit, kSize, 0)); }
    uint8_t AtlasAlpha(int32_t x, int32_t yFromTop) {
        return font.atlas->GetPixel32(x, font.atlasHeight - 1 - yFromTop).a;
    }
};

TEST_F(GlyphAtlas, PacksShelvesWithAOnePixelGapAndWritesGlyphRowsFromTheTop) {
    Put(u'a', 4, 3);
    Put(u'b', 5, 2);
    Put(u'c', 250, 5);
    font.EnsureGlyphs(u"abc", kSize, 0);
    EXPECT_EQ(Cached(u'a').atlasX, 1);
    EXPECT_EQ(Cached(u'a').atlasY, 1);
    EXPECT_EQ(Cached(u'b').atlasX, 6);
    EXPECT_EQ(Cached(u'b').atlasY, 1);
    EXPECT_EQ(Cached(u'c').atlasX, 1);
    EXPECT_EQ(Cached(u'c').atlasY, 5);  // a new shelf below the 3-pixel-high one
    EXPECT_EQ(notifications, 0);
    EXPECT_TRUE(font.atlas->ArePixelsDirty());

    for (int32_t row = 0; row < 3; ++row) {
        EXPECT_EQ(AtlasAlpha(1, 1 + row), row + 1);
        EXPECT_EQ(AtlasAlpha(4, 1 + row), row + 1);
    }
    EXPECT_EQ(AtlasAlpha(5, 1), 0) << "the gap stays empty";
    EXPECT_EQ(AtlasAlpha(1, 4), 0);

    const std::optional<HostGlyph> a = font.GetGlyph(u'a', kSize, 0);
    ASSERT_TRUE(a.has_value());
    const std::array<float, 8> uv = {1 / 256.f, 252 / 256.f, 5 / 256.f, 252 / 256.f,
                                     5 / 256.f, 255 / 256.f, 1 / 256.f, 255 / 256.f};
    EXPECT_EQ(a->uv, uv);
    EXPECT_TRUE(a->bitmap.empty());
    EXPECT_FALSE(font.GetGlyph(u'z', kSize, 0).has_value());
}

TEST_F(GlyphAtlas, GlyphsWithoutPixelsArePlacedWithoutSpace) {
    Put(u' ', 0, 0);
    font.EnsureGlyphs(u"  ", kSize, 0);
    const std::optional<HostGlyph> space = font.GetGlyph(u' ', kSize, 0);
    ASSERT_TRUE(space.has_value());
    EXPECT_EQ(space->uv, (std::array<float, 8>{}));
    EXPECT_EQ(font.packX, 1);
    EXPECT_EQ(font.residentKeys.size(), 1u);
}

TEST_F(GlyphAtlas, GrowsOneSideAtATimeAndPlacesResidentGlyphsAgainInOrder) {
    Put(u'a', 4, 3);
    Put(u'W', 300, 100);
    font.EnsureGlyphs(u"a", kSize, 0);
    const auto first = font.atlas;
    font.EnsureGlyphs(u"W", kSize, 0);
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(font.atlasWidth, 512);
    EXPECT_EQ(font.atlasHeight, 256);
    EXPECT_NE(font.atlas, first);
    EXPECT_EQ(font.atlas->GetWidth(), 512);
    EXPECT_EQ(Cached(u'a').atlasX, 1);
    EXPECT_EQ(Cached(u'W').atlasX, 6);
    EXPECT_EQ(AtlasAlpha(1, 1), 1) << "the rebuilt texture holds the old glyph";
    EXPECT_FLOAT_EQ(font.GetGlyph(u'a', kSize, 0)->uv[2], 5 / 512.f);

    Put(u'T', 300, 200);
    font.EnsureGlyphs(u"T", kSize, 0);
    EXPECT_EQ(font.atlasWidth, 512);
    EXPECT_EQ(font.atlasHeight, 512);
    EXPECT_EQ(notifications, 2);
}

TEST_F(GlyphAtlas, AFullAtlasKeepsOnlyTheGlyphsOfTheCurrentText) {
    for (char16_t unit = u'A'; unit <= u'E'; ++unit) Put(unit, 2000, 2000);
    font.EnsureGlyphs(u"ABCD", kSize, 0);
    EXPECT_EQ(font.atlasWidth, 4096);
    EXPECT_EQ(font.atlasHeight, 4096);
    EXPECT_EQ(notifications, 1);
    for (char16_t unit = u'A'; unit <= u'D'; ++unit) EXPECT_TRUE(font.GetGlyph(unit, kSize, 0).has_value());

    font.EnsureGlyphs(u"AE", kSize, 0);
    EXPECT_EQ(notifications, 2);
    EXPECT_EQ(font.residentKeys.size(), 2u);
    EXPECT_EQ(font.glyphs.Count(), 2);
    EXPECT_TRUE(font.GetGlyph(u'A', kSize, 0).has_value());
    EXPECT_TRUE(font.GetGlyph(u'E', kSize, 0).has_value());
    EXPECT_FALSE(font.GetGlyph(u'B', kSize, 0).has_value());
    EXPECT_EQ(font.atlasWidth, 4096) << "bounded";
}

TEST_F(GlyphAtlas, GlyphsThatCannotFitStayUnplaced) {
    Put(u'X', 5000, 10);
    font.EnsureGlyphs(u"X", kSize, 0);
    EXPECT_EQ(font.atlasWidth, 4096);
    EXPECT_EQ(font.atlasHeight, 4096);
    EXPECT_FALSE(font.GetGlyph(u'X', kSize, 0).has_value());
    EXPECT_EQ(font.glyphs.Count(), 1);
}

TEST(GlyphAtlasEviction, ReusesTheSpaceOfEvictedGlyphs) {
    // A face whose letters A to E are squares of one em: 2000 pixels at size 2000, so four
    // fill the largest atlas.
    std::vector<OpenTypeTest::Bytes> glyphs = {OpenTypeTest::Bytes{}};
    for (int i = 0; i < 5; ++i) glyphs.push_back(OpenTypeTest::SimpleGlyph({{{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}}}));
    HostFontTest::FontFolder folder;
    SwfHostFont font;
    font.isBuiltin = true;
    font.fallbackFiles = {folder.Write("Squares.ttf", OpenTypeTest::TrueTypeFont(glyphs))};
    font.RebuildAtlas(SwfHostFont::InitialAtlasSize, SwfHostFont::InitialAtlasSize, {}, true);
    for (const std::u16string text : {u"ABCD", u"EA"}) {
        font.EnsureGlyphs(text, 2000, 0);
        EXPECT_EQ(font.glyphs.Count(), int32_t(text.size()));
        const HostGlyph* first = font.glyphs.FindValue(SwfHostFont::GlyphKey(text[0], 2000, 0));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->width, 2000);
        EXPECT_EQ(first->atlasX, 1) << "the text's first glyph at the start of the atlas, evicted space reused";
        EXPECT_EQ(first->atlasY, 1);
        for (const char16_t unit : text) EXPECT_TRUE(font.GetGlyph(unit, 2000, 0).has_value());
        EXPECT_EQ(font.atlasWidth, 4096);
        EXPECT_EQ(font.atlasHeight, 4096);
    }
    EXPECT_EQ(font.missingKeys.Count(), 0);
}

TEST_F(GlyphAtlas, ListenersMayRemoveThemselvesWhileBeingCalled) {
    std::vector<int> calls;
    int32_t selfRemoving = 0;
    selfRemoving = SwfHostFont::AddAtlasListener([&](SwfHostFont&) {
        calls.push_back(1);
        SwfHostFont::RemoveAtlasListener(selfRemoving);
    });
    const int32_t other = SwfHostFont::AddAtlasListener([&](SwfHostFont&) { calls.push_back(2); });
    EXPECT_GT(other, selfRemoving);
    font.NotifyAtlasChanged();
    font.NotifyAtlasChanged();
    SwfHostFont::RemoveAtlasListener(other);
    font.NotifyAtlasChanged();
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 2}));
    EXPECT_EQ(notifications, 3);
}

TEST(GlyphAtlasKeys, PackStyleSizeAndCodeUnit) {
    EXPECT_EQ(SwfHostFont::GlyphKey(u'A', 12, 3), (uint64_t(0x41) << 32) | (12u << 8) | 3u);
    EXPECT_EQ(SwfHostFont::GlyphKey(u'A', 0, 0), SwfHostFont::GlyphKey(u'A', 1, 0));
    EXPECT_EQ(SwfHostFont::GlyphKey(u'A', -5, 0), SwfHostFont::GlyphKey(u'A', 1, 0));
    EXPECT_NE(SwfHostFont::GlyphKey(u'A', 2, 0), SwfHostFont::GlyphKey(u'A', 1, 0));
}

TEST(GlyphAtlasRealFont, RasterisesEachKeyOnceAndNeverRetriesMissingCharacters) {
    if (!HostFontTest::HaveDejaVu()) GTEST_SKIP() << "fonts-dejavu-core missing";
    HostFontTest::UseMachineFonts();
    auto font = SwfHostFont::Create({u"DejaVu Sans"}, 16);
    ASSERT_NE(font, nullptr);
    int notifications = 0;
    const int32_t id = SwfHostFont::AddAtlasListener([&](SwfHostFont&) { ++notifications; });
    font->EnsureGlyphs(u"Hello", 16, 0);
    EXPECT_EQ(font->glyphs.Count(), 4);
    font->EnsureGlyphs(u"Hello", 0, 0);
    font->EnsureGlyphs(u"Hello", 1, 1);
    EXPECT_EQ(font->glyphs.Count(), 12);
    const std::optional<HostGlyph> h = font->GetGlyph(u'H', 16, 0);
    ASSERT_TRUE(h.has_value());
    EXPECT_GT(h->advance, 0);
    EXPECT_GT(h->top, 8);

    font->EnsureGlyphs(u"\uFFFF", 16, 0);
    EXPECT_TRUE(font->missingKeys.Contains(SwfHostFont::GlyphKey(u'\uFFFF', 16, 0)));
    EXPECT_FALSE(font->GetGlyph(u'\uFFFF', 16, 0).has_value());
    EXPECT_EQ(font->fallbackFaces[0].size(), Rendering::FallbackFamilyList().size());
    font->fallbackFaces[0].clear();
    font->EnsureGlyphs(u"\uFFFF", 16, 0);
    EXPECT_TRUE(font->fallbackFaces[0].empty()) << "a missing key is not searched again";
    EXPECT_EQ(notifications, 0);
    SwfHostFont::RemoveAtlasListener(id);
}

}  // namespace

namespace {

class GlyphAtlasUpload : public GlTest::GlContextTest {
protected:
    void SetUp() override {
        GlTest::GlContextTest::SetUp();
        if (IsSkipped()) return;
        if (!Gfx::OpenGl::GraphicsDeviceInfo::Get().IsStarted()) Gfx::OpenGl::Graphics::Initialize();
    }
};

TEST_F(GlyphAtlasUpload, TakingTheTextureUploadsThePendingPixelsOnce) {
    if (!HostFontTest::HaveDejaVu()) GTEST_SKIP() << "fonts-dejavu-core missing";
    HostFontTest::UseMachineFonts();
    auto font = SwfHostFont::Create({u"DejaVu Sans"}, 24);
    ASSERT_NE(font, nullptr);
    font->EnsureGlyphs(u"Upload", 24, 0);
    ASSERT_TRUE(font->atlas->ArePixelsDirty());
    const uint32_t name = font->atlas->GetNativeTexturePtr();
    EXPECT_NE(name, 0u);
    EXPECT_FALSE(font->atlas->ArePixelsDirty());
    EXPECT_EQ(font->atlas->GetNativeTexturePtr(), name);
    font->EnsureGlyphs(u"Upload", 24, 0);
    EXPECT_FALSE(font->atlas->ArePixelsDirty()) << "placed glyphs are not written again";
    font->EnsureGlyphs(u"More", 24, 0);
    EXPECT_TRUE(font->atlas->ArePixelsDirty());
    EXPECT_EQ(font->atlas->GetNativeTexturePtr(), name);
    font.reset();  // the texture goes with the font, on the thread that owns the context
}

}  // namespace
