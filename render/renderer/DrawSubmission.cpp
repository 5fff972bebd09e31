// Materials of the vector program, the unit quad and the primitive draws both
// renderers record. Nothing here touches GL: each draw fills the one property
// block and appends a command.

#include <algorithm>
#include <cmath>

#include "base/core/Exception.h"
#include "display/object/DisplayObject.h"
#include "display/stage/Stage.h"
#include "gfx/Material.h"
#include "gfx/Mesh.h"
#include "gfx/Shader.h"
#include "gfx/shaders/VectorPrograms.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "render/renderer/BlendModes.h"
#include "render/renderer/SwfRendererBase.h"
#include "render/shapes/SwfMeshBuilder.h"
#include "render/textures/SwfTextureCache.h"

namespace Rendering {
namespace {

constexpr float kMinimumScale = 0.0001f;

Matrix4x4 RectMatrix(float x, float y, float width, float height)
{
    return Matrix4x4::Multiply(Matrix4x4::Translation(x, y, 0), Matrix4x4::Scale(width, height, 1));
}

const char* FillKindName(int32_t kind)
{
    switch (kind) {
    case 0: return "Solid";
    case 1: return "Gradient";
    case 2: return "Bitmap";
    default: return "";
    }
}

const char* StencilModeName(int32_t mode)
{
    switch (mode) {
    case 0: return "Content";
    case 1: return "MaskWrite";
    case 2: return "MaskClear";
    default: return "";
    }
}

void ApplyStencilProperties(Gfx::Material& material, int32_t reference, StencilMode mode)
{
    static const int32_t refId = Gfx::Shader::PropertyToID("_StencilRef");
    static const int32_t compId = Gfx::Shader::PropertyToID("_StencilComp");
    static const int32_t opId = Gfx::Shader::PropertyToID("_StencilOp");
    static const int32_t maskId = Gfx::Shader::PropertyToID("_ColorMask");
    switch (mode) {
    case StencilMode::Content:
        material.SetFloat(refId, static_cast<float>(reference));
        material.SetFloat(compId, reference == 0 ? 8.0f : 3.0f);
        material.SetFloat(opId, 0.0f);
        material.SetFloat(maskId, 15.0f);
        break;
    case StencilMode::MaskWrite:
    case StencilMode::MaskClear: {
        const bool clear = mode == StencilMode::MaskClear;
        material.SetFloat(refId, static_cast<float>(clear ? reference + 1 : reference));
        material.SetFloat(compId, 3.0f);
        material.SetFloat(opId, clear ? 4.0f : 3.0f);
        material.SetFloat(maskId, 0.0f);
        break;
    }
    }
}

}  // namespace

int32_t CxMulPropertyId()
{
    static const int32_t id = Gfx::Shader::PropertyToID("_CxMul");
    return id;
}

int32_t CxAddPropertyId()
{
    static const int32_t id = Gfx::Shader::PropertyToID("_CxAdd");
    return id;
}

int32_t MainTexPropertyId()
{
    static const int32_t id = Gfx::Shader::PropertyToID("_MainTex");
    return id;
}

int32_t MainTexStPropertyId()
{
    static const int32_t id = Gfx::Shader::PropertyToID("_MainTex_ST");
    return id;
}

int32_t RasterGridPropertyId()
{
    static const int32_t id = Gfx::Shader::PropertyToID("_VorbelinRasterGrid");
    return id;
}

std::string MaterialName(int32_t fillKind, int32_t blendMode, int32_t stencilMode, int32_t stencilReference)
{
    return std::string("Vorbelin_") + FillKindName(fillKind) + "_" + BlendModeName(blendMode) + "_" +
           StencilModeName(stencilMode) + "_" + std::to_string(stencilReference);
}

uint64_t MaterialKey(int32_t fillKind, uint8_t blendMode, int32_t stencilMode, int32_t stencilReference,
                     bool perspective)
{
    const uint64_t perspectiveBit = perspective && fillKind == 2 ? uint64_t{1} << 48 : 0;
    return perspectiveBit | static_cast<uint64_t>(static_cast<uint32_t>(fillKind)) << 40 |
           static_cast<uint64_t>(blendMode) << 32 | static_cast<uint64_t>(static_cast<uint32_t>(stencilMode)) << 16 |
           static_cast<uint64_t>(static_cast<uint32_t>(stencilReference));
}

std::shared_ptr<Gfx::Mesh> CreateUnitQuad()
{
    auto quad = std::make_shared<Gfx::Mesh>();
    quad->name = "VorbelinQuad";
    quad->SetVertices(std::vector<Gfx::Vector3>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    quad->SetUVs(0, std::vector<Gfx::Vector2>{{0, 1}, {1, 1}, {1, 0}, {0, 0}});
    quad->SetColors(std::vector<Color32>(4, Color32{255, 255, 255, 255}));
    quad->SetIndices(std::vector<int32_t>{0, 1, 2, 0, 2, 3}, Gfx::MeshTopology::Triangles, 0);
    quad->UploadMeshData(true);
    return quad;
}

SwfRendererBase::SwfRendererBase(SwfDiagnostics* diagnostics, bool avm2, MovieAssetsLookup lookup)
    : diagnostics_(diagnostics), avm2_(avm2), movieAssets_(std::move(lookup))
{
    vectorProgram_ = Gfx::Shader::FindByAlias(avm2 ? "VorbelinVectorAvm2" : "VorbelinVector");
    if (!vectorProgram_) vectorProgram_ = Gfx::Shader::Find(avm2 ? Gfx::kVectorAvm2ShaderName : Gfx::kVectorShaderName);
    if (!vectorProgram_ && diagnostics_ != nullptr)
        diagnostics_->ReportError(SwfDiagnostics::Category::Rendering,
                                  avm2 ? "Shader 'Vorbelin/Vector AVM2' was not found. Ensure VorbelinVectorAvm2.shader "
                                         "is included in the build."
                                       : "Shader 'Vorbelin/Vector' was not found. Ensure VorbelinVector.shader is "
                                         "included in the build.");
    unitQuad_ = CreateUnitQuad();
    InitFilterMaterial();
}

std::shared_ptr<Gfx::Material> SwfRendererBase::GetMaterial(int32_t fillKind, uint8_t blendMode,
                                                            int32_t stencilReference, StencilMode stencilMode,
                                                            bool perspective)
{
    if (!vectorProgram_) return {};
    const bool perspectiveBitmap = avm2_ && perspective && fillKind == 2;
    const uint64_t key =
        MaterialKey(fillKind, blendMode, static_cast<int32_t>(stencilMode), stencilReference, perspectiveBitmap);
    if (const auto it = materials_.find(key); it != materials_.end()) return it->second;

    auto material = Gfx::MakeMaterial(vectorProgram_);
    material->SetName(MaterialName(fillKind, blendMode, static_cast<int32_t>(stencilMode), stencilReference));
    if (fillKind == 1) material->EnableKeyword(Gfx::kVectorGradientKeyword);
    if (fillKind == 2) material->EnableKeyword(Gfx::kVectorTextureKeyword);
    if (perspectiveBitmap) material->EnableKeyword(Gfx::kVectorPerspectiveKeyword);
    const std::string_view reason = ApplyBlendProperties(*material, blendMode);
    if (!reason.empty()) ReportUnsupportedBlend(blendMode, reason);
    ApplyStencilProperties(*material, stencilReference, stencilMode);
    materials_.emplace(key, material);
    return material;
}

void SwfRendererBase::ReportUnsupportedBlend(int32_t mode, std::string_view reason)
{
    if (diagnostics_ == nullptr) return;
    diagnostics_->ReportWarning(SwfDiagnostics::Category::Rendering,
                                "Blend mode " + BlendModeName(mode) + " " + std::string(reason) +
                                    " and is drawn as Normal.");
}

uint8_t SwfRendererBase::GetOwnBlendMode(const DisplayObject* object) const noexcept
{
    if (object == nullptr || object == targetRoot_) return 0;
    return object->blendMode;
}

std::array<float, 2> SwfRendererBase::DeviceScale() const noexcept
{
    if (!target_.effectsAvailable) return {1.0f, 1.0f};
    return {std::max(kMinimumScale, target_.rasterScale[0]), std::max(kMinimumScale, target_.rasterScale[1])};
}

void SwfRendererBase::SetColorTransform(const DrawColorTransform& t)
{
    properties_.SetVector(CxMulPropertyId(), {t.redMultiplier, t.greenMultiplier, t.blueMultiplier, t.alphaMultiplier});
    properties_.SetVector(CxAddPropertyId(), {t.redOffset, t.greenOffset, t.blueOffset, t.alphaOffset});
}

void SwfRendererBase::DrawMeshFill(Gfx::CommandBuffer& commands, const Render::ShapeMesh* mesh, int32_t submesh,
                                   const Matrix4x4& matrix, const DrawColorTransform& transform,
                                   int32_t stencilReference, StencilMode stencilMode, uint8_t blendMode,
                                   SwfTextureCache* bitmaps)
{
    if (avm2_) {
        if (mesh == nullptr || !mesh->mesh || submesh < 0 || static_cast<size_t>(submesh) >= mesh->paints.size() ||
            submesh >= mesh->mesh->GetSubMeshCount() || mesh->mesh->GetVertexCount() <= 0)
            return;
    } else {
        if (mesh == nullptr) throw NullReferenceException(ExceptionText::NullReference);
        if (submesh < 0 || static_cast<size_t>(submesh) >= mesh->paints.size())
            throw IndexOutOfRangeException(ExceptionText::IndexOutOfRange);
    }
    const Render::ShapePaint& paint = mesh->paints[static_cast<size_t>(submesh)];
    const auto kind = static_cast<int32_t>(paint.kind);
    auto material = GetMaterial(kind, blendMode, stencilReference, stencilMode, paint.perspective);
    if (!material) return;
    properties_.Clear();
    SetColorTransform(transform);
    std::shared_ptr<Gfx::Texture> texture = paint.texture;
    if (paint.kind == Render::ShapePaintKind::Bitmap && paint.bitmapId != 0 && bitmaps != nullptr) {
        if (auto cached = bitmaps->GetFillTexture(paint.bitmapId)) texture = std::move(cached);
    }
    if (texture) properties_.SetTexture(MainTexPropertyId(), texture);
    if (paint.kind == Render::ShapePaintKind::Bitmap) {
        properties_.SetVector(BitmapSamplingPropertyId(),
                              BitmapSamplingVector(paint.repeat, paint.smooth, texture.get(), false, true));
    } else if (paint.kind == Render::ShapePaintKind::Gradient) {
        static const int32_t kindId = Gfx::Shader::PropertyToID("_GradKind");
        static const int32_t focalId = Gfx::Shader::PropertyToID("_GradFocal");
        static const int32_t spreadId = Gfx::Shader::PropertyToID("_GradSpread");
        properties_.SetFloat(kindId, static_cast<float>(paint.gradientKind));
        properties_.SetFloat(focalId, paint.focalPoint);
        properties_.SetFloat(spreadId, static_cast<float>(paint.spreadMode));
    }
    commands.DrawMesh(mesh->mesh, matrix, std::move(material), submesh, 0, &properties_);
    ++drawCount_;
}

void SwfRendererBase::DrawSolidRect(Gfx::CommandBuffer& commands, const Matrix4x4& matrix, const RenderRect& rect,
                                    uint32_t color, const DrawColorTransform& transform, int32_t stencilReference,
                                    StencilMode stencilMode, uint8_t blendMode)
{
    if (!(rect.width > 0) || !(rect.height > 0)) return;
    auto material = GetMaterial(0, blendMode, stencilReference, stencilMode);
    if (!material) return;
    properties_.Clear();
    SetColorTransform(TintColorTransform(transform, color));
    const Matrix4x4 placed = Matrix4x4::Multiply(matrix, RectMatrix(rect.x, rect.y, rect.width, rect.height));
    commands.DrawMesh(unitQuad_, placed, std::move(material), 0, 0, &properties_);
    ++drawCount_;
}

void SwfRendererBase::DrawSnappedSolidRect(Gfx::CommandBuffer& commands, const Matrix4x4& matrix,
                                           const RenderRect& rect, uint32_t color,
                                           const DrawColorTransform& transform, int32_t stencilReference,
                                           StencilMode stencilMode, uint8_t blendMode)
{
    if (!(rect.width > 0) || !(rect.height > 0)) return;
    if (std::fabs(matrix[1]) > 0.000001f || std::fabs(matrix[4]) > 0.000001f) {
        DrawSolidRect(commands, matrix, rect, color, transform, stencilReference, stencilMode, blendMode);
        return;
    }
    const auto [sx, sy] = DeviceScale();
    // Nearest pixel with halves going down.
    const auto snap = [](float edge) { return std::ceil(edge - 0.5f - 1.0f / 1024.0f); };
    const float x0 = snap((matrix[0] * rect.x + matrix[12]) * sx);
    const float x1 = snap((matrix[0] * (rect.x + rect.width) + matrix[12]) * sx);
    const float y0 = snap((matrix[5] * rect.y + matrix[13]) * sy);
    const float y1 = snap((matrix[5] * (rect.y + rect.height) + matrix[13]) * sy);
    const float left = std::min(x0, x1), right = std::max(x0, x1);
    const float top = std::min(y0, y1), bottom = std::max(y0, y1);
    if (!(right > left) || !(bottom > top)) return;
    DrawSolidRect(commands, Matrix4x4::Identity(), {left / sx, top / sy, (right - left) / sx, (bottom - top) / sy},
                  color, transform, stencilReference, stencilMode, blendMode);
}

void SwfRendererBase::DrawLine(Gfx::CommandBuffer& commands, const Matrix4x4& matrix, Gfx::Vector2 from,
                               Gfx::Vector2 to, uint32_t color, const DrawColorTransform& transform,
                               int32_t stencilReference, StencilMode stencilMode, uint8_t blendMode)
{
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    if (dx * dx + dy * dy <= 0.00000001f) return;
    // One pixel thick across the segment's main direction.
    const bool mostlyVertical = std::fabs(dy) >= std::fabs(dx);
    const float nx = mostlyVertical ? 1.0f : 0.0f;
    const float ny = mostlyVertical ? 0.0f : 1.0f;
    Matrix4x4 local;
    local[0] = dx;
    local[1] = dy;
    local[4] = nx;
    local[5] = ny;
    local[12] = from.x - nx * 0.5f;
    local[13] = from.y - ny * 0.5f;
    DrawSolidRect(commands, Matrix4x4::Multiply(matrix, local), {0, 0, 1, 1}, color, transform, stencilReference,
                  stencilMode, blendMode);
}

void SwfRendererBase::DrawRectOutline(Gfx::CommandBuffer& commands, const Matrix4x4& matrix, const RenderRect& rect,
                                      uint32_t color, const DrawColorTransform& transform, int32_t stencilReference,
                                      StencilMode stencilMode, uint8_t blendMode)
{
    const auto [sx, sy] = DeviceScale();
    const float xs[4] = {rect.x, rect.x + rect.width, rect.x + rect.width, rect.x};
    const float ys[4] = {rect.y, rect.y, rect.y + rect.height, rect.y + rect.height};
    Gfx::Vector2 corners[4];
    for (int i = 0; i < 4; ++i)
        corners[i] = {(matrix[0] * xs[i] + matrix[4] * ys[i] + matrix[12]) * sx,
                      (matrix[1] * xs[i] + matrix[5] * ys[i] + matrix[13]) * sy};
    const Matrix4x4 toLogical = Matrix4x4::Scale(1.0f / sx, 1.0f / sy, 1);
    for (int i = 0; i < 4; ++i)
        DrawLine(commands, toLogical, corners[i], corners[(i + 1) % 4], color, transform, stencilReference, stencilMode,
                 blendMode);
}

void SwfRendererBase::DrawStencilQuad(Gfx::CommandBuffer& commands, const Matrix4x4& matrix, int32_t stencilReference,
                                      StencilMode stencilMode)
{
    auto material = GetMaterial(0, 0, stencilReference, stencilMode);
    if (!material) return;
    properties_.Clear();
    properties_.SetVector(CxMulPropertyId(), {1, 1, 1, 1});
    properties_.SetVector(CxAddPropertyId(), {0, 0, 0, 0});
    commands.DrawMesh(unitQuad_, matrix, std::move(material), 0, 0, &properties_);
    ++drawCount_;
}

void SwfRendererBase::DrawQuadRect(Gfx::CommandBuffer& commands, const std::shared_ptr<Gfx::Material>& material,
                                   float x, float y, float width, float height)
{
    if (!(width > 0) || !(height > 0) || !material) return;
    commands.DrawMesh(unitQuad_, RectMatrix(x, y, width, height), material, 0, 0, &properties_);
    ++drawCount_;
}

void SwfRendererBase::DrawLetterbox(Gfx::CommandBuffer& commands, const Stage& stage)
{
    if (!vectorProgram_ || stage.overrideActive == 0 || stage.letterboxOff != 0) return;
    if (stage.overrideScaleMode != Stage::ScaleShowAll && stage.overrideScaleMode != Stage::ScaleNoScale) return;
    const StageSize size = stage.GetSize();
    const DisplayRect& frame = stage.frameRect;
    // The stage matrix puts the frame's top-left corner at the offset, whatever its origin.
    const float left = stage.offsetX;
    const float top = stage.offsetY;
    const float width = frame.xMax < frame.xMin ? 0.0f
                                                : static_cast<float>(static_cast<int64_t>(frame.xMax) - frame.xMin) *
                                                      0.05f * stage.scaleX;
    const float height = frame.yMax < frame.yMin ? 0.0f
                                                 : static_cast<float>(static_cast<int64_t>(frame.yMax) - frame.yMin) *
                                                       0.05f * stage.scaleY;
    auto material = GetMaterial(0, 0, 0, StencilMode::Content);
    if (!material) return;
    properties_.Clear();
    properties_.SetVector(CxMulPropertyId(), {0, 0, 0, 0});
    properties_.SetVector(CxAddPropertyId(), {stage.borderColor.r / 255.0f, stage.borderColor.g / 255.0f,
                                              stage.borderColor.b / 255.0f, 1.0f});
    DrawQuadRect(commands, material, 0, 0, left, size.height);
    DrawQuadRect(commands, material, left + width, 0, size.width - left - width, size.height);
    DrawQuadRect(commands, material, left, 0, width, top);
    DrawQuadRect(commands, material, left, top + height, width, size.height - top - height);
}

float SwfRendererBase::PixelSizeAlong(const Matrix4x4& matrix, int32_t axis) const
{
    const float s = target_.effectsAvailable ? target_.rasterScale[axis == 0 ? 0 : 1] : 1.0f;
    const float length = axis == 0 ? std::hypot(matrix[0], matrix[1]) : std::hypot(matrix[4], matrix[5]);
    return 1.0f / std::max(kMinimumScale, std::max(kMinimumScale, s) * length);
}

}  // namespace Rendering
