#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "base/core/Exception.h"
#include "display/bitmap/SwfBitmapSurface.h"
#include "gfx/CommandBuffer.h"
#include "gfx/Material.h"
#include "gfx/Mesh.h"
#include "gfx/Shader.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "render/renderer/BlendModes.h"
#include "render/renderer/SwfRendererBase.h"
#include "render/shapes/SwfMeshBuilder.h"
#include "render/textures/SwfTextureCache.h"
#include "tests/display/geometry/GeometryTestObjects.h"

namespace {

using namespace Rendering;

class TestRenderer : public SwfRendererBase {
public:
    explicit TestRenderer(SwfDiagnostics* diagnostics = nullptr, bool avm2 = false) : SwfRendererBase(diagnostics, avm2) {}
};

float Property(const Gfx::Material& material, const char* name)
{
    return material.GetFloat(Gfx::Shader::PropertyToID(name));
}

const Gfx::DrawMeshCommand& DrawAt(const Gfx::CommandBuffer& commands, size_t index)
{
    const auto* draw = dynamic_cast<const Gfx::DrawMeshCommand*>(commands.GetCommand(index));
    EXPECT_NE(draw, nullptr) << "command " << index << " is a mesh draw";
    static const Gfx::DrawMeshCommand none;
    return draw != nullptr ? *draw : none;
}

Gfx::Vector4 VectorOf(const Gfx::DrawMeshCommand& draw, int32_t id)
{
    const Gfx::MaterialPropertyValue* value = draw.properties.Find(id);
    return value != nullptr ? value->vector : Gfx::Vector4{-1, -1, -1, -1};
}

// The rectangle a draw of the unit quad covers under its matrix.
RenderRect Covered(const Gfx::DrawMeshCommand& draw) { return TransformRect({0, 0, 1, 1}, draw.matrix); }

TEST(RendererMaterials, OneMaterialPerCombinationNamedKeywordedAndStateSet)
{
    TestRenderer renderer;
    ASSERT_NE(renderer.GetVectorProgram(), nullptr);
    EXPECT_EQ(renderer.GetVectorProgram()->GetName(), "Vorbelin/Vector");

    const auto bitmap = renderer.GetMaterial(2, 3, 3, StencilMode::Content);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap, renderer.GetMaterial(2, 3, 3, StencilMode::Content));
    EXPECT_EQ(bitmap->GetName(), "Vorbelin_Bitmap_Multiply_Content_3");
    EXPECT_TRUE(bitmap->IsKeywordEnabled("VORBELIN_TEXTURE"));
    EXPECT_FALSE(bitmap->IsKeywordEnabled("VORBELIN_PERSPECTIVE_UVT"));
    EXPECT_EQ(Property(*bitmap, "_SrcBlend"), 2.0f) << "multiply: destination colour";
    EXPECT_EQ(Property(*bitmap, "_DstBlend"), 10.0f);

    const auto other = renderer.GetMaterial(2, 3, 4, StencilMode::Content);
    EXPECT_NE(other, bitmap);
    EXPECT_EQ(other->GetName(), "Vorbelin_Bitmap_Multiply_Content_4");
    EXPECT_EQ(renderer.GetMaterial(2, 3, 3, StencilMode::Content, true), bitmap)
        << "the AVM1 renderer has no perspective bitmaps";

    const auto gradient = renderer.GetMaterial(1, 0, 0, StencilMode::Content);
    EXPECT_TRUE(gradient->IsKeywordEnabled("VORBELIN_GRADIENT"));
    EXPECT_EQ(gradient->GetName(), "Vorbelin_Gradient_Normal_Content_0");

    TestRenderer avm2(nullptr, true);
    EXPECT_EQ(avm2.GetVectorProgram()->GetName(), "Vorbelin/Vector AVM2");
    const auto perspective = avm2.GetMaterial(2, 0, 0, StencilMode::Content, true);
    EXPECT_TRUE(perspective->IsKeywordEnabled("VORBELIN_PERSPECTIVE_UVT"));
    EXPECT_NE(perspective, avm2.GetMaterial(2, 0, 0, StencilMode::Content, false));
    EXPECT_EQ(avm2.GetMaterial(0, 0, 0, StencilMode::Content, true), avm2.GetMaterial(0, 0, 0, StencilMode::Content))
        << "perspective only counts for bitmaps";
}

