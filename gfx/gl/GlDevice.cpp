#include "gfx/gl/GlDevice.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gfx/GraphicsDevice.h"
#include "gfx/Material.h"
#include "gfx/MaterialPropertyBlock.h"
#include "gfx/Shader.h"
#include "gfx/Texture.h"
#include "gfx/gl/GlFunctions.h"
#include "gfx/gl/GlGraphics.h"
#include "gfx/gl/GlStateCache.h"
#include "host/log/Log.h"

namespace Gfx::OpenGl {

namespace {

// Generic framebuffers and renderbuffers (CreateObject) carry a tag above the
// GL name, so that they never share a device name with a GL texture.
constexpr uint32_t kFramebufferTag = 0x10000000u;
constexpr uint32_t kRenderbufferTag = 0x20000000u;
constexpr uint32_t kTagMask = 0x30000000u;

struct ColorFormatGl {
    GLenum internal;
    GLenum format;
    GLenum type;
    bool filterable;
};

ColorFormatGl ColorFormatOf(RenderTextureFormat format, bool srgb) noexcept
{
    switch (format) {
        case RenderTextureFormat::R8: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, true};
        case RenderTextureFormat::R32F: return {GL_R32F, GL_RED, GL_FLOAT, false};
        case RenderTextureFormat::RGBA16F: return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, true};
        case RenderTextureFormat::RGBA32F: return {GL_RGBA32F, GL_RGBA, GL_FLOAT, false};
        case RenderTextureFormat::R16F: return {GL_R16F, GL_RED, GL_HALF_FLOAT, true};
        case RenderTextureFormat::RG16F: return {GL_RG16F, GL_RG, GL_HALF_FLOAT, true};
        case RenderTextureFormat::RG32F: return {GL_RG32F, GL_RG, GL_FLOAT, false};
        default: return {srgb ? GLenum{GL_SRGB8_ALPHA8} : GLenum{GL_RGBA8}, GL_RGBA, GL_UNSIGNED_BYTE, true};
    }
}

// The colour storage of a render texture from its GraphicsFormat code; codes
// without a row of their own are 8-bit RGBA.
ColorFormatGl GlColorFormat(int32_t code, bool srgb) noexcept
{
    switch (code) {
        case 1:
        case 5: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, true};
        case 2:
        case 6: return {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, true};
        case 3: return {GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE, true};
        case 4: return {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, true};
        case 7: return {srgb ? GLenum{GL_SRGB8} : GLenum{GL_RGB8}, GL_RGB, GL_UNSIGNED_BYTE, true};
        case 45: return {GL_R16F, GL_RED, GL_HALF_FLOAT, true};
        case 46: return {GL_RG16F, GL_RG, GL_HALF_FLOAT, true};
        case 47: return {GL_RGB16F, GL_RGB, GL_HALF_FLOAT, true};
        case 48: return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, true};
        case 49: return {GL_R32F, GL_RED, GL_FLOAT, false};
        case 50: return {GL_RG32F, GL_RG, GL_FLOAT, false};
        case 51: return {GL_RGB32F, GL_RGB, GL_FLOAT, false};
        case 52: return {GL_RGBA32F, GL_RGBA, GL_FLOAT, false};
        default: return {srgb ? GLenum{GL_SRGB8_ALPHA8} : GLenum{GL_RGBA8}, GL_RGBA, GL_UNSIGNED_BYTE, true};
    }
}

ColorFormatGl ColorFormatOf(const RenderTargetShape& shape) noexcept
{
    return shape.colorFormat != 0 ? GlColorFormat(shape.colorFormat, shape.srgb) : ColorFormatOf(shape.format, shape.srgb);
}

struct DepthFormatGl {
    GLenum internal;
    GLenum attachment;
    GLenum format;  // of a depth texture
    GLenum type;
};

DepthFormatGl DepthFormatOf(int32_t depthStencil, int32_t bits) noexcept
{
    switch (depthStencil) {
        case 1:
            if (bits <= 16) return {GL_DEPTH_COMPONENT16, GL_DEPTH_ATTACHMENT, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT};
            if (bits <= 24) return {GL_DEPTH_COMPONENT24, GL_DEPTH_ATTACHMENT, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT};
            return {GL_DEPTH_COMPONENT32F, GL_DEPTH_ATTACHMENT, GL_DEPTH_COMPONENT, GL_FLOAT};
        case 2: return {GL_STENCIL_INDEX8, GL_STENCIL_ATTACHMENT, GL_NONE, GL_NONE};
        default:
            if (bits > 24)
                return {GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL_ATTACHMENT, GL_DEPTH_STENCIL,
                        GL_FLOAT_32_UNSIGNED_INT_24_8_REV};
            return {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL_ATTACHMENT, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8};
    }
}

