#pragma once
// The two display renderers. They share every algorithm through SwfRendererBase; the
// AVM2 renderer adds 3D display-object matrices, the button and text-line rules of its
// display list, the stage's extra top-level objects and its own matrix.

#include "render/renderer/SwfRendererBase.h"

namespace Rendering {

class Avm1SwfRenderer final : public SwfRendererBase {
public:
    // textRenderer: the runtime's device-text renderer (may be null).
    Avm1SwfRenderer(MovieAssetsLookup lookup, SwfDiagnostics* diagnostics, void* textRenderer = nullptr);
    ~Avm1SwfRenderer() override;

private:
    void* textRenderer_;
};

class Avm2SwfRenderer final : public SwfRendererBase {
public:
    Avm2SwfRenderer(MovieAssetsLookup lookup, SwfDiagnostics* diagnostics, void* textRenderer = nullptr);
    ~Avm2SwfRenderer() override;

    bool ComputeShapeScaleBuckets(const SwfShapeData& shape, const Matrix4x4& matrix, int32_t& xBucket,
                                  int32_t& yBucket, int32_t& skewBucket) const override;

private:
    Matrix4x4 OwnWorldMatrix(const Matrix4x4& parent, DisplayObject* object, bool& entered3D) override;
    bool DrawTextLineField(const DrawContext& context, uint8_t blendMode) override;
    bool UpStateNeedsChildren() const override { return false; }
    void DrawStageUnderlay(Gfx::CommandBuffer& commands, Stage& stage, const Matrix4x4& stageMatrix) override;
    Matrix4x4 StageContentMatrix(Stage& stage, const Matrix4x4& stageMatrix) override;

    void* textRenderer_;
};

}  // namespace Rendering
