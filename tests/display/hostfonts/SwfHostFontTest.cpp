#include "display/fonts/SwfHostFont.h"

#include <gtest/gtest.h>

#include "display/fonts/DeviceFontNames.h"
#include "display/fonts/SwfOpenTypeFont.h"
#include "display/fonts/SystemFontCatalog.h"
#include "gfx/Texture.h"
#include "tests/display/hostfonts/HostFontTestSupport.h"

namespace {

using Rendering::SwfHostFont;
using Rendering::SystemFontCatalog;

class HostFontMachine : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HostFontTest::HaveDejaVu()) GTEST_SKIP() << "fonts-dejavu-core missing";
        HostFontTest::UseMachineFonts();
    }
};

TEST_F(HostFontMachine, ResolvesTheFirstInstalledFamilyOfTheList) {
    auto font = SwfHostFont::Create({u"No Such Family", u"dejavu serif", u"DejaVu Sans"}, 0);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->pixelSize, 1);
    const auto& face = font->GetFace(0);
    ASSERT_NE(face.font, nullptr);
    ASSERT_TRUE(face.font->familyName.has_value());
    EXPECT_EQ(*face.font->familyName, u"DejaVu Serif");
    EXPECT_FALSE(face.syntheticBold || face.syntheticItalic);
    ASSERT_NE(font->atlas, nullptr);
    EXPECT_EQ(font->atlas->GetName(), "VorbelinHostFont");
    EXPECT_EQ(font->atlas->GetWidth(), 256);
    EXPECT_EQ(font->atlas->GetFormat(), Gfx::TextureFormat::A8);
    EXPECT_EQ(font->atlas->GetWrapModeU(), Gfx::WrapMode::Clamp);
}

TEST_F(HostFontMachine, ComputesLineMetricsFromTheRegularFace) {
    auto font = SwfHostFont::Create({u"DejaVu Sans"}, 20);
    ASSERT_NE(font, nullptr);
    const auto& face = *font->GetFace(0).font;
    const double scale = 20.0 / face.unitsPerEm;
    EXPECT_EQ(font->ascentPixels, int32_t(std::ceil(face.ascender * scale)));
    EXPECT_EQ(font->lineHeightPixels, int32_t(std::floor((face.lineGap + face.ascender - face.descender) * scale + 0.5)));
    EXPECT_GT(font->lineHeightPixels, font->ascentPixels);
}

TEST_F(HostFontMachine, FallsBackToTheSansFamiliesOrGivesNothing) {
    std::string path;
    int64_t directory = 0;
    const bool haveSans =
        SystemFontCatalog::FindFontFile(Rendering::DeviceFontNames::Resolve(u"_sans"), false, false, path, directory);
    auto font = SwfHostFont::Create({u"No Such Family"}, 12);
    EXPECT_EQ(font != nullptr, haveSans);
}

TEST_F(HostFontMachine, SynthesisesStylesAFamilyLacksAndSharesLoadedFiles) {
    // DejaVu Math TeX Gyre has a regular face only.
    std::string path;
    int64_t directory = 0;
    if (!SystemFontCatalog::FindFontFile({u"DejaVu Math TeX Gyre"}, false, false, path, directory)) {
        GTEST_SKIP() << "no DejaVu Math TeX Gyre";
    }
    auto font = SwfHostFont::Create({u"DejaVu Math TeX Gyre"}, 24);
    ASSERT_NE(font, nullptr);
    const auto regular = font->GetFace(0);
    const auto bold = font->GetFace(1);
    const auto boldItalic = font->GetFace(7);  // only the low two bits count
    EXPECT_EQ(bold.font, regular.font);
    EXPECT_TRUE(bold.syntheticBold);
    EXPECT_FALSE(bold.syntheticItalic);
    EXPECT_TRUE(boldItalic.syntheticBold && boldItalic.syntheticItalic);

    auto sans = SwfHostFont::Create({u"DejaVu Sans"}, 12);
    auto sansBig = SwfHostFont::Create({u"DEJAVU SANS"}, 40);
    ASSERT_NE(sans, nullptr);
    ASSERT_NE(sansBig, nullptr);
    EXPECT_EQ(sans->GetFace(0).font, sansBig->GetFace(0).font);
    EXPECT_EQ(sans->GetFace(2).font, sansBig->GetFace(2).font);
    EXPECT_NE(sans->GetFace(2).font, sans->GetFace(0).font);
    EXPECT_FALSE(sans->GetFace(2).syntheticItalic) << "DejaVu Sans Oblique is an italic face";
}

