#include "tests/support/swfwriter/MorphWriter.h"

namespace TestSwf {

namespace {

void WriteCount(BitWriter& w, size_t actual, std::optional<uint16_t> declared, bool extended) {
    const size_t count = declared ? *declared : actual;
    if (count >= 0xFF || extended) {
        w.WriteU8(0xFF);
        w.WriteU16(static_cast<uint16_t>(count));
    } else {
        w.WriteU8(static_cast<uint8_t>(count));
    }
}

void WriteRgba(BitWriter& w, Rgba c) { w.WriteRgba(c.r, c.g, c.b, c.a); }

}  // namespace

MorphFill MorphFill::Solid(Rgba start, Rgba end) {
    MorphFill fill;
    fill.type = 0x00;
    fill.startColor = start;
    fill.endColor = end;
    return fill;
}

MorphFill MorphFill::Gradient(uint8_t type, const Matrix& start, const Matrix& end, uint8_t spread,
                              uint8_t interpolation, const std::vector<MorphGradientStop>& stops) {
    MorphFill fill;
    fill.type = type;
    fill.startMatrix = start;
    fill.endMatrix = end;
    fill.spread = spread;
    fill.interpolation = interpolation;
    fill.stops = stops;
    return fill;
}

MorphFill MorphFill::Bitmap(uint8_t type, uint16_t bitmapId, const Matrix& start, const Matrix& end) {
    MorphFill fill;
    fill.type = type;
    fill.bitmapId = bitmapId;
    fill.startMatrix = start;
    fill.endMatrix = end;
    return fill;
}

void WriteMorphFill(BitWriter& w, const MorphFill& fill) {
    w.WriteU8(fill.type);
    switch (fill.type) {
        case 0x00:
            WriteRgba(w, fill.startColor);
            WriteRgba(w, fill.endColor);
            return;
        case 0x10:
        case 0x12:
        case 0x13: {
            w.WriteMatrix(fill.startMatrix);
            w.WriteMatrix(fill.endMatrix);
            const uint8_t count = fill.declaredStopCount.value_or(static_cast<uint8_t>(fill.stops.size()));
            w.WriteU8(static_cast<uint8_t>((fill.spread & 3) << 6 | (fill.interpolation & 3) << 4 | (count & 0x0F)));
            for (const MorphGradientStop& stop : fill.stops) {
                w.WriteU8(stop.startRatio);
                WriteRgba(w, stop.startColor);
                w.WriteU8(stop.endRatio);
                WriteRgba(w, stop.endColor);
            }
            if (fill.type == 0x13) {
                w.WriteS16(fill.startFocal);
                w.WriteS16(fill.endFocal);
            }
            return;
        }
        default:
            w.WriteU16(fill.bitmapId);
            w.WriteMatrix(fill.startMatrix);
            w.WriteMatrix(fill.endMatrix);
            return;
    }
}

void WriteMorphLine(BitWriter& w, const MorphLine& line, bool isMorph2) {
    w.WriteU16(line.startWidth);
    w.WriteU16(line.endWidth);
    if (isMorph2) {
        w.WriteUB(line.startCap, 2);
        w.WriteUB(line.joinStyle, 2);
        w.WriteBit(line.fill.has_value());
        w.WriteBit(line.noHScale);
        w.WriteBit(line.noVScale);
        w.WriteBit(line.pixelHinting);
        w.WriteUB(0, 5);
        w.WriteBit(line.noClose);
        w.WriteUB(line.endCap, 2);
        w.Align();
        if (line.joinStyle == 2) w.WriteS16(line.miterLimit);
        if (line.fill) {
            WriteMorphFill(w, *line.fill);
            return;
        }
    }
    WriteRgba(w, line.startColor);
    WriteRgba(w, line.endColor);
}

std::vector<uint8_t> DefineMorphShapeBody(const MorphShape& shape) {
    BitWriter w;
    w.WriteU16(shape.id);
    w.WriteRect(shape.startBounds);
    w.WriteRect(shape.endBounds);
    if (shape.isMorph2) {
        w.WriteRect(shape.startEdgeBounds);
        w.WriteRect(shape.endEdgeBounds);
        w.WriteUB(0, 6);
        w.WriteBit(shape.nonScalingStrokes);
        w.WriteBit(shape.scalingStrokes);
        w.Align();
    }
    const size_t offsetAt = w.Size();
    w.WriteU32(0);  // patched below
    WriteCount(w, shape.fills.size(), shape.declaredFillCount, shape.extendedCounts);
    for (const MorphFill& fill : shape.fills) WriteMorphFill(w, fill);
    WriteCount(w, shape.lines.size(), shape.declaredLineCount, shape.extendedCounts);
    for (const MorphLine& line : shape.lines) WriteMorphLine(w, line, shape.isMorph2);
    w.Align();
    w.WriteBytes(shape.startEdges);
    const size_t endEdgesAt = w.Size();
    w.WriteBytes(shape.endEdges);
    std::vector<uint8_t> bytes = w.Take();
    const uint32_t offset = shape.endEdgesOffset.value_or(static_cast<uint32_t>(endEdgesAt - offsetAt - 4));
    for (int i = 0; i < 4; ++i) bytes[offsetAt + i] = static_cast<uint8_t>(offset >> (8 * i));
    return bytes;
}

}  // namespace TestSwf
