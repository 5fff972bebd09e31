// Fill, line and gradient records of every form, read back to what was written.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "swf/shape/SwfShapeParser.h"
#include "tests/support/swfwriter/ShapeWriter.h"
#include "tests/swf/shape/ShapeTestSupport.h"

using namespace ShapeTest;
using TestSwf::FillStyle;
using TestSwf::Gradient;
using TestSwf::LineStyle;
using TestSwf::Matrix;
using TestSwf::ShapeWriter;

namespace {

std::vector<uint8_t> FillBytes(int version, const FillStyle& fill) {
    ShapeWriter w(version);
    w.Fill(fill);
    return w.Take();
}

std::vector<uint8_t> LineBytes(int version, const LineStyle& line) {
    ShapeWriter w(version);
    w.Line(line);
    return w.Take();
}

// Reads one fill style and checks that it took every byte written.
std::shared_ptr<SwfFillStyle> ReadWholeFill(int version, const FillStyle& fill) {
    SwfBitReader reader = ReaderOver(FillBytes(version, fill));
    auto style = SwfShapeParser::ReadFillStyle(reader, version);
    EXPECT_EQ(reader.Remaining(), 0) << "fill style left bytes unread";
    return style;
}

std::shared_ptr<SwfLineStyle> ReadWholeLine(int version, const LineStyle& line) {
    SwfBitReader reader = ReaderOver(LineBytes(version, line));
    auto style = SwfShapeParser::ReadLineStyle(reader, version);
    EXPECT_EQ(reader.Remaining(), 0) << "line style left bytes unread";
    return style;
}

Matrix ScaledAndRotated() {
    Matrix m = Matrix::Scale(2.0, 0.5, 100, -40);
    m.hasRotate = true;
    m.rotateSkew0 = 0x8000;   // 0.5
    m.rotateSkew1 = -0x4000;  // -0.25
    return m;
}

const SwfMatrix kScaledAndRotated{2.0f, 0.5f, -0.25f, 0.5f, 100.0f, -40.0f};

}  // namespace

TEST(ShapeFillStyles, SolidFillIsRgbWithOpaqueAlphaUpToVersion2AndRgbaFromVersion3) {
    for (int version = 1; version <= 4; ++version) {
        SCOPED_TRACE("version " + std::to_string(version));
        auto style = ReadWholeFill(version, FillStyle::Solid({10, 20, 30, 40}));
        EXPECT_EQ(style->type, 0x00);
        EXPECT_EQ(style->color, version > 2 ? Rgba(10, 20, 30, 40) : Rgba(10, 20, 30, 255));
        EXPECT_EQ(style->gradient, nullptr);
        EXPECT_EQ(style->matrix, SwfMatrix{});
        EXPECT_EQ(style->bitmapId, 0);
        EXPECT_FALSE(style->hasWindingRule);
    }
}

TEST(ShapeFillStyles, GradientFillsReadTheirMatrixModesAndStops) {
    struct Case {
        uint8_t type;
        int version;
        uint8_t spread;
        uint8_t interpolation;
        int16_t focalRaw;
        float focal;
    };
    const Case cases[] = {
        {0x10, 1, 0, 0, 0, 0.0f},         {0x10, 2, 1, 1, 0, 0.0f},      {0x12, 3, 2, 0, 0, 0.0f},
        {0x12, 4, 3, 3, 0, 0.0f},         {0x13, 3, 1, 0, 0x0180, 1.5f}, {0x13, 4, 0, 1, -0x0100, -1.0f},
        {0x13, 4, 2, 1, -0x0040, -0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " version " + std::to_string(c.version));
        Gradient g;
        g.spread = c.spread;
        g.interpolation = c.interpolation;
        g.stops = {{0, {255, 0, 0, 10}}, {128, {0, 255, 0, 20}}, {255, {0, 0, 255, 30}}};
        g.focalPoint = c.focalRaw;
        auto style = ReadWholeFill(c.version, FillStyle::GradientFill(c.type, ScaledAndRotated(), g));
        EXPECT_EQ(style->type, c.type);
        EXPECT_EQ(style->matrix, kScaledAndRotated);
        EXPECT_EQ(style->color, 0u);
        ASSERT_NE(style->gradient, nullptr);
        EXPECT_EQ(style->gradient->spreadMode, c.spread);
        EXPECT_EQ(style->gradient->interpolationMode, c.interpolation);
        EXPECT_EQ(style->gradient->focalPoint, c.focal);
        const uint8_t a0 = c.version >= 3 ? 10 : 255, a1 = c.version >= 3 ? 20 : 255, a2 = c.version >= 3 ? 30 : 255;
        const std::vector<SwfGradientRecord> expected = {
            {0, Rgba(255, 0, 0, a0)}, {128, Rgba(0, 255, 0, a1)}, {255, Rgba(0, 0, 255, a2)}};
        EXPECT_EQ(style->gradient->records, expected);
    }
}

