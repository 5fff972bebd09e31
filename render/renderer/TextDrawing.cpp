// Static text glyph by glyph, and the frames, selections and carets of text fields.
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "base/core/PerfZone.h"
#include "display/stage/Stage.h"
#include "display/text/StaticTextObject.h"
#include "display/text/TextFieldObject.h"
#include "render/cache/SwfMeshCache.h"
#include "render/renderer/SwfRendererBase.h"
#include "render/shapes/SwfMeshBuilder.h"
#include "swf/font/SwfFontCharacter.h"
#include "swf/shape/SwfGradient.h"
#include "swf/text/SwfTextCharacter.h"

namespace Rendering {
namespace {

// Glyph meshes share the movie's mesh cache with shapes; bit 62 keeps their keys apart.
constexpr int64_t kGlyphKeyBit = int64_t{1} << 62;
// Pixel edges round to the nearest whole pixel, halves going down.
constexpr float kHalfPixelBias = 0.5f + 1.0f / 1024.0f;
// Inverted selection text needs two more stencil levels below the nesting limit.
constexpr int32_t kInvertedSelectionDepthLimit = 197;

uint32_t PackColor(const std::array<uint8_t, 4>& rgba)
{
    return SwfPackRgba(rgba[0], rgba[1], rgba[2], rgba[3]);
}

// Width in twips of the selection highlight behind one glyph entry.
double HighlightWidth(const SwfGlyphEntry& entry, const SwfFontCharacter& font, double scale)
{
    if (entry.advance != 0) return entry.advance;
    if (entry.index < 0 || static_cast<size_t>(entry.index) >= font.glyphs.size()) return 0.0;
    const SwfGlyph* glyph = font.glyphs[static_cast<size_t>(entry.index)].get();
    if (glyph != nullptr && glyph->advance != 0) return glyph->advance * scale;
    if (glyph != nullptr && glyph->bounds.xMax >= glyph->bounds.xMin) {
        const double width = static_cast<double>(glyph->bounds.xMax) - glyph->bounds.xMin;
        if (width >= 1.0) return width * scale;
    }
    return font.unitsPerEm * 0.5 * scale;
}

// Lowers the stencil of the selection rectangles again on every way out, so an error
// while drawing the inverted text cannot leave the stencil raised.
class SelectionStencilScope {
public:
    SelectionStencilScope(SwfRendererBase& renderer, Gfx::CommandBuffer& commands, const Matrix4x4& matrix,
                          const std::vector<std::array<float, 4>>& rects, int32_t depth)
        : renderer_(renderer), commands_(commands), matrix_(matrix), rects_(rects), depth_(depth)
    {
        Draw(StencilMode::MaskWrite);
    }
    ~SelectionStencilScope() { Draw(StencilMode::MaskClear); }
    SelectionStencilScope(const SelectionStencilScope&) = delete;
    SelectionStencilScope& operator=(const SelectionStencilScope&) = delete;

private:
    void Draw(StencilMode mode)
    {
        for (const auto& r : rects_)
            renderer_.DrawSnappedSolidRect(commands_, matrix_, {r[0], r[1], r[2], r[3]}, 0xFFFFFFFFu,
                                           DrawColorTransform{}, depth_, mode, 0);
    }

