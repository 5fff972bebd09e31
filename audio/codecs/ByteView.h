#pragma once
// A bounds-checked read view of bytes that the caller owns.

#include <cstdint>

#include "base/core/Exception.h"

namespace Audio {

struct ByteView {
    const uint8_t* data = nullptr;
    int32_t length = 0;

    // IndexOutOfRangeException for a position outside the view (negative ones included:
    // they compare as large unsigned numbers).
    uint8_t At(int64_t position) const {
        if (position < 0 || static_cast<uint64_t>(position) >= static_cast<uint32_t>(length) || length <= 0)
            throw IndexOutOfRangeException(ExceptionText::IndexOutOfRange);
        return data[position];
    }
};

}  // namespace Audio