TEST(ShapeFillStyles, GradientsHoldUpToFifteenStopsOrNone) {
    for (int stops : {0, 1, 15}) {
        Gradient g;
        for (int i = 0; i < stops; ++i) g.stops.push_back({static_cast<uint8_t>(i * 17), {uint8_t(i), 0, 0, 255}});
        auto style = ReadWholeFill(3, FillStyle::GradientFill(0x10, Matrix{}, g));
        ASSERT_EQ(style->gradient->records.size(), static_cast<size_t>(stops));
        for (int i = 0; i < stops; ++i) {
            EXPECT_EQ(style->gradient->records[i].ratio, i * 17);
            EXPECT_EQ(style->gradient->records[i].color, Rgba(uint8_t(i), 0, 0, 255));
        }
    }
}

TEST(ShapeFillStyles, BitmapFillsOfAllFourKindsReadTheBitmapIdAndMatrix) {
    for (uint8_t type : {0x40, 0x41, 0x42, 0x43}) {
        for (int version : {1, 3, 4}) {
            SCOPED_TRACE("type " + std::to_string(type) + " version " + std::to_string(version));
            auto style = ReadWholeFill(version, FillStyle::Bitmap(type, 0xBEEF, ScaledAndRotated()));
            EXPECT_EQ(style->type, type);
            EXPECT_EQ(style->bitmapId, 0xBEEF);
            EXPECT_EQ(style->matrix, kScaledAndRotated);
            EXPECT_EQ(style->gradient, nullptr);
        }
    }
}

TEST(ShapeFillStyles, AnUnknownFillTypeFailsNamingItsByteWhenReadAndWhenSkipped) {
    for (int type : {0x01, 0x11, 0x14, 0x44, 0xFF}) {
        char expected[48];
        std::snprintf(expected, sizeof expected, "Unknown fill style type 0x%02X.", type);
        FillStyle fill;
        fill.type = static_cast<uint8_t>(type);
        std::vector<uint8_t> bytes = FillBytes(3, fill);
        bytes.insert(bytes.end(), {0, 0, 0, 0, 0, 0, 0, 0});
        EXPECT_EQ(ReadFailure([&] {
                      SwfBitReader r = ReaderOver(bytes);
                      SwfShapeParser::ReadFillStyle(r, 3);
                  }),
                  expected);
        EXPECT_EQ(ReadFailure([&] {
                      SwfBitReader r = ReaderOver(bytes);
                      SwfShapeParser::SkipFillStyle(r, 3);
                  }),
                  expected);
    }
}

TEST(ShapeLineStyles, LineStylesBeforeVersion4AreAWidthAndAColour) {
    for (int version = 1; version <= 3; ++version) {
        SCOPED_TRACE("version " + std::to_string(version));
        LineStyle line;
        line.width = 0xFFFF;
        line.color = {1, 2, 3, 4};
        auto style = ReadWholeLine(version, line);
        EXPECT_EQ(style->width, 65535);
        EXPECT_EQ(style->color, version == 3 ? Rgba(1, 2, 3, 4) : Rgba(1, 2, 3, 255));
        EXPECT_EQ(style->startCap, 0);
        EXPECT_EQ(style->endCap, 0);
        EXPECT_EQ(style->joinStyle, 0);
        EXPECT_EQ(style->miterLimit, 3.0f);
        EXPECT_FALSE(style->hasFill);
        EXPECT_EQ(style->fill, nullptr);
    }
}

