#include "display/bitmap/BitmapTextures.h"

#include <cstdio>

#include "base/core/ProcessCounters.h"
#include "gfx/Graphics.h"
#include "gfx/Material.h"
#include "gfx/Shader.h"
#include "gfx/Texture.h"

const std::shared_ptr<Gfx::Texture2D>& BitmapTextures::UniformTexel() {
    static const std::shared_ptr<Gfx::Texture2D> texel = [] {
        auto texture = std::make_shared<Gfx::Texture2D>(1, 1, Gfx::TextureFormat::RGBA8, false, true);
        texture->SetName("Vorbelin Uniform Bitmap Texel");
        texture->SetWrapMode(Gfx::WrapMode::Clamp);
        texture->SetFilterMode(Gfx::FilterMode::Point);
        const Gfx::Color32 white{255, 255, 255, 255};
        texture->SetPixels32(&white, 1);
        texture->Apply(false, true);
        return texture;
    }();
    return texel;
}

Gfx::Material* BitmapTextures::AlphaConvertMaterial() {
    static bool looked = false;
    static std::unique_ptr<Gfx::Material> material;
    if (!looked) {
        looked = true;
        if (std::shared_ptr<Gfx::Shader> shader = Gfx::Shader::Find(Gfx::kAlphaConvertShaderName)) {
            material = std::make_unique<Gfx::Material>(std::move(shader));
        }
    }
    return material.get();
}

void BitmapTextures::ConvertAlphaBlit(Gfx::Texture* source, Gfx::RenderTexture* destination, int pass) {
    if (Gfx::Material* material = AlphaConvertMaterial()) {
        Gfx::Graphics::BlitWithMaterial(source, destination, *material, pass);
    } else {
        Gfx::Graphics::Blit(source, destination);
    }
}

Gfx::Texture2D& BitmapTextures::PixelReadTexture() {
    static const std::unique_ptr<Gfx::Texture2D> texture = [] {
        auto made = std::make_unique<Gfx::Texture2D>(1, 1, Gfx::TextureFormat::RGBA8, false, true);
        made->SetName("Vorbelin BitmapData pixel read");
        return made;
    }();
    return *texture;
}

int64_t BitmapTextures::TextureBytes(const Gfx::Texture& texture) {
    int64_t bytesPerPixel = 4;
    if (auto* target = dynamic_cast<const Gfx::RenderTexture*>(&texture); target && target->GetDepthBits() > 0) {
        bytesPerPixel = 8;
    }
    return int64_t(texture.GetWidth()) * texture.GetHeight() * bytesPerPixel;
}

void BitmapTextures::DropTexture(std::shared_ptr<Gfx::RenderTexture>& slot) {
    if (!slot) return;
    GpuBitmapBytes.fetch_sub(TextureBytes(*slot), std::memory_order_relaxed);
    slot->Destroy();
    slot.reset();
}

void BitmapTextures::DropTexture(std::shared_ptr<Gfx::Texture2D>& slot) {
    if (!slot) return;
    GpuBitmapBytes.fetch_sub(TextureBytes(*slot), std::memory_order_relaxed);
    slot->ReleaseGpuResources();
    slot.reset();
}

std::string BitmapReadbackStats::FormatBenchLine() {
    char line[192];
    std::snprintf(line, sizeof line,
                  "VORBELIN_BENCH bitmaps readbacks=%lld (%lld Kpx, %.1f ms) draws=%lld gpuBlits=%lld",
                  static_cast<long long>(Reads.load(std::memory_order_relaxed)),
                  static_cast<long long>(Pixels.load(std::memory_order_relaxed) / 1000),
                  double(TotalNanoseconds.load(std::memory_order_relaxed)) / 1e6,
                  static_cast<long long>(Draws.load(std::memory_order_relaxed)),
                  static_cast<long long>(GpuBlits.load(std::memory_order_relaxed)));
    return line;
}

void BitmapReadbackStats::Reset() {
    for (std::atomic<int64_t>* counter : {&Reads, &Pixels, &TotalNanoseconds, &GpuWaitNanoseconds, &Draws, &GpuBlits}) {
        counter->store(0, std::memory_order_relaxed);
    }
}
