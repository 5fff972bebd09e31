#pragma once
// Reader of the shape grammar shared by DefineShape 1-4, font glyphs and morph shapes:
// style arrays, FILLSTYLE/LINESTYLE(2)/GRADIENT records and SHAPERECORDs, decoded into
// SwfShapeData with every style reference resolved to a table index. CountEdges walks the
// same grammar without building anything, failing exactly where a decode would fail.
//
// Failures are SwfReadException: the reader's own messages for data that runs out (they
// name the offset), "Unknown fill style type 0x%02X." for an unknown fill kind. Nothing of
// a partly decoded shape is meant to be used after a failure.

#include <cstdint>
#include <memory>

#include "swf/SwfBitReader.h"
#include "swf/shape/SwfShapeData.h"

class SwfShapeParser {
public:
    // Grammar version: 1 DefineShape, 2 DefineShape2, 3 DefineShape3, 4 DefineShape4.
    // Glyphs read as 3; morph shape edges as 3 (DefineMorphShape) or 4 (DefineMorphShape2).
    using ShapeVersion = int32_t;

    // A whole DefineShape body. swfVersion is carried for the decoder's signature only.
    // expectedEdges (from CountEdges over the same body) sizes the edge list up front.
    static std::shared_ptr<SwfShapeData> ParseShape(SwfBitReader& reader, ShapeVersion version, int swfVersion,
                                                    int64_t expectedEdges);
    static void ReadShapeWithStyle(SwfBitReader& reader, ShapeVersion version, SwfShapeData& shape);
    // Edge records of a DefineShape body before its end record; allocates nothing.
    static uint32_t CountEdges(SwfBitReader& reader, ShapeVersion version);

    // A font glyph's SHAPE: one white fill (index 0, what the glyph's fill 1 selects),
    // records as version 3, bounds computed from the edges.
    static std::shared_ptr<SwfShapeData> ParseGlyphShape(SwfBitReader& reader);
    // Shape records against style tables the caller has already filled (morph shapes);
    // style bases 0, no bounds.
    static void ReadEdgesOnly(SwfBitReader& reader, SwfShapeData& shape, ShapeVersion version);

    // A style array, appended to the shape's table.
    static void ReadFillStyles(SwfBitReader& reader, SwfShapeData& shape, ShapeVersion version);
    static void ReadLineStyles(SwfBitReader& reader, SwfShapeData& shape, ShapeVersion version);
    static std::shared_ptr<SwfFillStyle> ReadFillStyle(SwfBitReader& reader, ShapeVersion version);
    static std::shared_ptr<SwfLineStyle> ReadLineStyle(SwfBitReader& reader, ShapeVersion version);
    static std::shared_ptr<SwfGradient> ReadGradient(SwfBitReader& reader, ShapeVersion version, bool focal);

    // SHAPERECORDs up to and including the end record. Selections 1..n of the current style
    // group resolve to fillBase/lineBase + selection - 1, anything else to -1. With
    // boundsOut, the rounded edge points are accumulated from EmptyBounds and written there.
    static void ReadShapeRecords(SwfBitReader& reader, SwfShapeData& shape, ShapeVersion version, int32_t fillBase,
                                 int32_t lineBase, SwfRect* boundsOut);

    // Count byte; 0xFF means a uint16 count follows from version 2 on.
    static int32_t ReadStyleCount(SwfBitReader& reader, ShapeVersion version);
    static void SkipFillStyle(SwfBitReader& reader, ShapeVersion version);
    static void SkipLineStyle(SwfBitReader& reader, ShapeVersion version);
    // A fill style array, then a line style array.
    static void SkipStyleArrays(SwfBitReader& reader, ShapeVersion version);

    // RGB (alpha 255) or RGBA, as one RGBA word with red in the lowest byte.
    static uint32_t ReadColor(SwfBitReader& reader, bool withAlpha);
    static uint32_t ReadRgba(SwfBitReader& reader);
};
