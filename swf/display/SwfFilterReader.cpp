#include <string>

#include "swf/display/SwfFilter.h"

namespace {

std::array<uint8_t, 4> ReadRgba(SwfBitReader& reader) {
    std::array<uint8_t, 4> rgba{};
    for (uint8_t& channel : rgba) channel = reader.ReadU8();
    return rgba;
}

// FIXED 16.16. Dividing in double keeps the value exact until the one rounding to float.
float ReadFixed16(SwfBitReader& reader) {
    return static_cast<float>(static_cast<int32_t>(reader.ReadU32()) / 65536.0);
}

// FIXED8 8.8.
float ReadFixed8(SwfBitReader& reader) {
    return static_cast<float>(static_cast<int16_t>(reader.ReadU16()) / 256.0);
}

void ReadFloats(SwfBitReader& reader, int32_t count, std::vector<float>& out) {
    out.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) out.push_back(reader.ReadFloat());
}

// The flag bits that end the shadow, glow and bevel bodies: inner, knockout,
// compositeSource, then onTop when the filter has it, then the passes field.
void ReadTrailingBits(SwfBitReader& reader, SwfFilter& filter, bool hasOnTop, int32_t passBits) {
    filter.inner = reader.ReadUB(1) != 0;
    filter.knockout = reader.ReadUB(1) != 0;
    filter.compositeSource = reader.ReadUB(1) != 0;
    if (hasOnTop) filter.onTop = reader.ReadUB(1) != 0;
    filter.passes = static_cast<int32_t>(reader.ReadUB(passBits));
}

void ReadGradientBody(SwfBitReader& reader, SwfFilter& filter) {
    const int32_t count = reader.ReadU8();
    filter.gradientStops.resize(static_cast<size_t>(count));
    // All colours come first, then all ratios.
    for (SwfGradientRecord& stop : filter.gradientStops) {
        const std::array<uint8_t, 4> rgba = ReadRgba(reader);
        stop.color = SwfPackRgba(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
    for (SwfGradientRecord& stop : filter.gradientStops) stop.ratio = reader.ReadU8();
    filter.blurX = ReadFixed16(reader);
    filter.blurY = ReadFixed16(reader);
    filter.angle = ReadFixed16(reader);
    filter.distance = ReadFixed16(reader);
    filter.strength = ReadFixed8(reader);
    ReadTrailingBits(reader, filter, true, 4);
}

void ReadConvolutionBody(SwfBitReader& reader, SwfFilter& filter) {
    filter.matrixX = reader.ReadU8();
    filter.matrixY = reader.ReadU8();
    filter.divisor = reader.ReadFloat();
    filter.bias = reader.ReadFloat();
    if (filter.matrixX * filter.matrixY > SwfFilter::MaxKernelValues) {
        throw SwfReadException("Convolution kernel size " + std::to_string(filter.matrixX) + "x" +
                               std::to_string(filter.matrixY) + " is out of range.");
    }
    ReadFloats(reader, filter.matrixX * filter.matrixY, filter.matrix);
    filter.defaultColor = ReadRgba(reader);
    reader.ReadUB(6);  // reserved
    filter.clamp = reader.ReadUB(1) != 0;
    filter.preserveAlpha = reader.ReadUB(1) != 0;
    reader.Align();
}

void ReadFilterBody(SwfBitReader& reader, SwfFilter& filter) {
    switch (filter.filterId) {
        case SwfFilter::DropShadow:
            filter.color = ReadRgba(reader);
            filter.blurX = ReadFixed16(reader);
            filter.blurY = ReadFixed16(reader);
            filter.angle = ReadFixed16(reader);
            filter.distance = ReadFixed16(reader);
            filter.strength = ReadFixed8(reader);
            ReadTrailingBits(reader, filter, false, 5);
            break;
        case SwfFilter::Blur:
            filter.blurX = ReadFixed16(reader);
            filter.blurY = ReadFixed16(reader);
            filter.passes = static_cast<int32_t>(reader.ReadUB(5));
            reader.ReadUB(3);  // reserved
            reader.Align();
            break;
        case SwfFilter::Glow:
            filter.color = ReadRgba(reader);
            filter.blurX = ReadFixed16(reader);
            filter.blurY = ReadFixed16(reader);
            filter.strength = ReadFixed8(reader);
            ReadTrailingBits(reader, filter, false, 5);
            break;
        case SwfFilter::Bevel:
            filter.color = ReadRgba(reader);
            filter.highlightColor = ReadRgba(reader);
            filter.blurX = ReadFixed16(reader);
            filter.blurY = ReadFixed16(reader);
            filter.angle = ReadFixed16(reader);
            filter.distance = ReadFixed16(reader);
            filter.strength = ReadFixed8(reader);
            ReadTrailingBits(reader, filter, true, 4);
            break;
        case SwfFilter::GradientGlow:
        case SwfFilter::GradientBevel:
            ReadGradientBody(reader, filter);
            break;
        case SwfFilter::Convolution:
            ReadConvolutionBody(reader, filter);
            break;
        case SwfFilter::ColorMatrix:
            ReadFloats(reader, SwfFilter::ColorMatrixValues, filter.matrix);
            break;
        default:
            break;  // refused by the caller
    }
}

}  // namespace

SwfFilterList SwfFilterReader::ReadFilterList(SwfBitReader& reader) {
    reader.Align();
    const int32_t count = reader.ReadU8();
    SwfFilterList filters;
    filters.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        reader.Align();
        auto filter = std::make_shared<SwfFilter>();
        filter->filterId = reader.ReadU8();
        if (filter->filterId > SwfFilter::LastFileId) {
            throw SwfReadException("Unknown filter id " + std::to_string(filter->filterId) + ".");
        }
        ReadFilterBody(reader, *filter);
        filters.push_back(std::move(filter));
    }
    reader.Align();
    return filters;
}
