#include "display/codecs/GifDecoder.h"

#include <algorithm>
#include <array>
#include <exception>
#include <new>

#include "gfx/Texture.h"

namespace {

// Position and end of the input; every read checks the bytes left first, and a read
// past the end is sticky.
class GifReader {
public:
    GifReader(const uint8_t* data, size_t length) : data_(data), length_(length) {}

    bool Failed() const { return failed_; }
    size_t Left() const { return failed_ ? 0 : length_ - position_; }

    uint8_t Byte() {
        if (Left() < 1) {
            failed_ = true;
            return 0;
        }
        return data_[position_++];
    }
    uint16_t Word() {
        if (Left() < 2) {
            failed_ = true;
            return 0;
        }
        const uint16_t value = uint16_t(data_[position_] | data_[position_ + 1] << 8);
        position_ += 2;
        return value;
    }
    const uint8_t* Take(size_t count) {
        if (Left() < count) {
            failed_ = true;
            return nullptr;
        }
        const uint8_t* start = data_ + position_;
        position_ += count;
        return start;
    }
    // Sub-blocks up to the zero terminator; appended to out when given. A missing
    // terminator ends the data (a truncated file still yields what it holds).
    void SubBlocks(std::vector<uint8_t>* out) {
        while (Left() > 0) {
            const uint8_t size = Byte();
            if (size == 0) return;
            const size_t count = std::min<size_t>(size, Left());
            const uint8_t* block = Take(count);
            if (out) out->insert(out->end(), block, block + count);
        }
    }

private:
    const uint8_t* data_;
    size_t length_;
    size_t position_ = 0;
    bool failed_ = false;
};

constexpr int32_t MaxCodes = 4096;

// Row order of an interlaced image: the four passes of the format.
struct InterlacePass {
    int32_t start;
    int32_t step;
};
constexpr InterlacePass Passes[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};

// Maps the n-th decoded row to its row in the image (top-down).
std::vector<int32_t> RowOrder(int32_t rows, bool interlaced) {
    std::vector<int32_t> order;
    order.reserve(size_t(rows));
    if (!interlaced) {
        for (int32_t y = 0; y < rows; ++y) order.push_back(y);
        return order;
    }
    for (const InterlacePass& pass : Passes) {
        for (int32_t y = pass.start; y < rows; y += pass.step) order.push_back(y);
    }
    return order;
}

// Decodes LZW codes into colour indices, handing each index to emit until count
// indices are out, the end code comes, or the data is exhausted or invalid.
template <typename Emit>
void DecodeLzw(const std::vector<uint8_t>& codes, int32_t minimumCodeSize, int64_t count, Emit&& emit) {
    std::array<uint16_t, MaxCodes> prefix{};
    std::array<uint8_t, MaxCodes> suffix{};
    std::array<uint8_t, MaxCodes> first{};
    std::array<uint8_t, MaxCodes> stack{};
    const int32_t clear = 1 << minimumCodeSize;
    const int32_t end = clear + 1;
    for (int32_t i = 0; i < clear; ++i) {
        suffix[size_t(i)] = uint8_t(i);
        first[size_t(i)] = uint8_t(i);
    }
    int32_t codeSize = minimumCodeSize + 1;
    int32_t next = clear + 2;
    int32_t previous = -1;
    uint32_t bits = 0;
    int32_t bitCount = 0;
    size_t position = 0;
    int64_t produced = 0;
    while (produced < count) {
        while (bitCount < codeSize) {
            if (position >= codes.size()) return;
            bits |= uint32_t(codes[position++]) << bitCount;
            bitCount += 8;
        }
        const int32_t code = int32_t(bits & ((1u << codeSize) - 1));
        bits >>= codeSize;
        bitCount -= codeSize;
        if (code == clear) {
            codeSize = minimumCodeSize + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (code == end) return;
        if (previous < 0) {
            if (code >= clear) return;  // a first code must be a literal
            emit(uint8_t(code));
            ++produced;
            previous = code;
            continue;
        }
        int32_t walk;
        size_t depth = 0;
        uint8_t head;
        if (code < next) {
            walk = code;
            head = first[size_t(code)];
        } else if (code == next) {
            // The string being defined: the previous one plus its own first index.
            head = first[size_t(previous)];
            stack[depth++] = head;
            walk = previous;
        } else {
            return;
        }
        // Every entry's prefix is an earlier entry, so the walk ends within MaxCodes steps.
        while (walk >= clear && depth < stack.size()) {
            stack[depth++] = suffix[size_t(walk)];
            walk = prefix[size_t(walk)];
        }
        if (walk >= clear) return;
        if (depth < stack.size()) stack[depth++] = uint8_t(walk);
        while (depth > 0 && produced < count) {
            emit(stack[--depth]);
            ++produced;
        }
        if (next < MaxCodes) {
            prefix[size_t(next)] = uint16_t(previous);
            suffix[size_t(next)] = head;
            first[size_t(next)] = first[size_t(previous)];
            ++next;
            if (next == (1 << codeSize) && codeSize < 12) ++codeSize;
        }
        previous = code;
    }
}

}  // namespace

bool GifDecoder::DecodeFirstImagePixels(const uint8_t* data, size_t length, int32_t& width, int32_t& height,
                                        std::vector<Color32>& pixels) {
    width = 0;
    height = 0;
    pixels.clear();
    if (data == nullptr || length < 10 || data[0] != 'G' || data[1] != 'I' || data[2] != 'F') return false;
    GifReader reader(data, length);
    reader.Take(6);
    const int32_t screenWidth = reader.Word();
    const int32_t screenHeight = reader.Word();
    if (screenWidth == 0 || screenHeight == 0 || screenWidth > MaxSide || screenHeight > MaxSide ||
        int64_t(screenWidth) * screenHeight > MaxPixels) {
        return false;
    }
    const uint8_t screenFlags = reader.Byte();
    reader.Byte();  // background index: uncovered pixels stay transparent
    reader.Byte();  // aspect ratio
    const uint8_t* globalTable = nullptr;
    int32_t globalEntries = 0;
    if (screenFlags & 0x80) {
        globalEntries = 2 << (screenFlags & 7);
        globalTable = reader.Take(size_t(globalEntries) * 3);
    }
    if (reader.Failed()) return false;

    int32_t transparentIndex = -1;
    while (true) {
        const uint8_t introducer = reader.Byte();
        if (reader.Failed() || introducer == 0x3B) return false;  // no image before the end
        if (introducer == 0x21) {
            const uint8_t label = reader.Byte();
            if (label == 0xF9) {
                // The control block's first sub-block holds flags, delay and the index.
                const uint8_t size = reader.Byte();
                const size_t taken = std::min<size_t>(size, reader.Left());
                const uint8_t* block = reader.Take(taken);
                if (taken >= 4 && block != nullptr) transparentIndex = (block[0] & 1) ? block[3] : -1;
                if (size == 0) continue;
            }
            reader.SubBlocks(nullptr);
            continue;
        }
        if (introducer != 0x2C) return false;
        break;
    }

    const int32_t left = reader.Word();
    const int32_t top = reader.Word();
    const int32_t imageWidth = reader.Word();
    const int32_t imageHeight = reader.Word();
    const uint8_t imageFlags = reader.Byte();
    const uint8_t* table = globalTable;
    int32_t entries = globalEntries;
    if (imageFlags & 0x80) {
        entries = 2 << (imageFlags & 7);
        table = reader.Take(size_t(entries) * 3);
    }
    const int32_t minimumCodeSize = reader.Byte();
    if (reader.Failed() || table == nullptr || minimumCodeSize < 1 || minimumCodeSize > 11) return false;
    std::vector<uint8_t> codes;
    reader.SubBlocks(&codes);

    std::array<Color32, 256> colours{};
    for (int32_t i = 0; i < entries && i < 256; ++i) {
        if (i == transparentIndex) continue;
        colours[size_t(i)] = Color32{table[i * 3], table[i * 3 + 1], table[i * 3 + 2], 255};
    }

    pixels.assign(size_t(screenWidth) * size_t(screenHeight), Color32{});
    const std::vector<int32_t> rows = RowOrder(imageHeight, (imageFlags & 0x40) != 0);
    int64_t index = 0;
    const int64_t count = imageWidth > 0 ? int64_t(imageWidth) * imageHeight : 0;
    DecodeLzw(codes, minimumCodeSize, count, [&](uint8_t colourIndex) {
        const int32_t x = left + int32_t(index % imageWidth);
        const int32_t y = top + rows[size_t(index / imageWidth)];
        ++index;
        if (x >= screenWidth || y >= screenHeight) return;
        pixels[size_t(screenHeight - 1 - y) * size_t(screenWidth) + size_t(x)] = colours[colourIndex];
    });
    width = screenWidth;
    height = screenHeight;
    return true;
}

std::shared_ptr<Gfx::Texture2D> GifDecoder::DecodeFirstImage(const std::vector<uint8_t>& bytes) {
    return DecodeFirstImage(bytes.data(), bytes.size());
}

std::shared_ptr<Gfx::Texture2D> GifDecoder::DecodeFirstImage(const uint8_t* data, size_t length) {
    try {
        int32_t width = 0;
        int32_t height = 0;
        std::vector<Color32> pixels;
        if (!DecodeFirstImagePixels(data, length, width, height, pixels)) return nullptr;
        auto texture = std::make_shared<Gfx::Texture2D>(width, height, Gfx::TextureFormat::RGBA8, false, true);
        texture->SetWrapMode(Gfx::WrapMode::Clamp);
        texture->SetFilterMode(Gfx::FilterMode::Bilinear);
        texture->SetName("AVM1 MovieClipLoader GIF");
        texture->SetPixels32(pixels);
        texture->Apply(false, false);
        return texture;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return nullptr;
    }
}
