// The GL side of Texture2D and Cubemap: storage per format with its channel
// swizzle, level-0 uploads, mip chains, sampler state and reading the active
// target back into a texture's processor copy. Main thread with the context.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "gfx/Texture.h"
#include "gfx/gl/GlDevice.h"
#include "gfx/gl/GlFunctions.h"
#include "gfx/gl/GlGraphics.h"
#include "gfx/gl/GlNamePools.h"
#include "gfx/gl/GlStateCache.h"
#include "gfx/gl/RenderTargets.h"
#include "host/log/Log.h"

namespace Gfx {

using namespace Gfx::OpenGl;

namespace {

// Texture parameter of the anisotropic-filtering extensions.
constexpr GLenum kTextureMaxAnisotropy = 0x84FE;

// Sources of (r, g, b, a) a shader reads; none for formats stored as read.
bool SwizzleOf(TextureFormat format, bool cube, GLint (&swizzle)[4])
{
    switch (format) {
        case TextureFormat::A8: swizzle[0] = swizzle[1] = swizzle[2] = GL_ZERO, swizzle[3] = GL_RED; return true;
        case TextureFormat::ARGB8:
            swizzle[0] = GL_GREEN, swizzle[1] = GL_BLUE, swizzle[2] = GL_ALPHA, swizzle[3] = GL_RED;
            return true;
        case TextureFormat::LA8:
            if (cube) return false;
            swizzle[0] = swizzle[1] = swizzle[2] = GL_RED, swizzle[3] = GL_GREEN;
            return true;
        default: return false;
    }
}

void SetSwizzle(GLenum target, TextureFormat format, bool cube)
{
    GLint swizzle[4];
    if (!SwizzleOf(format, cube, swizzle)) return;
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_R, swizzle[0]);
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_G, swizzle[1]);
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_B, swizzle[2]);
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_A, swizzle[3]);
}

GLint WrapToGl(WrapMode mode) noexcept
{
    switch (mode) {
        case WrapMode::Clamp: return GL_CLAMP_TO_EDGE;
        case WrapMode::Mirror:
        case WrapMode::MirrorOnce: return GL_MIRRORED_REPEAT;
        default: return GL_REPEAT;
    }
}

// Cube names are not bound as 2D textures first, so they come from a pool of
// their own.
GLuint AllocateCubeTextureName()
{
    static std::vector<GLuint> spare;
    static size_t next = 0;
    if (next == spare.size()) {
        spare.assign(256, 0);
        next = 0;
        glGenTextures(256, spare.data());
    }
    return spare[next++];
}

// GL refuses storage above its largest size with an error and no texture; such a
// texture stays empty instead.
bool FitsGl(int32_t width, int32_t height)
{
    const int32_t maxSize = OpenGl::GraphicsDeviceInfo::Get().GetMaxTextureSize();
    if (width <= maxSize && height <= maxSize) return true;
    LogError("Texture %dx%d exceeds the largest texture size %d; it stays empty.", width, height, maxSize);
    return false;
}

}  // namespace

bool Texture::UsesGl() noexcept { return OpenGl::GraphicsDeviceInfo::Get().IsStarted(); }

void Texture::ApplySamplerState(uint32_t target, bool mipmapped, bool filterable)
{
    if (!IsSamplerDirty()) return;
    const FilterMode filter = filterable ? GetFilterMode() : FilterMode::Point;
    GLint min, mag;
    switch (filter) {
        case FilterMode::Point:
            min = mipmapped ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
            mag = GL_NEAREST;
            break;
        case FilterMode::Trilinear:
            min = mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
            mag = GL_LINEAR;
            break;
        default:
            min = mipmapped ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR;
            mag = GL_LINEAR;
            break;
    }
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, min);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, mag);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, WrapToGl(GetWrapModeU()));
    glTexParameteri(target, GL_TEXTURE_WRAP_T, WrapToGl(GetWrapModeV()));
    if (target == GL_TEXTURE_CUBE_MAP) glTexParameteri(target, GL_TEXTURE_WRAP_R, WrapToGl(GetWrapModeW()));
    const int32_t maxAnisotropy = OpenGl::GraphicsDeviceInfo::Get().GetMaxAnisotropy();
    if (maxAnisotropy > 1) {
        const int32_t level = filter == FilterMode::Point ? 1 : std::clamp(GetAnisoLevel(), 1, maxAnisotropy);
        glTexParameterf(target, kTextureMaxAnisotropy, static_cast<GLfloat>(level));
    }
    ClearSamplerDirty();
}