int32_t Shifted(int32_t size, int32_t level) noexcept { return std::max(1, size >> std::clamp(level, 0, 30)); }

// Turns the scissor test off for a whole-buffer operation and puts the
// cache's state back afterwards.
class ScissorOff {
public:
    ScissorOff() : was_(GlStateCache::Get().IsScissorEnabled())
    {
        if (was_) glDisable(GL_SCISSOR_TEST);
    }
    ~ScissorOff()
    {
        if (was_) glEnable(GL_SCISSOR_TEST);
    }
    ScissorOff(const ScissorOff&) = delete;
    ScissorOff& operator=(const ScissorOff&) = delete;

private:
    bool was_;
};

// Keeps the read or draw framebuffer binding across a scratch operation.
class KeepFramebuffer {
public:
    explicit KeepFramebuffer(GLenum target)
        : target_(target), query_(target == GL_READ_FRAMEBUFFER ? GL_READ_FRAMEBUFFER_BINDING : GL_DRAW_FRAMEBUFFER_BINDING)
    {
        GLint name = 0;
        glGetIntegerv(query_, &name);
        previous_ = static_cast<GLuint>(name);
    }
    ~KeepFramebuffer() { glBindFramebuffer(target_, previous_); }
    KeepFramebuffer(const KeepFramebuffer&) = delete;
    KeepFramebuffer& operator=(const KeepFramebuffer&) = delete;

private:
    GLenum target_;
    GLenum query_;
    GLuint previous_ = 0;
};

class GlDeviceImpl final : public GraphicsDevice {
public:
    // ---- generic objects ----
    uint32_t CreateObject(GpuObjectKind kind, int32_t width, int32_t height) override
    {
        GLuint name = 0;
        switch (kind) {
            case GpuObjectKind::Texture:
                glGenTextures(1, &name);
                if (name == 0) return 0;
                textures_[name] = Size{0, 0};
                return name;
            case GpuObjectKind::Framebuffer:
                glGenFramebuffers(1, &name);
                if (name == 0 || (name & kTagMask) != 0) break;
                generic_[name | kFramebufferTag] = Size{width, height};
                return name | kFramebufferTag;
            case GpuObjectKind::Renderbuffer:
                glGenRenderbuffers(1, &name);
                if (name == 0 || (name & kTagMask) != 0) break;
                generic_[name | kRenderbufferTag] = Size{width, height};
                return name | kRenderbufferTag;
        }
        return 0;
    }

    void DeleteObject(uint32_t name) override
    {
        if (name == 0) return;
        if (textures_.erase(name) != 0) {
            glDeleteTextures(1, &name);
            GlStateCache::Get().ForgetTextureUnits();
            return;
        }
        if (generic_.erase(name) != 0) {
            const GLuint glName = name & ~kTagMask;
            if ((name & kTagMask) == kFramebufferTag) {
                glDeleteFramebuffers(1, &glName);
                RenderTexture::NoteForeignBinding();
            } else {
                glDeleteRenderbuffers(1, &glName);
            }
            return;
        }
        // Made before the GL device started.
        SoftwareGraphicsDevice().DeleteObject(name);
    }

    void AdoptTexture(uint32_t name, int32_t width, int32_t height) { textures_[name] = Size{width, height}; }

    bool ObjectExists(uint32_t name) const override
    {
        return textures_.count(name) != 0 || generic_.count(name) != 0 || framebuffers_.count(name) != 0 ||
               renderbuffers_.count(name) != 0 || SoftwareGraphicsDevice().ObjectExists(name);
    }

    size_t LiveObjectCount() const override
    {
        return textures_.size() + generic_.size() + framebuffers_.size() + renderbuffers_.size() +
               SoftwareGraphicsDevice().LiveObjectCount();
    }

