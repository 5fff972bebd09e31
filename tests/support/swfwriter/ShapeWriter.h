#pragma once
// Shape-grammar fixtures: style arrays, FILLSTYLE / LINESTYLE / LINESTYLE2 / GRADIENT
// records and SHAPERECORDs for one shape version (1-4, as DefineShape..DefineShape4).
// Like BitWriter it writes what it is told: counts and bit widths can be forced, so
// malformed records are as easy to make as good ones.

#include <cstdint>
#include <optional>
#include <vector>

#include "tests/support/swfwriter/BitWriter.h"
#include "tests/support/swfwriter/SwfBuilder.h"

namespace TestSwf {

struct GradientStop {
    uint8_t ratio = 0;
    Rgba color{};
};

struct Gradient {
    uint8_t spread = 0;         // 2-bit field
    uint8_t interpolation = 0;  // 2-bit field
    std::vector<GradientStop> stops{};
    int16_t focalPoint = 0;  // signed 8.8, written for focal gradients only
    // Written in the 4-bit count field instead of the number of stops.
    std::optional<uint8_t> declaredCount{};
};

struct FillStyle {
    uint8_t type = 0x00;
    Rgba color{};
    Matrix matrix{};
    Gradient gradient{};
    uint16_t bitmapId = 0;

    static FillStyle Solid(Rgba color);
    // type 0x10, 0x12 or 0x13.
    static FillStyle GradientFill(uint8_t type, const Matrix& matrix, const Gradient& gradient);
    // type 0x40 to 0x43.
    static FillStyle Bitmap(uint8_t type, uint16_t bitmapId, const Matrix& matrix);
};

struct LineStyle {
    uint16_t width = 20;
    Rgba color{};
    // LINESTYLE2 (version 4) only.
    uint8_t startCap = 0;
    uint8_t joinStyle = 0;
    uint8_t endCap = 0;
    bool noHScale = false;
    bool noVScale = false;
    bool pixelHinting = false;
    bool noClose = false;
    int16_t miterLimit = 3 * 256;     // signed 8.8, written when joinStyle is 2
    std::optional<FillStyle> fill{};  // sets HasFillFlag
};

struct NewStyles {
    std::vector<FillStyle> fills{};
    std::vector<LineStyle> lines{};
    // Bit widths of the selections that follow; negative: the fewest that index every style.
    int fillBits = -1;
    int lineBits = -1;
};

// A style-change record; absent fields leave their flag clear.
struct StyleChange {
    std::optional<std::pair<int32_t, int32_t>> moveTo{};
    int moveBits = -1;  // negative: the fewest bits for both coordinates
    std::optional<uint32_t> fill0{};
    std::optional<uint32_t> fill1{};
    std::optional<uint32_t> line{};
    std::optional<NewStyles> newStyles{};
};

class ShapeWriter {
public:
    explicit ShapeWriter(int version) : version_(version) {}

    int Version() const { return version_; }
    BitWriter& Out() { return out_; }
    std::vector<uint8_t> Take() { return out_.Take(); }

    // DefineShape body head: id and ShapeBounds; for version 4 also EdgeBounds and the
    // flag byte (5 reserved bits, winding rule, non-scaling, scaling).
    ShapeWriter& Header(uint16_t id, const Rect& bounds, const Rect& edgeBounds = {}, bool nonZeroWinding = false,
                        bool nonScalingStrokes = false, bool scalingStrokes = false);

    // Count by the version's rule (0xFF then uint16 from version 2; 255 styles at most in
    // version 1) unless declaredCount is given; then exactly those styles.
    ShapeWriter& FillStyles(const std::vector<FillStyle>& fills, std::optional<uint16_t> declaredCount = {});
    ShapeWriter& LineStyles(const std::vector<LineStyle>& lines, std::optional<uint16_t> declaredCount = {});
    ShapeWriter& Fill(const FillStyle& fill);
    ShapeWriter& Line(const LineStyle& line);
    ShapeWriter& GradientRecord(const Gradient& gradient, bool focal);

    // Aligns, then NumFillBits and NumLineBits; later selections use these widths.
    ShapeWriter& BeginRecords(int fillBits, int lineBits);
    // Horizontal, vertical or general form as the deltas ask (or general when forced).
    // numBits: the NumBits field (coordinates take numBits + 2); negative picks the fewest.
    ShapeWriter& StraightEdge(int32_t dx, int32_t dy, int numBits = -1, bool forceGeneral = false);
    ShapeWriter& CurvedEdge(int32_t controlDx, int32_t controlDy, int32_t anchorDx, int32_t anchorDy, int numBits = -1);
    ShapeWriter& Change(const StyleChange& change);
    // The end record, then alignment.
    ShapeWriter& End();

private:
    void WriteStyleCount(size_t count, std::optional<uint16_t> declaredCount);
    void WriteColor(Rgba c, bool withAlpha);

    int version_;
    BitWriter out_;
    int fillBits_ = 0;
    int lineBits_ = 0;
};

}  // namespace TestSwf
