// Reader of DefineMorphShape and DefineMorphShape2: the morph style arrays and both edge
// lists, decoded at once into the start and end SwfShapeData.

#include <algorithm>
#include <string>

#include "swf/SwfParser.h"
#include "swf/morph/SwfMorphShapeCharacter.h"
#include "swf/shape/SwfShapeParser.h"

namespace {

// Morph edge lists use the shape grammar of DefineShape3 and DefineShape4.
constexpr SwfShapeParser::ShapeVersion kMorphEdgeVersion = 3;
constexpr SwfShapeParser::ShapeVersion kMorph2EdgeVersion = 4;

// The count byte that announces a uint16 count, in both tag versions.
constexpr uint8_t kExtendedCount = 0xFF;

// Every fill style takes at least 4 bytes and every line style at least 10, so reserving
// by the bytes left never trusts a count beyond them.
constexpr int32_t kMinMorphFillBytes = 4;
constexpr int32_t kMinMorphLineBytes = 10;

int32_t ReadMorphStyleCount(SwfBitReader& reader) {
    int32_t count = reader.ReadU8();
    if (count == kExtendedCount) count = reader.ReadU16();
    return count;
}

size_t Reservation(int32_t count, const SwfBitReader& reader, int32_t minBytes) {
    return static_cast<size_t>(std::min(count, std::max(reader.Remaining(), 0) / minBytes + 1));
}

float Fixed8(uint16_t raw) { return static_cast<float>(static_cast<int16_t>(raw)) / 256.0f; }

// One MORPHGRADIENT: the spread, interpolation and count byte serves both gradients.
void ReadMorphGradients(SwfBitReader& reader, SwfGradient& start, SwfGradient& end) {
    const uint8_t head = reader.ReadU8();
    start.spreadMode = end.spreadMode = static_cast<uint8_t>(head >> 6);
    start.interpolationMode = end.interpolationMode = static_cast<uint8_t>((head >> 4) & 3);
    const int count = head & 0x0F;
    start.records.reserve(count);
    end.records.reserve(count);
    for (int i = 0; i < count; ++i) {
        SwfGradientRecord startRecord;
        startRecord.ratio = reader.ReadU8();
        startRecord.color = SwfShapeParser::ReadRgba(reader);
        SwfGradientRecord endRecord;
        endRecord.ratio = reader.ReadU8();
        endRecord.color = SwfShapeParser::ReadRgba(reader);
        start.records.push_back(startRecord);
        end.records.push_back(endRecord);
    }
}

}  // namespace

std::pair<std::shared_ptr<SwfFillStyle>, std::shared_ptr<SwfFillStyle>> SwfParser::ReadMorphFillStyle(
    SwfBitReader& reader) {
    auto start = std::make_shared<SwfFillStyle>();
    auto end = std::make_shared<SwfFillStyle>();
    const uint8_t type = reader.ReadU8();
    start->type = end->type = type;
    switch (type) {
        case SwfFillStyle::Solid:
            start->color = SwfShapeParser::ReadRgba(reader);
            end->color = SwfShapeParser::ReadRgba(reader);
            break;
        case SwfFillStyle::LinearGradient:
        case SwfFillStyle::RadialGradient:
        case SwfFillStyle::FocalRadialGradient:
            start->matrix = reader.ReadMatrix();
            end->matrix = reader.ReadMatrix();
            start->gradient = std::make_shared<SwfGradient>();
            end->gradient = std::make_shared<SwfGradient>();
            ReadMorphGradients(reader, *start->gradient, *end->gradient);
            if (type == SwfFillStyle::FocalRadialGradient) {
                start->gradient->focalPoint = Fixed8(reader.ReadU16());
                end->gradient->focalPoint = Fixed8(reader.ReadU16());
            }
            break;
        default:
            // The bitmap kinds, and any unknown type: morph fills never fail on their type.
            start->bitmapId = end->bitmapId = reader.ReadU16();
            start->matrix = reader.ReadMatrix();
            end->matrix = reader.ReadMatrix();
            break;
    }
    return {std::move(start), std::move(end)};
}

void SwfParser::ReadMorphFillStyles(SwfBitReader& reader, SwfMorphShapeCharacter& character, SwfShapeData& start,
                                    SwfShapeData& end) {
    const int32_t count = ReadMorphStyleCount(reader);
    const size_t reserve = Reservation(count, reader, kMinMorphFillBytes);
    start.fillStyles.reserve(start.fillStyles.size() + reserve);
    end.fillStyles.reserve(end.fillStyles.size() + reserve);
    character.endFillStyles.reserve(character.endFillStyles.size() + reserve);
    for (int32_t i = 0; i < count; ++i) {
        auto [startStyle, endStyle] = ReadMorphFillStyle(reader);
        start.fillStyles.push_back(std::move(startStyle));
        character.endFillStyles.push_back(endStyle);
        end.fillStyles.push_back(std::move(endStyle));
    }
}