    // ---- texture storage (8-bit RGBA) ----
    void AllocateTexture(uint32_t name, int32_t width, int32_t height, const Color32* pixels) override
    {
        const auto it = textures_.find(name);
        if (it == textures_.end()) {
            SoftwareGraphicsDevice().AllocateTexture(name, width, height, pixels);
            return;
        }
        const int32_t maxSize = GraphicsDeviceInfo::Get().GetMaxTextureSize();
        if (width < 1 || height < 1) return;
        if (width > maxSize || height > maxSize) {
            LogError("Texture %dx%d exceeds the largest texture size %d; it stays empty.", width, height, maxSize);
            return;
        }
        GlStateCache& cache = GlStateCache::Get();
        cache.BindTextureForUpload(GL_TEXTURE_2D, name);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if (pixels == nullptr) {
            // GL leaves new storage undefined; callers expect zeros.
            std::vector<Color32> zeros(static_cast<size_t>(width) * static_cast<size_t>(height));
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, zeros.data());
        }
        it->second = Size{width, height};
    }

    bool WriteTexture(uint32_t name, int32_t x, int32_t y, int32_t width, int32_t height,
                      const Color32* pixels) override
    {
        const auto it = textures_.find(name);
        if (it == textures_.end()) return SoftwareGraphicsDevice().WriteTexture(name, x, y, width, height, pixels);
        if (pixels == nullptr || !Inside(it->second, x, y, width, height)) return false;
        GlStateCache::Get().BindTextureForUpload(GL_TEXTURE_2D, name);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        return true;
    }

    bool ReadTexture(uint32_t name, int32_t x, int32_t y, int32_t width, int32_t height, Color32* out) const override
    {
        const auto it = textures_.find(name);
        if (it == textures_.end()) return SoftwareGraphicsDevice().ReadTexture(name, x, y, width, height, out);
        if (out == nullptr || !Inside(it->second, x, y, width, height)) return false;
        KeepFramebuffer keep(GL_READ_FRAMEBUFFER);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, ScratchRead());
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        const bool complete = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (complete) {
            glPixelStorei(GL_PACK_ALIGNMENT, 4);
            glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out);
        }
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        return complete;
    }

    void GetTextureSize(uint32_t name, int32_t& width, int32_t& height) const override
    {
        const auto it = textures_.find(name);
        if (it == textures_.end()) {
            SoftwareGraphicsDevice().GetTextureSize(name, width, height);
            return;
        }
        width = it->second.width;
        height = it->second.height;
    }

    void ClearTexture(uint32_t name, Color32 color) override
    {
        const auto it = textures_.find(name);
        if (it == textures_.end()) {
            SoftwareGraphicsDevice().ClearTexture(name, color);
            return;
        }
        if (it->second.width < 1) return;
        KeepFramebuffer keep(GL_DRAW_FRAMEBUFFER);
        ScissorOff scissor;
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, ScratchDraw());
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        GlStateCache::Get().RecordColorMask(0xF);
        const GLfloat value[4] = {color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f};
        glClearBufferfv(GL_COLOR, 0, value);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    }

    void CopyTexture(uint32_t source, int32_t sourceX, int32_t sourceY, int32_t width, int32_t height,
                     uint32_t destination, int32_t destinationX, int32_t destinationY) override
    {
        const auto from = textures_.find(source);
        const auto to = textures_.find(destination);
        if (from == textures_.end() || to == textures_.end() || source == destination) {
            // Across devices, or overlapping within one texture: through memory.
            int32_t w = 0, h = 0;
            GetTextureSize(source, w, h);
            if (width < 1 || height < 1 || w < 1) return;
            std::vector<Color32> rect(static_cast<size_t>(width) * static_cast<size_t>(height));
            if (ReadTexture(source, sourceX, sourceY, width, height, rect.data()))
                WriteTexture(destination, destinationX, destinationY, width, height, rect.data());
            return;
        }
        if (!Inside(from->second, sourceX, sourceY, width, height) ||
            !Inside(to->second, destinationX, destinationY, width, height))
            return;
        KeepFramebuffer keepRead(GL_READ_FRAMEBUFFER);
        KeepFramebuffer keepDraw(GL_DRAW_FRAMEBUFFER);
        ScissorOff scissor;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, ScratchRead());
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, source, 0);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, ScratchDraw());
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, destination, 0);
        glBlitFramebuffer(sourceX, sourceY, sourceX + width, sourceY + height, destinationX, destinationY,
                          destinationX + width, destinationY + height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    }

    // The built-in programs run as the software device runs them, on copies of
    // the texels, so that both devices give the same bytes.
    bool DrawPass(const Material& material, int32_t pass, const MaterialPropertyBlock* block, uint32_t source,
                  const DrawRegion& region) override
    {
        if (source == 0) source = DrawSourceTexture(material, block);
        const auto to = textures_.find(region.target);
        int32_t sw = 0, sh = 0;
        GetTextureSize(source, sw, sh);
        if (to == textures_.end() || sw < 1 || sh < 1 || to->second.width < 1) return false;
        const Size target = to->second;
        std::vector<Color32> sourceTexels(static_cast<size_t>(sw) * static_cast<size_t>(sh));
        std::vector<Color32> targetTexels(static_cast<size_t>(target.width) * static_cast<size_t>(target.height));
        if (!ReadTexture(source, 0, 0, sw, sh, sourceTexels.data()) ||
            !ReadTexture(region.target, 0, 0, target.width, target.height, targetTexels.data()))
            return false;
        GraphicsDevice& software = SoftwareGraphicsDevice();
        const uint32_t from = software.CreateObject(GpuObjectKind::Texture, sw, sh);
        const uint32_t into = software.CreateObject(GpuObjectKind::Texture, target.width, target.height);
        software.AllocateTexture(from, sw, sh, sourceTexels.data());
        software.AllocateTexture(into, target.width, target.height, targetTexels.data());
        DrawRegion local = region;
        local.target = into;
        const bool drawn = software.DrawPass(material, pass, block, from, local) &&
                           software.ReadTexture(into, 0, 0, target.width, target.height, targetTexels.data());
        software.DeleteObject(from);
        software.DeleteObject(into);
        if (drawn) WriteTexture(region.target, 0, 0, target.width, target.height, targetTexels.data());
        return drawn;
    }

    // ---- render textures ----
    bool CreateRenderTarget(const RenderTargetShape& shape, RenderTargetObjects& objects) override
    {
        GlStateCache& cache = GlStateCache::Get();
        const bool depthOnly = shape.format == RenderTextureFormat::Depth;
        const int32_t depthStencil = depthOnly && (shape.depthStencil == 0 || shape.depthStencil == 2) ? 3 : shape.depthStencil;
        const GLenum target = shape.cube && !depthOnly ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
        const int32_t levels = depthOnly ? 1 : std::max(1, shape.mipCount);

        GLuint color = 0;
        glGenTextures(1, &color);
        objects.color = color;
        textures_[color] = Size{shape.width, shape.height};
        cache.BindTextureForUpload(target, color);
        if (depthOnly) {
            const DepthFormatGl depth = DepthFormatOf(depthStencil, shape.depthBits);
            glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(depth.internal), shape.width, shape.height, 0, depth.format,
                         depth.type, nullptr);
            SetSampler(GL_TEXTURE_2D, false, false);
        } else {
            const ColorFormatGl format = ColorFormatOf(shape);
            for (int32_t level = 0; level < levels; ++level) {
                const int32_t w = Shifted(shape.width, level), h = Shifted(shape.height, level);
                if (target == GL_TEXTURE_CUBE_MAP) {
                    for (GLenum face = 0; face < 6; ++face)
                        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, level, static_cast<GLint>(format.internal), w, h,
                                     0, format.format, format.type, nullptr);
                } else {
                    glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(format.internal), w, h, 0, format.format,
                                 format.type, nullptr);
                }
            }
            glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, levels - 1);
            SetSampler(target, format.filterable, levels > 1);
        }

        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        objects.framebuffer = framebuffer;
        framebuffers_.insert(framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        if (depthOnly) {
            const GLenum none = GL_NONE;
            glDrawBuffers(1, &none);
            glReadBuffer(GL_NONE);
            glFramebufferTexture2D(GL_FRAMEBUFFER, DepthFormatOf(depthStencil, shape.depthBits).attachment, GL_TEXTURE_2D,
                                   color, 0);
        } else {
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                   target == GL_TEXTURE_CUBE_MAP ? GLenum{GL_TEXTURE_CUBE_MAP_POSITIVE_X} : GLenum{GL_TEXTURE_2D},
                                   color, 0);
            if (depthStencil != 0) objects.depth = MakeDepthBuffer(shape, depthStencil, 1);
        }
        const bool larger = IsLargerSharedDepth(objects.depth, shape.width, shape.height);
        GLenum status = CheckStatusCached(larger ? 3 : 0, shape, depthStencil, 1, depthOnly);
        if (status != GL_FRAMEBUFFER_COMPLETE && !depthOnly &&
            ReplaceRefusedSharedDepth(shape, depthStencil, 1, objects.depth))
            status = CheckStatusCached(0, shape, depthStencil, 1, depthOnly);
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            LogError("Render target %dx%d is incomplete (0x%04X).", shape.width, shape.height,
                     static_cast<unsigned>(status));
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            return false;
        }

        if (shape.samples > 1 && !depthOnly && !shape.cube) {
            const ColorFormatGl format = ColorFormatOf(shape);
            GLuint msaaColor = 0, msaaFramebuffer = 0;
            glGenRenderbuffers(1, &msaaColor);
            renderbuffers_.insert(msaaColor);
            objects.msaaColor = msaaColor;
            glBindRenderbuffer(GL_RENDERBUFFER, msaaColor);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, shape.samples, format.internal, shape.width, shape.height);
            glGenFramebuffers(1, &msaaFramebuffer);
            framebuffers_.insert(msaaFramebuffer);
            objects.msaaFramebuffer = msaaFramebuffer;
            glBindFramebuffer(GL_FRAMEBUFFER, msaaFramebuffer);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColor);
            if (depthStencil != 0) objects.msaaDepth = MakeDepthBuffer(shape, depthStencil, shape.samples);
            const bool largerMsaa = IsLargerSharedDepth(objects.msaaDepth, shape.width, shape.height);
            status = CheckStatusCached(largerMsaa ? 5 : 2, shape, depthStencil, shape.samples, false);
            if (status != GL_FRAMEBUFFER_COMPLETE &&
                ReplaceRefusedSharedDepth(shape, depthStencil, shape.samples, objects.msaaDepth))
                status = CheckStatusCached(2, shape, depthStencil, shape.samples, false);
            if (status != GL_FRAMEBUFFER_COMPLETE) {
                // Refused: the render texture works single-sampled, silently.
                glBindFramebuffer(GL_FRAMEBUFFER, 0);
                DeleteFramebuffer(objects.msaaFramebuffer);
                DeleteRenderbuffer(objects.msaaColor);
                DeleteRenderbuffer(objects.msaaDepth);
            }
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        return true;
    }

    void DestroyRenderTarget(RenderTargetObjects& objects) override
    {
        const bool ours = framebuffers_.count(objects.framebuffer) != 0 || textures_.count(objects.color) != 0 ||
                          framebuffers_.count(objects.msaaFramebuffer) != 0;
        if (!ours) {
            SoftwareGraphicsDevice().DestroyRenderTarget(objects);
            return;
        }
        for (uint32_t& name : objects.levelFramebuffers) DeleteFramebuffer(name);
        DeleteFramebuffer(objects.framebuffer);
        DeleteFramebuffer(objects.msaaFramebuffer);
        if (objects.color != 0 && textures_.erase(objects.color) != 0) {
            glDeleteTextures(1, &objects.color);
            GlStateCache::Get().ForgetTextureUnits();
        }
        DeleteRenderbuffer(objects.depth);
        DeleteRenderbuffer(objects.msaaColor);
        DeleteRenderbuffer(objects.msaaDepth);
        objects = RenderTargetObjects{};
    }

    uint32_t RenderTargetFramebuffer(const RenderTargetShape& shape, RenderTargetObjects& objects, int32_t mip,
                                     int32_t face, uint32_t& status) override
    {
        if (framebuffers_.count(objects.framebuffer) == 0)
            return SoftwareGraphicsDevice().RenderTargetFramebuffer(shape, objects, mip, face, status);
        if ((mip <= 0 && face <= 0) || shape.format == RenderTextureFormat::Depth)
            return objects.msaaFramebuffer != 0 ? objects.msaaFramebuffer : objects.framebuffer;
        const size_t index = static_cast<size_t>(mip) * 7 + static_cast<size_t>(face + 1);
        if (index < objects.levelFramebuffers.size() && objects.levelFramebuffers[index] != 0)
            return objects.levelFramebuffers[index];
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        const GLenum target = shape.cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(std::clamp(face, 0, 5))
                                         : GLenum{GL_TEXTURE_2D};
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, objects.color, mip);
        if (mip == 0 && objects.depth != 0)
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, DepthFormatOf(shape.depthStencil, shape.depthBits).attachment,
                                      GL_RENDERBUFFER, objects.depth);
        const GLenum result = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (result != GL_FRAMEBUFFER_COMPLETE) {
            glDeleteFramebuffers(1, &framebuffer);
            status = result;
            return 0;
        }
        framebuffers_.insert(framebuffer);
        if (objects.levelFramebuffers.size() <= index) objects.levelFramebuffers.resize(index + 1, 0);
        objects.levelFramebuffers[index] = framebuffer;
        return framebuffer;
    }

    void BindFramebuffer(uint32_t framebuffer) override
    {
        // A software name (made before start-up) is no GL framebuffer.
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_.count(framebuffer) != 0 ? framebuffer : 0);
    }

    void ResolveRenderTarget(const RenderTargetShape& shape, const RenderTargetObjects& objects) override
    {
        if (framebuffers_.count(objects.msaaFramebuffer) == 0 || objects.framebuffer == 0) return;
        ScissorOff scissor;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, objects.msaaFramebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, objects.framebuffer);
        glBlitFramebuffer(0, 0, shape.width, shape.height, 0, 0, shape.width, shape.height, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    void GenerateRenderTargetMipmaps(const RenderTargetShape& shape, const RenderTargetObjects& objects) override
    {
        if (textures_.count(objects.color) == 0) return;
        const GLenum target = shape.cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
        GlStateCache::Get().BindTexture(0, target, objects.color);
        glGenerateMipmap(target);
    }

    void AttachRenderTargetDepth(const RenderTargetShape& shape, const RenderTargetObjects& objects) override
    {
        if (shape.format == RenderTextureFormat::Depth) {
            if (textures_.count(objects.color) == 0) return;
            const int32_t depthStencil = shape.depthStencil == 0 || shape.depthStencil == 2 ? 3 : shape.depthStencil;
            glFramebufferTexture2D(GL_FRAMEBUFFER, DepthFormatOf(depthStencil, shape.depthBits).attachment, GL_TEXTURE_2D,
                                   objects.color, 0);
            return;
        }
        const GLuint depth = objects.depth != 0 ? objects.depth : objects.msaaDepth;
        if (depth == 0 || renderbuffers_.count(depth) == 0) return;
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, DepthFormatOf(shape.depthStencil, shape.depthBits).attachment,
                                  GL_RENDERBUFFER, depth);
    }

    void ApplySamplerState(uint32_t texture, const SamplerSettings& settings) override
    {
        if (textures_.count(texture) == 0) return;
        const GLenum target = settings.cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
        GlStateCache::Get().BindTextureForUpload(target, texture);
        const FilterMode filter = settings.filterable ? settings.filter : FilterMode::Point;
        GLint min = GL_LINEAR, mag = GL_LINEAR;
        switch (filter) {
            case FilterMode::Point:
                min = settings.mipmapped ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
                mag = GL_NEAREST;
                break;
            case FilterMode::Trilinear: min = settings.mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR; break;
            default: min = settings.mipmapped ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR; break;
        }
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, min);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, mag);
        glTexParameteri(target, GL_TEXTURE_WRAP_S, WrapToGl(settings.wrapU));
        glTexParameteri(target, GL_TEXTURE_WRAP_T, WrapToGl(settings.wrapV));
        glTexParameteri(target, GL_TEXTURE_WRAP_R, WrapToGl(settings.wrapW));
        const int32_t maxAnisotropy = GraphicsDeviceInfo::Get().GetMaxAnisotropy();
        if (maxAnisotropy > 0)
            glTexParameterf(target, kTextureMaxAnisotropy,
                            static_cast<GLfloat>(std::clamp(settings.anisoLevel, 1, maxAnisotropy)));
    }

