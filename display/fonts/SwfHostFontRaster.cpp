// Host glyphs to coverage bitmaps: the face that has the character, its outline scaled to
// pixels, synthetic bold and italic where the face lacks them, and an exact-area
// anti-aliasing fill.

#include <algorithm>
#include <cmath>

#include "display/fonts/SwfHostFont.h"
#include "display/fonts/SwfOpenTypeFont.h"

namespace Rendering {

namespace {

// Bitmaps stop short of this: a glyph that large is a size no text draws.
constexpr int32_t kLargestGlyphSide = 4094;

}  // namespace

GlyphRaster::GlyphRaster(int32_t width, int32_t height)
    : width_(width), height_(height), cells_(size_t(width) * size_t(height) + 4, 0.0f) {}

void GlyphRaster::DrawLine(float ax, float ay, float bx, float by) {
    const float w = static_cast<float>(width_);
    ax = std::clamp(ax, 0.0f, w);
    bx = std::clamp(bx, 0.0f, w);
    if (std::fabs(ay - by) <= 1e-7f) return;
    float dir = 1.0f;
    if (ay > by) {
        std::swap(ax, bx);
        std::swap(ay, by);
        dir = -1.0f;
    }
    const float dxdy = (bx - ax) / (by - ay);
    float x = ay < 0.0f ? ax - dxdy * ay : ax;
    const int64_t size = static_cast<int64_t>(cells_.size());
    auto add = [&](int64_t base, int64_t column, float value) {
        const int64_t index = base + column;
        if (column < 0 || index >= size) return;
        cells_[size_t(index)] += value;
    };
    const int64_t rowEnd = std::min<int64_t>(static_cast<int64_t>(std::ceil(by)), height_);
    for (int64_t r = std::max<int64_t>(static_cast<int64_t>(std::floor(ay)), 0); r < rowEnd; ++r) {
        const float dy = std::min(float(r + 1), by) - std::max(float(r), ay);
        const float xnext = x + dxdy * dy;
        const float d = dy * dir;
        const float x0 = std::min(x, xnext);
        const float x1 = std::max(x, xnext);
        const int64_t i0 = static_cast<int64_t>(std::floor(x0));
        const int64_t i1 = static_cast<int64_t>(std::ceil(x1));
        const int64_t base = r * width_;
        if (i1 <= i0 + 1) {
            const float m = (x + xnext) / 2.0f - float(i0);
            add(base, i0, d - d * m);
            add(base, i0 + 1, d * m);
        } else {
            const float s = 1.0f / (x1 - x0);
            const float f0 = x0 - float(i0);
            const float a0 = 0.5f * s * (1.0f - f0) * (1.0f - f0);
            const float f1 = x1 - float(i1) + 1.0f;
            const float am = 0.5f * s * f1 * f1;
            add(base, i0, d * a0);
            if (i1 == i0 + 2) {
                add(base, i0 + 1, d * (1.0f - a0 - am));
            } else {
                const float a1 = s * (1.5f - f0);
                add(base, i0 + 1, d * (a1 - a0));
                for (int64_t c = i0 + 2; c <= i1 - 2; ++c) add(base, c, d * s);
                add(base, i1 - 1, d * (1.0f - (a1 + float(i1 - i0 - 3) * s) - am));
            }
            add(base, i1, d * am);
        }
        x = xnext;
    }
}

void GlyphRaster::DrawQuadratic(float x0, float y0, float x1, float y1, float x2, float y2) {
    const float ddx = x0 - 2.0f * x1 + x2;
    const float ddy = y0 - 2.0f * y1 + y2;
    const float dd = ddx * ddx + ddy * ddy;
    if (dd < 0.333f) {
        DrawLine(x0, y0, x2, y2);
        return;
    }
    // Pieces grow with the fourth root of the bend: the error of a chord falls with the
    // square of its length.
    const int32_t pieces = static_cast<int32_t>(std::floor(std::sqrt(std::sqrt(3.0f * dd)))) + 1;
    float px = x0, py = y0;
    for (int32_t j = 1; j <= pieces; ++j) {
        float nx = x2, ny = y2;
        if (j < pieces) {
            const float t = float(j) / float(pieces);
            const float u = 1.0f - t;
            nx = u * u * x0 + 2.0f * u * t * x1 + t * t * x2;
            ny = u * u * y0 + 2.0f * u * t * y1 + t * t * y2;
        }
        DrawLine(px, py, nx, ny);
        px = nx;
        py = ny;
    }
}

void GlyphRaster::Accumulate(std::vector<uint8_t>& bytes) const {
    const size_t count = size_t(width_) * size_t(height_);
    bytes.assign(count, 0);
    float sum = 0.0f;  // runs across row ends: each row's cells add up to zero
    for (size_t i = 0; i < count; ++i) {
        sum += cells_[i];
        bytes[i] = static_cast<uint8_t>(std::min(std::fabs(sum), 1.0f) * 255.0f + 0.5f);
    }
}

void EmboldenOutline(std::vector<OutlineContour>& contours, float strengthX, float strengthY) {
    const double hx = double(strengthX) / 2.0;
    const double hy = double(strengthY) / 2.0;
    double area = 0.0;
    for (const OutlineContour& contour : contours) {
        for (size_t i = 0; i < contour.size(); ++i) {
            const OutlinePoint& p = contour[i == 0 ? contour.size() - 1 : i - 1];
            area += (double(contour[i].x) + p.x) * (double(contour[i].y) - p.y);
        }
    }
    if (area == 0.0) return;
    const bool clockwise = area < 0.0;

    for (OutlineContour& contour : contours) {
        const int64_t count = static_cast<int64_t>(contour.size());
        if (count < 2) continue;
        const int64_t last = count - 1;
        auto nextIndex = [last](int64_t index) { return index < last ? index + 1 : 0; };
        double inX = 0, inY = 0, lin = 0;
        double anchorX = 0, anchorY = 0, lanchor = 0;
        int64_t i = last, j = 0, k = -1;
        for (; j != i && i != k; j = nextIndex(j)) {
            double outX, outY, lout;
            if (j != k) {
                outX = double(contour[size_t(j)].x) - contour[size_t(i)].x;
                outY = double(contour[size_t(j)].y) - contour[size_t(i)].y;
                lout = std::sqrt(outX * outX + outY * outY);
                if (lout == 0.0) continue;
                outX /= lout;
                outY /= lout;
            } else {
                outX = anchorX, outY = anchorY, lout = lanchor;
            }
            if (lin != 0.0) {
                if (k < 0) {
                    k = i;
                    anchorX = inX, anchorY = inY, lanchor = lin;
                }
                double dot = inX * outX + inY * outY;
                double shiftX = 0.0, shiftY = 0.0;
                if (dot > -0.9375) {
                    dot += 1.0;
                    shiftX = inY + outY;
                    shiftY = inX + outX;
                    double q = outX * inY - outY * inX;
                    if (clockwise) shiftX = -shiftX, q = -q;
                    else shiftY = -shiftY;
                    const double l = std::min(lin, lout);
                    shiftX = hx * q <= l * dot ? shiftX * hx / dot : shiftX * l / q;
                    shiftY = hy * q <= l * dot ? shiftY * hy / dot : shiftY * l / q;
                }
                for (; i != j; i = nextIndex(i)) {
                    contour[size_t(i)].x = static_cast<float>(contour[size_t(i)].x + hx + shiftX);
                    contour[size_t(i)].y = static_cast<float>(contour[size_t(i)].y + hy + shiftY);
                }
            } else {
                i = j;
            }
            inX = outX, inY = outY, lin = lout;
        }
    }
}

bool SwfHostFont::RasterizeGlyph(char16_t unit, int32_t sizePixels, int32_t style, HostGlyph& glyph) {
    HostFaceRef face = GetFace(style);
    if (!face.font) return false;
    int32_t index = face.font->GetGlyphIndex(unit);
    if (index == 0) {
        // Control characters and the space get no fallback.
        if (unit < 33) return false;
        const HostFaceRef& sans = GetSansFace(style);
        int32_t sansIndex = 0;
        if (sans.font && sans.font != face.font && (sansIndex = sans.font->GetGlyphIndex(unit)) != 0) {
            face = sans;
            index = sansIndex;
        } else {
            std::optional<std::pair<HostFaceRef, int32_t>> fallback = FindFallbackFace(style, unit);
            if (!fallback) return false;
            face = std::move(fallback->first);
            index = fallback->second;
        }
    }

    SwfOpenTypeFont& font = *face.font;
    const double scale = double(sizePixels) / double(font.unitsPerEm < 2 ? 1 : font.unitsPerEm);
    std::vector<OutlineContour> contours;
    int32_t contourId = 0;
    const std::vector<GlyphOutlineSegment>& segments = font.GetGlyphOutline(index);
    for (size_t n = 0; n < segments.size(); ++n) {
        const GlyphOutlineSegment& segment = segments[n];
        if (n == 0 || segment.contour != contourId) {
            contours.emplace_back();
            contourId = segment.contour;
        }
        contours.back().push_back({float(segment.fromX * scale), float(segment.fromY * scale), true});
        if (segment.kind == GlyphOutlineSegment::Quadratic) {
            contours.back().push_back({float(segment.controlX * scale), float(segment.controlY * scale), false});
        }
    }
    double advance = font.GetAdvanceWidth(index) * scale;
    const double strength = double(sizePixels) * BoldStrengthPerPixel;
    if (face.syntheticBold) {
        EmboldenOutline(contours, float(strength), float(strength));
        advance += strength;
    }
    if (face.syntheticItalic) {
        for (OutlineContour& contour : contours) {
            for (OutlinePoint& point : contour) point.x = static_cast<float>(point.x + point.y * ItalicSlant);
        }
    }

    glyph.codeUnit = unit;
    glyph.size = sizePixels;
    glyph.style = style;
    glyph.advance = static_cast<int32_t>(std::floor(advance + 0.5));
    glyph.left = glyph.right = glyph.bottom = glyph.top = 0;
    glyph.width = glyph.height = 0;
    glyph.bitmap.clear();

    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool any = false;
    for (const OutlineContour& contour : contours) {
        for (const OutlinePoint& point : contour) {
            if (!any) {
                minX = maxX = point.x;
                minY = maxY = point.y;
                any = true;
            }
            minX = std::min(minX, point.x), maxX = std::max(maxX, point.x);
            minY = std::min(minY, point.y), maxY = std::max(maxY, point.y);
        }
    }
    if (!any) return true;
    const double left = std::floor(minX), right = std::ceil(maxX);
    const double bottom = std::floor(minY), top = std::ceil(maxY);
    const double w = right - left, h = top - bottom;
    if (w < 1 || h < 1 || w > kLargestGlyphSide || h > kLargestGlyphSide) return true;

    GlyphRaster raster(static_cast<int32_t>(w), static_cast<int32_t>(h));
    for (const OutlineContour& contour : contours) {
        const size_t m = contour.size();
        auto rx = [&](const OutlinePoint& p) { return static_cast<float>(p.x - left); };
        auto ry = [&](const OutlinePoint& p) { return static_cast<float>(top - p.y); };
        for (size_t i = 0; i < m;) {
            const OutlinePoint& p0 = contour[i];
            const OutlinePoint& p1 = contour[(i + 1) % m];
            if (p1.onCurve) {
                raster.DrawLine(rx(p0), ry(p0), rx(p1), ry(p1));
                i += 1;
            } else {
                const OutlinePoint& p2 = contour[(i + 2) % m];
                raster.DrawQuadratic(rx(p0), ry(p0), rx(p1), ry(p1), rx(p2), ry(p2));
                i += 2;
            }
        }
    }
    raster.Accumulate(glyph.bitmap);
    glyph.left = static_cast<int32_t>(left);
    glyph.right = static_cast<int32_t>(right);
    glyph.bottom = static_cast<int32_t>(bottom);
    glyph.top = static_cast<int32_t>(top);
    glyph.width = raster.Width();
    glyph.height = raster.Height();
    return true;
}

}  // namespace Rendering
