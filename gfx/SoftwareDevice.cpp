// Software device: the stand-in GPU behind the graphics layer.
// Implements: object lifetime with live counts, texture storage as 8-bit
// RGBA, uploads, read-backs, whole-texture clears, rectangle copies, and the
// built-in programs "Hidden/BlitCopy" (nearest-sample stretch) and
// "Hidden/Vorbelin/AlphaConvert" (passes 0 and 1, exact integer arithmetic).
// Not implemented: "Hidden/Vorbelin/SurfaceBlit" (its passes draw nothing
// and answer false until the GL backend carries the program), depth and
// stencil contents, multisampling, mip levels, blending, the window.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "gfx/GraphicsDevice.h"
#include "gfx/Material.h"
#include "gfx/Shader.h"
#include "gfx/Texture.h"
#include "gfx/gl/GlDevice.h"

namespace Gfx {
namespace {

struct SoftwareObject {
    GpuObjectKind kind;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<Color32> pixels;  // textures only; row 0 is the bottom row
};

// The built-in conversions, texel by texel, on bytes as the program's
// float arithmetic produces them (texels read as byte / 255, results stored
// as round(value x 255)).
Color32 StraightToPremultiplied(Color32 c)
{
    if (c.a == 255) return c;
    auto mul = [a = c.a](uint8_t v) { return static_cast<uint8_t>((v * a + 127) / 255); };
    return {mul(c.r), mul(c.g), mul(c.b), c.a};
}

Color32 PremultipliedToStraight(Color32 c)
{
    if (c.a == 0) return {};
    // round(min(v / a, 1) x 255) = floor((510 v + a) / 2a), clamped.
    auto div = [a = c.a](uint8_t v) {
        return static_cast<uint8_t>(std::min<uint32_t>((510u * v + a) / (2u * a), 255u));
    };
    return {div(c.r), div(c.g), div(c.b), c.a};
}

enum class Program { None, BlitCopy, AlphaConvert, SurfaceBlit };

Program ProgramOf(const Material& material)
{
    const auto& shader = material.GetShader();
    if (!shader) return Program::None;
    if (shader->GetName() == kBlitCopyShaderName) return Program::BlitCopy;
    if (shader->GetName() == kAlphaConvertShaderName) return Program::AlphaConvert;
    if (shader->GetName() == kSurfaceBlitShaderName) return Program::SurfaceBlit;
    return Program::None;
}

class SoftwareDevice final : public GraphicsDevice {
public:
    uint32_t CreateObject(GpuObjectKind kind, int32_t width, int32_t height) override
    {
        std::lock_guard lock(mutex_);
        const uint32_t name = nextName_++;
        objects_.emplace(name, SoftwareObject{kind, std::max(width, 0), std::max(height, 0), {}});
        return name;
    }

    void DeleteObject(uint32_t name) override
    {
        std::lock_guard lock(mutex_);
        objects_.erase(name);
    }

    bool ObjectExists(uint32_t name) const override
    {
        std::lock_guard lock(mutex_);
        return objects_.count(name) != 0;
    }

    size_t LiveObjectCount() const override
    {
        std::lock_guard lock(mutex_);
        return objects_.size();
    }

    void AllocateTexture(uint32_t name, int32_t width, int32_t height, const Color32* pixels) override
    {
        std::lock_guard lock(mutex_);
        SoftwareObject* object = FindTexture(name);
        if (object == nullptr || width < 1 || height < 1) return;
        const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
        object->width = width;
        object->height = height;
        if (pixels != nullptr)
            object->pixels.assign(pixels, pixels + count);
        else
            object->pixels.assign(count, Color32{});
    }

    bool WriteTexture(uint32_t name, int32_t x, int32_t y, int32_t width, int32_t height,
                      const Color32* pixels) override
    {
        std::lock_guard lock(mutex_);
        SoftwareObject* object = FindTexture(name);
        if (object == nullptr || pixels == nullptr || !Inside(*object, x, y, width, height)) return false;
        for (int32_t row = 0; row < height; ++row)
            std::memcpy(object->pixels.data() + Index(*object, x, y + row), pixels + size_t(row) * width,
                        size_t(width) * sizeof(Color32));
        return true;
    }

    bool ReadTexture(uint32_t name, int32_t x, int32_t y, int32_t width, int32_t height,
                     Color32* out) const override
    {
        std::lock_guard lock(mutex_);
        const auto it = objects_.find(name);
        if (it == objects_.end() || it->second.kind != GpuObjectKind::Texture || out == nullptr) return false;
        const SoftwareObject& object = it->second;
        if (!Inside(object, x, y, width, height)) return false;
        for (int32_t row = 0; row < height; ++row)
            std::memcpy(out + size_t(row) * width, object.pixels.data() + Index(object, x, y + row),
                        size_t(width) * sizeof(Color32));
        return true;
    }

    void GetTextureSize(uint32_t name, int32_t& width, int32_t& height) const override
    {
        std::lock_guard lock(mutex_);
        const auto it = objects_.find(name);
        const bool has = it != objects_.end() && !it->second.pixels.empty();
        width = has ? it->second.width : 0;
        height = has ? it->second.height : 0;
    }