private:
    // Texture parameter of the anisotropic-filtering extensions.
    static constexpr GLenum kTextureMaxAnisotropy = 0x84FE;

    static GLint WrapToGl(WrapMode mode) noexcept
    {
        switch (mode) {
            case WrapMode::Clamp: return GL_CLAMP_TO_EDGE;
            case WrapMode::Mirror:
            case WrapMode::MirrorOnce: return GL_MIRRORED_REPEAT;
            default: return GL_REPEAT;
        }
    }

    struct Size {
        int32_t width = 0, height = 0;
    };

    static bool Inside(const Size& size, int32_t x, int32_t y, int32_t width, int32_t height)
    {
        return x >= 0 && y >= 0 && width >= 1 && height >= 1 && int64_t{x} + width <= size.width &&
               int64_t{y} + height <= size.height;
    }

    static void SetSampler(GLenum target, bool filterable, bool mipmapped)
    {
        const GLint min = !filterable ? GL_NEAREST : mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, min);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filterable ? GL_LINEAR : GL_NEAREST);
        glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if (target == GL_TEXTURE_CUBE_MAP) glTexParameteri(target, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    }

    // Made (or, for a temporary while sharing is on, taken from the shared
    // depth buffers), stored and attached to the bound framebuffer.
    GLuint MakeDepthBuffer(const RenderTargetShape& shape, int32_t depthStencil, int32_t samples)
    {
        const DepthFormatGl depth = DepthFormatOf(depthStencil, shape.depthBits);
        if (shape.temporary && depthSharing_) {
            const GLuint shared = AcquireSharedDepth(depth.internal, std::max(samples, 1), shape.width, shape.height);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, depth.attachment, GL_RENDERBUFFER, shared);
            return shared;
        }
        GLuint name = 0;
        glGenRenderbuffers(1, &name);
        renderbuffers_.insert(name);
        glBindRenderbuffer(GL_RENDERBUFFER, name);
        if (samples < 2) glRenderbufferStorage(GL_RENDERBUFFER, depth.internal, shape.width, shape.height);
        else glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, depth.internal, shape.width, shape.height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, depth.attachment, GL_RENDERBUFFER, name);
        return name;
    }

    void DeleteFramebuffer(uint32_t& name)
    {
        if (name != 0 && framebuffers_.erase(name) != 0) glDeleteFramebuffers(1, &name);
        name = 0;
    }

    // A shared depth buffer goes back to the free list instead.
    void DeleteRenderbuffer(uint32_t& name)
    {
        if (name == 0) return;
        const auto used = std::find_if(sharedInUse_.begin(), sharedInUse_.end(),
                                       [&](const SharedDepth& e) { return e.name == name; });
        if (used != sharedInUse_.end()) {
            sharedFree_.push_back(*used);
            sharedInUse_.erase(used);
            if (sharedFree_.size() > kMaxFreeSharedDepth) {
                GLuint oldest = sharedFree_.front().name;
                sharedFree_.erase(sharedFree_.begin());
                renderbuffers_.erase(oldest);
                glDeleteRenderbuffers(1, &oldest);
            }
        } else if (renderbuffers_.erase(name) != 0) {
            glDeleteRenderbuffers(1, &name);
        }
        name = 0;
    }

    // ---- depth buffers shared one after another by temporaries ----
    struct SharedDepth {
        GLuint name;
        GLenum internal;
        int32_t samples, width, height;
    };
    static constexpr size_t kMaxFreeSharedDepth = 16;

    GLuint AcquireSharedDepth(GLenum internal, int32_t samples, int32_t width, int32_t height)
    {
        auto best = sharedFree_.end();
        for (auto it = sharedFree_.begin(); it != sharedFree_.end(); ++it) {
            if (it->internal != internal || it->samples != samples || it->width < width || it->height < height)
                continue;
            if (best == sharedFree_.end() ||
                int64_t{it->width} * it->height < int64_t{best->width} * best->height)
                best = it;
        }
        if (best != sharedFree_.end()) {
            const SharedDepth entry = *best;
            sharedFree_.erase(best);
            sharedInUse_.push_back(entry);
            return entry.name;
        }
        // Sized in steps of 64 so that nearby sizes share one.
        const int64_t largest = std::max(GraphicsDeviceInfo::Get().GetMaxTextureSize(), 1);
        auto stepped = [&](int32_t n) {
            return static_cast<int32_t>(std::max<int64_t>(n, std::min<int64_t>((int64_t{n} + 63) / 64 * 64, largest)));
        };
        SharedDepth entry{0, internal, samples, stepped(width), stepped(height)};
        glGenRenderbuffers(1, &entry.name);
        renderbuffers_.insert(entry.name);
        glBindRenderbuffer(GL_RENDERBUFFER, entry.name);
        if (samples < 2) glRenderbufferStorage(GL_RENDERBUFFER, internal, entry.width, entry.height);
        else glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internal, entry.width, entry.height);
        sharedInUse_.push_back(entry);
        return entry.name;
    }

    // True for a shared depth buffer in use whose size is not exactly (width, height).
    bool IsLargerSharedDepth(GLuint name, int32_t width, int32_t height) const
    {
        for (const SharedDepth& e : sharedInUse_)
            if (e.name == name) return e.width != width || e.height != height;
        return false;
    }

    // When the framebuffer refuses a larger shared depth buffer: sharing goes
    // off for good and the target gets a private one. True when it was swapped.
    bool ReplaceRefusedSharedDepth(const RenderTargetShape& shape, int32_t depthStencil, int32_t samples,
                                   uint32_t& slot)
    {
        if (slot == 0 || !IsLargerSharedDepth(slot, shape.width, shape.height)) return false;
        depthSharing_ = false;
        LogInfo("Framebuffers here refuse a larger depth buffer: temporaries get their own.");
        DeleteRenderbuffer(slot);
        slot = MakeDepthBuffer(shape, depthStencil, samples);
        return true;
    }

    // glCheckFramebufferStatus of the bound GL_FRAMEBUFFER, asked only for
    // configurations not yet known to be complete; failures are not kept.
    GLenum CheckStatusCached(uint64_t kind, const RenderTargetShape& shape, int32_t depthStencil, int32_t samples,
                             bool depthTexture)
    {
        const uint64_t colour = shape.colorFormat != 0 ? static_cast<uint64_t>(shape.colorFormat) & 0x3FF
                                                       : 0x400 | (static_cast<uint64_t>(shape.format) & 0x3FF);
        const uint64_t depth = depthStencil == 0 ? 0 : (static_cast<uint64_t>(depthStencil) << 8) |
                                                            (static_cast<uint64_t>(shape.depthBits) & 0xFF);
        const uint64_t key = (kind & 0xF) | colour << 4 | (depth & 0xFFFF) << 20 |
                             (static_cast<uint64_t>(samples) & 0xFF) << 36 | uint64_t{shape.cube} << 44 |
                             uint64_t{depthTexture} << 45 | uint64_t{shape.srgb} << 46;
        if (completeConfigurations_.count(key) != 0) return GL_FRAMEBUFFER_COMPLETE;
        const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        if (status == GL_FRAMEBUFFER_COMPLETE) completeConfigurations_.insert(key);
        return status;
    }

    std::unordered_set<uint64_t> completeConfigurations_;
    std::vector<SharedDepth> sharedInUse_;
    std::vector<SharedDepth> sharedFree_;  // oldest first
    bool depthSharing_ = true;

    GLuint ScratchRead() const
    {
        if (scratchRead_ == 0) glGenFramebuffers(1, &scratchRead_);
        return scratchRead_;
    }

    GLuint ScratchDraw() const
    {
        if (scratchDraw_ == 0) glGenFramebuffers(1, &scratchDraw_);
        return scratchDraw_;
    }


    std::unordered_map<uint32_t, Size> textures_;
    std::unordered_map<uint32_t, Size> generic_;
    std::unordered_set<uint32_t> framebuffers_;   // of render textures
    std::unordered_set<uint32_t> renderbuffers_;  // of render textures
    mutable GLuint scratchRead_ = 0;
    mutable GLuint scratchDraw_ = 0;
};

GlDeviceImpl& Instance()
{
    static auto* device = new GlDeviceImpl;  // textures released at exit still find it
    return *device;
}

}  // namespace

GraphicsDevice* GlDeviceIfStarted()
{
    return GraphicsDeviceInfo::Get().IsStarted() ? &Instance() : nullptr;
}

GraphicsDevice& GlDevice() { return Instance(); }

void AdoptGlTexture(uint32_t name, int32_t width, int32_t height)
{
    if (name != 0) Instance().AdoptTexture(name, width, height);
}

}  // namespace Gfx::OpenGl