TEST(RendererMaterials, StencilModesTestWriteOrClearAroundTheReference)
{
    TestRenderer renderer;
    struct Case {
        int32_t reference;
        StencilMode mode;
        float ref, comp, op, colorMask;
    } cases[] = {
        {0, StencilMode::Content, 0, 8, 0, 15},
        {3, StencilMode::Content, 3, 3, 0, 15},
        {2, StencilMode::MaskWrite, 2, 3, 3, 0},
        {2, StencilMode::MaskClear, 3, 3, 4, 0},
    };
    for (const Case& c : cases) {
        const auto material = renderer.GetMaterial(0, 0, c.reference, c.mode);
        SCOPED_TRACE(material->GetName());
        EXPECT_EQ(Property(*material, "_StencilRef"), c.ref);
        EXPECT_EQ(Property(*material, "_StencilComp"), c.comp);
        EXPECT_EQ(Property(*material, "_StencilOp"), c.op);
        EXPECT_EQ(Property(*material, "_ColorMask"), c.colorMask);
    }
    EXPECT_EQ(MaterialName(0, 20, 2, -1), "Vorbelin_Solid_20_MaskClear_-1");
    EXPECT_EQ(MaterialName(7, 12, 9, 5), "Vorbelin__Erase__5");
}

TEST(RendererBlendModes, TheBlendStateOfEachModeAndAWarningForThoseItCannotExpress)
{
    struct Row {
        int32_t mode;
        float src, dst, op, srcA, dstA, invert, discard;
    } rows[] = {
        {0, 1, 10, 0, 1, 10, 0, 0},  {2, 1, 10, 0, 1, 10, 0, 0},  {4, 1, 6, 0, 1, 10, 0, 0},
        {5, 1, 1, 4, 1, 10, 0, 0},   {6, 1, 1, 3, 1, 10, 0, 0},   {8, 1, 1, 0, 1, 10, 0, 0},
        {9, 1, 1, 2, 1, 10, 0, 0},   {10, 4, 10, 0, 1, 10, 1, 0}, {11, 0, 5, 0, 0, 5, 0, 1},
        {12, 0, 10, 0, 0, 10, 0, 0}, {250, 1, 0, 0, 1, 0, 0, 0},
    };
    const auto shader = Gfx::Shader::Find("Vorbelin/Vector");
    for (const Row& row : rows) {
        Gfx::Material material(shader);
        EXPECT_TRUE(ApplyBlendProperties(material, row.mode).empty()) << row.mode;
        const float got[] = {Property(material, "_SrcBlend"),  Property(material, "_DstBlend"),
                             Property(material, "_BlendOp"),   Property(material, "_SrcBlendA"),
                             Property(material, "_DstBlendA"), Property(material, "_InvertMode"),
                             Property(material, "_DiscardClear")};
        const float want[] = {row.src, row.dst, row.op, row.srcA, row.dstA, row.invert, row.discard};
        for (size_t i = 0; i < std::size(want); ++i) EXPECT_EQ(got[i], want[i]) << "mode " << row.mode << " value " << i;
        EXPECT_EQ(Property(material, "_BlendOpA"), 0.0f);
    }

    SwfDiagnostics diagnostics;
    diagnostics.verbosity = 0;
    TestRenderer renderer(&diagnostics);
    renderer.GetMaterial(0, 7, 0, StencilMode::Content);
    renderer.GetMaterial(0, 7, 0, StencilMode::Content);
    renderer.GetMaterial(0, 13, 0, StencilMode::Content);
    renderer.GetMaterial(0, 15, 0, StencilMode::Content);
    const auto rendering = SwfDiagnostics::Category::Rendering;
    EXPECT_EQ(diagnostics.IssueCount(rendering, "Blend mode Difference needs abs(src-dst) and is drawn as Normal."), 1)
        << "reported when the material is first made";
    EXPECT_EQ(diagnostics.IssueCount(rendering, "Blend mode Overlay needs a destination read and is drawn as Normal."), 1);
    EXPECT_EQ(diagnostics.IssueCount(rendering, "Blend mode Shader is not mappable and is drawn as Normal."), 1);
    EXPECT_EQ(BlendModeName(14), "HardLight");
    EXPECT_EQ(BlendModeName(99), "99");
}

