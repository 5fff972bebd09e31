#include "gfx/gl/PassBinding.h"

#include <cmath>

#include "gfx/Material.h"
#include "gfx/Texture.h"
#include "gfx/GraphicsBuffer.h"
#include "gfx/gl/GlStateCache.h"
#include "gfx/gl/RenderTargets.h"
#include "gfx/gl/Uniforms.h"
#include "gfx/gl/ShaderDefaults.h"
#include "gfx/gl/ShaderVariants.h"

namespace Gfx::OpenGl {
namespace {

// Truncation toward zero that cannot overflow: NaN reads as 0, huge values clamp.
int32_t Truncate(float value) noexcept
{
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0f) return 2147483647;
    if (value <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int32_t>(value);
}

}  // namespace

GLenum BlendModeToGL(int32_t mode) noexcept
{
    switch (static_cast<BlendMode>(mode)) {
        case BlendMode::Zero: return GL_ZERO;
        case BlendMode::One: return GL_ONE;
        case BlendMode::DstColor: return GL_DST_COLOR;
        case BlendMode::SrcColor: return GL_SRC_COLOR;
        case BlendMode::OneMinusDstColor: return GL_ONE_MINUS_DST_COLOR;
        case BlendMode::SrcAlpha: return GL_SRC_ALPHA;
        case BlendMode::OneMinusSrcColor: return GL_ONE_MINUS_SRC_COLOR;
        case BlendMode::DstAlpha: return GL_DST_ALPHA;
        case BlendMode::OneMinusDstAlpha: return GL_ONE_MINUS_DST_ALPHA;
        case BlendMode::SrcAlphaSaturate: return GL_SRC_ALPHA_SATURATE;
        case BlendMode::OneMinusSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    }
    return GL_ONE;
}

GLenum CompareFunctionToGL(int32_t function) noexcept
{
    switch (static_cast<CompareFunction>(function)) {
        case CompareFunction::Never: return GL_NEVER;
        case CompareFunction::Less: return GL_LESS;
        case CompareFunction::Equal: return GL_EQUAL;
        case CompareFunction::LessEqual: return GL_LEQUAL;
        case CompareFunction::Greater: return GL_GREATER;
        case CompareFunction::NotEqual: return GL_NOTEQUAL;
        case CompareFunction::GreaterEqual: return GL_GEQUAL;
        default: return GL_ALWAYS;
    }
}

GLenum StencilOpToGL(int32_t op) noexcept
{
    switch (static_cast<StencilOp>(op)) {
        case StencilOp::Zero: return GL_ZERO;
        case StencilOp::Replace: return GL_REPLACE;
        case StencilOp::IncrementSaturate: return GL_INCR;
        case StencilOp::DecrementSaturate: return GL_DECR;
        case StencilOp::Invert: return GL_INVERT;
        case StencilOp::IncrementWrap: return GL_INCR_WRAP;
        case StencilOp::DecrementWrap: return GL_DECR_WRAP;
        default: return GL_KEEP;
    }
}

GLenum BlendOpToGL(int32_t op) noexcept
{
    switch (static_cast<BlendOp>(op)) {
        case BlendOp::Subtract: return GL_FUNC_SUBTRACT;
        case BlendOp::ReverseSubtract: return GL_FUNC_REVERSE_SUBTRACT;
        case BlendOp::Min: return GL_MIN;
        case BlendOp::Max: return GL_MAX;
        default: return GL_FUNC_ADD;
    }
}

void ApplyPassRenderState(const PassRenderState& state, const std::array<int32_t, kRenderStateSlotCount>& slotIds,
                          const PropertyResolver& resolve)
{
    GlStateCache& cache = GlStateCache::Get();
    if (!cache.IsValid()) glFrontFace(GL_CW);

    auto value = [&](RenderStateSlot slot) -> float {
        const int32_t id = slotIds[static_cast<size_t>(slot)];
        if (id == 0) return state[slot].value;
        const MaterialPropertyValue* property = resolve ? resolve(id) : nullptr;
        if (property == nullptr) return 0;
        if (property->kind != MaterialPropertyKind::Float && property->kind != MaterialPropertyKind::Vector) return 0;
        return property->vector.x;
    };
    auto integer = [&](RenderStateSlot slot) { return Truncate(value(slot)); };

    const int32_t cull = integer(kSlotCull);
    cache.SetCull(cull == 1 || cull == 2, cull == 1 ? GL_FRONT : GL_BACK);

    // NaN is not zero, so a property holding one counts as on.
    const bool depthWrite = value(kSlotDepthWrite) != 0.0f;
    const int32_t depthTest = integer(kSlotDepthTest);
    const bool depthEnabled = depthWrite || (depthTest != static_cast<int32_t>(CompareFunction::Disabled) &&
                                             depthTest != static_cast<int32_t>(CompareFunction::Always));
    cache.SetDepth(depthEnabled, CompareFunctionToGL(depthTest), depthWrite);

    cache.SetColorMask(static_cast<uint32_t>(integer(kSlotColorMask)) & 15u);

    if (!state.blendEnabled) {
        cache.SetBlend(false, GL_ONE, GL_ZERO, GL_ONE, GL_ZERO, GL_FUNC_ADD, GL_FUNC_ADD);
    } else {
        const GLenum srcColor = BlendModeToGL(integer(kSlotSrcColor));
        const GLenum dstColor = BlendModeToGL(integer(kSlotDstColor));
        const GLenum srcAlpha = BlendModeToGL(integer(kSlotSrcAlpha));
        const GLenum dstAlpha = BlendModeToGL(integer(kSlotDstAlpha));
        const GLenum colorOp = BlendOpToGL(integer(kSlotColorOp));
        const GLenum alphaOp = BlendOpToGL(integer(kSlotAlphaOp));
        const bool idle = srcColor == GL_ONE && dstColor == GL_ZERO && colorOp == GL_FUNC_ADD && srcAlpha == GL_ONE &&
                          dstAlpha == GL_ZERO && alphaOp == GL_FUNC_ADD;
        cache.SetBlend(!idle, srcColor, dstColor, srcAlpha, dstAlpha, colorOp, alphaOp);
    }

    if (!state.stencilEnabled) {
        cache.SetStencil(false, {}, {}, 0);
    } else {
        const auto reference = integer(kSlotStencilRef) & 255;
        const auto readMask = static_cast<uint32_t>(integer(kSlotStencilReadMask)) & 255u;
        const auto writeMask = static_cast<uint32_t>(integer(kSlotStencilWriteMask)) & 255u;
        auto face = [&](RenderStateSlot compare, RenderStateSlot pass, RenderStateSlot fail, RenderStateSlot depthFail,
                        int32_t& code, bool& idle) {
            code = integer(compare);
            GlStencilFace f;
            f.func = CompareFunctionToGL(code);
            f.reference = reference;
            f.readMask = readMask;
            f.pass = StencilOpToGL(integer(pass));
            f.fail = StencilOpToGL(integer(fail));
            f.depthFail = StencilOpToGL(integer(depthFail));
            idle = (code == static_cast<int32_t>(CompareFunction::Disabled) ||
                    code == static_cast<int32_t>(CompareFunction::Always)) &&
                   f.pass == GL_KEEP && f.fail == GL_KEEP && f.depthFail == GL_KEEP;
            return f;
        };
        int32_t frontCode = 0, backCode = 0;
        bool frontIdle = false, backIdle = false;
        const GlStencilFace front =
            face(kSlotFrontCompare, kSlotFrontPass, kSlotFrontFail, kSlotFrontDepthFail, frontCode, frontIdle);
        const GlStencilFace back = face(kSlotBackCompare, kSlotBackPass, kSlotBackFail, kSlotBackDepthFail, backCode, backIdle);
        const bool anyCompare = frontCode != static_cast<int32_t>(CompareFunction::Disabled) ||
                                backCode != static_cast<int32_t>(CompareFunction::Disabled);
        cache.SetStencil(anyCompare && !(frontIdle && backIdle), front, back, writeMask);
    }

    cache.MarkValid();
}

Vector4 TextureRegion(int32_t width, int32_t height, int32_t storageWidth, int32_t storageHeight) noexcept
{
    const bool padded = (storageWidth > 0 && storageWidth != width) || (storageHeight > 0 && storageHeight != height);
    if (!padded || width <= 0 || height <= 0) return Vector4{1, 1, -65536, -65536};
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float sw = storageWidth > 0 ? static_cast<float>(storageWidth) : w;
    const float sh = storageHeight > 0 ? static_cast<float>(storageHeight) : h;
    return Vector4{w / sw, h / sh, 0.5f / w, 0.5f / h};
}

Texture* GetPropertyTexture(const MaterialPropertyValue* value)
{
    if (value == nullptr || value->kind != MaterialPropertyKind::Texture) return nullptr;
    if (value->byTemporaryId) return FindTemporaryRenderTarget(value->temporaryId).get();
    return value->texture;
}

}  // namespace Gfx::OpenGl

