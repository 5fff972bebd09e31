// The outline builder, TrueType glyphs from glyf and loca, and the per-face outline cache.
#include <cmath>

#include "display/fonts/CffOutlines.h"
#include "display/fonts/SwfOpenTypeFont.h"

namespace Rendering {

namespace {

// Squared distance below which two points count as one (1e-5 font units apart).
constexpr float kSamePointSquared = 1e-10f;
// Composite glyphs nest at most this deep; deeper components, and composite loops, draw nothing.
constexpr int32_t kMaxCompositeDepth = 8;
// A cubic whose second difference exceeds this many font units gets 4 quadratics.
constexpr double kCubicSplitThreshold = 400.0;

bool Near(float ax, float ay, float bx, float by) {
    const float dx = ax - bx;
    const float dy = ay - by;
    return dx * dx + dy * dy < kSamePointSquared;
}

struct Point {
    float x = 0.0f;
    float y = 0.0f;
};

Point Midpoint(Point a, Point b) { return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}; }

// T applied after the component's own matrix.
GlyphTransform Compose(const GlyphTransform& t, const GlyphTransform& c) {
    GlyphTransform r;
    r.a = t.a * c.a + t.c * c.b;
    r.b = t.b * c.a + t.d * c.b;
    r.c = t.a * c.c + t.c * c.d;
    r.d = t.b * c.c + t.d * c.d;
    r.tx = t.a * c.tx + t.c * c.ty + t.tx;
    r.ty = t.b * c.tx + t.d * c.ty + t.ty;
    return r;
}

float F2Dot14(int16_t value) { return static_cast<float>(value) / 16384.0f; }

}  // namespace

// ---- builder ----

void GlyphOutlineBuilder::Spend(int64_t units) {
    workLeft -= units;
    if (workLeft < 0) throw GlyphOutlineLimitException("The glyph outline needs more work than a glyph may take.");
}

void GlyphOutlineBuilder::Append(int32_t kind, float cx, float cy, float x, float y) {
    if (segments.size() >= MaxSegments) throw GlyphOutlineLimitException("The glyph outline has too many segments.");
    segments.push_back(GlyphOutlineSegment{currentX, currentY, cx, cy, x, y, kind, contour});
    currentX = x;
    currentY = y;
}

void GlyphOutlineBuilder::CloseContour() {
    if (!open) return;
    // Never checks the cap: each closing line follows at least one drawn segment, so
    // closing adds at most as many segments again as the cap allowed.
    if (!Near(currentX, currentY, startX, startY)) {
        segments.push_back(GlyphOutlineSegment{currentX, currentY, 0.0f, 0.0f, startX, startY,
                                               GlyphOutlineSegment::Line, contour});
    }
    currentX = startX;
    currentY = startY;
    open = false;
}

void GlyphOutlineBuilder::StartContour(float x, float y) {
    CloseContour();
    ++contour;
    startX = currentX = x;
    startY = currentY = y;
    open = true;
}

void GlyphOutlineBuilder::LineTo(float x, float y) {
    if (!open) StartContour(currentX, currentY);
    if (Near(x, y, currentX, currentY)) return;
    Append(GlyphOutlineSegment::Line, 0.0f, 0.0f, x, y);
}

void GlyphOutlineBuilder::QuadTo(float cx, float cy, float x, float y) {
    if (!open) StartContour(currentX, currentY);
    Append(GlyphOutlineSegment::Quadratic, cx, cy, x, y);
}

void GlyphOutlineBuilder::CubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y) {
    const float p0x = currentX;
    const float p0y = currentY;
    const double ex = double(x) - 3.0 * double(c2x) + 3.0 * double(c1x) - double(p0x);
    const double ey = double(y) - 3.0 * double(c2y) + 3.0 * double(c1y) - double(p0y);
    const int32_t pieces = std::sqrt(ex * ex + ey * ey) > kCubicSplitThreshold ? 4 : 2;
    auto point = [&](float t, float& px, float& py) {
        const float u = 1.0f - t;
        const float w0 = u * u * u;
        const float w1 = 3.0f * u * u * t;
        const float w2 = 3.0f * u * t * t;
        const float w3 = t * t * t;
        px = w0 * p0x + w1 * c1x + w2 * c2x + w3 * x;
        py = w0 * p0y + w1 * c1y + w2 * c2y + w3 * y;
    };
    auto derivative = [&](float t, float& dx, float& dy) {
        const float u = 1.0f - t;
        dx = 3.0f * u * u * (c1x - p0x) + 6.0f * u * t * (c2x - c1x) + 3.0f * t * t * (x - c2x);
        dy = 3.0f * u * u * (c1y - p0y) + 6.0f * u * t * (c2y - c1y) + 3.0f * t * t * (y - c2y);
    };
    for (int32_t i = 0; i < pieces; ++i) {
        const float t0 = static_cast<float>(i) / static_cast<float>(pieces);
        const float t1 = static_cast<float>(i + 1) / static_cast<float>(pieces);
        const float h = t1 - t0;
        float b0x, b0y, b1x, b1y, d0x, d0y, d1x, d1y;
        point(t0, b0x, b0y);
        point(t1, b1x, b1y);
        derivative(t0, d0x, d0y);
        derivative(t1, d1x, d1y);
        const float k1x = b0x + d0x * h / 3.0f;
        const float k1y = b0y + d0y * h / 3.0f;
        const float k2x = b1x - d1x * h / 3.0f;
        const float k2y = b1y - d1y * h / 3.0f;
        const float qx = (3.0f * (k1x + k2x) - b0x - b1x) / 4.0f;
        const float qy = (3.0f * (k1y + k2y) - b0y - b1y) / 4.0f;
        if (i == pieces - 1) {
            QuadTo(qx, qy, x, y);
        } else {
            QuadTo(qx, qy, b1x, b1y);
        }
    }
}