TEST(RendererBlendModes, NormalResolvesToTheInheritedModeAndTheTargetRootCountsAsNormal)
{
    TestRenderer renderer;
    EXPECT_EQ(renderer.ResolveBlendMode(0), 0);
    EXPECT_EQ(renderer.ResolveBlendMode(8), 8);
    auto* leaf = GcNew<RectLeaf>();
    leaf->blendMode = 4;
    EXPECT_EQ(renderer.GetOwnBlendMode(leaf), 4);
    EXPECT_EQ(renderer.GetOwnBlendMode(nullptr), 0);
}

TEST(RendererDraws, SolidRectanglesAreTheTintedUnitQuadUnderTheMatrix)
{
    TestRenderer renderer;
    Gfx::CommandBuffer commands;
    ColorTransform transform;
    transform.alphaMultiplier = 0.5f;
    transform.redOffset = 0.1f;
    const Matrix4x4 matrix = Matrix4x4::Translation(100, 200, 0);
    renderer.DrawSolidRect(commands, matrix, {10, 20, 30, 40}, SwfPackRgba(255, 0, 51, 255), transform, 0,
                           StencilMode::Content, 0);
    renderer.DrawSolidRect(commands, matrix, {10, 20, 0, 40}, 0xffffffffu, transform, 0, StencilMode::Content, 0);
    ASSERT_EQ(commands.GetCommandCount(), 1u) << "an empty rectangle records nothing";
    EXPECT_EQ(renderer.GetDrawCount(), 1);
    const auto& draw = DrawAt(commands, 0);
    EXPECT_EQ(draw.mesh, renderer.GetUnitQuad());
    EXPECT_EQ(draw.pass, 0);
    const RenderRect covered = Covered(draw);
    EXPECT_FLOAT_EQ(covered.x, 110);
    EXPECT_FLOAT_EQ(covered.y, 220);
    EXPECT_FLOAT_EQ(covered.width, 30);
    EXPECT_FLOAT_EQ(covered.height, 40);
    const Gfx::Vector4 mul = VectorOf(draw, CxMulPropertyId());
    EXPECT_FLOAT_EQ(mul.x, 1.0f);
    EXPECT_FLOAT_EQ(mul.y, 0.0f);
    EXPECT_FLOAT_EQ(mul.z, 0.2f);
    EXPECT_FLOAT_EQ(mul.w, 0.5f);
    EXPECT_FLOAT_EQ(VectorOf(draw, CxAddPropertyId()).x, 0.1f);

    const auto& quad = *renderer.GetUnitQuad();
    EXPECT_EQ(quad.name, "VorbelinQuad");
    EXPECT_EQ(quad.GetVertexCount(), 4);
}

