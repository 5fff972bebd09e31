#include "swf/shape/SwfShapeParser.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

using ShapeVersion = SwfShapeParser::ShapeVersion;

// Decoding and counting run the same walkers; a null output means "walk only", so both
// take exactly the same reads and fail at exactly the same places.

[[noreturn]] void ThrowUnknownFillType(uint8_t type) {
    char text[48];
    std::snprintf(text, sizeof text, "Unknown fill style type 0x%02X.", static_cast<unsigned>(type));
    throw SwfReadException(text);
}

void WalkGradient(SwfBitReader& reader, ShapeVersion version, bool focal, SwfGradient* out) {
    const uint8_t spread = static_cast<uint8_t>(reader.ReadUB(2));
    const uint8_t interpolation = static_cast<uint8_t>(reader.ReadUB(2));
    const uint32_t count = reader.ReadUB(4);
    if (out) {
        out->spreadMode = spread;
        out->interpolationMode = interpolation;
        out->records.reserve(count);
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t ratio = reader.ReadU8();
        const uint32_t color = SwfShapeParser::ReadColor(reader, version >= 3);
        if (out) out->records.push_back({ratio, color});
    }
    if (focal) {
        const int16_t value = static_cast<int16_t>(reader.ReadU16());
        if (out) out->focalPoint = static_cast<float>(value) / 256.0f;
    }
}

void WalkFillStyle(SwfBitReader& reader, ShapeVersion version, SwfFillStyle* out) {
    const uint8_t type = reader.ReadU8();
    switch (type) {
        case SwfFillStyle::Solid: {
            const uint32_t color = SwfShapeParser::ReadColor(reader, version > 2);
            if (out) out->color = color;
            break;
        }
        case SwfFillStyle::LinearGradient:
        case SwfFillStyle::RadialGradient:
        case SwfFillStyle::FocalRadialGradient: {
            const SwfMatrix matrix = reader.ReadMatrix();
            std::shared_ptr<SwfGradient> gradient = out ? std::make_shared<SwfGradient>() : nullptr;
            WalkGradient(reader, version, type == SwfFillStyle::FocalRadialGradient, gradient.get());
            if (out) {
                out->matrix = matrix;
                out->gradient = std::move(gradient);
            }
            break;
        }
        case SwfFillStyle::RepeatingBitmap:
        case SwfFillStyle::ClippedBitmap:
        case SwfFillStyle::RepeatingBitmapHard:
        case SwfFillStyle::ClippedBitmapHard: {
            const uint16_t bitmapId = reader.ReadU16();
            const SwfMatrix matrix = reader.ReadMatrix();
            if (out) {
                out->bitmapId = bitmapId;
                out->matrix = matrix;
            }
            break;
        }
        default:
            ThrowUnknownFillType(type);
    }
    if (out) out->type = type;
}

void WalkLineStyle(SwfBitReader& reader, ShapeVersion version, SwfLineStyle* out) {
    const uint16_t width = reader.ReadU16();
    if (out) out->width = width;
    if (version < 4) {
        const uint32_t color = SwfShapeParser::ReadColor(reader, version >= 3);
        if (out) out->color = color;
        return;
    }
    const uint8_t startCap = static_cast<uint8_t>(reader.ReadUB(2));
    const uint8_t joinStyle = static_cast<uint8_t>(reader.ReadUB(2));
    const bool hasFill = reader.ReadUB(1) != 0;
    const bool noHScale = reader.ReadUB(1) != 0;
    const bool noVScale = reader.ReadUB(1) != 0;
    const bool pixelHinting = reader.ReadUB(1) != 0;
    reader.ReadUB(5);  // reserved
    const bool noClose = reader.ReadUB(1) != 0;
    const uint8_t endCap = static_cast<uint8_t>(reader.ReadUB(2));
    reader.Align();
    if (out) {
        out->startCap = startCap;
        out->joinStyle = joinStyle;
        out->hasFill = hasFill;
        out->noHScale = noHScale;
        out->noVScale = noVScale;
        out->pixelHinting = pixelHinting;
        out->noClose = noClose;
        out->endCap = endCap;
    }
    if (joinStyle == SwfLineStyle::JoinMiter) {
        const int16_t miter = static_cast<int16_t>(reader.ReadU16());
        if (out) out->miterLimit = static_cast<float>(miter) / 256.0f;
    }
    if (hasFill) {
        std::shared_ptr<SwfFillStyle> fill = out ? std::make_shared<SwfFillStyle>() : nullptr;
        WalkFillStyle(reader, version, fill.get());
        if (out) out->fill = std::move(fill);
    } else {
        const uint32_t color = SwfShapeParser::ReadRgba(reader);
        if (out) out->color = color;
    }
}

