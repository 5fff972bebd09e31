#pragma once
// Draws AGAL token streams through pass "AGAL" of the Stage3D program into a
// small render texture and reads the pixels back. Tokens are packed here in
// the interpreter's format (two 16-byte elements a token), independently of
// the program; expected values are worked out in the tests. Pixels are read
// bottom row first (GL window rows).

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gfx/GraphicsBuffer.h"
#include "gfx/Material.h"
#include "gfx/Shader.h"
#include "gfx/gl/DrawCalls.h"
#include "gfx/gl/RenderTargets.h"
#include "gfx/shaders/Stage3DProgram.h"
#include "tests/gfx/glblit/BlitFixture.h"

namespace GlStage3DTest {

using GlBlitTest::Near;
using GlBlitTest::Text;

enum Op : uint32_t {
    MOV = 0x00, ADD, SUB, MUL, DIV, RCP, MIN, MAX, FRC, SQT, RSQ, POW, LOG, EXP, NRM, SIN, COS, CRS, DP3, DP4, ABS, NEG,
    SAT, M33, M44, M34, DDX, DDY, IFE, INE, IFG, IFL, ELS, EIF,
    KIL = 0x27, TEX = 0x28, SGE = 0x29, SLT = 0x2a, SGN = 0x2b, SEQ = 0x2c, SNE = 0x2d
};

// Interpreter slots.
constexpr uint32_t kVa = 0, kVt = 8, kOp = 34, kVOut = 35;   // vertex stage
constexpr uint32_t kV = 0, kFt = 10, kOc = 36;               // fragment stage
constexpr uint32_t kXyzw = 0xE4;
// Swizzle from four component numbers (result x first).
constexpr uint32_t Swz(uint32_t x, uint32_t y, uint32_t z, uint32_t w) { return x | y << 2 | z << 4 | w << 6; }

struct Operand {
    uint32_t kind = 0;  // 0 register, 1 constant, 2 relative constant
    uint32_t index = 0;
    uint32_t swizzle = kXyzw;
    uint32_t relative = 0;
    uint32_t Word() const { return kind | index << 2 | swizzle << 10; }
};
inline Operand R(uint32_t slot, uint32_t swizzle = kXyzw) { return Operand{0, slot, swizzle, 0}; }
inline Operand C(uint32_t number, uint32_t swizzle = kXyzw) { return Operand{1, number, swizzle, 0}; }
// vc[index register.component + offset]; the index register is a slot, or a constant when constantIndex.
inline Operand Rel(uint32_t indexRegister, uint32_t component, uint32_t offset, bool constantIndex = false,
                   uint32_t swizzle = kXyzw)
{
    return Operand{2, 0, swizzle, indexRegister | component << 8 | offset << 10 | (constantIndex ? 1u << 18 : 0u)};
}

struct Token {
    uint32_t op = MOV;
    int32_t destination = -1;  // -1: none
    uint32_t mask = 15;
    Operand s1;
    std::optional<Operand> s2;
    uint32_t extra = 0;  // jump target, or the TEX sampler descriptor
    float bias = 0;
    bool derivative = false;

