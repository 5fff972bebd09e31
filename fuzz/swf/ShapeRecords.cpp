// Shape grammar over fuzz bytes: DefineShape bodies of every version, glyph outlines, morph
// edge lists and bare style arrays. Besides the sanitizers it checks that the counting
// walk and the decode agree (same edge count, or the same failure) and that every decoded
// style index points into its table.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "swf/SwfBitReader.h"
#include "swf/SwfReadException.h"
#include "swf/shape/SwfShapeParser.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckShape(const SwfShapeData& shape) {
    const auto fills = static_cast<int64_t>(shape.fillStyles.size());
    const auto lines = static_cast<int64_t>(shape.lineStyles.size());
    for (const SwfShapeEdge& e : shape.edges) {
        Check(e.fillStyle0 >= -1 && e.fillStyle0 < fills);
        Check(e.fillStyle1 >= -1 && e.fillStyle1 < fills);
        Check(e.lineStyle >= -1 && e.lineStyle < lines);
        Check(e.isCurve || (e.controlX == (e.startX + e.endX) * 0.5f && e.controlY == (e.startY + e.endY) * 0.5f));
    }
    uint8_t ramp[256 * 4];
    for (const auto& fill : shape.fillStyles) {
        Check(fill != nullptr);
        if (fill->gradient) {
            Check(fill->gradient->records.size() <= 15);
            fill->gradient->BuildRamp(ramp, 256);
        }
    }
    shape.ComputeEdgeBounds();
    shape.ComputeTightEdgeBounds(false);
    shape.ComputeStrokeBounds(shape.bounds, true, false);
}

std::string DecodeFailure(const SwfByteBlock& bytes, int version, std::shared_ptr<SwfShapeData>& out) {
    try {
        SwfBitReader reader(bytes);
        out = SwfShapeParser::ParseShape(reader, version, 10, 0);
    } catch (const SwfReadException& e) {
        return e.what();
    }
    return {};
}

std::string CountFailure(const SwfByteBlock& bytes, int version, uint32_t& count) {
    try {
        SwfBitReader reader(bytes);
        count = SwfShapeParser::CountEdges(reader, version);
    } catch (const SwfReadException& e) {
        return e.what();
    }
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int version = (data[0] & 3) + 1;
    const int mode = (data[0] >> 2) & 3;
    auto bytes = std::make_shared<const std::vector<uint8_t>>(data + 1, data + size);

    switch (mode) {
        case 0: {  // whole DefineShape body, decoded and counted
            std::shared_ptr<SwfShapeData> shape;
            uint32_t count = 0;
            const std::string decodeError = DecodeFailure(bytes, version, shape);
            const std::string countError = CountFailure(bytes, version, count);
            Check(decodeError == countError);
            if (decodeError.empty()) {
                Check(shape->edges.size() == count);
                CheckShape(*shape);
            }
            break;
        }
        case 1: {  // glyph outline
            try {
                SwfBitReader reader(bytes);
                auto glyph = SwfShapeParser::ParseGlyphShape(reader);
                Check(glyph->edgeBounds == glyph->bounds);
                CheckShape(*glyph);
            } catch (const SwfReadException&) {
            }
            break;
        }
        case 2: {  // morph-style: style arrays first, then edges against them
            try {
                SwfBitReader reader(bytes);
                SwfShapeData shape;
                SwfShapeParser::ReadFillStyles(reader, shape, version);
                SwfShapeParser::ReadLineStyles(reader, shape, version);
                SwfShapeParser::ReadEdgesOnly(reader, shape, version);
                CheckShape(shape);
            } catch (const SwfReadException&) {
            }
            break;
        }
        default: {  // single styles, read and skipped in step
            SwfBitReader reading(bytes);
            SwfBitReader skipping(bytes);
            for (int i = 0; i < 64; ++i) {
                const bool line = (i & 1) != 0;
                std::string readError, skipError;
                try {
                    if (line) {
                        SwfShapeParser::ReadLineStyle(reading, version);
                    } else {
                        SwfShapeParser::ReadFillStyle(reading, version);
                    }
                } catch (const SwfReadException& e) {
                    readError = e.what();
                }
                try {
                    if (line) {
                        SwfShapeParser::SkipLineStyle(skipping, version);
                    } else {
                        SwfShapeParser::SkipFillStyle(skipping, version);
                    }
                } catch (const SwfReadException& e) {
                    skipError = e.what();
                }
                Check(readError == skipError);
                Check(reading.Position() == skipping.Position() && reading.BitOffset() == skipping.BitOffset());
                if (!readError.empty()) break;
            }
            break;
        }
    }
    return 0;
}