// One style array; out null walks it only. Reservations are capped by the bytes left,
// since every style takes at least one byte and the count is untrusted.
template <class Style, void (*Walk)(SwfBitReader&, ShapeVersion, Style*)>
void WalkStyleArray(SwfBitReader& reader, ShapeVersion version, std::vector<std::shared_ptr<Style>>* out) {
    const int32_t count = SwfShapeParser::ReadStyleCount(reader, version);
    if (out) out->reserve(out->size() + static_cast<size_t>(std::min(count, std::max(reader.Remaining(), 0))));
    for (int32_t i = 0; i < count; ++i) {
        if (out) {
            auto style = std::make_shared<Style>();
            Walk(reader, version, style.get());
            out->push_back(std::move(style));
        } else {
            Walk(reader, version, nullptr);
        }
    }
}

void WalkStyleArrays(SwfBitReader& reader, ShapeVersion version, SwfShapeData* shape) {
    WalkStyleArray<SwfFillStyle, WalkFillStyle>(reader, version, shape ? &shape->fillStyles : nullptr);
    WalkStyleArray<SwfLineStyle, WalkLineStyle>(reader, version, shape ? &shape->lineStyles : nullptr);
}

// Id, ShapeBounds and, for version 4, EdgeBounds and the flag byte.
void WalkShapeHeader(SwfBitReader& reader, ShapeVersion version, SwfShapeData* shape) {
    const uint16_t id = reader.ReadU16();
    const SwfRect bounds = reader.ReadRect();
    if (shape) {
        shape->characterId = id;
        shape->bounds = bounds;
    }
    if (version < 4) return;
    const SwfRect edgeBounds = reader.ReadRect();
    reader.ReadUB(5);  // reserved
    const bool nonZero = reader.ReadUB(1) != 0;
    const bool nonScaling = reader.ReadUB(1) != 0;
    const bool scaling = reader.ReadUB(1) != 0;
    reader.Align();
    if (shape) {
        shape->edgeBounds = edgeBounds;
        shape->usesNonZeroWinding = nonZero;
        shape->usesNonScalingStrokes = nonScaling;
        shape->usesScalingStrokes = scaling;
    }
}

struct BoundsAccumulator {
    SwfRect rect = SwfShapeData::EmptyBounds;

    void Add(float x, float y) {
        const int32_t ix = SwfRoundTwips(x);
        const int32_t iy = SwfRoundTwips(y);
        rect.xMin = std::min(rect.xMin, ix);
        rect.xMax = std::max(rect.xMax, ix);
        rect.yMin = std::min(rect.yMin, iy);
        rect.yMax = std::max(rect.yMax, iy);
    }
};

int32_t Resolve(uint32_t selection, int64_t base, int64_t groupSize) {
    if (selection < 1 || selection > groupSize) return -1;
    return static_cast<int32_t>(base + selection - 1);
}

