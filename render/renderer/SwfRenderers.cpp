#include "render/renderer/SwfRenderers.h"

#include "display/object/DisplayObject.h"
#include "display/stage/Stage.h"

namespace Rendering {

Avm1SwfRenderer::Avm1SwfRenderer(MovieAssetsLookup lookup, SwfDiagnostics* diagnostics, void* textRenderer)
    : SwfRendererBase(diagnostics, false, std::move(lookup)), textRenderer_(textRenderer)
{
}

Avm1SwfRenderer::~Avm1SwfRenderer() { Dispose(); }

Avm2SwfRenderer::Avm2SwfRenderer(MovieAssetsLookup lookup, SwfDiagnostics* diagnostics, void* textRenderer)
    : SwfRendererBase(diagnostics, true, std::move(lookup)), textRenderer_(textRenderer)
{
}

Avm2SwfRenderer::~Avm2SwfRenderer() { Dispose(); }

Matrix4x4 Avm2SwfRenderer::OwnWorldMatrix(const Matrix4x4& parent, DisplayObject* object, bool& entered3D)
{
    if (!object->transform3D) return SwfRendererBase::OwnWorldMatrix(parent, object, entered3D);
    // Only the outermost 3D object projects; those inside it are already in its space.
    Matrix4x4 world = parent;
    if (nesting3D_ <= 0) world = Matrix4x4::Multiply(world, DisplayObject::GetPerspectiveMatrix(object));
    world = Matrix4x4::Multiply(world, DisplayObject::GetMatrix3DFloats(object));
    ++nesting3D_;
    entered3D = true;
    return world;
}

bool Avm2SwfRenderer::DrawTextLineField(const DrawContext& context, uint8_t blendMode)
{
    // The text engine's lines do not exist yet, so no object shows a field this way.
    (void)context, (void)blendMode;
    return false;
}

void Avm2SwfRenderer::DrawStageUnderlay(Gfx::CommandBuffer& commands, Stage& stage, const Matrix4x4& stageMatrix)
{
    DrawContext context;
    context.commands = &commands;
    context.matrix = stageMatrix;
    context.depth = 1;
    context.mode = StencilMode::Content;
    // Indexed, so a change to the list while drawing cannot leave a dangling iterator.
    for (size_t i = 0; i < stage.extraTopLevelObjects.size(); ++i) {
        if (stage.extraTopLevelObjects[i] == nullptr) continue;
        context.object = stage.extraTopLevelObjects[i];
        DrawObject(context);
    }
    // Stage3D back buffers go here, beneath the display list, once Stage3D is built.
}

Matrix4x4 Avm2SwfRenderer::StageContentMatrix(Stage& stage, const Matrix4x4& stageMatrix)
{
    // The shader pre-pass runs here once ShaderFilters and blend shaders are built.
    if (stage.matrix == Matrix2D{}) return stageMatrix;
    return Matrix4x4::Multiply(stageMatrix, DisplayMatrixToMatrix4x4(stage.matrix));
}

}  // namespace Rendering