TEST(ShapeLineStyles, EveryLineStyle2FormReadsItsFlagsCapsJoinAndPaint) {
    struct Case {
        const char* name;
        LineStyle line;
    };
    std::vector<Case> cases;
    {
        LineStyle l;
        l.width = 40;
        l.color = {9, 8, 7, 6};
        cases.push_back({"round caps and join, colour", l});
    }
    {
        LineStyle l;
        l.startCap = 1;
        l.endCap = 2;
        l.joinStyle = 1;
        l.noHScale = true;
        l.pixelHinting = true;
        cases.push_back({"no/square caps, bevel join, two flags", l});
    }
    {
        LineStyle l;
        l.startCap = 2;
        l.endCap = 1;
        l.noVScale = true;
        l.noClose = true;
        cases.push_back({"square/no caps, the other two flags", l});
    }
    {
        LineStyle l;
        l.joinStyle = 2;
        l.miterLimit = 0x0280;  // 2.5
        cases.push_back({"miter join reads its limit", l});
    }
    {
        LineStyle l;
        l.joinStyle = 2;
        l.miterLimit = -0x0100;  // signed: -1.0
        cases.push_back({"miter limit is signed", l});
    }
    {
        LineStyle l;
        l.fill = FillStyle::Solid({50, 60, 70, 80});
        cases.push_back({"solid fill", l});
    }
    {
        LineStyle l;
        Gradient g;
        g.stops = {{0, {1, 1, 1, 1}}, {255, {2, 2, 2, 2}}};
        g.focalPoint = 0x0080;
        l.fill = FillStyle::GradientFill(0x13, Matrix::Translate(-7, 9), g);
        l.joinStyle = 2;
        l.miterLimit = 0x0100;
        cases.push_back({"focal gradient fill after a miter limit", l});
    }
    {
        LineStyle l;
        l.fill = FillStyle::Bitmap(0x42, 77, Matrix::Scale(20, 20));
        l.startCap = 1;
        l.endCap = 1;
        l.noHScale = l.noVScale = l.pixelHinting = l.noClose = true;
        cases.push_back({"bitmap fill with every flag", l});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LineStyle& in = c.line;
        auto style = ReadWholeLine(4, in);
        EXPECT_EQ(style->width, in.width);
        EXPECT_EQ(style->startCap, in.startCap);
        EXPECT_EQ(style->endCap, in.endCap);
        EXPECT_EQ(style->joinStyle, in.joinStyle);
        EXPECT_EQ(style->miterLimit, in.joinStyle == 2 ? in.miterLimit / 256.0f : 3.0f);
        EXPECT_EQ(style->noHScale, in.noHScale);
        EXPECT_EQ(style->noVScale, in.noVScale);
        EXPECT_EQ(style->pixelHinting, in.pixelHinting);
        EXPECT_EQ(style->noClose, in.noClose);
        EXPECT_EQ(style->hasFill, in.fill.has_value());
        if (in.fill) {
            EXPECT_EQ(style->color, 0u);
            ASSERT_NE(style->fill, nullptr);
            EXPECT_EQ(style->fill->type, in.fill->type);
            // The fill is read exactly as a shape's own fill of the same version.
            auto alone = ReadWholeFill(4, *in.fill);
            EXPECT_EQ(style->fill->color, alone->color);
            EXPECT_EQ(style->fill->matrix, alone->matrix);
            EXPECT_EQ(style->fill->bitmapId, alone->bitmapId);
            EXPECT_EQ(style->fill->gradient != nullptr, alone->gradient != nullptr);
            if (alone->gradient) {
                EXPECT_EQ(style->fill->gradient->records, alone->gradient->records);
                EXPECT_EQ(style->fill->gradient->focalPoint, alone->gradient->focalPoint);
            }
        } else {
            EXPECT_EQ(style->color, Rgba(in.color.r, in.color.g, in.color.b, in.color.a));
            EXPECT_EQ(style->fill, nullptr);
        }
    }
}

TEST(ShapeLineStyles, ALineStyle2WithAnUnknownFillFailsWithTheFillMessage) {
    LineStyle l;
    FillStyle bad;
    bad.type = 0x44;
    l.fill = bad;
    std::vector<uint8_t> bytes = LineBytes(4, l);
    EXPECT_EQ(ReadFailure([&] {
                  SwfBitReader r = ReaderOver(bytes);
                  SwfShapeParser::ReadLineStyle(r, 4);
              }),
              "Unknown fill style type 0x44.");
}