TextureGlFormat Texture2D::GetGlFormat(TextureFormat format) noexcept
{
    switch (format) {
        case TextureFormat::A8:
        case TextureFormat::R8: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, true};
        case TextureFormat::RGB8: return {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, true};
        case TextureFormat::R32F: return {GL_R32F, GL_RED, GL_FLOAT, false};
        case TextureFormat::RGBA16F: return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, true};
        case TextureFormat::RGBA32F: return {GL_RGBA32F, GL_RGBA, GL_FLOAT, false};
        case TextureFormat::LA8: return {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, true};
        default: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, true};
    }
}

// ---- Texture2D ----

void Texture2D::EnsureGlTexture()
{
    gpuName_ = AcquireTextureName();
    gpuOnGl_ = true;
    GlStateCache::Get().BindTextureForUpload(GL_TEXTURE_2D, gpuName_);
    SetSwizzle(GL_TEXTURE_2D, format_, false);
    OpenGl::AdoptGlTexture(gpuName_, 0, 0);
    MarkSamplerDirty();
    gpuWidth_ = gpuHeight_ = 0;
    pixelsDirty_ = true;
}

void Texture2D::UploadPixelsGl(const void* pixels)
{
    pixelsDirty_ = false;
    if (!FitsGl(GetWidth(), GetHeight())) return;
    const TextureGlFormat gl = GetGlFormat(format_);
    GlStateCache::Get().BindTextureForUpload(GL_TEXTURE_2D, gpuName_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (gpuWidth_ == GetWidth() && gpuHeight_ == GetHeight()) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GetWidth(), GetHeight(), gl.format, gl.type, pixels);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(gl.internalFormat), GetWidth(), GetHeight(), 0, gl.format,
                     gl.type, pixels);
        gpuWidth_ = GetWidth();
        gpuHeight_ = GetHeight();
        OpenGl::AdoptGlTexture(gpuName_, gpuWidth_, gpuHeight_);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void Texture2D::GenerateMipsGl()
{
    // Without level-0 storage (no copy yet, or too large) there is nothing to reduce.
    if (gpuWidth_ == 0) return;
    GlStateCache::Get().BindTextureForUpload(GL_TEXTURE_2D, gpuName_);
    glGenerateMipmap(GL_TEXTURE_2D);
}

void Texture2D::ApplySamplerGl()
{
    GlStateCache::Get().BindTextureForUpload(GL_TEXTURE_2D, gpuName_);
    ApplySamplerState(GL_TEXTURE_2D, mipChain_, GetGlFormat(format_).filterable);
}

void Texture2D::UploadLuminanceAlphaGl(const Color32* pixels)
{
    const int32_t width = GetWidth(), height = GetHeight();
    pixelsDirty_ = false;
    if (!FitsGl(width, height)) return;
    GlStateCache::Get().BindTextureForUpload(GL_TEXTURE_2D, gpuName_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (gpuWidth_ != width || gpuHeight_ != height) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RG8, width, height, 0, GL_RG, GL_UNSIGNED_BYTE, nullptr);
        gpuWidth_ = width;
        gpuHeight_ = height;
        OpenGl::AdoptGlTexture(gpuName_, width, height);
    }
    constexpr int32_t kBandPixels = 262144;
    const int32_t perRow = std::max(width, 1);
    const int32_t band = height < kBandPixels / perRow ? height : std::max(1, kBandPixels / perRow);
    std::vector<uint8_t> scratch(static_cast<size_t>(band) * static_cast<size_t>(width) * 2);
    for (int32_t first = 0; first < height; first += band) {
        const int32_t rows = std::min(band, height - first);
        const Color32* source = pixels + static_cast<size_t>(first) * static_cast<size_t>(width);
        const size_t count = static_cast<size_t>(rows) * static_cast<size_t>(width);
        for (size_t i = 0; i < count; ++i) {
            scratch[i * 2] = source[i].r;
            scratch[i * 2 + 1] = source[i].a;
        }
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, width, rows, GL_RG, GL_UNSIGNED_BYTE, scratch.data());
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

