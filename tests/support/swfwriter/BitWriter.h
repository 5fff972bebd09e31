#pragma once
// Byte and bit writer for building SWF fixtures in tests. It writes exactly what it
// is told: bit widths may be forced below what a value needs (the value is then
// truncated to its low bits), so malformed records are as easy to make as good ones.
// Bit fields go most significant bit first; multi-byte integers little-endian.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace TestSwf {

// Rectangle in twips. A negative bits value means "the fewest bits that hold all four".
struct Rect {
    int32_t xMin = 0;
    int32_t xMax = 0;
    int32_t yMin = 0;
    int32_t yMax = 0;
    int bits = -1;
};

// MATRIX with its raw fields: scale and rotate terms are 16.16 fixed values as stored,
// translations in twips. Negative bit counts choose the fewest bits.
struct Matrix {
    bool hasScale = false;
    int32_t scaleX = 0x10000;
    int32_t scaleY = 0x10000;
    int scaleBits = -1;
    bool hasRotate = false;
    int32_t rotateSkew0 = 0;
    int32_t rotateSkew1 = 0;
    int rotateBits = -1;
    int32_t translateX = 0;
    int32_t translateY = 0;
    int translateBits = -1;

    static Matrix Translate(int32_t x, int32_t y);
    // Scale factors given as doubles, rounded to 16.16.
    static Matrix Scale(double sx, double sy, int32_t x = 0, int32_t y = 0);
};

// CXFORM / CXFORMWITHALPHA with raw fields in red, green, blue, alpha order:
// multipliers are 8.8 (256 = unchanged), offsets plain integers. The alpha terms are
// written only by the WITHALPHA form. A negative bit count chooses the fewest bits.
struct ColorTransform {
    bool hasMult = false;
    int32_t mult[4] = {256, 256, 256, 256};
    bool hasAdd = false;
    int32_t add[4] = {0, 0, 0, 0};
    int bits = -1;
};

class BitWriter {
public:
    // Fewest bits for a signed field holding v; 0 for 0, so a group of zeros takes no bits.
    static int SignedBits(int32_t v);
    // Fewest bits for an unsigned field holding v (0 for 0).
    static int UnsignedBits(uint32_t v);

    // n in 0..32; higher bits of value are dropped.
    void WriteUB(uint32_t value, int n);
    void WriteSB(int32_t value, int n);
    // 16.16 fixed value stored as a signed bit field.
    void WriteFB(double value, int n);
    void WriteBit(bool bit) { WriteUB(bit ? 1u : 0u, 1); }
    // Pads the partial byte with zero bits.
    void Align() { bitCount_ = 0; }

    void WriteU8(uint8_t v);
    void WriteU16(uint16_t v);
    void WriteU32(uint32_t v);
    void WriteS16(int16_t v) { WriteU16(static_cast<uint16_t>(v)); }
    void WriteS32(int32_t v) { WriteU32(static_cast<uint32_t>(v)); }
    // 8.8 fixed value, fraction byte first (the frame-rate layout).
    void WriteFixed8(double v);
    // 16.16 fixed value.
    void WriteFixed16(double v);
    void WriteFloat(float v);
    void WriteDouble(double v);
    // Seven bits per byte, low group first; 1 to 5 bytes.
    void WriteEncodedU32(uint32_t v);
    void WriteBytes(std::span<const uint8_t> bytes);
    void WriteBytes(std::string_view bytes);
    // The bytes as given, then a zero byte.
    void WriteString(std::string_view text);
    // A length byte, then the bytes (at most 255).
    void WriteShortString(std::string_view text);
    void WriteRgb(uint8_t r, uint8_t g, uint8_t b);
    void WriteRgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a);

    // Records align before and after, as the reader expects.
    void WriteRect(const Rect& r);
    void WriteMatrix(const Matrix& m);
    void WriteColorTransform(const ColorTransform& c);
    void WriteColorTransformWithAlpha(const ColorTransform& c);

    // Bytes so far; a partial byte is included with its unwritten bits zero.
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    std::vector<uint8_t> Take();
    size_t Size() const { return bytes_.size(); }
    // Bits already used in the last byte (0 when aligned).
    int BitCount() const { return bitCount_; }

private:
    void WriteColorTransform(const ColorTransform& c, int terms);

    std::vector<uint8_t> bytes_;
    int bitCount_ = 0;
};

}  // namespace TestSwf
