// Objects with a scale-9 grid, drawn once per grid cell: each time through a matrix
// that carries the cell's part of the object onto the cell's place, clipped to it.

#include <cmath>

#include "display/object/DisplayObject.h"
#include "display/object/Scale9Mapping.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "render/renderer/SwfRendererBase.h"

namespace Rendering {
namespace {

bool PositiveExtent(const std::array<float, 4>& lines, int32_t cell) { return lines[cell + 1] - lines[cell] > 0; }

}  // namespace

bool SwfRendererBase::DrawNineSlice(const DrawContext& context)
{
    DisplayObject* object = context.object;
    Scale9Mapping mapping;
    if (object == nullptr || !DisplayObject::GetScale9Mapping(object, mapping)) return false;
    // A mask would have to lift the stencil by exactly one level under the object
    // across nine clipped draws; masks keep their ordinary scaling.
    if (context.mode != StencilMode::Content) return false;
    if (context.depth + 1 >= kMaxStencilDepth) {
        if (diagnostics_ != nullptr)
            diagnostics_->ReportWarning(
                SwfDiagnostics::Category::Rendering,
                "scale9Grid exceeded the stencil buffer's safe nesting depth and was drawn with ordinary scaling.");
        return false;
    }
    const Matrix4x4 own = DisplayMatrixToMatrix4x4(object->matrix);
    if (std::fabs(own[0] * own[5] - own[1] * own[4]) < 1e-7f) return false;

    const Matrix4x4 parent = Matrix4x4::Multiply(context.matrix, Matrix4x4::Inverse(own));
    const Matrix4x4 frame = DisplayMatrixToMatrix4x4(
        Matrix2D{mapping.a, mapping.b, mapping.c, mapping.d, mapping.tx, mapping.ty});
    const Matrix4x4 grid = Matrix4x4::Multiply(parent, frame);

    struct RestoreCellScale {
        std::array<float, 2>& slot;
        std::array<float, 2> saved;
        ~RestoreCellScale() { slot = saved; }
    } restore{nineSliceCellScale_, nineSliceCellScale_};

    Gfx::CommandBuffer& commands = *context.commands;
    for (int32_t row = 0; row < 3; ++row) {
        for (int32_t column = 0; column < 3; ++column) {
            if (!PositiveExtent(mapping.x.source, column) || !PositiveExtent(mapping.y.source, row) ||
                !PositiveExtent(mapping.x.destination, column) || !PositiveExtent(mapping.y.destination, row))
                continue;
            const Matrix4x4 cellContent = mapping.CellTransform(column, row);
            const Matrix4x4 clip = Matrix4x4::Multiply(grid, mapping.CellRect(column, row));
            nineSliceCellScale_ = {(cellContent[0] > 0 ? cellContent[0] : 1.0f) * restore.saved[0],
                                   (cellContent[5] > 0 ? cellContent[5] : 1.0f) * restore.saved[1]};
            DrawContext cell = context;
            cell.matrix = Matrix4x4::Multiply(grid, cellContent);
            cell.depth = context.depth + 1;
            DrawStencilQuad(commands, clip, context.depth, StencilMode::MaskWrite);
            DrawObjectBody(cell, nineSliceResetBlend_, false);
            DrawStencilQuad(commands, clip, context.depth, StencilMode::MaskClear);
        }
    }
    return true;
}

}  // namespace Rendering
