#pragma once
// Size limits of bitmap surfaces and their GPU copies.

#include <cstdint>

struct BitmapLimits {
    // A surface whose edge exceeds MaxTextureSize keeps its full size on the processor
    // (and a reduced GPU copy) only up to this many pixels, 512 MiB of words.
    static constexpr int64_t MaxOversizedPixels = 134217728;
    static constexpr int SmallestMaxTextureSize = 2048;
    static constexpr int LargestMaxTextureSize = 16384;
    // Used when the graphics layer reports no usable size.
    static constexpr int FallbackMaxTextureSize = 4096;

    // The largest edge of a surface's GPU copy; read from the graphics layer on first
    // use and kept for the process's life.
    static int MaxTextureSize();
    // The rule MaxTextureSize applies to the graphics layer's value.
    static int ClampMaxTextureSize(int reported);
    // ceil(max(width, height) / MaxTextureSize), at least 1.
    static int DownscaleFactor(int width, int height);
};
