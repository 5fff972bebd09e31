#pragma once
// Fixtures for the reader tests: shared buffers from byte lists, and a minimal
// most-significant-bit-first packer for building bit-field records.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "swf/SwfByteBlock.h"

inline SwfByteBlock MakeBuffer(std::vector<uint8_t> bytes) {
    return std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
}

class BitPacker {
public:
    BitPacker& UB(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) Bit((value >> i) & 1u);
        return *this;
    }
    BitPacker& SB(int32_t value, int bits) { return UB(static_cast<uint32_t>(value), bits); }
    BitPacker& Align() {
        while (used_ != 0) Bit(0);
        return *this;
    }
    BitPacker& Bytes(std::initializer_list<uint8_t> bytes) {
        Align();
        out_.insert(out_.end(), bytes);
        return *this;
    }
    std::vector<uint8_t> Take() {
        Align();
        return out_;
    }

private:
    void Bit(uint32_t bit) {
        if (used_ == 0) out_.push_back(0);
        out_.back() |= static_cast<uint8_t>(bit << (7 - used_));
        used_ = (used_ + 1) % 8;
    }

    std::vector<uint8_t> out_;
    int used_ = 0;
};