// SHAPERECORDs through the end record. Build = false walks them only (shape is null then)
// and just counts edges. Every record consumes at least six bits, so the walk always ends.
template <bool Build>
uint32_t WalkShapeRecords(SwfBitReader& reader, ShapeVersion version, SwfShapeData* shape, int64_t fillBase,
                          int64_t lineBase, SwfRect* boundsOut) {
    reader.Align();
    int32_t fillBits = static_cast<int32_t>(reader.ReadUB(4));
    int32_t lineBits = static_cast<int32_t>(reader.ReadUB(4));

    float penX = 0.0f, penY = 0.0f;
    uint32_t fill0 = 0, fill1 = 0, line = 0;
    // Unsigned so that hostile record streams wrap instead of overflowing.
    uint32_t subpath = 0, styleGroup = 0;
    int32_t resolvedFill0 = -1, resolvedFill1 = -1, resolvedLine = -1;
    int64_t fillGroup = 0, lineGroup = 0;
    if constexpr (Build) {
        fillGroup = static_cast<int64_t>(shape->fillStyles.size()) - fillBase;
        lineGroup = static_cast<int64_t>(shape->lineStyles.size()) - lineBase;
    }
    BoundsAccumulator bounds;
    uint32_t edgeCount = 0;

    for (;;) {
        if (reader.ReadUB(1) != 0) {
            const bool straight = reader.ReadUB(1) != 0;
            const int32_t bits = static_cast<int32_t>(reader.ReadUB(4)) + 2;
            SwfShapeEdge edge;
            if (straight) {
                int32_t dx = 0, dy = 0;
                if (reader.ReadUB(1) != 0) {
                    dx = reader.ReadSB(bits);
                    dy = reader.ReadSB(bits);
                } else if (reader.ReadUB(1) != 0) {
                    dy = reader.ReadSB(bits);
                } else {
                    dx = reader.ReadSB(bits);
                }
                if constexpr (Build) {
                    edge.endX = penX + static_cast<float>(dx);
                    edge.endY = penY + static_cast<float>(dy);
                    edge.controlX = (penX + edge.endX) * 0.5f;
                    edge.controlY = (penY + edge.endY) * 0.5f;
                }
            } else {
                const int32_t cdx = reader.ReadSB(bits);
                const int32_t cdy = reader.ReadSB(bits);
                const int32_t adx = reader.ReadSB(bits);
                const int32_t ady = reader.ReadSB(bits);
                if constexpr (Build) {
                    edge.controlX = penX + static_cast<float>(cdx);
                    edge.controlY = penY + static_cast<float>(cdy);
                    edge.endX = edge.controlX + static_cast<float>(adx);
                    edge.endY = edge.controlY + static_cast<float>(ady);
                }
            }
            ++edgeCount;
            if constexpr (Build) {
                edge.startX = penX;
                edge.startY = penY;
                edge.isCurve = !straight;
                edge.fillStyle0 = resolvedFill0;
                edge.fillStyle1 = resolvedFill1;
                edge.lineStyle = resolvedLine;
                edge.subpath = static_cast<int32_t>(subpath);
                edge.styleGroup = static_cast<int32_t>(styleGroup);
                if (boundsOut) {
                    bounds.Add(edge.startX, edge.startY);
                    bounds.Add(edge.endX, edge.endY);
                    if (edge.isCurve) bounds.Add(edge.controlX, edge.controlY);
                }
                penX = edge.endX;
                penY = edge.endY;
                shape->edges.push_back(edge);
            }
            continue;
        }

        const uint32_t flags = reader.ReadUB(5);
        if (flags == 0) {
            reader.Align();
            if (boundsOut) *boundsOut = bounds.rect;
            return edgeCount;
        }
        const bool newStyles = (flags & 0x10) != 0;
        const bool lineChange = (flags & 0x08) != 0;
        const bool fill1Change = (flags & 0x04) != 0;
        const bool fill0Change = (flags & 0x02) != 0;
        const bool moveTo = (flags & 0x01) != 0;

        if (moveTo) {
            const int32_t moveBits = static_cast<int32_t>(reader.ReadUB(5));
            ++subpath;
            const int32_t x = reader.ReadSB(moveBits);
            const int32_t y = reader.ReadSB(moveBits);
            penX = static_cast<float>(x);
            penY = static_cast<float>(y);
        }
        if (fill0Change) fill0 = reader.ReadUB(fillBits);
        if (fill1Change) fill1 = reader.ReadUB(fillBits);
        const uint32_t newLine = lineChange ? reader.ReadUB(lineBits) : line;
        if (newStyles) {
            if constexpr (Build) {
                fillBase = static_cast<int64_t>(shape->fillStyles.size());
                lineBase = static_cast<int64_t>(shape->lineStyles.size());
            }
            reader.Align();
            WalkStyleArrays(reader, version, Build ? shape : nullptr);
            reader.Align();
            fillBits = static_cast<int32_t>(reader.ReadUB(4));
            lineBits = static_cast<int32_t>(reader.ReadUB(4));
            if constexpr (Build) {
                fillGroup = static_cast<int64_t>(shape->fillStyles.size()) - fillBase;
                lineGroup = static_cast<int64_t>(shape->lineStyles.size()) - lineBase;
            }
            ++subpath;
            ++styleGroup;
        }
        if (lineChange && newLine != line) ++subpath;
        line = newLine;
        if constexpr (Build) {
            resolvedFill0 = Resolve(fill0, fillBase, fillGroup);
            resolvedFill1 = Resolve(fill1, fillBase, fillGroup);
            resolvedLine = Resolve(line, lineBase, lineGroup);
        }
    }
}

}  // namespace

std::shared_ptr<SwfShapeData> SwfShapeParser::ParseShape(SwfBitReader& reader, ShapeVersion version,
                                                         [[maybe_unused]] int swfVersion, int64_t expectedEdges) {
    auto shape = std::make_shared<SwfShapeData>();
    if (expectedEdges > 0) {
        // An edge record takes at least ten bits, which bounds what a wrong count can reserve.
        const int64_t possible = static_cast<int64_t>(std::max(reader.Remaining(), 0)) * 8 / 10 + 1;
        shape->edges.reserve(static_cast<size_t>(std::min(expectedEdges, possible)));
    }
    ReadShapeWithStyle(reader, version, *shape);
    return shape;
}

