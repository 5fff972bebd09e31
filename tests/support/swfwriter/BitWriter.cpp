#include "tests/support/swfwriter/BitWriter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>

namespace TestSwf {

namespace {

int32_t ToFixed(double v, double scale) { return static_cast<int32_t>(std::lround(v * scale)); }

// A bit-count field of `fieldBits` bits cannot describe wider values; asking for one is
// a mistake in the test, not a malformed fixture (force a smaller width for that).
int CheckedCount(int bits, int fieldBits, const char* what) {
    if (bits < 0 || bits >= (1 << fieldBits)) {
        throw std::logic_error(std::string(what) + ": bit count " + std::to_string(bits) + " does not fit its " +
                               std::to_string(fieldBits) + "-bit field");
    }
    return bits;
}

}  // namespace

Matrix Matrix::Translate(int32_t x, int32_t y) {
    Matrix m;
    m.translateX = x;
    m.translateY = y;
    return m;
}

Matrix Matrix::Scale(double sx, double sy, int32_t x, int32_t y) {
    Matrix m;
    m.hasScale = true;
    m.scaleX = ToFixed(sx, 65536.0);
    m.scaleY = ToFixed(sy, 65536.0);
    m.translateX = x;
    m.translateY = y;
    return m;
}

int BitWriter::SignedBits(int32_t v) {
    if (v == 0) return 0;
    // Magnitude bits of v (or of ~v for negatives) plus the sign bit.
    uint32_t magnitude = v < 0 ? ~static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    return std::bit_width(magnitude) + 1;
}

int BitWriter::UnsignedBits(uint32_t v) { return std::bit_width(v); }

void BitWriter::WriteUB(uint32_t value, int n) {
    if (n < 0 || n > 32) throw std::logic_error("WriteUB: width " + std::to_string(n) + " outside 0..32");
    for (int i = n - 1; i >= 0; --i) {
        if (bitCount_ == 0) bytes_.push_back(0);
        if ((value >> i) & 1u) bytes_.back() |= static_cast<uint8_t>(0x80u >> bitCount_);
        bitCount_ = (bitCount_ + 1) & 7;
    }
}

void BitWriter::WriteSB(int32_t value, int n) {
    uint32_t bits = static_cast<uint32_t>(value);
    if (n < 32) bits &= (1u << n) - 1u;
    WriteUB(bits, n);
}

void BitWriter::WriteFB(double value, int n) { WriteSB(ToFixed(value, 65536.0), n); }

void BitWriter::WriteU8(uint8_t v) {
    Align();
    bytes_.push_back(v);
}

void BitWriter::WriteU16(uint16_t v) {
    WriteU8(static_cast<uint8_t>(v));
    WriteU8(static_cast<uint8_t>(v >> 8));
}

void BitWriter::WriteU32(uint32_t v) {
    WriteU16(static_cast<uint16_t>(v));
    WriteU16(static_cast<uint16_t>(v >> 16));
}

void BitWriter::WriteFixed8(double v) { WriteU16(static_cast<uint16_t>(ToFixed(v, 256.0))); }

void BitWriter::WriteFixed16(double v) { WriteS32(ToFixed(v, 65536.0)); }

void BitWriter::WriteFloat(float v) { WriteU32(std::bit_cast<uint32_t>(v)); }

void BitWriter::WriteDouble(double v) {
    uint64_t bits = std::bit_cast<uint64_t>(v);
    WriteU32(static_cast<uint32_t>(bits));
    WriteU32(static_cast<uint32_t>(bits >> 32));
}

void BitWriter::WriteEncodedU32(uint32_t v) {
    do {
        uint8_t byte = static_cast<uint8_t>(v & 0x7F);
        v >>= 7;
        if (v != 0) byte |= 0x80;
        WriteU8(byte);
    } while (v != 0);
}

void BitWriter::WriteBytes(std::span<const uint8_t> bytes) {
    Align();
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void BitWriter::WriteBytes(std::string_view bytes) {
    WriteBytes(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

void BitWriter::WriteString(std::string_view text) {
    WriteBytes(text);
    WriteU8(0);
}

void BitWriter::WriteShortString(std::string_view text) {
    if (text.size() > 255) throw std::logic_error("WriteShortString: text longer than 255 bytes");
    WriteU8(static_cast<uint8_t>(text.size()));
    WriteBytes(text);
}

void BitWriter::WriteRgb(uint8_t r, uint8_t g, uint8_t b) {
    WriteU8(r);
    WriteU8(g);
    WriteU8(b);
}

void BitWriter::WriteRgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    WriteRgb(r, g, b);
    WriteU8(a);
}

void BitWriter::WriteRect(const Rect& r) {
    int bits = r.bits >= 0 ? r.bits
                           : std::max({SignedBits(r.xMin), SignedBits(r.xMax), SignedBits(r.yMin), SignedBits(r.yMax)});
    CheckedCount(bits, 5, "RECT");
    Align();
    WriteUB(static_cast<uint32_t>(bits), 5);
    WriteSB(r.xMin, bits);
    WriteSB(r.xMax, bits);
    WriteSB(r.yMin, bits);
    WriteSB(r.yMax, bits);
    Align();
}

void BitWriter::WriteMatrix(const Matrix& m) {
    Align();
    WriteBit(m.hasScale);
    if (m.hasScale) {
        int bits = m.scaleBits >= 0 ? m.scaleBits : std::max(SignedBits(m.scaleX), SignedBits(m.scaleY));
        WriteUB(static_cast<uint32_t>(CheckedCount(bits, 5, "MATRIX scale")), 5);
        WriteSB(m.scaleX, bits);
        WriteSB(m.scaleY, bits);
    }
    WriteBit(m.hasRotate);
    if (m.hasRotate) {
        int bits = m.rotateBits >= 0 ? m.rotateBits : std::max(SignedBits(m.rotateSkew0), SignedBits(m.rotateSkew1));
        WriteUB(static_cast<uint32_t>(CheckedCount(bits, 5, "MATRIX rotate")), 5);
        WriteSB(m.rotateSkew0, bits);
        WriteSB(m.rotateSkew1, bits);
    }
    int bits = m.translateBits >= 0 ? m.translateBits : std::max(SignedBits(m.translateX), SignedBits(m.translateY));
    WriteUB(static_cast<uint32_t>(CheckedCount(bits, 5, "MATRIX translate")), 5);
    WriteSB(m.translateX, bits);
    WriteSB(m.translateY, bits);
    Align();
}

void BitWriter::WriteColorTransform(const ColorTransform& c) { WriteColorTransform(c, 3); }

void BitWriter::WriteColorTransformWithAlpha(const ColorTransform& c) { WriteColorTransform(c, 4); }

void BitWriter::WriteColorTransform(const ColorTransform& c, int terms) {
    int bits = c.bits;
    if (bits < 0) {
        bits = 0;
        for (int i = 0; i < terms; ++i) {
            if (c.hasMult) bits = std::max(bits, SignedBits(c.mult[i]));
            if (c.hasAdd) bits = std::max(bits, SignedBits(c.add[i]));
        }
    }
    CheckedCount(bits, 4, "CXFORM");
    Align();
    WriteBit(c.hasAdd);
    WriteBit(c.hasMult);
    WriteUB(static_cast<uint32_t>(bits), 4);
    if (c.hasMult) {
        for (int i = 0; i < terms; ++i) WriteSB(c.mult[i], bits);
    }
    if (c.hasAdd) {
        for (int i = 0; i < terms; ++i) WriteSB(c.add[i], bits);
    }
    Align();
}

std::vector<uint8_t> BitWriter::Take() {
    std::vector<uint8_t> out = std::move(bytes_);
    bytes_.clear();
    bitCount_ = 0;
    return out;
}

}  // namespace TestSwf