TEST(RendererDraws, SnappedRectanglesRoundHalvesDownAndSkipRotatedMatricesOrEmptyResults)
{
    TestRenderer renderer;
    struct Case {
        float left, right;
        bool drawn;
        float snappedLeft, snappedRight;
    } cases[] = {
        {10.5f, 20.5f, true, 10, 20},
        {10.1f, 10.4f, false, 0, 0},
        {10.2f, 10.6f, true, 10, 11},
        {-0.5f, 0.7f, true, -1, 1},
    };
    for (const Case& c : cases) {
        Gfx::CommandBuffer commands;
        renderer.DrawSnappedSolidRect(commands, {}, {c.left, 0, c.right - c.left, 4}, 0xffffffffu, {}, 0,
                                      StencilMode::Content, 0);
        ASSERT_EQ(commands.GetCommandCount(), c.drawn ? 1u : 0u) << c.left;
        if (!c.drawn) continue;
        const RenderRect covered = Covered(DrawAt(commands, 0));
        EXPECT_FLOAT_EQ(covered.x, c.snappedLeft) << c.left;
        EXPECT_FLOAT_EQ(covered.x + covered.width, c.snappedRight) << c.left;
    }

    Gfx::CommandBuffer rotated;
    const Matrix4x4 turn = Matrix4x4::Multiply(Matrix4x4::Translation(0.3f, 0, 0), [] {
        Matrix4x4 m;
        m[0] = m[5] = std::cos(0.1f);
        m[1] = std::sin(0.1f);
        m[4] = -std::sin(0.1f);
        return m;
    }());
    renderer.DrawSnappedSolidRect(rotated, turn, {10.2f, 0, 5, 5}, 0xffffffffu, {}, 0, StencilMode::Content, 0);
    ASSERT_EQ(rotated.GetCommandCount(), 1u);
    EXPECT_FLOAT_EQ(DrawAt(rotated, 0).matrix[12], turn[0] * 10.2f + turn[12]) << "drawn unsnapped";
}

TEST(RendererDraws, LinesAreOnePixelAcrossTheirMainDirectionAndOutlinesCloseTheLoop)
{
    TestRenderer renderer;
    Gfx::CommandBuffer commands;
    renderer.DrawLine(commands, {}, {3, 3}, {3, 3}, 0xffffffffu, {}, 0, StencilMode::Content, 0);
    EXPECT_EQ(commands.GetCommandCount(), 0u) << "a line of no length";

    renderer.DrawLine(commands, {}, {0, 5}, {10, 5}, 0xffffffffu, {}, 0, StencilMode::Content, 0);
    renderer.DrawLine(commands, {}, {7, 0}, {7, 8}, 0xffffffffu, {}, 0, StencilMode::Content, 0);
    ASSERT_EQ(commands.GetCommandCount(), 2u);
    const RenderRect horizontal = Covered(DrawAt(commands, 0));
    EXPECT_FLOAT_EQ(horizontal.x, 0);
    EXPECT_FLOAT_EQ(horizontal.y, 4.5f);
    EXPECT_FLOAT_EQ(horizontal.width, 10);
    EXPECT_FLOAT_EQ(horizontal.height, 1);
    const RenderRect vertical = Covered(DrawAt(commands, 1));
    EXPECT_FLOAT_EQ(vertical.x, 6.5f);
    EXPECT_FLOAT_EQ(vertical.width, 1);
    EXPECT_FLOAT_EQ(vertical.height, 8);

    Gfx::CommandBuffer outline;
    renderer.DrawRectOutline(outline, Matrix4x4::Translation(1, 1, 0), {0, 0, 4, 2}, 0xffffffffu, {}, 0,
                             StencilMode::Content, 0);
    ASSERT_EQ(outline.GetCommandCount(), 4u);
    const RenderRect top = Covered(DrawAt(outline, 0));
    EXPECT_FLOAT_EQ(top.y, 0.5f);
    EXPECT_FLOAT_EQ(top.width, 4);
    const RenderRect left = Covered(DrawAt(outline, 3));
    EXPECT_FLOAT_EQ(left.x, 0.5f);
    EXPECT_FLOAT_EQ(left.height, 2);
}