void SwfShapeParser::ReadShapeWithStyle(SwfBitReader& reader, ShapeVersion version, SwfShapeData& shape) {
    shape.Clear();
    WalkShapeHeader(reader, version, &shape);
    WalkStyleArrays(reader, version, &shape);
    ReadShapeRecords(reader, shape, version, 0, 0, version >= 4 ? nullptr : &shape.edgeBounds);
}

uint32_t SwfShapeParser::CountEdges(SwfBitReader& reader, ShapeVersion version) {
    WalkShapeHeader(reader, version, nullptr);
    WalkStyleArrays(reader, version, nullptr);
    return WalkShapeRecords<false>(reader, version, nullptr, 0, 0, nullptr);
}

std::shared_ptr<SwfShapeData> SwfShapeParser::ParseGlyphShape(SwfBitReader& reader) {
    auto shape = std::make_shared<SwfShapeData>();
    auto white = std::make_shared<SwfFillStyle>();
    white->type = SwfFillStyle::Solid;
    white->color = 0xFFFFFFFFu;
    shape->fillStyles.push_back(std::move(white));
    ReadShapeRecords(reader, *shape, 3, 0, 0, nullptr);
    shape->bounds = shape->ComputeEdgeBounds();
    shape->edgeBounds = shape->bounds;
    return shape;
}

void SwfShapeParser::ReadEdgesOnly(SwfBitReader& reader, SwfShapeData& shape, ShapeVersion version) {
    ReadShapeRecords(reader, shape, version, 0, 0, nullptr);
}

void SwfShapeParser::ReadFillStyles(SwfBitReader& reader, SwfShapeData& shape, ShapeVersion version) {
    WalkStyleArray<SwfFillStyle, WalkFillStyle>(reader, version, &shape.fillStyles);
}

void SwfShapeParser::ReadLineStyles(SwfBitReader& reader, SwfShapeData& shape, ShapeVersion version) {
    WalkStyleArray<SwfLineStyle, WalkLineStyle>(reader, version, &shape.lineStyles);
}

std::shared_ptr<SwfFillStyle> SwfShapeParser::ReadFillStyle(SwfBitReader& reader, ShapeVersion version) {
    auto style = std::make_shared<SwfFillStyle>();
    WalkFillStyle(reader, version, style.get());
    return style;
}

std::shared_ptr<SwfLineStyle> SwfShapeParser::ReadLineStyle(SwfBitReader& reader, ShapeVersion version) {
    auto style = std::make_shared<SwfLineStyle>();
    WalkLineStyle(reader, version, style.get());
    return style;
}

std::shared_ptr<SwfGradient> SwfShapeParser::ReadGradient(SwfBitReader& reader, ShapeVersion version, bool focal) {
    auto gradient = std::make_shared<SwfGradient>();
    WalkGradient(reader, version, focal, gradient.get());
    return gradient;
}

void SwfShapeParser::ReadShapeRecords(SwfBitReader& reader, SwfShapeData& shape, ShapeVersion version, int32_t fillBase,
                                      int32_t lineBase, SwfRect* boundsOut) {
    WalkShapeRecords<true>(reader, version, &shape, fillBase, lineBase, boundsOut);
}

int32_t SwfShapeParser::ReadStyleCount(SwfBitReader& reader, ShapeVersion version) {
    int32_t count = reader.ReadU8();
    if (count == 0xFF && version >= 2) count = reader.ReadU16();
    return count;
}

void SwfShapeParser::SkipFillStyle(SwfBitReader& reader, ShapeVersion version) {
    WalkFillStyle(reader, version, nullptr);
}

void SwfShapeParser::SkipLineStyle(SwfBitReader& reader, ShapeVersion version) {
    WalkLineStyle(reader, version, nullptr);
}

void SwfShapeParser::SkipStyleArrays(SwfBitReader& reader, ShapeVersion version) {
    WalkStyleArrays(reader, version, nullptr);
}

uint32_t SwfShapeParser::ReadColor(SwfBitReader& reader, bool withAlpha) {
    if (withAlpha) return ReadRgba(reader);
    reader.Align();
    const uint8_t r = reader.ReadU8();
    const uint8_t g = reader.ReadU8();
    const uint8_t b = reader.ReadU8();
    return SwfPackRgba(r, g, b, 255);
}

uint32_t SwfShapeParser::ReadRgba(SwfBitReader& reader) {
    reader.Align();
    const uint8_t r = reader.ReadU8();
    const uint8_t g = reader.ReadU8();
    const uint8_t b = reader.ReadU8();
    const uint8_t a = reader.ReadU8();
    return SwfPackRgba(r, g, b, a);
}