void GlyphOutlineBuilder::AddTrueTypeContour(const GlyphTransform& t, const std::vector<int32_t>& xs,
                                             const std::vector<int32_t>& ys, const std::vector<uint8_t>& flags,
                                             int32_t first, int32_t last) {
    const int64_t count = int64_t(last) - int64_t(first) + 1;
    if (count < 2) return;
    auto at = [&](int64_t k) {
        const int64_t index = int64_t(first) + k;
        if (index < 0 || index >= static_cast<int64_t>(xs.size()) || index >= static_cast<int64_t>(ys.size())) {
            SwfOpenTypeFont::ThrowIndexOutOfRange();
        }
        const float x = static_cast<float>(xs[static_cast<size_t>(index)]);
        const float y = static_cast<float>(ys[static_cast<size_t>(index)]);
        return Point{t.a * x + t.c * y + t.tx, t.b * x + t.d * y + t.ty};
    };
    auto onCurve = [&](int64_t k) {
        const int64_t index = int64_t(first) + k;
        if (index < 0 || index >= static_cast<int64_t>(flags.size())) SwfOpenTypeFont::ThrowIndexOutOfRange();
        return (flags[static_cast<size_t>(index)] & 1) != 0;
    };

    int64_t firstOn = -1;
    for (int64_t i = 0; i < count; ++i) {
        if (onCurve(i)) {
            firstOn = i;
            break;
        }
    }
    if (firstOn < 0) {
        // Every point off the curve: the implied on-curve points are the midpoints.
        const Point start = Midpoint(at(0), at(1));
        StartContour(start.x, start.y);
        for (int64_t j = 1; j <= count; ++j) {
            const Point control = at(j % count);
            const Point end = Midpoint(control, at((j + 1) % count));
            QuadTo(control.x, control.y, end.x, end.y);
        }
        CloseContour();
        return;
    }
    const Point start = at(firstOn);
    StartContour(start.x, start.y);
    bool pending = false;
    Point control;
    for (int64_t j = 1; j <= count; ++j) {
        const int64_t k = (firstOn + j) % count;
        const Point p = at(k);
        if (onCurve(k)) {
            if (pending) {
                QuadTo(control.x, control.y, p.x, p.y);
            } else {
                LineTo(p.x, p.y);
            }
            pending = false;
        } else {
            if (pending) {
                const Point mid = Midpoint(control, p);
                QuadTo(control.x, control.y, mid.x, mid.y);
            }
            control = p;
            pending = true;
        }
    }
    CloseContour();
}

// ---- TrueType glyphs ----

bool SwfOpenTypeFont::GetGlyphLocation(int32_t glyph, int64_t& start, int64_t& end) const {
    start = end = 0;
    if (locaOffset < 0 || glyfOffset < 0 || glyph < 0 || glyph >= numGlyphs) return false;
    if (longLoca) {
        start = ReadU32(locaOffset + 4 * int64_t(glyph));
        end = ReadU32(locaOffset + 4 * int64_t(glyph) + 4);
    } else {
        start = 2 * int64_t(ReadU16(locaOffset + 2 * int64_t(glyph)));
        end = 2 * int64_t(ReadU16(locaOffset + 2 * int64_t(glyph) + 2));
    }
    start += glyfOffset;
    end += glyfOffset;
    return start < end && end <= static_cast<int64_t>(length);
}