TEST(ShapeStyleArrays, CountByte0xFFMeans255StylesInVersion1AndAWideCountLater) {
    struct Case {
        int version;
        size_t count;
    };
    const Case cases[] = {{1, 0}, {1, 254}, {1, 255}, {2, 255}, {2, 300}, {3, 256}, {4, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version) + " count " + std::to_string(c.count));
        std::vector<FillStyle> fills;
        std::vector<LineStyle> lines;
        for (size_t i = 0; i < c.count; ++i) {
            fills.push_back(FillStyle::Solid({static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 0, 255}));
            LineStyle l;
            l.width = static_cast<uint16_t>(i);
            lines.push_back(l);
        }
        ShapeWriter w(c.version);
        w.FillStyles(fills).LineStyles(lines);
        const std::vector<uint8_t> bytes = w.Take();
        if (c.count == 255) {
            EXPECT_EQ(bytes[0], 0xFF);
        }

        SwfBitReader reader = ReaderOver(bytes);
        SwfShapeData shape;
        shape.fillStyles.push_back(std::make_shared<SwfFillStyle>());  // appended after what is there
        SwfShapeParser::ReadFillStyles(reader, shape, c.version);
        SwfShapeParser::ReadLineStyles(reader, shape, c.version);
        EXPECT_EQ(reader.Remaining(), 0);
        ASSERT_EQ(shape.fillStyles.size(), c.count + 1);
        ASSERT_EQ(shape.lineStyles.size(), c.count);
        for (size_t i = 0; i < c.count; ++i) {
            EXPECT_EQ(shape.fillStyles[i + 1]->color, Rgba(uint8_t(i), uint8_t(i >> 8), 0, 255));
            EXPECT_EQ(shape.lineStyles[i]->width, static_cast<int32_t>(i));
        }

        SwfBitReader skipper = ReaderOver(bytes);
        SwfShapeParser::SkipStyleArrays(skipper, c.version);
        EXPECT_EQ(skipper.Remaining(), 0);
    }
}

TEST(ShapeStyleArrays, DataEndingInsideAStyleFailsWithTheReadersMessageAtTheAbsoluteOffset) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int version;
        bool lines;  // read a line array instead of a fill array
        std::string expected;
    };
    // Bodies sit after 3 junk bytes, so messages must carry absolute offsets.
    const auto at = [](std::vector<uint8_t> b) {
        b.insert(b.begin(), {0xEE, 0xEE, 0xEE});
        return b;
    };
    const std::vector<Case> cases = {
        {"no count byte", at({}), 3, false, ByteOverrun(1, 3, 3)},
        {"wide count cut", at({0xFF, 0x01}), 2, false, ByteOverrun(2, 4, 5)},
        {"solid colour cut", at({1, 0x00, 1, 2, 3}), 3, false, ByteOverrun(1, 8, 8)},
        {"matrix cut", at({1, 0x10}), 3, false, BitOverrun(5)},
        {"gradient stop cut", at({1, 0x10, 0x00, 0x02, 0, 1, 2}), 1, false, ByteOverrun(1, 10, 10)},
        {"focal point cut", at({1, 0x13, 0x00, 0x01, 0, 1, 2, 3, 4, 0x01}), 3, false, ByteOverrun(2, 12, 13)},
        {"bitmap id cut", at({1, 0x41, 0x05}), 3, false, ByteOverrun(2, 5, 6)},
        {"line colour cut", at({1, 20, 0, 1, 2}), 2, true, ByteOverrun(1, 8, 8)},
        {"line style 2 flags cut", at({1, 20, 0, 0x00}), 4, true, BitOverrun(7)},
        {"miter limit cut", at({1, 20, 0, 0x20, 0x00}), 4, true, ByteOverrun(2, 8, 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string failure = ReadFailure([&] {
            SwfBitReader r = ReaderOver(c.bytes);
            r.SetWindow(3, static_cast<int64_t>(c.bytes.size()) - 3);
            SwfShapeData shape;
            if (c.lines) {
                SwfShapeParser::ReadLineStyles(r, shape, c.version);
            } else {
                SwfShapeParser::ReadFillStyles(r, shape, c.version);
            }
        });
        EXPECT_EQ(failure, c.expected);
        // Skipping fails at the very same place.
        const std::string skipFailure = ReadFailure([&] {
            SwfBitReader r = ReaderOver(c.bytes);
            r.SetWindow(3, static_cast<int64_t>(c.bytes.size()) - 3);
            const int32_t count = SwfShapeParser::ReadStyleCount(r, c.version);
            for (int32_t i = 0; i < count; ++i) {
                if (c.lines) {
                    SwfShapeParser::SkipLineStyle(r, c.version);
                } else {
                    SwfShapeParser::SkipFillStyle(r, c.version);
                }
            }
        });
        EXPECT_EQ(skipFailure, c.expected);
    }
}

TEST(ShapeColors, ColoursAlignFirstAndPackRedIntoTheLowestByte) {
    SwfBitReader reader = ReaderOver({0x80, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77});
    reader.ReadUB(1);  // a partial byte the colour must skip
    EXPECT_EQ(SwfShapeParser::ReadColor(reader, false), 0xFF332211u);
    EXPECT_EQ(SwfShapeParser::ReadRgba(reader), 0x77665544u);
    EXPECT_EQ(reader.Remaining(), 0);
}