    SwfRendererBase& renderer_;
    Gfx::CommandBuffer& commands_;
    const Matrix4x4& matrix_;
    const std::vector<std::array<float, 4>>& rects_;
    int32_t depth_;
};

}  // namespace

void SwfRendererBase::DrawStaticText(Gfx::CommandBuffer* commands, Display::StaticTextObject* text, const Matrix4x4& matrix,
                                     const DrawColorTransform& transform, int32_t depth, StencilMode mode,
                                     uint8_t blendMode)
{
    if (commands == nullptr || text == nullptr || !text->character) return;
    IMovieAssets* assets = LookUpAssets(text->movieId);
    if (assets == nullptr) return;
    const SwfTextCharacter& character = *text->character;
    const Matrix4x4 textMatrix = Matrix4x4::Multiply(matrix, DisplayMatrixToMatrix4x4(character.matrix));
    const uint32_t selectionColor = PackColor(text->selectionColor);
    const bool canHighlight = mode == StencilMode::Content && text->selection != nullptr;

    uint32_t color = 0xFF000000u;
    // Pen position in twips; wide enough that no run of advances can overflow it.
    int64_t x = 0;
    int64_t y = 0;
    std::shared_ptr<SwfFontCharacter> font;
    SwfMeshCache* meshes = nullptr;
    double scale = 0.0;
    int32_t fontHeight = 0;
    int32_t glyphPosition = 0;

    for (const std::shared_ptr<SwfTextRecord>& recordRef : character.records) {
        if (!recordRef) continue;
        const SwfTextRecord& record = *recordRef;
        if (record.hasFont) {
            font.reset();
            meshes = nullptr;
            scale = 0.0;
            std::shared_ptr<SwfCharacter> found;
            IMovieAssets* owner = nullptr;
            uint16_t ownerId = 0;
            if (assets->ResolveCharacter(record.fontId, found, owner, ownerId)) {
                if (auto asFont = std::dynamic_pointer_cast<SwfFontCharacter>(found)) {
                    font = std::move(asFont);
                    meshes = (owner != nullptr ? owner : assets)->GetMeshCache();
                    fontHeight = record.textHeight;
                    scale = font->unitsPerEm > 0.0f ? record.textHeight / static_cast<double>(font->unitsPerEm) : 0.0;
                }
            }
        }
        if (record.hasColor) color = PackColor(record.color);
        if (record.hasXOffset) x = record.xOffset;
        if (record.hasYOffset) y = record.yOffset;

        if (!font || !(scale > 0.0)) {
            // Nothing to draw, but the glyphs still take their place in the line and in
            // the glyph numbering the selection uses.
            for (const SwfGlyphEntry& entry : record.glyphs) x += entry.advance;
            glyphPosition += static_cast<int32_t>(std::min<size_t>(record.glyphs.size(), INT32_MAX));
            continue;
        }

        const DrawColorTransform recordTransform = TintColorTransform(transform, color);
        const float s = static_cast<float>(scale);
        for (const SwfGlyphEntry& entry : record.glyphs) {
            if (canHighlight && font->hasLayout && text->selection->Contains(glyphPosition)) {
                const double ascent = font->ascent != 0 ? font->ascent * scale : static_cast<double>(fontHeight);
                const double descent = std::fabs(font->descent * scale);
                const double width = HighlightWidth(entry, *font, scale);
                if (width != 0.0 && std::fabs(ascent) + descent != 0.0) {
                    const double left = std::min(static_cast<double>(x), x + width);
                    const RenderRect highlight{static_cast<float>(left / 20.0),
                                               static_cast<float>((y - std::fabs(ascent)) / 20.0),
                                               static_cast<float>(std::fabs(width) / 20.0),
                                               static_cast<float>((std::fabs(ascent) + descent) / 20.0)};
                    DrawSolidRect(*commands, textMatrix, highlight, selectionColor, transform, depth,
                                  StencilMode::Content, blendMode);
                }
            }
            if (entry.index >= 0 && static_cast<size_t>(entry.index) < font->glyphs.size() && meshes != nullptr) {
                const SwfGlyph* glyph = font->glyphs[static_cast<size_t>(entry.index)].get();
                if (glyph != nullptr && glyph->shape && !glyph->shape->edges.empty()) {
                    const int64_t key = (static_cast<int64_t>(font->id) << 32) | entry.index | kGlyphKeyBit;
                    const std::shared_ptr<Render::ShapeMesh> mesh = meshes->BuildDefinitionMesh(glyph->shape, key);
                    if (mesh && mesh->mesh) {
                        Matrix4x4 glyphMatrix = Matrix4x4::Multiply(
                            textMatrix, Matrix4x4::Translation(static_cast<float>(x / 20.0),
                                                               static_cast<float>(y / 20.0), 0));
                        glyphMatrix = Matrix4x4::Multiply(glyphMatrix, Matrix4x4::Scale(s, s, 1));
                        glyphMatrix = GridFitTextOrigin(glyphMatrix, character.useFlashType, character.gridFit);
                        const auto submeshes = static_cast<int32_t>(mesh->paints.size());
                        for (int32_t i = 0; i < submeshes; ++i)
                            DrawMeshFill(*commands, mesh.get(), i, glyphMatrix, recordTransform, depth, mode, blendMode,
                                         nullptr);
                    }
                }
            }
            x += entry.advance;
            ++glyphPosition;
        }
    }
}

void SwfRendererBase::DrawTextField(Gfx::CommandBuffer* commands, TextFieldObject* field, const Matrix4x4& matrix,
                                    const DrawColorTransform& transform, int32_t depth, StencilMode mode,
                                    uint8_t blendMode)
{
    if (commands == nullptr || field == nullptr) return;
    std::optional<PerfZone> zone;
    if (!avm2_) zone.emplace(PerfZoneKind::TextRender);
    if (avm2_ && field->drawnOnce == 0) {
        field->InvalidateLayout();
        field->drawnOnce = 1;
    }

    DrawColorTransform fieldTransform = transform;
    bool deviceText = false;
    field->embeddedFontUnusable = 0;
    if (field->HasUnusableEmbeddedFont()) {
        field->CommitLayout();
        field->embeddedFontUnusable = 1;
    } else if (!TextFieldObject::IsUsableFont(field->GetFontReference().get())) {
        deviceText = true;
        // Device text cannot shape a mask.
        if (mode != StencilMode::Content) return;
        // On screen, device text shows at full opacity; in layers and bitmaps it keeps
        // the alpha it is composited with.
        if (target_.layerLevel == 0 && !drawingToTarget_) {
            fieldTransform.alphaMultiplier = 1.0f;
            fieldTransform.alphaOffset = 0.0f;
        }
        // The field breaks its lines with the device fonts' measures; its provider places the glyphs.
        field->CommitLayout();
    } else {
        field->CommitLayout();
    }

    field->ApplyPendingAutoSize();
    const DisplayRect bounds = field->rect;
    if (bounds.xMax < bounds.xMin || bounds.yMax < bounds.yMin) return;
    double xMin = bounds.xMin, xMax = bounds.xMax, yMin = bounds.yMin, yMax = bounds.yMax;
    if (field->mirrorX != 0) {
        xMax = xMin;
        xMin = 2.0 * bounds.xMin - static_cast<double>(bounds.xMax);
    }
    if (field->mirrorY != 0) {
        yMax = yMin;
        yMin = 2.0 * bounds.yMin - static_cast<double>(bounds.yMax);
    }
    RenderRect area{static_cast<float>(xMin / 20.0), static_cast<float>(yMin / 20.0),
                    static_cast<float>((xMax - xMin) / 20.0), static_cast<float>((yMax - yMin) / 20.0)};

    float px = PixelSizeAlong(matrix, 0);
    float py = PixelSizeAlong(matrix, 1);
    Matrix4x4 frameMatrix = matrix;
    RenderRect snappedArea;
    Matrix4x4 pixelMatrix;
    const bool snapped = SnapTextFieldRect(matrix, area, snappedArea, pixelMatrix);
    if (snapped) {
        area = snappedArea;
        frameMatrix = pixelMatrix;
        px = 1.0f;
        py = 1.0f;
    }

    if (field->background != 0)
        DrawSnappedSolidRect(*commands, frameMatrix, area, field->backgroundColor, fieldTransform, depth, mode,
                             blendMode);

    if (field->border != 0) {
        const uint32_t color = field->borderColor;
        if (snapped || deviceText) {
            const float x = area.x, y = area.y, w = area.width, h = area.height;
            const auto strip = [&](float sx, float sy, float sw, float sh, uint32_t c) {
                DrawSnappedSolidRect(*commands, frameMatrix, {sx, sy, sw, sh}, c, fieldTransform, depth, mode,
                                     blendMode);
            };
            strip(x, y, w + px, py, color);
            strip(x, y + h, w, py, color);
            strip(x, y + py, px, w > 0 ? h : h - py, color);
            strip(x + w, y + py, px, h - py, color);
            if (field->useEmbeddedFonts != 0 && w > 0) {
                // The corner where the bottom and right edges meet is drawn fainter.
                const uint32_t alpha = (color >> 24) * (avm2_ ? 9u : 10u) / 16u;
                strip(x + w, y + h, px, py, (color & 0x00FFFFFFu) | alpha << 24);
            }
        } else {
            DrawRectOutline(*commands, frameMatrix, area, color, fieldTransform, depth, mode, blendMode);
        }
    }

    // Selection rectangles, carets and underlines are given in the field's own space, so
    // they go through the field's matrix even when the frame was drawn in device pixels.
    std::shared_ptr<const TextSelectionOverlay> overlay;
    if (mode == StencilMode::Content) {
        if (DisplayObjectContainer* root = field->GetStage()) {
            auto* stage = static_cast<Stage*>(root);
            if (stage->textSelectionProvider) overlay = stage->textSelectionProvider(*field);
        }
    }
    if (overlay) {
        const TextSelectionOverlay& shown = *overlay;
        for (const auto& r : shown.selectionRects)
            DrawSnappedSolidRect(*commands, matrix, {r[0], r[1], r[2], r[3]}, shown.selectionColor, fieldTransform,
                                 depth, mode, blendMode);
        DrawTextFieldContent(commands, field, matrix, fieldTransform, depth, mode, blendMode,
                             deviceText ? -1 : shown.selectedFirst, deviceText ? -1 : shown.selectedEnd);
        if (deviceText && !shown.selectionRects.empty() && depth < kInvertedSelectionDepthLimit) {
            const DrawColorTransform& t = fieldTransform;
            DrawColorTransform inverted;
            inverted.redMultiplier = 0.0f;
            inverted.greenMultiplier = 0.0f;
            inverted.blueMultiplier = 0.0f;
            inverted.alphaMultiplier = t.alphaMultiplier;
            inverted.redOffset = t.redMultiplier + t.redOffset;
            inverted.greenOffset = t.greenMultiplier + t.greenOffset;
            inverted.blueOffset = t.blueMultiplier + t.blueOffset;
            inverted.alphaOffset = t.alphaOffset;
            SelectionStencilScope stencil(*this, *commands, matrix, shown.selectionRects, depth);
            DrawTextFieldContent(commands, field, matrix, inverted, depth + 1, StencilMode::Content, blendMode,
                                 -1, -1);
        }
        if (shown.caretVisible) {
            const auto& c = shown.caretRect;
            DrawSnappedSolidRect(*commands, matrix, {c[0], c[1], c[2], c[3]}, shown.caretColor, fieldTransform, depth,
                                 mode, blendMode);
        }
    } else {
        DrawTextFieldContent(commands, field, matrix, fieldTransform, depth, mode, blendMode, -1, -1);
    }

    if (mode == StencilMode::Content && field->embeddedFontUnusable == 0 && field->HasUnderlines())
        DrawTextFieldUnderlines(commands, field, matrix, fieldTransform, depth, blendMode, PixelSizeAlong(matrix, 1));
}

bool SwfRendererBase::SnapTextFieldRect(const Matrix4x4& matrix, const RenderRect& rect, RenderRect& snapped,
                                        Matrix4x4& pixelMatrix) const
{
    const float m00 = matrix[0], m10 = matrix[1], m01 = matrix[4], m11 = matrix[5];
    const bool upright = std::fabs(m01) <= 1e-6f && std::fabs(m10) <= 1e-6f;
    const bool quarterTurn = std::fabs(m00) <= 1e-6f && std::fabs(m11) <= 1e-6f;
    if (!upright && !quarterTurn) return false;
    const auto [sx, sy] = DeviceScale();
    const float x0 = rect.x, y0 = rect.y, x1 = rect.x + rect.width, y1 = rect.y + rect.height;
    const float ax = (m00 * x0 + m01 * y0 + matrix[12]) * sx;
    const float ay = (m10 * x0 + m11 * y0 + matrix[13]) * sy;
    const float bx = (m00 * x1 + m01 * y1 + matrix[12]) * sx;
    const float by = (m10 * x1 + m11 * y1 + matrix[13]) * sy;
    const float minX = std::min(ax, bx), maxX = std::max(ax, bx);
    const float minY = std::min(ay, by), maxY = std::max(ay, by);
    const float left = std::ceil(minX - kHalfPixelBias);
    const float top = std::ceil(minY - kHalfPixelBias);
    const float width = std::ceil(maxX - minX - kHalfPixelBias);
    const float height = std::ceil(maxY - minY - kHalfPixelBias);
    if (!(width > 0) || !(height > 0)) return false;
    snapped = {left, top, width, height};
    pixelMatrix = Matrix4x4::Scale(1.0f / sx, 1.0f / sy, 1);
    return true;
}

void SwfRendererBase::DrawTextFieldUnderlines(Gfx::CommandBuffer* commands, TextFieldObject* field,
                                              const Matrix4x4& matrix, const DrawColorTransform& transform,
                                              int32_t depth, uint8_t blendMode, float pixelHeight)
{
    if (commands == nullptr || field == nullptr) return;
    if (field->HasUnusableEmbeddedFont() || !field->HasUnderlines()) return;
    // Kept between calls so that a frame of underlined fields allocates once.
    static thread_local std::vector<std::array<float, 4>> rects;
    static thread_local std::vector<uint32_t> colors;
    field->GetUnderlineSegments(rects, colors);
    const float height = pixelHeight > 0 ? pixelHeight : PixelSizeAlong(matrix, 1);
    const size_t count = std::min(rects.size(), colors.size());
    for (size_t i = 0; i < count; ++i)
        DrawSnappedSolidRect(*commands, matrix, {rects[i][0], rects[i][1], rects[i][2], height}, colors[i], transform,
                             depth, StencilMode::Content, blendMode);
}

}  // namespace Rendering