void SwfOpenTypeFont::DecodeTrueTypeGlyph(int32_t glyph, GlyphOutlineBuilder& builder, const GlyphTransform& transform,
                                          int32_t depth) const {
    if (depth > kMaxCompositeDepth) return;
    int64_t start = 0;
    int64_t end = 0;
    if (!GetGlyphLocation(glyph, start, end)) return;
    const int32_t contours = ReadS16(start);
    if (contours < 0) {
        DecodeCompositeGlyph(start + 10, end, builder, transform, depth);
        return;
    }
    const int64_t endPoints = start + 10;
    const int32_t points = contours > 0 ? int32_t(ReadU16(endPoints + 2 * int64_t(contours - 1))) + 1 : 0;
    builder.Spend(1 + points);
    const int64_t instructionLength = ReadU16(endPoints + 2 * int64_t(contours));
    int64_t p = endPoints + 2 * int64_t(contours) + 2 + instructionLength;

    std::vector<uint8_t> flags(static_cast<size_t>(points));
    for (int32_t i = 0; i < points;) {
        const uint8_t flag = ReadByte(p++);
        flags[static_cast<size_t>(i++)] = flag;
        if (flag & 8) {
            const int32_t repeat = ReadByte(p++);
            for (int32_t r = 0; r < repeat && i < points; ++r) flags[static_cast<size_t>(i++)] = flag;
        }
    }
    auto readCoordinates = [&](std::vector<int32_t>& values, uint8_t shortBit, uint8_t sameBit) {
        int32_t value = 0;
        for (int32_t i = 0; i < points; ++i) {
            const uint8_t flag = flags[static_cast<size_t>(i)];
            if (flag & shortBit) {
                const int32_t delta = ReadByte(p++);
                value += (flag & sameBit) ? delta : -delta;
            } else if (!(flag & sameBit)) {
                value += ReadS16(p);
                p += 2;
            }
            values[static_cast<size_t>(i)] = value;
        }
    };
    std::vector<int32_t> xs(static_cast<size_t>(points));
    std::vector<int32_t> ys(static_cast<size_t>(points));
    readCoordinates(xs, 2, 16);
    readCoordinates(ys, 4, 32);

    int32_t first = 0;
    for (int32_t k = 0; k < contours; ++k) {
        const int32_t last = ReadU16(endPoints + 2 * int64_t(k));
        builder.AddTrueTypeContour(transform, xs, ys, flags, first, last);
        first = last + 1;
    }
}

void SwfOpenTypeFont::DecodeCompositeGlyph(int64_t p, int64_t end, GlyphOutlineBuilder& builder,
                                           const GlyphTransform& transform, int32_t depth) const {
    while (end - p >= 4) {
        builder.Spend(1);
        const uint32_t flags = ReadU16(p) & 0xFF;
        const int32_t component = ReadU16(p + 2);
        int64_t size = 0;
        float argument1 = 0.0f;
        float argument2 = 0.0f;
        if (flags & 1) {
            argument1 = ReadS16(p + 4);
            argument2 = ReadS16(p + 6);
            size = 8;
        } else {
            argument1 = static_cast<int8_t>(ReadByte(p + 4));
            argument2 = static_cast<int8_t>(ReadByte(p + 5));
            size = 6;
        }
        GlyphTransform local;
        if (flags & 2) {
            // Without this flag the arguments name points to match, which is not supported.
            local.tx = argument1;
            local.ty = argument2;
        }
        const int64_t scale = p + size;
        if (flags & 8) {
            local.a = local.d = F2Dot14(ReadS16(scale));
            size += 2;
        } else if (flags & 64) {
            local.a = F2Dot14(ReadS16(scale));
            local.d = F2Dot14(ReadS16(scale + 2));
            size += 4;
        } else if (flags & 128) {
            local.a = F2Dot14(ReadS16(scale));
            local.b = F2Dot14(ReadS16(scale + 2));
            local.c = F2Dot14(ReadS16(scale + 4));
            local.d = F2Dot14(ReadS16(scale + 6));
            size += 8;
        }
        DecodeTrueTypeGlyph(component, builder, Compose(transform, local), depth + 1);
        p += size;
        if (!(flags & 32)) break;
    }
}

// ---- the cache ----

const std::vector<GlyphOutlineSegment>& SwfOpenTypeFont::GetGlyphOutline(int32_t glyph) {
    if (const auto* cached = outlineCache.FindValue(glyph)) return **cached;
    GlyphOutlineBuilder builder;
    try {
        if (cff) {
            cff->BuildGlyph(glyph, builder);
        } else if (glyfOffset >= 0 && locaOffset >= 0) {
            DecodeTrueTypeGlyph(glyph, builder, GlyphTransform{}, 0);
        }
    } catch (const std::exception&) {
        // Damaged or hostile glyph data: keep what was drawn before the failure.
    }
    builder.CloseContour();
    auto outline = std::make_unique<const std::vector<GlyphOutlineSegment>>(std::move(builder.segments));
    const std::vector<GlyphOutlineSegment>& result = *outline;
    outlineCache.Set(glyph, std::move(outline));
    return result;
}

}  // namespace Rendering
