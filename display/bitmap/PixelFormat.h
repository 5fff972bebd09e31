#pragma once
// Stored pixel format of bitmap surfaces and the premultiplication rounding that
// script-visible values imitate.
//
// A stored word holds the bytes R, G, B, A in memory order (as a little-endian word:
// A << 24 | B << 16 | G << 8 | R), straight alpha. Script values are ARGB
// (A << 24 | R << 16 | G << 8 | B). The two tables are constant-initialised, so they
// are ready before any code runs and may be read from any thread.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

static_assert(std::endian::native == std::endian::little,
              "stored pixel words rely on a little-endian layout (bytes R, G, B, A)");

// Entry [a * 256 + c] = (a * c + 127) / 255 for a = 0..254; row 255 holds c itself.
extern const std::array<uint8_t, 65536> PremultiplyTable;

// Entry [a * 256 + p] straightens the premultiplied channel p of alpha a: 0 for a = 0 or
// p = 0, p for a = 255, else (255 * p + a - 128) / a limited to 255, the smallest
// straight value whose premultiplied value reaches p. Compositing on the processor
// stores its results through it.
extern const std::array<uint8_t, 65536> StoredStraightTable;

// 16.16 fixed-point factors by alpha: (factor[a] * p + 32768) >> 16 turns a
// premultiplied channel p back into a straight one. Fixed values, not a formula:
// script-visible rounding depends on every entry.
extern const std::array<uint32_t, 256> ReciprocalTable;

struct StoredBytes {
    uint8_t r;
    uint8_t g;
    uint8_t b;
    uint8_t a;
};

struct PixelFormat {
    static constexpr uint32_t MakeStored(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
    }
    static constexpr uint8_t StoredR(uint32_t word) { return uint8_t(word); }
    static constexpr uint8_t StoredG(uint32_t word) { return uint8_t(word >> 8); }
    static constexpr uint8_t StoredB(uint32_t word) { return uint8_t(word >> 16); }
    static constexpr uint8_t StoredA(uint32_t word) { return uint8_t(word >> 24); }

    // Swaps red and blue: ARGB <-> stored word (the same operation both ways).
    static constexpr uint32_t SwapRedBlue(uint32_t value) {
        return (value & 0xFF00FF00u) | (value >> 16 & 0xFFu) | (value & 0xFFu) << 16;
    }

    // ARGB value to stored word; alpha becomes 255 on an opaque surface.
    static uint32_t ToStored(uint32_t argb, bool transparent);
    // Each colour channel c becomes (c * a + 127) / 255.
    static uint32_t PremultiplyArgb(uint32_t argb);
    // Stored word to the ARGB value a premultiplied store would give back.
    static uint32_t RoundTripStored(uint32_t stored);
    // The straight value v nearest the reciprocal estimate with (a * v + 127) / 255 == p.
    static uint8_t UnpremultiplyChannel(uint8_t p, uint8_t a);
    static StoredBytes UnpremultiplyPixel(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    // Premultiplied stored words to straight ones, in place.
    static void UnpremultiplyStoredPixels(uint32_t* words, size_t count);
    // The stored pixel with its alpha scaled by a mask alpha m (m = 255 keeps it).
    static uint32_t MultiplyAlpha(uint32_t stored, uint8_t m);
    // Source over destination in single precision on straight stored words.
    static uint32_t BlendOverStraight(uint32_t source, uint32_t destination, bool destinationTransparent);
};

// Source over destination on stored words in integer arithmetic, the way copies
// with merged alpha composite.
uint32_t OverAvm2(uint32_t source, uint32_t destination, bool destinationTransparent);
