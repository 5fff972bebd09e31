#pragma once
// Key hashes of Dictionary and HashSet. The values are fixed (they decide
// bucket order and therefore nothing observable, but benchmarks and tests rely
// on them), so they are written out here rather than taken from std::hash.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace HashDetail {

inline constexpr uint64_t FnvOffsetBasis = 0xCBF29CE484222325ull;
inline constexpr uint64_t FnvPrime = 0x100000001B3ull;
inline constexpr uint64_t BlockSeed = 0x9E3779B97F4A7C15ull;
inline constexpr uint64_t BlockMultiplier = 0xBF58476D1CE4E5B9ull;
inline constexpr uint64_t TailMultiplier = 0x94D049BB133111EBull;

// 64-bit FNV-1a over bytes in memory order.
inline uint64_t Fnv1a64(const void* data, size_t size) noexcept {
    const auto* bytes = static_cast<const unsigned char*>(data);
    uint64_t h = FnvOffsetBasis;
    for (size_t i = 0; i < size; ++i) {
        h ^= bytes[i];
        h *= FnvPrime;
    }
    return h;
}

// Little-endian load of `size` (at most 8) bytes; missing high bytes are zero.
inline uint64_t LoadLittleEndian(const unsigned char* p, size_t size) noexcept {
    uint64_t word = 0;
    std::memcpy(&word, p, size);  // memcpy, not a cast: the text may sit at any alignment
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

// Block mix over a byte run: 8-byte little-endian words, then the 0 to 7 bytes
// left packed into one word. Over UTF-16 text the tail is 0 to 3 units, unit i
// at bits 16 x i, as the little-endian load of the bytes gives it.
inline uint64_t BlockHash(const void* data, size_t byteLength) noexcept {
    const auto* p = static_cast<const unsigned char*>(data);
    uint64_t h = static_cast<uint64_t>(byteLength) ^ BlockSeed;
    size_t left = byteLength;
    while (left >= 8) {
        h = (h ^ LoadLittleEndian(p, 8)) * BlockMultiplier;
        h ^= h >> 31;
        p += 8;
        left -= 8;
    }
    if (left != 0) {
        h = (h ^ LoadLittleEndian(p, left)) * TailMultiplier;
        h ^= h >> 29;
    }
    return h ^ (h >> 32);
}

}  // namespace HashDetail

// The hash of a UTF-16 text; equal to DefaultHash<std::u16string> of the same units.
inline uint64_t HashUtf16(std::u16string_view text) noexcept {
    return HashDetail::BlockHash(text.data(), text.size() * sizeof(char16_t));
}

// Types without a specialisation here bring their own (or pass a hash functor).
template <class K>
struct DefaultHash;

template <class K>
    requires(std::is_integral_v<K> || std::is_enum_v<K> || std::is_pointer_v<K>)
struct DefaultHash<K> {
    uint64_t operator()(K key) const noexcept { return HashDetail::Fnv1a64(&key, sizeof key); }
};

template <>
struct DefaultHash<std::u16string> {
    uint64_t operator()(const std::u16string& text) const noexcept { return HashUtf16(text); }
};

template <>
struct DefaultHash<std::u16string_view> {
    uint64_t operator()(std::u16string_view text) const noexcept { return HashUtf16(text); }
};

// UTF-8 and byte strings: the same block mix over their bytes.
template <>
struct DefaultHash<std::string> {
    uint64_t operator()(const std::string& text) const noexcept {
        return HashDetail::BlockHash(text.data(), text.size());
    }
};

template <>
struct DefaultHash<std::string_view> {
    uint64_t operator()(std::string_view text) const noexcept {
        return HashDetail::BlockHash(text.data(), text.size());
    }
};
