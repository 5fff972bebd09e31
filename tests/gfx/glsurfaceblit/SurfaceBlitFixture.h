#pragma once
// Draws the surface blit program into a small render texture whose Flash
// pixel (x, y) (top row first) is the destination pixel the program's
// destination coordinates name, and reads the picture back top row first.
// Expected pictures come from a processor model of the documented kernel,
// written here in double precision from the blit rules, and from cases
// worked out by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gfx/Material.h"
#include "gfx/Matrix4x4.h"
#include "gfx/Shader.h"
#include "gfx/gl/DrawCalls.h"
#include "tests/gfx/glblit/BlitFixture.h"
#include "tests/support/gl/BlendReference.h"

namespace GlSurfaceBlitTest {

using GlBlitTest::Near;
using GlBlitTest::Text;
using Rgba = std::array<double, 4>;

// Pixels top row first, the surfaces' own order.
struct Image {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<Color32> pixels;

    Color32 At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline Image MakeImage(int32_t width, int32_t height, const std::function<Color32(int32_t, int32_t)>& pattern)
{
    Image image{width, height, {}};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) image.pixels.push_back(pattern(x, y));
    return image;
}

inline Image SolidImage(int32_t width, int32_t height, Color32 colour)
{
    return MakeImage(width, height, [colour](int32_t, int32_t) { return colour; });
}

// A distinct opaque colour per pixel, so that a misplaced pixel shows.
inline Image PatternImage(int32_t width, int32_t height)
{
    return MakeImage(width, height, [](int32_t x, int32_t y) {
        return Color32{static_cast<uint8_t>(15 + 37 * x), static_cast<uint8_t>(200 - 29 * y),
                       static_cast<uint8_t>((53 * x + 71 * y) % 256), 255};
    });
}

inline uint8_t ToByte(double v)
{
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

inline Rgba ToRgba(Color32 c)
{
    return Rgba{c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0};
}

// What one draw sets: every per-draw uniform and the blend properties.
struct BlitSetup {
    Rgba rect{0, 0, 1, 1};       // x, y, width, height in source pixels
    Rgba linear{1, 0, 0, 1};     // a, b, c, d
    double tx = 0, ty = 0;
    Rgba mult{1, 1, 1, 1};
    Rgba offset{0, 0, 0, 0};     // already divided by 255
    bool smooth = false, fill = false, copy = false, fullAlpha = false;
    Rgba fillColour{0, 0, 0, 0};
    Rgba ties{1, 0, 1, 0};       // left, right, top, bottom
    bool merge = false;
    int srcBlend = 1, dstBlend = 0, srcAlphaBlend = 1, dstAlphaBlend = 0;
    int declaredWidth = -1, declaredHeight = -1;  // _Translate.zw; -1: the image's size
};

// ---- The documented byte arithmetic of the merge, written out independently.
inline int MergePremultiplied(int channel, int alpha)
{
    return alpha == 255 ? channel : (channel * alpha + 127) / 255;
}

inline int MergeStoredStraight(int premultiplied, int alpha)
{
    premultiplied = std::min(premultiplied, 255);
    if (alpha >= 255) return premultiplied;
    if (alpha <= 0 || premultiplied <= 0) return 0;
    return std::clamp((255 * premultiplied - 127 + alpha - 1) / alpha, 0, 255);
}

inline Color32 MergeBytes(Color32 over, Color32 under)
{
    if (over.a == 0) return under.a == 0 ? Color32{0, 0, 0, 0} : under;
    if (over.a == 255 || under.a == 0) return over;
    const int inverse = 256 - over.a;
    const int alpha = std::min(255, over.a + ((under.a * inverse) >> 8));
    auto channel = [&](uint8_t o, uint8_t u) {
        const int premultiplied = MergePremultiplied(o, over.a) + ((MergePremultiplied(u, under.a) * inverse) >> 8);
        return static_cast<uint8_t>(MergeStoredStraight(premultiplied, alpha));
    };
    return Color32{channel(over.r, under.r), channel(over.g, under.g), channel(over.b, under.b),
                   static_cast<uint8_t>(alpha)};
}

// ---- Processor model of one fragment: the straight colour written, or none
// when the destination pixel is left alone.
inline bool InsideSpan(double v, double low, double high, bool lowTie, bool highTie)
{
    const double tie = 1.0 / 4096.0;
    if (v <= low + tie) return v >= low - tie && lowTie;
    if (v >= high - tie) return v <= high + tie && highTie;
    return true;
}

inline Rgba SourcePixel(const Image& image, const BlitSetup& setup, double px, double py)
{
    const int w = std::min(setup.declaredWidth < 0 ? image.width : setup.declaredWidth, image.width);
    const int h = std::min(setup.declaredHeight < 0 ? image.height : setup.declaredHeight, image.height);
    const int x = std::clamp(static_cast<int>(std::floor(px)), 0, std::max(w, 1) - 1);
    const int y = std::clamp(static_cast<int>(std::floor(py)), 0, std::max(h, 1) - 1);
    return ToRgba(image.At(x, y));
}

inline std::optional<Rgba> ModelFragment(const BlitSetup& setup, const Image& source, const Image* under, double cx,
                                         double cy)
{
    const auto [a, b, c, d] = setup.linear;
    const double det = a * d - b * c;
    const double sx = (d * (cx - setup.tx) - c * (cy - setup.ty)) / det;
    const double sy = (-b * (cx - setup.tx) + a * (cy - setup.ty)) / det;
    const double lowX = setup.rect[0], lowY = setup.rect[1];
    const double highX = lowX + setup.rect[2], highY = lowY + setup.rect[3];
    if (setup.fill) {
        // Not grown: only centres strictly inside (the tests keep them off the edges).
        if (sx > lowX && sx < highX && sy > lowY && sy < highY) return setup.fillColour;
        return std::nullopt;
    }
    if (!InsideSpan(sx, lowX, highX, setup.ties[0] > 0.5, setup.ties[1] > 0.5) ||
        !InsideSpan(sy, lowY, highY, setup.ties[2] > 0.5, setup.ties[3] > 0.5))
        return std::nullopt;
    const double s[2] = {std::clamp(sx, lowX, highX - 1.0 / 65536.0), std::clamp(sy, lowY, highY - 1.0 / 65536.0)};
    Rgba colour;
    if (setup.smooth) {
        const double qx = s[0] - 0.5, qy = s[1] - 0.5;
        const double fx = std::floor(qx), fy = std::floor(qy);
        const double tx = qx - fx, ty = qy - fy;
        const double weights[4] = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty};
        const double offsets[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        Rgba sum{0, 0, 0, 0};
        for (int i = 0; i < 4; ++i) {
            const Rgba tap = SourcePixel(source, setup, fx + offsets[i][0], fy + offsets[i][1]);
            const double w = weights[i] * tap[3];
            for (int k = 0; k < 3; ++k) sum[k] += tap[k] * w;
            sum[3] += w;
        }
        if (sum[3] <= 0) return std::nullopt;
        colour = Rgba{sum[0] / sum[3], sum[1] / sum[3], sum[2] / sum[3], sum[3]};
    } else {
        colour = SourcePixel(source, setup, s[0], s[1]);
    }
    if (setup.merge) {
        const int lx = static_cast<int>(std::floor(s[0]) - setup.rect[0]);
        const int ly = static_cast<int>(std::floor(s[1]) - setup.rect[1]);
        const Color32 over{ToByte(colour[0]), ToByte(colour[1]), ToByte(colour[2]), ToByte(colour[3])};
        return ToRgba(MergeBytes(over, under->At(lx, ly)));
    }
    for (int k = 0; k < 4; ++k) colour[k] = std::clamp(colour[k] * setup.mult[k] + setup.offset[k], 0.0, 1.0);
    if (!setup.copy && colour[3] * 255.0 < 0.5) return std::nullopt;
    if (setup.fullAlpha) colour[3] = 1;
    return colour;
}

// The framebuffer blend of a written colour over the background.
inline Color32 ModelBlend(const BlitSetup& setup, const Rgba& source, Color32 background)
{
    const Rgba dst = ToRgba(background);
    uint8_t out[4];
    for (int k = 0; k < 4; ++k) {
        const int src = k < 3 ? setup.srcBlend : setup.srcAlphaBlend;
        const int dstCode = k < 3 ? setup.dstBlend : setup.dstAlphaBlend;
        const double fs = GlTest::BlendFactor(src, source[k], source[3], dst[k], dst[3]);
        const double fd = GlTest::BlendFactor(dstCode, source[k], source[3], dst[k], dst[3]);
        out[k] = ToByte(GlTest::BlendCombine(0, source[k], dst[k], fs, fd));
    }
    return Color32{out[0], out[1], out[2], out[3]};
}

inline std::vector<Color32> ModelPicture(const BlitSetup& setup, const Image& source, const Image* under,
                                         int32_t width, int32_t height, Color32 background)
{
    std::vector<Color32> picture;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const auto fragment = ModelFragment(setup, source, under, x + 0.5, y + 0.5);
            picture.push_back(fragment ? ModelBlend(setup, *fragment, background) : background);
        }
    return picture;
}

class SurfaceBlitFixture : public GlBlitTest::GlBlitFixture {
protected:
    void TearDown() override
    {
        target_.reset();
        GlBlitFixture::TearDown();
    }

