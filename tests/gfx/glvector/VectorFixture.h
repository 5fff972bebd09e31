#pragma once
// Draws quads with the vector programs into a small render texture whose
// pixel (x, y) covers object-space [x, x + 1] x [y, y + 1] (origin bottom
// left), and reads the pixels back. Expected colours are worked out here from
// the documented fragment arithmetic, in double precision.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gfx/Material.h"
#include "gfx/Matrix4x4.h"
#include "gfx/Mesh.h"
#include "gfx/Shader.h"
#include "gfx/shaders/VectorPrograms.h"
#include "gfx/gl/DrawCalls.h"
#include "tests/gfx/glblit/BlitFixture.h"

namespace GlVectorTest {

using GlBlitTest::Near;
using GlBlitTest::Text;

struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;
};

inline uint8_t ToByte(double v)
{
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

// Straight colour to the premultiplied bytes the programs write (inversion 0).
inline Color32 Premultiplied(const Rgba& c)
{
    return Color32{ToByte(c.r * c.a), ToByte(c.g * c.a), ToByte(c.b * c.a), ToByte(c.a)};
}

inline Rgba FromBytes(Color32 c)
{
    return Rgba{c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0};
}

struct Quad {
    float x0 = 0, y0 = 0, x1 = 1, y1 = 1;  // object space
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;  // texture coordinates at the corners
    Color32 colour{255, 255, 255, 255};     // every vertex
    float t = 1;                            // third texture coordinate (perspective T)
};

class VectorFixture : public GlBlitTest::GlBlitFixture {
protected:
    void TearDown() override
    {
        target_.reset();
        GlBlitFixture::TearDown();
    }

    // A fresh target of the given size cleared to colour, with the object to
    // pixel projection (y up unless flipped).
    void MakeCanvas(int32_t width, int32_t height, Color32 clear = Color32{0, 0, 0, 0}, bool flipY = false)
    {
        width_ = width;
        height_ = height;
        target_ = GlBlitTest::MakeTarget(width, height);
        ClearTarget(target_.get(), clear);
        Gfx::OpenGl::Graphics::SetViewport(0, 0, static_cast<float>(width), static_cast<float>(height));
        Gfx::OpenGl::GL::LoadViewMatrix(Matrix4x4::Identity());
        Gfx::OpenGl::GL::LoadProjectionMatrix(
            flipY ? Matrix4x4::Ortho(0, static_cast<float>(width), static_cast<float>(height), 0, -1, 1)
                  : Matrix4x4::Ortho(0, static_cast<float>(width), 0, static_cast<float>(height), -1, 1));
    }

    static std::shared_ptr<Gfx::Material> MakeVector(bool avm2 = false)
    {
        auto shader = Gfx::Shader::Find(avm2 ? Gfx::kVectorAvm2ShaderName : Gfx::kVectorShaderName);
        EXPECT_NE(shader, nullptr);
        return Gfx::MakeMaterial(shader);
    }

    static void SetVector(Gfx::Material& material, const char* name, double x, double y, double z, double w)
    {
        material.SetVector(Gfx::Shader::PropertyToID(name),
                           Gfx::Vector4{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), static_cast<float>(w)});
    }

    // One quad (two triangles) through the material's pass 0.
    static void Draw(const Gfx::Material& material, const Quad& quad, const Matrix4x4& objectToWorld = Matrix4x4::Identity())
    {
        Gfx::Mesh mesh;
        mesh.SetVertices(std::vector<Gfx::Vector3>{
            {quad.x0, quad.y0, 0}, {quad.x1, quad.y0, 0}, {quad.x1, quad.y1, 0}, {quad.x0, quad.y1, 0}});
        mesh.SetColors(std::vector<Color32>(4, quad.colour));
        mesh.SetUVs(0, std::vector<Gfx::Vector3>{
                           {quad.u0, quad.v0, quad.t}, {quad.u1, quad.v0, quad.t}, {quad.u1, quad.v1, quad.t}, {quad.u0, quad.v1, quad.t}});
        mesh.SetTriangles(std::vector<int32_t>{0, 1, 2, 0, 2, 3}, 0);
        ASSERT_TRUE(material.SetPass(0, nullptr, objectToWorld));
        mesh.DrawSubmesh(0);
    }

    std::vector<Color32> Read() { return GlBlitTest::ReadAll(*target_); }
    Color32 At(const std::vector<Color32>& pixels, int32_t x, int32_t y) const
    {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
    }

    std::shared_ptr<Gfx::RenderTexture> target_;
    int32_t width_ = 0;
    int32_t height_ = 0;
};

}  // namespace GlVectorTest