TEST_F(HostFontMachine, FallbackChainIsResolvedOncePerStyleAndFindsCoveringFaces) {
    auto font = SwfHostFont::Create({u"DejaVu Sans"}, 16);
    ASSERT_NE(font, nullptr);
    const auto& list = Rendering::FallbackFamilyList();
    ASSERT_EQ(list.size(), 182u);
    EXPECT_EQ(list[0], u"Segoe UI");
    EXPECT_EQ(list[21], u"Noto Sans Symbols 2");
    EXPECT_EQ(list[22], u"@fallback0");
    EXPECT_EQ(list[181], u"@fallback159");

    // U+FFFF is no character: the whole chain is resolved and nothing found.
    EXPECT_FALSE(font->FindFallbackFace(0, u'\uFFFF').has_value());
    EXPECT_EQ(font->fallbackFaces[0].size(), list.size());
    EXPECT_TRUE(font->fallbackFaces[1].empty());

    for (const char16_t unit : std::u16string(u"A\u4e2d\u2603")) {
        auto found = font->FindFallbackFace(1, unit);
        if (!found) continue;
        ASSERT_NE(found->first.font, nullptr);
        EXPECT_NE(found->second, 0);
        EXPECT_EQ(found->first.font->GetGlyphIndex(unit), found->second);
    }
    // Some installed font covers Latin letters, and fontconfig names the machine's
    // fallback families.
    EXPECT_TRUE(font->FindFallbackFace(1, u'A').has_value());
}

class HostFontBuiltinFiles : public ::testing::Test {
protected:
    HostFontTest::FontFolder folder;

    std::string WriteFace(const std::string& name, uint32_t fsSelection) {
        OpenTypeTest::Os2Fields os2;
        os2.fsSelection = fsSelection;
        os2.winAscent = 800;
        return folder.Write(name, OpenTypeTest::TrueTypeFont({OpenTypeTest::Bytes{}}, {{"OS/2", OpenTypeTest::Os2(os2)}}));
    }
};

TEST_F(HostFontBuiltinFiles, ChoosesTheExactFaceElseTheRegularOneAndSkipsMonospacedFiles) {
    const std::string mono = WriteFace("SansMono.ttf", 0);
    const std::string regular = WriteFace("Sans.ttf", 0);
    const std::string bold = WriteFace("Sans-Bold.ttf", 0);
    SwfHostFont font;
    font.isBuiltin = true;
    font.fallbackFiles = {mono, regular, bold};
    const auto plain = font.GetFace(0);
    const auto boldFace = font.GetFace(1);
    const auto boldItalic = font.GetFace(3);
    const auto regularFont = Rendering::LoadHostFontFile(regular, 0);
    const auto boldFont = Rendering::LoadHostFontFile(bold, 0);
    EXPECT_EQ(plain.font, regularFont);
    EXPECT_EQ(boldFace.font, boldFont);
    EXPECT_FALSE(boldFace.syntheticBold || boldFace.syntheticItalic);
    EXPECT_EQ(boldItalic.font, regularFont);
    EXPECT_TRUE(boldItalic.syntheticBold && boldItalic.syntheticItalic);

    std::filesystem::create_directory(folder.Path() + "/Fonts-MONO");
    SwfHostFont monoFolder;
    monoFolder.isBuiltin = true;
    monoFolder.fallbackFiles = {WriteFace("Fonts-MONO/Sans.ttf", 0)};
    EXPECT_EQ(monoFolder.GetFace(0).font, nullptr) << "a path with mono anywhere counts as monospaced";
}

TEST_F(HostFontBuiltinFiles, TellsObliqueFacesApartByTheirFiles) {
    const std::string oblique = WriteFace("Face.ttf", 0x200);
    SwfHostFont font;
    font.isBuiltin = true;
    font.fallbackFiles = {oblique};
    EXPECT_FALSE(font.GetFace(2).syntheticItalic);
    EXPECT_TRUE(font.GetFace(1).syntheticBold);
}

TEST(HostFontBuiltin, IsMadeOnceOverTheFallbackFilesEvenWithoutFaces) {
    auto source = std::make_shared<HostFontTest::FixedFontSource>();
    source->fallbackFiles = {"/nonexistent/none.ttf"};
    std::shared_ptr<SwfHostFont> builtin;
    {
        HostFontTest::ScopedFontSource scope(source);
        builtin = SwfHostFont::GetBuiltin();
    }
    ASSERT_NE(builtin, nullptr);
    EXPECT_EQ(SwfHostFont::GetBuiltin(), builtin);
    EXPECT_TRUE(builtin->isBuiltin);
    EXPECT_EQ(builtin->pixelSize, 16);
    ASSERT_NE(builtin->atlas, nullptr);
    EXPECT_EQ(builtin->atlas->GetName(), "VorbelinBuiltinFont");
    if (builtin->fallbackFiles == source->fallbackFiles) {
        EXPECT_EQ(builtin->GetFace(0).font, nullptr);
        EXPECT_EQ(builtin->ascentPixels, 0);
        Rendering::HostGlyph glyph;
        EXPECT_FALSE(builtin->RasterizeGlyph(u'A', 16, 0, glyph));
    }
}

}  // namespace