TEST(RendererDraws, StencilQuadsQuadRectsAndPixelSizes)
{
    TestRenderer renderer;
    Gfx::CommandBuffer commands;
    renderer.DrawStencilQuad(commands, Matrix4x4::Scale(5, 6, 1), 2, StencilMode::MaskWrite);
    ASSERT_EQ(commands.GetCommandCount(), 1u);
    const auto& stencil = DrawAt(commands, 0);
    EXPECT_EQ(stencil.material->GetName(), "Vorbelin_Solid_Normal_MaskWrite_2");
    EXPECT_EQ(VectorOf(stencil, CxMulPropertyId()), (Gfx::Vector4{1, 1, 1, 1}));

    const auto material = renderer.GetMaterial(0, 0, 0, StencilMode::Content);
    renderer.DrawQuadRect(commands, material, 2, 3, 0, 5);
    EXPECT_EQ(commands.GetCommandCount(), 1u);
    renderer.DrawQuadRect(commands, material, 2, 3, 4, 5);
    ASSERT_EQ(commands.GetCommandCount(), 2u);
    const RenderRect quad = Covered(DrawAt(commands, 1));
    EXPECT_FLOAT_EQ(quad.x, 2);
    EXPECT_FLOAT_EQ(quad.height, 5);
    EXPECT_EQ(renderer.GetDrawCount(), 2);

    EXPECT_FLOAT_EQ(renderer.PixelSizeAlong(Matrix4x4::Scale(4, 0.5f, 1), 0), 0.25f);
    EXPECT_FLOAT_EQ(renderer.PixelSizeAlong(Matrix4x4::Scale(4, 0.5f, 1), 1), 2.0f);
    EXPECT_FLOAT_EQ(renderer.PixelSizeAlong(Matrix4x4::Scale(0, 0, 1), 0), 10000.0f) << "a collapsed axis stays finite";
}

}  // namespace

