// Draws the overlay lists on GL: each textured rectangle is the layer's unit quad
// scaled into window pixels, through a small blended program that multiplies the
// texture by a tint. Labels draw nothing until the interface has a font.

#include <algorithm>
#include <memory>

#include "devtools/OverlayGui.h"
#include "gfx/Material.h"
#include "gfx/MaterialPropertyBlock.h"
#include "gfx/Matrix4x4.h"
#include "gfx/Mesh.h"
#include "gfx/Shader.h"
#include "gfx/Texture.h"
#include "gfx/gl/Blits.h"
#include "gfx/gl/GlGraphics.h"
#include "gfx/gl/GlStateCache.h"  // the matrix stack and viewport of the GL layer

namespace {

// Window pixels are y down; the quad's texture coordinate is flipped so that the
// texture's top row (stored last) is drawn at the top.
const char kOverlayVertex[] =
    "out highp vec2 v_uv;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = DodadObjectToClipPos(in_POSITION);\n"
    "    v_uv = vec2(in_TEXCOORD0.x, 1.0 - in_TEXCOORD0.y);\n"
    "}\n";

const char kOverlayFragment[] =
    "uniform highp sampler2D _MainTex;\n"
    "uniform highp vec4 _Color;\n"
    "in highp vec2 v_uv;\n"
    "layout(location = 0) out highp vec4 SV_Target0;\n"
    "void main()\n"
    "{\n"
    "    SV_Target0 = texture(_MainTex, v_uv) * _Color;\n"
    "}\n";

const Gfx::ShaderDefinition* OverlayTextureDefinition()
{
    static const Gfx::ShaderDefinition* definition = [] {
        auto* d = new Gfx::ShaderDefinition;  // kept for the process, as the built-in ones
        d->name = "Hidden/Vorbelin/OverlayTexture";
        d->renderQueue = 3000;
        Gfx::ShaderPropertyDefinition mainTex;
        mainTex.name = "_MainTex";
        mainTex.type = static_cast<int32_t>(Gfx::ShaderPropertyType::Texture2D);
        mainTex.defaultTexture = "white";
        Gfx::ShaderPropertyDefinition tint;
        tint.name = "_Color";
        tint.type = static_cast<int32_t>(Gfx::ShaderPropertyType::Color);
        tint.defaultValue = {1, 1, 1, 1};
        d->properties = {mainTex, tint};

        Gfx::ShaderPassDefinition pass;
        pass.renderState[Gfx::kSlotCull] = static_cast<float>(Gfx::CullMode::Off);
        pass.renderState[Gfx::kSlotDepthWrite] = 0.0f;
        pass.renderState[Gfx::kSlotDepthTest] = static_cast<float>(Gfx::CompareFunction::Always);
        // Straight alpha over the game picture; the target's alpha accumulates coverage.
        pass.renderState.blendEnabled = true;
        pass.renderState[Gfx::kSlotSrcColor] = static_cast<float>(Gfx::BlendMode::SrcAlpha);
        pass.renderState[Gfx::kSlotDstColor] = static_cast<float>(Gfx::BlendMode::OneMinusSrcAlpha);
        pass.renderState[Gfx::kSlotSrcAlpha] = static_cast<float>(Gfx::BlendMode::One);
        pass.renderState[Gfx::kSlotDstAlpha] = static_cast<float>(Gfx::BlendMode::OneMinusSrcAlpha);
        pass.vertexSource = kOverlayVertex;
        pass.fragmentSource = kOverlayFragment;
        d->passes.push_back(pass);
        return d;
    }();
    return definition;
}

Gfx::Material& OverlayMaterial()
{
    static auto* material = new Gfx::Material(Gfx::Shader::ForDefinition(OverlayTextureDefinition()));
    return *material;
}

}  // namespace

void OverlayGui::RenderItems(const std::vector<OverlayDrawItem>& items, int32_t screenWidth, int32_t screenHeight)
{
    if (items.empty() || screenWidth <= 0 || screenHeight <= 0) return;
    if (!Gfx::OpenGl::GraphicsDeviceInfo::Get().IsStarted()) return;

    // Back to front: higher depths first; equal depths keep call order.
    std::vector<const OverlayDrawItem*> order;
    order.reserve(items.size());
    for (const OverlayDrawItem& item : items)
        if (item.kind == OverlayDrawItem::Kind::Texture && item.texture != nullptr) order.push_back(&item);
    if (order.empty()) return;
    std::stable_sort(order.begin(), order.end(),
                     [](const OverlayDrawItem* a, const OverlayDrawItem* b) { return a->depth > b->depth; });

    namespace Gl = Gfx::OpenGl;
    static const int32_t mainTexId = Gfx::Shader::PropertyToID("_MainTex");
    static const int32_t colorId = Gfx::Shader::PropertyToID("_Color");
    Gfx::Material& material = OverlayMaterial();

    Gl::GlStateCache& cache = Gl::GlStateCache::Get();
    const Gl::GlRect savedViewport = cache.GetViewport();
    Gl::Graphics::SetViewport(0, 0, static_cast<float>(screenWidth), static_cast<float>(screenHeight));
    Gl::GL::PushMatrix();
    Gl::GL::LoadViewMatrix(Gfx::Matrix4x4::Identity());
    Gl::GL::LoadProjectionMatrix(Gfx::Matrix4x4::Ortho(0.0f, static_cast<float>(screenWidth),
                                                       static_cast<float>(screenHeight), 0.0f, -1.0f, 100.0f));
    Gfx::Mesh& quad = Gl::GetBlitQuadMesh();
    for (const OverlayDrawItem* item : order) {
        if (item->rect.width <= 0 || item->rect.height <= 0) continue;
        Gfx::MaterialPropertyBlock block;
        block.SetVector(colorId, Gfx::Vector4{item->tint.r, item->tint.g, item->tint.b, item->tint.a});
        material.SetTexture(mainTexId, item->texture.get());
        const Gfx::Matrix4x4 model =
            Gfx::Matrix4x4::Multiply(Gfx::Matrix4x4::Translation(item->rect.x, item->rect.y, 0.0f),
                                     Gfx::Matrix4x4::Scale(item->rect.width, item->rect.height, 1.0f));
        if (material.SetPass(0, &block, model)) quad.DrawSubmesh(0, 1);
    }
    material.SetTexture(mainTexId, static_cast<Gfx::Texture*>(nullptr));  // holds no texture past the frame
    Gl::GL::PopMatrix();
    Gl::Graphics::SetViewport(savedViewport.x, savedViewport.y, savedViewport.width, savedViewport.height);
}