void SwfParser::ReadMorphLineStyles(SwfBitReader& reader, SwfMorphShapeCharacter& character, SwfShapeData& start,
                                    SwfShapeData& end, bool isMorph2) {
    const int32_t count = ReadMorphStyleCount(reader);
    const size_t reserve = Reservation(count, reader, kMinMorphLineBytes);
    start.lineStyles.reserve(start.lineStyles.size() + reserve);
    end.lineStyles.reserve(end.lineStyles.size() + reserve);
    character.endLineStyles.reserve(character.endLineStyles.size() + reserve);
    for (int32_t i = 0; i < count; ++i) {
        auto startStyle = std::make_shared<SwfLineStyle>();
        auto endStyle = std::make_shared<SwfLineStyle>();
        startStyle->width = reader.ReadU16();
        endStyle->width = reader.ReadU16();
        bool hasFill = false;
        if (isMorph2) {
            startStyle->startCap = static_cast<uint8_t>(reader.ReadUB(2));
            startStyle->joinStyle = static_cast<uint8_t>(reader.ReadUB(2));
            hasFill = reader.ReadUB(1) != 0;
            startStyle->noHScale = reader.ReadUB(1) != 0;
            startStyle->noVScale = reader.ReadUB(1) != 0;
            startStyle->pixelHinting = reader.ReadUB(1) != 0;
            reader.ReadUB(5);  // reserved
            startStyle->noClose = reader.ReadUB(1) != 0;
            startStyle->endCap = static_cast<uint8_t>(reader.ReadUB(2));
            reader.Align();
            if (startStyle->joinStyle == SwfLineStyle::JoinMiter) startStyle->miterLimit = Fixed8(reader.ReadU16());
            startStyle->hasFill = hasFill;
            endStyle->startCap = startStyle->startCap;
            endStyle->joinStyle = startStyle->joinStyle;
            endStyle->hasFill = hasFill;
            endStyle->noHScale = startStyle->noHScale;
            endStyle->noVScale = startStyle->noVScale;
            endStyle->pixelHinting = startStyle->pixelHinting;
            endStyle->noClose = startStyle->noClose;
            endStyle->endCap = startStyle->endCap;
            endStyle->miterLimit = startStyle->miterLimit;
        }
        if (hasFill) {
            // The line's own paint: it belongs to the line styles only, never to the fill
            // tables, so the edges' fill selections keep their meaning.
            auto [startFill, endFill] = ReadMorphFillStyle(reader);
            startStyle->fill = std::move(startFill);
            endStyle->fill = std::move(endFill);
        } else {
            startStyle->color = SwfShapeParser::ReadRgba(reader);
            endStyle->color = SwfShapeParser::ReadRgba(reader);
        }
        start.lineStyles.push_back(std::move(startStyle));
        character.endLineStyles.push_back(endStyle);
        end.lineStyles.push_back(std::move(endStyle));
    }
}

void SwfParser::DefineMorphShape(SwfBitReader& reader, bool isMorph2) {
    auto character = std::make_shared<SwfMorphShapeCharacter>(reader.ReadU16());
    character->isMorph2 = isMorph2;
    character->startBounds = reader.ReadRect();
    character->endBounds = reader.ReadRect();
    if (isMorph2) {
        character->startEdgeBounds = reader.ReadRect();
        character->endEdgeBounds = reader.ReadRect();
        reader.ReadUB(6);  // reserved
        reader.ReadUB(2);  // non-scaling and scaling strokes: not kept for morph shapes
        reader.Align();
    } else {
        character->startEdgeBounds = character->startBounds;
        character->endEdgeBounds = character->endBounds;
    }
    reader.Align();
    const int64_t offsetPosition = reader.Position();
    const uint32_t endEdgesOffset = reader.ReadU32();
    const int64_t endEdgesStart = offsetPosition + 4 + static_cast<int64_t>(endEdgesOffset);

    auto start = std::make_shared<SwfShapeData>();
    auto end = std::make_shared<SwfShapeData>();
    start->characterId = end->characterId = character->id;
    ReadMorphFillStyles(reader, *character, *start, *end);
    ReadMorphLineStyles(reader, *character, *start, *end, isMorph2);

    const SwfShapeParser::ShapeVersion edgeVersion = isMorph2 ? kMorph2EdgeVersion : kMorphEdgeVersion;
    SwfShapeParser::ReadEdgesOnly(reader, *start, edgeVersion);
    // An offset outside the tag leaves the end form without edges; the count warning
    // below says so.
    if (endEdgesStart < reader.WindowEnd()) {
        reader.Seek(endEdgesStart);
        SwfShapeParser::ReadEdgesOnly(reader, *end, edgeVersion);
    }

    start->bounds = character->startBounds;
    end->bounds = character->endBounds;
    start->edgeBounds = isMorph2 ? character->startEdgeBounds : start->ComputeEdgeBounds();
    end->edgeBounds = isMorph2 ? character->endEdgeBounds : end->ComputeEdgeBounds();

    if (start->edges.size() != end->edges.size()) {
        diagnostics->ReportWarning(SwfDiagnostics::Category::Rendering,
                                   "Morph shape " + std::to_string(character->id) + " has " +
                                       std::to_string(start->edges.size()) + " start edges and " +
                                       std::to_string(end->edges.size()) +
                                       " end edges; interpolation uses the shorter list.");
    }
    character->startShape = std::move(start);
    character->endShape = std::move(end);
    movie->AddCharacter(character);
}
