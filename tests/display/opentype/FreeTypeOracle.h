#pragma once
// FreeType as the reference reader in the font tests: faces from memory, unhinted
// outlines in font units, advances and kern-table kerning. Outlines are compared as
// contours: FreeType's path is fed through the same outline builder (so cubics become the
// same quadratics and zero-length lines drop out alike) and the contours are matched up
// to where each starts, since the readers may begin a closed contour at different points.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "display/fonts/SwfOpenTypeFont.h"

namespace OpenTypeTest {

class FreeTypeFace {
public:
    FreeTypeFace(const std::vector<uint8_t>& bytes, long faceIndex = 0) : bytes_(bytes) {
        if (FT_Init_FreeType(&library_) != 0) return;
        if (FT_New_Memory_Face(library_, bytes_.data(), FT_Long(bytes_.size()), faceIndex, &face_) != 0) face_ = nullptr;
    }
    ~FreeTypeFace() {
        if (face_) FT_Done_Face(face_);
        if (library_) FT_Done_FreeType(library_);
    }
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;

    FT_Face Face() const { return face_; }
    explicit operator bool() const { return face_ != nullptr; }

    // The unhinted outline in font units through an outline builder; false when FreeType
    // cannot load the glyph.
    bool Outline(int32_t glyph, std::vector<Rendering::GlyphOutlineSegment>& segments) const {
        segments.clear();
        if (FT_Load_Glyph(face_, FT_UInt(glyph), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) {
            return false;
        }
        if (face_->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
        Rendering::GlyphOutlineBuilder builder;
        FT_Outline_Funcs funcs{};
        funcs.move_to = [](const FT_Vector* to, void* user) {
            static_cast<Rendering::GlyphOutlineBuilder*>(user)->StartContour(float(to->x), float(to->y));
            return 0;
        };
        funcs.line_to = [](const FT_Vector* to, void* user) {
            static_cast<Rendering::GlyphOutlineBuilder*>(user)->LineTo(float(to->x), float(to->y));
            return 0;
        };
        funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* user) {
            static_cast<Rendering::GlyphOutlineBuilder*>(user)->QuadTo(float(c->x), float(c->y), float(to->x),
                                                                        float(to->y));
            return 0;
        };
        funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
            static_cast<Rendering::GlyphOutlineBuilder*>(user)->CubicTo(float(c1->x), float(c1->y), float(c2->x),
                                                                         float(c2->y), float(to->x), float(to->y));
            return 0;
        };
        if (FT_Outline_Decompose(&face_->glyph->outline, &funcs, &builder) != 0) return false;
        builder.CloseContour();
        segments = std::move(builder.segments);
        return true;
    }

private:
    std::vector<uint8_t> bytes_;
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

using Contour = std::vector<Rendering::GlyphOutlineSegment>;

inline std::vector<Contour> Contours(const std::vector<Rendering::GlyphOutlineSegment>& segments) {
    std::vector<Contour> contours;
    for (size_t i = 0; i < segments.size(); ++i) {
        if (i == 0 || segments[i].contour != segments[i - 1].contour) contours.emplace_back();
        contours.back().push_back(segments[i]);
    }
    return contours;
}

inline bool SameSegment(const Rendering::GlyphOutlineSegment& a, const Rendering::GlyphOutlineSegment& b,
                        float tolerance) {
    auto near = [&](float x, float y) { return std::fabs(x - y) <= tolerance; };
    if (a.kind != b.kind) return false;
    if (!near(a.fromX, b.fromX) || !near(a.fromY, b.fromY) || !near(a.toX, b.toX) || !near(a.toY, b.toY)) return false;
    return a.kind == Rendering::GlyphOutlineSegment::Line || (near(a.controlX, b.controlX) && near(a.controlY, b.controlY));
}

inline std::string Describe(const Contour& contour) {
    std::ostringstream out;
    for (const auto& s : contour) {
        out << (s.kind ? " Q(" : " L(") << s.fromX << "," << s.fromY;
        if (s.kind) out << " c " << s.controlX << "," << s.controlY;
        out << " -> " << s.toX << "," << s.toY << ")";
    }
    return out.str();
}

// Empty when the outlines have the same contours, segment for segment, each contour
// possibly starting elsewhere on its loop; otherwise what differs.
inline std::string CompareOutlines(const std::vector<Rendering::GlyphOutlineSegment>& ours,
                                   const std::vector<Rendering::GlyphOutlineSegment>& reference, float tolerance) {
    const std::vector<Contour> a = Contours(ours);
    const std::vector<Contour> b = Contours(reference);
    if (a.size() != b.size()) {
        return "contour count " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
    }
    for (size_t c = 0; c < a.size(); ++c) {
        const Contour& x = a[c];
        const Contour& y = b[c];
        bool matched = false;
        if (x.size() == y.size()) {
            for (size_t shift = 0; shift < y.size() && !matched; ++shift) {
                matched = true;
                for (size_t i = 0; i < x.size() && matched; ++i) {
                    matched = SameSegment(x[i], y[(i + shift) % y.size()], tolerance);
                }
            }
        }
        if (!matched) return "contour " + std::to_string(c) + ":\n ours" + Describe(x) + "\n reference" + Describe(y);
    }
    return std::string();
}

}  // namespace OpenTypeTest