    std::array<uint32_t, 8> Pack() const
    {
        std::array<uint32_t, 8> w{};
        w[0] = op;
        if (destination >= 0) w[0] |= static_cast<uint32_t>(destination) << 6 | (mask | 16u) << 12;
        if (s2 && op != TEX) w[0] |= 0x20000u;
        if (derivative) w[0] |= 0x40000u;
        w[1] = s1.Word();
        w[2] = s1.relative;
        if (s2) {
            w[3] = s2->Word();
            w[4] = s2->relative;
        }
        w[5] = extra;
        std::memcpy(&w[6], &bias, 4);
        return w;
    }
};

inline Token Op1(uint32_t op, uint32_t destination, Operand s1, uint32_t mask = 15)
{
    Token t;
    t.op = op;
    t.destination = static_cast<int32_t>(destination);
    t.mask = mask;
    t.s1 = s1;
    return t;
}
inline Token Op2(uint32_t op, uint32_t destination, Operand s1, Operand s2, uint32_t mask = 15)
{
    Token t = Op1(op, destination, s1, mask);
    t.s2 = s2;
    return t;
}
// An IF opcode, ELS or EIF: no destination; target is the token to continue at.
inline Token Jump(uint32_t op, Operand s1, std::optional<Operand> s2, uint32_t target)
{
    Token t;
    t.op = op;
    t.s1 = s1;
    t.s2 = s2;
    t.extra = target;
    return t;
}
inline Token Tex(uint32_t destination, Operand coordinate, uint32_t sampler, bool cube = false, float bias = 0)
{
    Token t = Op1(TEX, destination, coordinate);
    t.s2 = C(sampler);  // the sampler operand: not flagged as a second source
    t.extra = sampler | (cube ? 8u : 0u);
    t.bias = bias;
    return t;
}

inline std::shared_ptr<Gfx::GraphicsBuffer> PackTokens(const std::vector<Token>& tokens)
{
    std::vector<uint32_t> words;
    for (const Token& t : tokens)
        for (uint32_t w : t.Pack()) words.push_back(w);
    auto buffer = std::make_shared<Gfx::GraphicsBuffer>(16, static_cast<int32_t>(std::max<size_t>(tokens.size() * 2, 1)), 16);
    buffer->SetData(words.data(), 0, words.size() * 4);
    return buffer;
}

inline std::shared_ptr<Gfx::GraphicsBuffer> WordBuffer(const std::vector<uint32_t>& words)
{
    auto buffer = std::make_shared<Gfx::GraphicsBuffer>(16, static_cast<int32_t>(std::max<size_t>(words.size(), 1)), 4);
    buffer->SetData(words.data(), 0, words.size() * 4);
    return buffer;
}
inline uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

struct V4 {
    double x = 0, y = 0, z = 0, w = 0;
};

inline Gfx::Vector4 ToVector(const V4& v)
{
    return Gfx::Vector4{static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z), static_cast<float>(v.w)};
}
inline Color32 ToBytes(const V4& v)
{
    auto byte = [](double c) { return static_cast<uint8_t>(std::lround(std::clamp(c, 0.0, 1.0) * 255.0)); };
    return Color32{byte(v.x), byte(v.y), byte(v.z), byte(v.w)};
}

class Stage3DFixture : public GlBlitTest::GlBlitFixture {
protected:
    void SetUp() override
    {
        GlBlitFixture::SetUp();
        if (IsSkipped()) return;
        auto shader = Gfx::Shader::Find(Gfx::kStage3DShaderName);
        ASSERT_NE(shader, nullptr);
        material_ = Gfx::MakeMaterial(shader);
        vc_.assign(250, Gfx::Vector4{0, 0, 0, 0});
        fc_.assign(64, Gfx::Vector4{0, 0, 0, 0});
        streams_.assign(8, Gfx::Vector4{0, 0, 0, 0});
        samplers_.assign(8, Gfx::Vector4{0, 0, 0, 0});
        SetVector("_AgalDraw", {0, 1, 0, 0});
    }
    void TearDown() override
    {
        material_.reset();
        target_.reset();
        GlBlitFixture::TearDown();
    }

    int32_t Id(const std::string& name) const { return Gfx::Shader::PropertyToID(name); }
    void SetVector(const std::string& name, const V4& v) { material_->SetVector(Id(name), ToVector(v)); }
    void SetFloat(const std::string& name, double v) { material_->SetFloat(Id(name), static_cast<float>(v)); }
    void SetBuffer(const std::string& name, std::shared_ptr<Gfx::GraphicsBuffer> buffer)
    {
        material_->GetProperties().SetBuffer(Id(name), std::move(buffer));
    }
    void Vc(int index, const V4& v) { vc_[static_cast<size_t>(index)] = ToVector(v); }
    void Fc(int index, const V4& v) { fc_[static_cast<size_t>(index)] = ToVector(v); }

    // Stream i: words as given; per-vertex unless instancesPerElement > 0.
    void Stream(int i, const std::vector<uint32_t>& words, int offsetBytes, int strideBytes, int format,
                int instancesPerElement = 0)
    {
        SetBuffer("_AgalStream" + std::to_string(i), WordBuffer(words));
        streams_[static_cast<size_t>(i)] = Gfx::Vector4{static_cast<float>(offsetBytes), static_cast<float>(strideBytes),
                                                        static_cast<float>(format), static_cast<float>(instancesPerElement)};
        attributeMask_ |= 1u << i;
    }
    // 16-bit indices, two to a word, the lower half first.
    void Indices(const std::vector<uint16_t>& indices)
    {
        std::vector<uint32_t> words((indices.size() + 1) / 2);
        for (size_t i = 0; i < indices.size(); ++i) words[i / 2] |= static_cast<uint32_t>(indices[i]) << (i % 2 ? 16 : 0);
        SetBuffer("_AgalIndices", WordBuffer(words));
    }
    // A float2 position stream (va0) with a triangle over the whole viewport, indices 0, 1, 2.
    void FullScreenTriangle()
    {
        Stream(0, {Bits(-1), Bits(-1), Bits(3), Bits(-1), Bits(-1), Bits(3)}, 0, 8, 2);
        Indices({0, 1, 2});
    }