    // A fresh destination cleared to colour; destination coordinates are its
    // pixels with y down.
    void MakeCanvas(int32_t width, int32_t height, Color32 background = Color32{0, 0, 0, 0})
    {
        width_ = width;
        height_ = height;
        background_ = background;
        target_ = GlBlitTest::MakeTarget(width, height);
        ClearTarget(target_.get(), background);
        Gfx::OpenGl::Graphics::SetViewport(0, 0, static_cast<float>(width), static_cast<float>(height));
        Gfx::OpenGl::GL::LoadViewMatrix(Matrix4x4::Identity());
        Gfx::OpenGl::GL::LoadProjectionMatrix(
            Matrix4x4::Ortho(0, static_cast<float>(width), static_cast<float>(height), 0, -1, 1));
    }

    // The texture of an image (bottom row first, as textures hold it).
    static std::shared_ptr<Gfx::Texture2D> Upload(const Image& image)
    {
        return GlBlitTest::MakeSource(image.width, image.height, [&image](int32_t x, int32_t y) {
            return image.At(x, image.height - 1 - y);
        });
    }

    static void SetVector(Gfx::Material& material, const char* name, const Rgba& v)
    {
        material.SetVector(Gfx::Shader::PropertyToID(name),
                           Gfx::Vector4{static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                                        static_cast<float>(v[3])});
    }