namespace Gfx {

namespace {

struct BoundTexture {
    int32_t unit = 0;
    GLenum target = GL_TEXTURE_2D;
    GLuint name = 0;
};

constexpr size_t kMaxBoundTextures = 64;

// Stands in for a buffer property that holds no usable buffer.
GraphicsBuffer& FallbackBuffer()
{
    static auto* buffer = new GraphicsBuffer(32, 4, 4);
    return *buffer;
}

// Only a pooled render texture handed out for a smaller request has storage
// larger than its size.
Vector4 RegionOf(Texture* texture)
{
    if (texture == nullptr) return OpenGl::TextureRegion(1, 1, 0, 0);
    const auto* target = dynamic_cast<const RenderTexture*>(texture);
    return OpenGl::TextureRegion(texture->GetWidth(), texture->GetHeight(), target ? target->GetStorageWidth() : 0,
                                 target ? target->GetStorageHeight() : 0);
}

}  // namespace

bool Material::SetPass(int32_t passIndex, const MaterialPropertyBlock* block, const Matrix4x4& objectToWorld) const
{
    using namespace OpenGl;
    if (!shader_) return false;
    const ShaderPassDefinition* pass = shader_->GetPass(passIndex);
    if (pass == nullptr) return false;
    const ShaderDefinition& definition = *shader_->GetDefinition();

    PassVariants& variants = GetPassVariants(pass);
    variants.EnsureSlotIds(pass->renderState);
    ShaderProgram* program = variants.FindProgram(pass->ComputeVariantKey(keywords_));
    if (program == nullptr) {
        std::vector<std::string> chosen;
        const uint64_t key = pass->ComputeVariantKey(keywords_, &chosen);
        auto made = std::make_unique<ShaderProgram>();
        program = made.get();
        variants.programs.emplace(key, std::move(made));
        ShaderProgram::Build(definition, *pass, chosen, *program);
        ShaderList::Get().Record(definition, passIndex, chosen);
        GlStateCache::Get().ForgetProgram();
    }
    if (program->failed || program->program == 0) return false;

    const PropertyTables tables{block, &properties_, &GetShaderDefaultProperties(&definition)};
    const PropertyResolver resolve = [&tables](int32_t id) { return ResolveMaterialProperty(tables, id); };

    EnsureRenderTargetBound();

    std::array<BoundTexture, kMaxBoundTextures> textures;
    size_t textureCount = 0;
    for (const UniformInfo& uniform : program->uniforms) {
        if (uniform.samplerKind == SamplerKind::None) continue;
        if (textureCount == kMaxBoundTextures) break;
        BoundTexture& bound = textures[textureCount++];
        bound.unit = uniform.textureUnit;
        const MaterialPropertyValue* value = resolve(uniform.propertyId);
        if (uniform.samplerKind == SamplerKind::Buffer) {
            bound.target = GL_TEXTURE_2D;
            GraphicsBuffer* buffer = value != nullptr && value->kind == MaterialPropertyKind::Buffer ? value->buffer.get() : nullptr;
            if (buffer == nullptr || buffer->GetCount() < 1) buffer = &FallbackBuffer();
            bound.name = buffer->GetTextureName();
            continue;
        }
        const bool cube = uniform.samplerKind == SamplerKind::Cube;
        bound.target = cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
        Texture* texture = GetPropertyTexture(value);
        // Asking for the name makes or uploads the texture when needed.
        if (texture != nullptr && (texture->GetDimension() == TextureDimension::Cube) == cube)
            bound.name = texture->GetNativeTexturePtr();
        if (bound.name == 0)
            bound.name = cube ? GetDefaultCubemap()->GetNativeTexturePtr() : GreyTexture()->GetNativeTexturePtr();
    }

    // Uploads above may have bound framebuffers behind the target state.
    EnsureRenderTargetBound();

    GlStateCache& cache = GlStateCache::Get();
    for (size_t i = 0; i < textureCount; ++i) cache.BindTexture(textures[i].unit, textures[i].target, textures[i].name);
    if (cache.GetActiveTextureUnit() != 0) cache.SetActiveTextureUnit(0);

    cache.UseProgram(program->program);

    for (UniformInfo& uniform : program->uniforms) {
        if (uniform.samplerKind != SamplerKind::None) continue;
        if (uniform.regionOf != 0) {
            SetUniformVector4(uniform, RegionOf(GetPropertyTexture(resolve(uniform.regionOf))));
            continue;
        }
        if (uniform.texelSizeOf != 0) {
            if (Texture* texture = GetPropertyTexture(resolve(uniform.texelSizeOf))) {
                const auto width = static_cast<float>(texture->GetWidth());
                const auto height = static_cast<float>(texture->GetHeight());
                SetUniformVector4(uniform, Vector4{1.0f / width, 1.0f / height, width, height});
                continue;
            }
        }
        SetUniformFromProperty(uniform, resolve(uniform.propertyId));
    }

    program->SetBuiltinUniforms(objectToWorld);
    program->UploadUniformBlocks(tables);

    ApplyPassRenderState(pass->renderState, variants.slotIds, resolve);
    return true;
}

}  // namespace Gfx
