#pragma once
// The fuzz targets' view of their input: values are taken from the front, and every
// read past the end answers 0, so every choice a target makes has a defined value.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool Empty() const { return pos_ >= size_; }
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // Little-endian, as SWF fields are.
    uint16_t U16() { return uint16_t(Byte() | Byte() << 8); }
    // Big-endian, so a seed reads as the value it spells.
    uint32_t Word() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value = value << 8 | Byte();
        return value;
    }
    uint32_t Below(uint32_t n) { return Byte() % n; }
    // Any float bit pattern, NaNs and infinities included.
    float Float() {
        const uint32_t bits = Word();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // Mostly small values from low to low + span - 1, so that calls get past argument
    // checks; sometimes any 32-bit value.
    int32_t Small(int32_t low, int32_t span) {
        return (Byte() & 0x80) ? int32_t(Word()) : int32_t(Byte() % span) + low;
    }
    bool Chance(uint32_t outOf256) { return Byte() < outOf256; }
    std::vector<uint8_t> Bytes(size_t n) {
        std::vector<uint8_t> out;
        while (n-- > 0 && !Empty()) out.push_back(Byte());
        return out;
    }
    // A coordinate mostly near an edge of the given length, sometimes far outside it.
    int Coordinate(int edge) {
        const uint8_t b = Byte();
        if (b == 255) return int(Word());
        return int(b % (edge + 2)) - 1;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};