    // One draw of the program with the setup's values.
    void Blit(const BlitSetup& setup, const Image& source, const Image* under = nullptr)
    {
        auto material = Gfx::MakeMaterial(Gfx::Shader::Find(Gfx::kSurfaceBlitShaderName));
        ASSERT_NE(material->GetShader(), nullptr);
        auto sourceTexture = Upload(source);
        material->SetTexture(Gfx::Shader::PropertyToID("_MainTex"), sourceTexture);
        std::shared_ptr<Gfx::Texture2D> underTexture;
        if (under != nullptr) {
            underTexture = Upload(*under);
            material->SetTexture(Gfx::Shader::PropertyToID("_UnderTex"), underTexture);
        }
        const double width = setup.declaredWidth < 0 ? source.width : setup.declaredWidth;
        const double height = setup.declaredHeight < 0 ? source.height : setup.declaredHeight;
        SetVector(*material, "_SourceRect", setup.rect);
        SetVector(*material, "_Linear", setup.linear);
        SetVector(*material, "_Translate", Rgba{setup.tx, setup.ty, width, height});
        SetVector(*material, "_ColorMult", setup.mult);
        SetVector(*material, "_ColorOffset", setup.offset);
        SetVector(*material, "_Options", Rgba{setup.smooth ? 1.0 : 0.0, setup.fill ? 1.0 : 0.0, setup.copy ? 1.0 : 0.0,
                                              setup.fullAlpha ? 1.0 : 0.0});
        SetVector(*material, "_FillColor", setup.fillColour);
        SetVector(*material, "_TieRules", setup.ties);
        material->SetFloat("_Merge", setup.merge ? 1.0f : 0.0f);
        material->SetFloat("_SrcBlend", static_cast<float>(setup.srcBlend));
        material->SetFloat("_DstBlend", static_cast<float>(setup.dstBlend));
        material->SetFloat("_SrcAlphaBlend", static_cast<float>(setup.srcAlphaBlend));
        material->SetFloat("_DstAlphaBlend", static_cast<float>(setup.dstAlphaBlend));
        ASSERT_TRUE(material->SetPass(0, nullptr, Matrix4x4::Identity()));
        Gfx::OpenGl::Graphics::DrawProceduralNow(Gfx::MeshTopology::Triangles, 6);
    }

    // The destination, top row first.
    std::vector<Color32> Read()
    {
        const std::vector<Color32> raw = GlBlitTest::ReadAll(*target_);
        std::vector<Color32> picture(raw.size());
        for (int32_t y = 0; y < height_; ++y)
            for (int32_t x = 0; x < width_; ++x)
                picture[static_cast<size_t>(y) * width_ + x] = raw[static_cast<size_t>(height_ - 1 - y) * width_ + x];
        return picture;
    }

    Color32 At(const std::vector<Color32>& picture, int32_t x, int32_t y) const
    {
        return picture[static_cast<size_t>(y) * width_ + x];
    }

    // Draws, then compares the whole destination with the model.
    void ExpectMatchesModel(const std::string& name, const BlitSetup& setup, const Image& source,
                            const Image* under = nullptr, int tolerance = 1)
    {
        Blit(setup, source, under);
        const std::vector<Color32> got = Read();
        const std::vector<Color32> want = ModelPicture(setup, source, under, width_, height_, background_);
        int misses = 0;
        for (int32_t y = 0; y < height_; ++y)
            for (int32_t x = 0; x < width_; ++x)
                if (!Near(At(got, x, y), At(want, x, y), tolerance) && ++misses <= 4)
                    ADD_FAILURE() << name << ": pixel (" << x << ", " << y << ") is " << Text(At(got, x, y))
                                  << ", expected " << Text(At(want, x, y));
        EXPECT_EQ(misses, 0) << name;
    }

    std::shared_ptr<Gfx::RenderTexture> target_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    Color32 background_{};
};

}  // namespace GlSurfaceBlitTest
