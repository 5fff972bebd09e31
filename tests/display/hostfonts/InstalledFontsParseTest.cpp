// Every font file the machine has, as fc-list shows it, opens with our reader and agrees
// with FreeType on the basics of each face.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cstdio>

#include "base/io/File.h"
#include "display/fonts/SwfOpenTypeFont.h"
#include "host/fonts/FontconfigFonts.h"

namespace {

const std::u32string kSample = U"AZaz09 .,@\u00e9\u00df\u0416\u03a9\u2014\u20ac\u4e2d";

struct ListedFace {
    std::string path;
    int32_t index = 0;
};

std::vector<ListedFace> FcListFaces() {
    std::vector<ListedFace> faces;
    FILE* pipe = ::popen("fc-list --format '%{index}|%{file}\\n' 2>/dev/null", "r");
    if (pipe == nullptr) return faces;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        const size_t bar = text.find('|');
        if (bar == std::string::npos) continue;
        ListedFace face{text.substr(bar + 1), std::atoi(text.substr(0, bar).c_str()) & 0xFFFF};
        if (Platform::HasFontFileExtension(face.path)) faces.push_back(face);
    }
    ::pclose(pipe);
    return faces;
}

uint32_t ReadBigEndian32(const std::vector<uint8_t>& bytes, size_t at) {
    if (at + 4 > bytes.size()) return 0;
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

TEST(InstalledFontsParse, EveryFaceFcListShowsOpensAndAgreesWithFreeType) {
    const std::vector<ListedFace> faces = FcListFaces();
    if (faces.empty()) GTEST_SKIP() << "fc-list gives no font files";
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    int checked = 0;
    for (const ListedFace& listed : faces) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(File::ReadAllBytes(listed.path, bytes, File::NoSizeLimit)) << listed.path;
        int64_t directory = 0;
        if (ReadBigEndian32(bytes, 0) == 0x74746366) directory = ReadBigEndian32(bytes, 12 + 4 * size_t(listed.index));
        auto font = Rendering::SwfOpenTypeFont::LoadFile(listed.path, directory);
        ASSERT_NE(font, nullptr) << listed.path << " face " << listed.index;
        FT_Face face = nullptr;
        ASSERT_EQ(FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), listed.index, &face), 0)
            << listed.path;
        EXPECT_EQ(font->numGlyphs, int32_t(face->num_glyphs)) << listed.path;
        EXPECT_EQ(font->unitsPerEm, std::max<int32_t>(face->units_per_EM, 16)) << listed.path;
        // Symbol fonts map through the private-use area, which FreeType leaves to callers.
        const std::u32string sample = font->cmapIsSymbol ? std::u32string() : kSample;
        for (const char32_t code : sample) {
            const int32_t ours = font->GetGlyphIndex(code);
            EXPECT_EQ(ours, int32_t(FT_Get_Char_Index(face, code))) << listed.path << " U+" << std::hex << int(code);
            if (ours == 0 || FT_Load_Glyph(face, FT_UInt(ours), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) continue;
            EXPECT_EQ(font->GetAdvanceWidth(ours), int32_t(face->glyph->metrics.horiAdvance))
                << listed.path << " U+" << std::hex << int(code);
        }
        FT_Done_Face(face);
        ++checked;
    }
    FT_Done_FreeType(library);
    RecordProperty("faces", checked);
}

}  // namespace
