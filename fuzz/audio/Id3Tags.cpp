// The ID3 tag reader behind Sound.loadSound's id3 object, driven past the header checks:
// the first input byte picks the major version (2, 3 or 4), the header flags and whether
// the declared size is true, too large or too small; the rest are the frames. Every read
// must stay inside the data, every pair has a four-character id and a text without NUL,
// and the same pairs come back when the bytes are read again.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/codecs/Id3Tag.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    const uint8_t control = data[0];
    const uint8_t version = static_cast<uint8_t>(2 + control % 3);
    const uint8_t flags = (control & 0x08) ? 0x40 : 0x00;  // extended header
    const uint32_t frames = static_cast<uint32_t>(size - 1);
    uint32_t declared = frames;
    if (control & 0x10) declared = frames + 1 + (control >> 5) * 977u;
    if ((control & 0x20) && frames > 0) declared = frames / 2;
    declared &= 0x0FFFFFFF;

    std::vector<uint8_t> bytes = {'I', 'D', '3', version, 0, flags};
    for (int shift = 21; shift >= 0; shift -= 7) bytes.push_back(static_cast<uint8_t>((declared >> shift) & 0x7F));
    bytes.insert(bytes.end(), data + 1, data + size);

    const Audio::Id3Tag::Fields fields = Audio::Id3Tag::Read(bytes.data(), static_cast<int32_t>(bytes.size()));
    for (const auto& [id, text] : fields) {
        if (id.size() != 4) __builtin_trap();
        for (char16_t unit : text)
            if (unit == 0) __builtin_trap();
    }
    if (Audio::Id3Tag::Read(bytes.data(), static_cast<int32_t>(bytes.size())) != fields) __builtin_trap();
    return 0;
}