namespace {

// A two-triangle mesh with one sub-mesh per paint.
std::shared_ptr<Render::ShapeMesh> MeshWithPaints(std::vector<Render::ShapePaint> paints)
{
    auto shape = std::make_shared<Render::ShapeMesh>();
    shape->mesh = std::make_shared<Gfx::Mesh>();
    shape->mesh->SetVertices(std::vector<Gfx::Vector3>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    shape->mesh->SetSubMeshCount(static_cast<int32_t>(paints.size()));
    for (int32_t i = 0; i < static_cast<int32_t>(paints.size()); ++i)
        shape->mesh->SetIndices(std::vector<int32_t>{0, 1, 2}, Gfx::MeshTopology::Triangles, i);
    shape->paints = std::move(paints);
    return shape;
}

TEST(RendererMeshFill, EachSubMeshDrawsWithItsPaintsMaterialAndProperties)
{
    Render::ShapePaint solid;
    Render::ShapePaint gradient;
    gradient.kind = Render::ShapePaintKind::Gradient;
    gradient.gradientKind = 2;
    gradient.focalPoint = -0.5f;
    gradient.spreadMode = 1;
    gradient.texture = std::make_shared<Gfx::Texture2D>(256, 1, Gfx::TextureFormat::RGBA8, false, true);
    Render::ShapePaint bitmap;
    bitmap.kind = Render::ShapePaintKind::Bitmap;
    bitmap.repeat = true;
    bitmap.smooth = true;
    bitmap.texture = std::make_shared<Gfx::Texture2D>(2, 2, Gfx::TextureFormat::RGBA8, false, true);
    const auto shape = MeshWithPaints({solid, gradient, bitmap});

    TestRenderer renderer;
    Gfx::CommandBuffer commands;
    ColorTransform transform;
    transform.greenMultiplier = 0.5f;
    for (int32_t i = 0; i < 3; ++i)
        renderer.DrawMeshFill(commands, shape.get(), i, Matrix4x4::Translation(3, 4, 0), transform, 2,
                              StencilMode::Content, 8, nullptr);
    ASSERT_EQ(commands.GetCommandCount(), 3u);
    EXPECT_EQ(renderer.GetDrawCount(), 3);

    const auto& first = DrawAt(commands, 0);
    EXPECT_EQ(first.mesh, shape->mesh);
    EXPECT_EQ(first.submesh, 0);
    EXPECT_EQ(first.matrix[12], 3.0f);
    EXPECT_EQ(first.material->GetName(), "Vorbelin_Solid_Add_Content_2");
    EXPECT_FLOAT_EQ(VectorOf(first, CxMulPropertyId()).y, 0.5f);
    EXPECT_EQ(first.properties.Find(MainTexPropertyId()), nullptr);

    const auto& second = DrawAt(commands, 1);
    EXPECT_EQ(second.submesh, 1);
    EXPECT_TRUE(second.material->IsKeywordEnabled("VORBELIN_GRADIENT"));
    EXPECT_EQ(second.properties.Find(Gfx::Shader::PropertyToID("_GradKind"))->vector.x, 2.0f);
    EXPECT_EQ(second.properties.Find(Gfx::Shader::PropertyToID("_GradFocal"))->vector.x, -0.5f);
    EXPECT_EQ(second.properties.Find(Gfx::Shader::PropertyToID("_GradSpread"))->vector.x, 1.0f);
    EXPECT_EQ(second.properties.Find(MainTexPropertyId())->texture, gradient.texture.get());

    const auto& third = DrawAt(commands, 2);
    EXPECT_TRUE(third.material->IsKeywordEnabled("VORBELIN_TEXTURE"));
    EXPECT_EQ(VectorOf(third, BitmapSamplingPropertyId()), (Gfx::Vector4{1, 2, 0, 0})) << "repeat, smoothed shape fill";
    EXPECT_EQ(third.properties.Find(MainTexPropertyId())->texture, bitmap.texture.get());
}

TEST(RendererMeshFill, ABitmapFillWithACharacterIdTakesTheTextureCachesTexture)
{
    SwfTextureCache cache(nullptr, nullptr);
    auto surface = std::make_shared<SwfBitmapSurface>(3, 3, true, 0xff00ff00u);
    const uint16_t id = cache.RegisterSurface(surface);
    ASSERT_NE(id, 0);
    Render::ShapePaint bitmap;
    bitmap.kind = Render::ShapePaintKind::Bitmap;
    bitmap.bitmapId = id;
    bitmap.texture = std::make_shared<Gfx::Texture2D>(2, 2, Gfx::TextureFormat::RGBA8, false, true);
    const auto shape = MeshWithPaints({bitmap});

    TestRenderer renderer;
    Gfx::CommandBuffer commands;
    renderer.DrawMeshFill(commands, shape.get(), 0, {}, {}, 0, StencilMode::Content, 0, &cache);
    ASSERT_EQ(commands.GetCommandCount(), 1u);
    const Gfx::MaterialPropertyValue* texture = DrawAt(commands, 0).properties.Find(MainTexPropertyId());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->texture, cache.GetFillTexture(id).get());
    EXPECT_NE(texture->texture, bitmap.texture.get());
    EXPECT_EQ(VectorOf(DrawAt(commands, 0), BitmapSamplingPropertyId()), (Gfx::Vector4{0, 0, 0, 0}));
    cache.Dispose();
}

TEST(RendererMeshFill, MissingMeshesAndSubMeshesThrowForAvm1AndDrawNothingForAvm2)
{
    const auto shape = MeshWithPaints({Render::ShapePaint{}});
    TestRenderer avm1;
    Gfx::CommandBuffer commands;
    EXPECT_THROW(avm1.DrawMeshFill(commands, nullptr, 0, {}, {}, 0, StencilMode::Content, 0, nullptr),
                 NullReferenceException);
    EXPECT_THROW(avm1.DrawMeshFill(commands, shape.get(), 1, {}, {}, 0, StencilMode::Content, 0, nullptr),
                 IndexOutOfRangeException);

    TestRenderer avm2(nullptr, true);
    avm2.DrawMeshFill(commands, nullptr, 0, {}, {}, 0, StencilMode::Content, 0, nullptr);
    avm2.DrawMeshFill(commands, shape.get(), 1, {}, {}, 0, StencilMode::Content, 0, nullptr);
    const auto empty = MeshWithPaints({Render::ShapePaint{}});
    empty->mesh = std::make_shared<Gfx::Mesh>();
    avm2.DrawMeshFill(commands, empty.get(), 0, {}, {}, 0, StencilMode::Content, 0, nullptr);
    EXPECT_EQ(commands.GetCommandCount(), 0u);
    avm2.DrawMeshFill(commands, shape.get(), 0, {}, {}, 0, StencilMode::Content, 0, nullptr);
    EXPECT_EQ(commands.GetCommandCount(), 1u);
}

}  // namespace
