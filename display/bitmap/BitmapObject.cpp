#include "display/bitmap/BitmapObject.h"

#include <cmath>

#include "base/gc/GcHeap.h"
#include "display/bitmap/SwfBitmapSurface.h"
#include "gfx/Texture.h"
#include "swf/media/SwfBitmapCharacter.h"

namespace {

// Pixels to twips in float; a result outside 32 bits becomes INT32_MIN.
int32_t PixelsToTwips(int32_t pixels) {
    const float twips = static_cast<float>(pixels) * 20.0f;
    if (!(twips >= -2147483648.0f && twips < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(twips);
}

std::optional<uint8_t> SnappingFromName(std::u16string_view name) {
    if (name == u"never") return PixelSnapping::Never;
    if (name == u"always") return PixelSnapping::Always;
    if (name == u"auto") return PixelSnapping::Auto;
    return std::nullopt;
}

}  // namespace

BitmapObject* BitmapObject::Create() { return GcNew<BitmapObject>(); }

BitmapObject* BitmapObject::CreateForCharacter(std::shared_ptr<SwfBitmapCharacter> character, bool actionScript3Movie) {
    BitmapObject* bitmap = Create();
    bitmap->bitmapCharacter = std::move(character);
    bitmap->smoothing = !actionScript3Movie;
    return bitmap;
}

BitmapObject* BitmapObject::CreateForImage(std::shared_ptr<Gfx::Texture2D> image, bool transparent) {
    BitmapObject* bitmap = Create();
    bitmap->texture = std::move(image);
    bitmap->transparent = transparent;
    bitmap->smoothing = false;
    return bitmap;
}

BitmapObject* BitmapObject::CreateForScript() {
    BitmapObject* bitmap = Create();
    bitmap->smoothing = false;
    return bitmap;
}

int32_t BitmapObject::PictureWidth() const {
    if (bitmapCharacter) return bitmapCharacter->width;
    if (surface) return surface->Width();
    if (texture) return texture->GetWidth();
    return 0;
}

int32_t BitmapObject::PictureHeight() const {
    if (bitmapCharacter) return bitmapCharacter->height;
    if (surface) return surface->Height();
    if (texture) return texture->GetHeight();
    return 0;
}

DisplayRect BitmapObject::GetBounds() {
    const int32_t w = PictureWidth(), h = PictureHeight();
    if (w <= 0 || h <= 0) return {};
    return {0, PixelsToTwips(w), 0, PixelsToTwips(h)};
}

void BitmapObject::SetSurface(std::shared_ptr<SwfBitmapSurface> newSurface) {
    surface = std::move(newSurface);
    bitmapCharacter.reset();
    texture.reset();
}

void BitmapObject::AttachBitmap(std::shared_ptr<SwfBitmapSurface> bitmap, std::optional<std::u16string_view> snappingName,
                                std::optional<bool> smoothingValue) {
    SetSurface(std::move(bitmap));
    smoothing = smoothingValue.value_or(false);
    if (!snappingName) {
        pixelSnapping = PixelSnapping::Auto;
    } else if (*snappingName == u"never") {
        pixelSnapping = PixelSnapping::Never;
    } else if (*snappingName == u"always") {
        pixelSnapping = PixelSnapping::Always;
    } else {
        pixelSnapping = PixelSnapping::Auto;
    }
}

bool BitmapObject::SetPixelSnappingName(std::u16string_view snappingName) {
    const std::optional<uint8_t> mode = SnappingFromName(snappingName);
    if (!mode) return false;
    pixelSnapping = *mode;
    return true;
}

const char16_t* BitmapObject::PixelSnappingName(uint8_t mode) noexcept {
    switch (mode) {
        case PixelSnapping::Never: return u"never";
        case PixelSnapping::Always: return u"always";
        default: return u"auto";
    }
}

Matrix4x4 BitmapObject::SnapMatrix(const Matrix4x4& matrix) const {
    if (pixelSnapping == PixelSnapping::Never) return matrix;
    // Column-major: m00 = [0], m10 = [1], m01 = [4], m11 = [5], translation [12], [13].
    if (pixelSnapping != PixelSnapping::Always) {
        const bool plain = std::fabs(matrix[0] - 1.0f) <= 0.001f && std::fabs(matrix[5] - 1.0f) <= 0.001f &&
                           std::fabs(matrix[4]) < 0.00001f && std::fabs(matrix[1]) < 0.00001f;
        if (!plain) return matrix;
    }
    Matrix4x4 snapped = matrix;
    snapped[12] = std::floor(matrix[12] + 0.5f);
    snapped[13] = std::floor(matrix[13] + 0.5f);
    return snapped;
}
