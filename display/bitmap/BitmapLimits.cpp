#include "display/bitmap/BitmapLimits.h"

#include <algorithm>

#include "gfx/Graphics.h"

int BitmapLimits::ClampMaxTextureSize(int reported) {
    const int size = reported > 0 ? reported : FallbackMaxTextureSize;
    return std::clamp(size, SmallestMaxTextureSize, LargestMaxTextureSize);
}

int BitmapLimits::MaxTextureSize() {
    // Kept from the first use: surfaces made earlier must keep agreeing with later ones
    // about which of them are oversized.
    static const int size = ClampMaxTextureSize(Gfx::GraphicsDeviceInfo::GetMaxTextureSize());
    return size;
}

int BitmapLimits::DownscaleFactor(int width, int height) {
    const int64_t edge = std::max<int64_t>(std::max(width, height), 1);
    const int64_t limit = MaxTextureSize();
    return int(std::max<int64_t>(1, (edge + limit - 1) / limit));
}
