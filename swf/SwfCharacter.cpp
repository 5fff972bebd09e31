#include "swf/SwfCharacter.h"

const uint8_t* SwfBinaryDataCharacter::Bytes() const noexcept {
    if (!dataSlice.IsEmpty()) return dataSlice.Data();
    return data && !data->empty() ? data->data() : nullptr;
}

int32_t SwfBinaryDataCharacter::ByteCount() const noexcept {
    if (!dataSlice.IsEmpty()) return dataSlice.length;
    return data ? static_cast<int32_t>(data->size()) : 0;
}