    void MakeCanvas(int32_t width, int32_t height, Color32 clear = Color32{0, 0, 0, 0})
    {
        width_ = width;
        height_ = height;
        target_ = GlBlitTest::MakeTarget(width, height);
        ClearTarget(target_.get(), clear);
        Gfx::OpenGl::Graphics::SetViewport(0, 0, static_cast<float>(width), static_cast<float>(height));
    }

    // Draws pass "AGAL" with indexCount vertices (one per index) and reads the target back.
    std::vector<Color32> Draw(const std::vector<Token>& vertex, const std::vector<Token>& fragment, int32_t indexCount = 3,
                              int32_t instances = 1, const std::vector<std::string>& keywords = {},
                              V4 fragmentInfoZw = {0, 0, 0, 0}, bool derivatives = false)
    {
        if (target_ == nullptr) MakeCanvas(8, 8);
        for (const std::string& k : keywords) material_->EnableKeyword(k);
        SetBuffer("_AgalVertexCode", PackTokens(vertex));
        SetBuffer("_AgalFragmentCode", PackTokens(fragment));
        SetVector("_AgalVertexInfo", {static_cast<double>(vertex.size()), static_cast<double>(attributeMask_), 0, 0});
        SetVector("_AgalFragmentInfo", {static_cast<double>(fragment.size()), derivatives ? 1.0 : 0.0, fragmentInfoZw.z,
                                        fragmentInfoZw.w});
        material_->GetProperties().SetVectorArray(Id("_AgalVC"), vc_.data(), 250);
        material_->GetProperties().SetVectorArray(Id("_AgalFC"), fc_.data(), 64);
        material_->GetProperties().SetVectorArray(Id("_AgalStreams"), streams_.data(), 8);
        material_->GetProperties().SetVectorArray(Id("_AgalSamplers"), samplers_.data(), 8);
        if (extraTargets_.empty()) {
            Gfx::OpenGl::Graphics::SetRenderTarget(target_.get());
        } else {
            std::vector<Gfx::OpenGl::RenderTargetEntry> entries(1);
            entries[0].texture = target_.get();
            for (auto& extra : extraTargets_) {
                entries.emplace_back();
                entries.back().texture = extra.get();
            }
            Gfx::OpenGl::Graphics::SetRenderTargets(entries.data(), static_cast<int32_t>(entries.size()), nullptr, false);
        }
        Gfx::OpenGl::Graphics::SetViewport(0, 0, static_cast<float>(width_), static_cast<float>(height_));
        EXPECT_TRUE(material_->SetPass(0, nullptr, Matrix4x4::Identity()));
        Gfx::OpenGl::Graphics::DrawProceduralNow(Gfx::MeshTopology::Triangles, indexCount, instances);
        for (const std::string& k : keywords) material_->DisableKeyword(k);
        return GlBlitTest::ReadAll(*target_);
    }

    Color32 At(const std::vector<Color32>& pixels, int32_t x, int32_t y) const
    {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
    }

    std::shared_ptr<Gfx::Material> material_;
    std::shared_ptr<Gfx::RenderTexture> target_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::vector<Gfx::Vector4> vc_, fc_, streams_, samplers_;
    uint32_t attributeMask_ = 0;
    // Colour targets 1 and on, drawn together with target_ when present.
    std::vector<std::shared_ptr<Gfx::RenderTexture>> extraTargets_;
};

// The usual fragment program: oc0 = v0.
inline std::vector<Token> PassVaryingThrough() { return {Op1(MOV, kOc, R(kV))}; }
// The usual vertex program head: op = va0.
inline Token PositionFromVa0() { return Op1(MOV, kOp, R(kVa)); }

}  // namespace GlStage3DTest
