// SwfOpenTypeFont over arbitrary bytes: opening (single faces and collection faces),
// glyph indexes, advances, outlines, kerning and the face style never crash, hang or read
// outside the input. Outlines stay within their cap and their segments join up.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/core/Exception.h"
#include "display/fonts/DeviceFontNames.h"
#include "display/fonts/SwfOpenTypeFont.h"

namespace {

using Rendering::GlyphOutlineSegment;
using Rendering::SwfOpenTypeFont;

constexpr int32_t kGlyphsTried = 48;

bool SamePoint(float ax, float ay, float bx, float by) {
    auto same = [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    return same(ax, bx) && same(ay, by);
}

void CheckOutline(const std::vector<GlyphOutlineSegment>& outline) {
    if (outline.size() > 2 * Rendering::GlyphOutlineBuilder::MaxSegments) std::abort();
    for (size_t i = 1; i < outline.size(); ++i) {
        const GlyphOutlineSegment& previous = outline[i - 1];
        const GlyphOutlineSegment& segment = outline[i];
        if (segment.contour < previous.contour) std::abort();
        if (segment.contour == previous.contour &&
            !SamePoint(segment.fromX, segment.fromY, previous.toX, previous.toY)) {
            std::abort();
        }
    }
}

void Exercise(SwfOpenTypeFont& font) {
    std::vector<int32_t> glyphs;
    for (uint32_t code : {0x20u, 0x41u, 0x61u, 0x7Au, 0xE9u, 0x3A9u, 0x20ACu, 0xF041u, 0xFFFFu, 0x1F600u}) {
        try {
            glyphs.push_back(font.GetGlyphIndex(code));
        } catch (const IndexOutOfRangeException&) {
            // A truncated format-0 subtable.
        }
    }
    for (int32_t g = 0; g < kGlyphsTried; ++g) glyphs.push_back(g);
    glyphs.push_back(font.numGlyphs - 1);
    glyphs.push_back(-1);
    for (int32_t g : glyphs) {
        (void)font.GetAdvanceWidth(g);
        CheckOutline(font.GetGlyphOutline(g));
    }
    for (size_t i = 0; i < glyphs.size(); i += 3) {
        for (size_t j = 0; j < glyphs.size(); j += 5) {
            const int32_t value = font.GetKerning(glyphs[i], glyphs[j]);
            if (value != font.GetKerning(glyphs[i], glyphs[j])) std::abort();
            (void)font.GetKernTablePair(glyphs[i], glyphs[j]);
        }
    }
    (void)Rendering::DetectFaceStyle(font, "Fuzz-BoldItalic.ttf");
}

void Try(const std::shared_ptr<const std::vector<uint8_t>>& bytes, int64_t directory) {
    std::shared_ptr<SwfOpenTypeFont> font;
    try {
        font = SwfOpenTypeFont::LoadBuffer(bytes, directory);
    } catch (const IndexOutOfRangeException&) {
        return;  // a CFF table that runs outside the bytes
    }
    if (font) Exercise(*font);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so that a read past the input is a read past the allocation.
    auto bytes = std::make_shared<const std::vector<uint8_t>>(data, data + size);
    Try(bytes, 0);
    // The second face of a collection.
    if (size >= 20 && data[0] == 't' && data[1] == 't' && data[2] == 'c' && data[3] == 'f') {
        const int64_t second = int64_t(data[16]) << 24 | int64_t(data[17]) << 16 | int64_t(data[18]) << 8 | data[19];
        Try(bytes, second);
    }
    return 0;
}
