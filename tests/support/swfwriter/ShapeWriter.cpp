#include "tests/support/swfwriter/ShapeWriter.h"

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <string>

namespace TestSwf {

namespace {

// NumBits of an edge record: the fewest so that every delta fits numBits + 2 bits.
int EdgeNumBits(std::initializer_list<int32_t> deltas) {
    int bits = 2;
    for (int32_t d : deltas) bits = std::max(bits, BitWriter::SignedBits(d));
    if (bits - 2 > 15) throw std::logic_error("edge delta too long for an edge record");
    return bits - 2;
}

}  // namespace

FillStyle FillStyle::Solid(Rgba color) {
    FillStyle f;
    f.type = 0x00;
    f.color = color;
    return f;
}

FillStyle FillStyle::GradientFill(uint8_t type, const Matrix& matrix, const Gradient& gradient) {
    FillStyle f;
    f.type = type;
    f.matrix = matrix;
    f.gradient = gradient;
    return f;
}

FillStyle FillStyle::Bitmap(uint8_t type, uint16_t bitmapId, const Matrix& matrix) {
    FillStyle f;
    f.type = type;
    f.bitmapId = bitmapId;
    f.matrix = matrix;
    return f;
}

ShapeWriter& ShapeWriter::Header(uint16_t id, const Rect& bounds, const Rect& edgeBounds, bool nonZeroWinding,
                                 bool nonScalingStrokes, bool scalingStrokes) {
    out_.WriteU16(id);
    out_.WriteRect(bounds);
    if (version_ >= 4) {
        out_.WriteRect(edgeBounds);
        out_.WriteUB(0, 5);
        out_.WriteBit(nonZeroWinding);
        out_.WriteBit(nonScalingStrokes);
        out_.WriteBit(scalingStrokes);
        out_.Align();
    }
    return *this;
}

void ShapeWriter::WriteStyleCount(size_t count, std::optional<uint16_t> declaredCount) {
    if (declaredCount) {
        if (*declaredCount >= 0xFF && version_ >= 2) {
            out_.WriteU8(0xFF);
            out_.WriteU16(*declaredCount);
        } else {
            out_.WriteU8(static_cast<uint8_t>(*declaredCount));
        }
        return;
    }
    if (count < 0xFF || (version_ < 2 && count == 0xFF)) {
        out_.WriteU8(static_cast<uint8_t>(count));
    } else if (version_ >= 2 && count <= 0xFFFF) {
        out_.WriteU8(0xFF);
        out_.WriteU16(static_cast<uint16_t>(count));
    } else {
        throw std::logic_error("style array of " + std::to_string(count) + " styles does not fit version " +
                               std::to_string(version_));
    }
}

void ShapeWriter::WriteColor(Rgba c, bool withAlpha) {
    if (withAlpha) {
        out_.WriteRgba(c.r, c.g, c.b, c.a);
    } else {
        out_.WriteRgb(c.r, c.g, c.b);
    }
}

ShapeWriter& ShapeWriter::FillStyles(const std::vector<FillStyle>& fills, std::optional<uint16_t> declaredCount) {
    WriteStyleCount(fills.size(), declaredCount);
    for (const FillStyle& f : fills) Fill(f);
    return *this;
}

ShapeWriter& ShapeWriter::LineStyles(const std::vector<LineStyle>& lines, std::optional<uint16_t> declaredCount) {
    WriteStyleCount(lines.size(), declaredCount);
    for (const LineStyle& l : lines) Line(l);
    return *this;
}

ShapeWriter& ShapeWriter::GradientRecord(const Gradient& g, bool focal) {
    out_.Align();
    out_.WriteUB(g.spread, 2);
    out_.WriteUB(g.interpolation, 2);
    out_.WriteUB(g.declaredCount.value_or(static_cast<uint8_t>(g.stops.size())), 4);
    for (const GradientStop& s : g.stops) {
        out_.WriteU8(s.ratio);
        WriteColor(s.color, version_ >= 3);
    }
    if (focal) out_.WriteS16(g.focalPoint);
    return *this;
}

ShapeWriter& ShapeWriter::Fill(const FillStyle& f) {
    out_.WriteU8(f.type);
    switch (f.type) {
        case 0x00:
            WriteColor(f.color, version_ > 2);
            break;
        case 0x10:
        case 0x12:
        case 0x13:
            out_.WriteMatrix(f.matrix);
            GradientRecord(f.gradient, f.type == 0x13);
            break;
        case 0x40:
        case 0x41:
        case 0x42:
        case 0x43:
            out_.WriteU16(f.bitmapId);
            out_.WriteMatrix(f.matrix);
            break;
        default:
            break;  // unknown kinds are written as the bare type byte
    }
    return *this;
}

ShapeWriter& ShapeWriter::Line(const LineStyle& l) {
    out_.WriteU16(l.width);
    if (version_ < 4) {
        WriteColor(l.color, version_ >= 3);
        return *this;
    }
    out_.WriteUB(l.startCap, 2);
    out_.WriteUB(l.joinStyle, 2);
    out_.WriteBit(l.fill.has_value());
    out_.WriteBit(l.noHScale);
    out_.WriteBit(l.noVScale);
    out_.WriteBit(l.pixelHinting);
    out_.WriteUB(0, 5);
    out_.WriteBit(l.noClose);
    out_.WriteUB(l.endCap, 2);
    out_.Align();
    if (l.joinStyle == 2) out_.WriteS16(l.miterLimit);
    if (l.fill) {
        Fill(*l.fill);
    } else {
        out_.WriteRgba(l.color.r, l.color.g, l.color.b, l.color.a);
    }
    return *this;
}

ShapeWriter& ShapeWriter::BeginRecords(int fillBits, int lineBits) {
    out_.Align();
    out_.WriteUB(static_cast<uint32_t>(fillBits), 4);
    out_.WriteUB(static_cast<uint32_t>(lineBits), 4);
    fillBits_ = fillBits;
    lineBits_ = lineBits;
    return *this;
}

ShapeWriter& ShapeWriter::StraightEdge(int32_t dx, int32_t dy, int numBits, bool forceGeneral) {
    const int n = numBits >= 0 ? numBits : EdgeNumBits({dx, dy});
    out_.WriteBit(true);  // edge
    out_.WriteBit(true);  // straight
    out_.WriteUB(static_cast<uint32_t>(n), 4);
    if (forceGeneral || (dx != 0 && dy != 0)) {
        out_.WriteBit(true);
        out_.WriteSB(dx, n + 2);
        out_.WriteSB(dy, n + 2);
    } else {
        const bool vertical = dx == 0 && dy != 0;
        out_.WriteBit(false);
        out_.WriteBit(vertical);
        out_.WriteSB(vertical ? dy : dx, n + 2);
    }
    return *this;
}

ShapeWriter& ShapeWriter::CurvedEdge(int32_t controlDx, int32_t controlDy, int32_t anchorDx, int32_t anchorDy,
                                     int numBits) {
    const int n = numBits >= 0 ? numBits : EdgeNumBits({controlDx, controlDy, anchorDx, anchorDy});
    out_.WriteBit(true);   // edge
    out_.WriteBit(false);  // curved
    out_.WriteUB(static_cast<uint32_t>(n), 4);
    out_.WriteSB(controlDx, n + 2);
    out_.WriteSB(controlDy, n + 2);
    out_.WriteSB(anchorDx, n + 2);
    out_.WriteSB(anchorDy, n + 2);
    return *this;
}

ShapeWriter& ShapeWriter::Change(const StyleChange& c) {
    if (!c.newStyles && !c.line && !c.fill1 && !c.fill0 && !c.moveTo) {
        throw std::logic_error("a style change without fields is the end record; use End()");
    }
    out_.WriteBit(false);  // non-edge
    out_.WriteBit(c.newStyles.has_value());
    out_.WriteBit(c.line.has_value());
    out_.WriteBit(c.fill1.has_value());
    out_.WriteBit(c.fill0.has_value());
    out_.WriteBit(c.moveTo.has_value());
    if (c.moveTo) {
        const auto [x, y] = *c.moveTo;
        const int bits = c.moveBits >= 0 ? c.moveBits : std::max(BitWriter::SignedBits(x), BitWriter::SignedBits(y));
        if (bits > 31) throw std::logic_error("move too far for MoveBits");
        out_.WriteUB(static_cast<uint32_t>(bits), 5);
        out_.WriteSB(x, bits);
        out_.WriteSB(y, bits);
    }
    if (c.fill0) out_.WriteUB(*c.fill0, fillBits_);
    if (c.fill1) out_.WriteUB(*c.fill1, fillBits_);
    if (c.line) out_.WriteUB(*c.line, lineBits_);
    if (c.newStyles) {
        const NewStyles& s = *c.newStyles;
        FillStyles(s.fills);
        LineStyles(s.lines);
        const int fillBits =
            s.fillBits >= 0 ? s.fillBits : BitWriter::UnsignedBits(static_cast<uint32_t>(s.fills.size()));
        const int lineBits =
            s.lineBits >= 0 ? s.lineBits : BitWriter::UnsignedBits(static_cast<uint32_t>(s.lines.size()));
        BeginRecords(fillBits, lineBits);
    }
    return *this;
}

ShapeWriter& ShapeWriter::End() {
    out_.WriteUB(0, 6);
    out_.Align();
    return *this;
}

}  // namespace TestSwf