    void ClearTexture(uint32_t name, Color32 color) override
    {
        std::lock_guard lock(mutex_);
        if (SoftwareObject* object = FindTexture(name)) std::fill(object->pixels.begin(), object->pixels.end(), color);
    }

    void CopyTexture(uint32_t source, int32_t sourceX, int32_t sourceY, int32_t width, int32_t height,
                     uint32_t destination, int32_t destinationX, int32_t destinationY) override
    {
        std::lock_guard lock(mutex_);
        SoftwareObject* from = FindTexture(source);
        SoftwareObject* to = FindTexture(destination);
        if (from == nullptr || to == nullptr || !Inside(*from, sourceX, sourceY, width, height) ||
            !Inside(*to, destinationX, destinationY, width, height))
            return;
        // Rows may overlap when source and destination are one texture.
        std::vector<Color32> rect(size_t(width) * size_t(height));
        for (int32_t row = 0; row < height; ++row)
            std::memcpy(rect.data() + size_t(row) * width, from->pixels.data() + Index(*from, sourceX, sourceY + row),
                        size_t(width) * sizeof(Color32));
        for (int32_t row = 0; row < height; ++row)
            std::memcpy(to->pixels.data() + Index(*to, destinationX, destinationY + row), rect.data() + size_t(row) * width,
                        size_t(width) * sizeof(Color32));
    }

    bool DrawPass(const Material& material, int32_t pass, const MaterialPropertyBlock* block, uint32_t source,
                  const DrawRegion& region) override
    {
        const Program program = ProgramOf(material);
        if (program == Program::None || pass < 0 || pass >= material.GetPassCount()) return false;
        // The surface blit program exists only as GLSL for the GL backend;
        // here it draws nothing.
        if (program == Program::SurfaceBlit) return false;
        if (source == 0) source = DrawSourceTexture(material, block);
        std::lock_guard lock(mutex_);
        const SoftwareObject* from = FindTexture(source);
        SoftwareObject* to = FindTexture(region.target);
        if (from == nullptr || to == nullptr || from->pixels.empty()) return false;
        const int32_t x0 = std::max(region.x, 0), y0 = std::max(region.y, 0);
        const int32_t x1 = std::min<int64_t>(int64_t{region.x} + region.width, to->width);
        const int32_t y1 = std::min<int64_t>(int64_t{region.y} + region.height, to->height);
        if (x0 >= x1 || y0 >= y1) return false;
        // Reads the source before writing, so a program may draw into its own source.
        const std::vector<Color32> texels = from->pixels;
        const int64_t sw = from->width, sh = from->height;
        for (int32_t y = y0; y < y1; ++y) {
            // Nearest sample at the pixel centre, mapped from the region onto the whole source.
            const int64_t sy = std::min(((2 * int64_t(y - region.y) + 1) * sh) / (2 * int64_t(region.height)), sh - 1);
            for (int32_t x = x0; x < x1; ++x) {
                const int64_t sx = std::min(((2 * int64_t(x - region.x) + 1) * sw) / (2 * int64_t(region.width)), sw - 1);
                Color32 c = texels[size_t(sy * sw + sx)];
                if (program == Program::AlphaConvert) c = pass == 0 ? StraightToPremultiplied(c) : PremultipliedToStraight(c);
                to->pixels[Index(*to, x, y)] = c;
            }
        }
        return true;
    }

private:
    static bool Inside(const SoftwareObject& o, int32_t x, int32_t y, int32_t width, int32_t height)
    {
        return !o.pixels.empty() && x >= 0 && y >= 0 && width >= 1 && height >= 1 && int64_t{x} + width <= o.width &&
               int64_t{y} + height <= o.height;
    }

    static size_t Index(const SoftwareObject& o, int32_t x, int32_t y) { return size_t(y) * size_t(o.width) + size_t(x); }

    SoftwareObject* FindTexture(uint32_t name)
    {
        const auto it = objects_.find(name);
        return it != objects_.end() && it->second.kind == GpuObjectKind::Texture ? &it->second : nullptr;
    }

    const SoftwareObject* FindTexture(uint32_t name) const
    {
        return const_cast<SoftwareDevice*>(this)->FindTexture(name);
    }


    mutable std::mutex mutex_;
    std::unordered_map<uint32_t, SoftwareObject> objects_;
    // Far above the names GL hands out, so that a name made here before the
    // GL device started is never mistaken for a GL object afterwards.
    uint32_t nextName_ = 0x40000001u;
};

}  // namespace

GraphicsDevice& SoftwareGraphicsDevice()
{
    static SoftwareDevice* device = new SoftwareDevice;  // textures released at exit still find it
    return *device;
}

uint32_t DrawSourceTexture(const Material& material, const MaterialPropertyBlock* block)
{
    static const int32_t mainTex = Shader::PropertyToID("_MainTex");
    const MaterialPropertyValue* value = block != nullptr ? block->Find(mainTex) : nullptr;
    if (value == nullptr) value = material.GetProperties().Find(mainTex);
    if (value == nullptr || value->kind != MaterialPropertyKind::Texture || value->texture == nullptr) return 0;
    return value->texture->GetNativeTexturePtr();
}

GraphicsDevice& Device()
{
    if (GraphicsDevice* gl = OpenGl::GlDeviceIfStarted()) return *gl;
    return SoftwareGraphicsDevice();
}

}  // namespace Gfx