bool Texture2D::ReadPixelsGl(int64_t x, int64_t y, int64_t width, int64_t height, int64_t destX, int64_t destY,
                             RenderTexture* active)
{
    bool floatFormat = false;
    if (active != nullptr) {
        if (!active->Create()) return false;
        const GLuint framebuffer = active->GetResolvedFramebuffer();
        if (framebuffer == 0) return false;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        floatFormat = active->IsFloatFormat();
    } else {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (floatFormat) {
        std::vector<float> rect(count * 4);
        glReadPixels(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(width),
                     static_cast<GLsizei>(height), GL_RGBA, GL_FLOAT, rect.data());
        for (int64_t row = 0; row < height; ++row)
            for (int64_t col = 0; col < width; ++col) {
                const float* p = rect.data() + (row * width + col) * 4;
                SetPixel(static_cast<int32_t>(destX + col), static_cast<int32_t>(destY + row), Color{p[0], p[1], p[2], p[3]});
            }
    } else {
        std::vector<Color32> rect(count);
        glReadPixels(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(width),
                     static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE, rect.data());
        StoreReadRows(rect.data(), width, height, destX, destY);
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Put the layer's target back for reading and let it re-bind for drawing.
    const RenderTargetSet& set = RenderTargetSet::Get();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, set.screen ? 0 : set.framebuffer);
    RenderTexture::NoteForeignBinding();
    return true;
}

// ---- Cubemap ----

void Cubemap::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    MarkUpdated();
    if (!UsesGl()) {
        // The software device keeps no cube maps: the faces stay on this side.
        pixelsDirty_ = false;
        if (makeNoLongerReadable) readable_ = false;
        return;
    }
    GlStateCache& cache = GlStateCache::Get();
    if (gpuName_ == 0) {
        gpuName_ = AllocateCubeTextureName();
        storageMade_ = false;
        MarkSamplerDirty();
        pixelsDirty_ = true;
        cache.BindTextureForUpload(GL_TEXTURE_CUBE_MAP, gpuName_);
        SetSwizzle(GL_TEXTURE_CUBE_MAP, format_, true);
    }
    cache.BindTextureForUpload(GL_TEXTURE_CUBE_MAP, gpuName_);
    if (pixelsDirty_ && !FitsGl(GetWidth(), GetWidth())) pixelsDirty_ = false;
    if (pixelsDirty_) {
        const TextureGlFormat gl = Texture2D::GetGlFormat(format_);
        const int32_t size = GetWidth();
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (GLenum face = 0; face < 6; ++face) {
            const GLenum target = GL_TEXTURE_CUBE_MAP_POSITIVE_X + face;
            if (storageMade_)
                glTexSubImage2D(target, 0, 0, 0, size, size, gl.format, gl.type, faces_[face].data());
            else
                glTexImage2D(target, 0, static_cast<GLint>(gl.internalFormat), size, size, 0, gl.format, gl.type,
                             faces_[face].data());
        }
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        pixelsDirty_ = false;
        storageMade_ = true;
    }
    if (mipChain_ && updateMipmaps && storageMade_) glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
    if (makeNoLongerReadable) readable_ = false;
}

uint32_t Cubemap::GetNativeTexturePtr()
{
    if (!UsesGl()) return 0;
    if (gpuName_ == 0 || pixelsDirty_) Apply(mipChain_, false);
    if (IsSamplerDirty()) {
        GlStateCache::Get().BindTextureForUpload(GL_TEXTURE_CUBE_MAP, gpuName_);
        ApplySamplerState(GL_TEXTURE_CUBE_MAP, mipChain_, Texture2D::GetGlFormat(format_).filterable);
    }
    return gpuName_;
}

void Cubemap::DeleteGpuTexture()
{
    if (gpuName_ == 0) return;
    if (UsesGl()) {
        glDeleteTextures(1, &gpuName_);
        GlStateCache::Get().ForgetTextureUnits();
    }
    gpuName_ = 0;
}

}  // namespace Gfx
