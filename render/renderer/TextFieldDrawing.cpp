// The lines of a text field inside its frame: embedded fonts as glyph meshes placed line
// by line over the field's own line layout, device fonts as the device-font provider's
// mesh over its glyph atlas. Both clip to the text area through the stencil.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "display/fonts/SwfDeviceFontProvider.h"
#include "display/text/TextFieldObject.h"
#include "gfx/CommandBuffer.h"
#include "gfx/Mesh.h"
#include "gfx/Shader.h"
#include "gfx/Texture.h"
#include "render/cache/SwfMeshCache.h"
#include "render/renderer/SwfRendererBase.h"
#include "render/shapes/SwfMeshBuilder.h"
#include "swf/font/SwfFontCharacter.h"

namespace Rendering {
namespace {

// Glyph meshes share the movie's mesh cache with shapes; bit 62 keeps their keys apart.
constexpr int64_t kGlyphKeyBit = int64_t{1} << 62;
// Clipping takes one stencil level; deeper nesting draws the text unclipped.
constexpr int32_t kClipDepthLimit = 199;
// The text area lies 2 pixels (40 twips) inside the field's rectangle on each side.
constexpr float kGutterPixels = 2.0f;
constexpr double kGutterTwips = 40.0;

int32_t TextCsmPropertyId()
{
    static const int32_t id = Gfx::Shader::PropertyToID("_TextCsm");
    return id;
}

bool IsLineBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

// Advanced anti-aliasing draws the colour channels through 255/256 rounding.
uint32_t TextColour(uint32_t rgba, bool advanced)
{
    if (!advanced) return rgba;
    uint32_t out = rgba & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t v = (rgba >> shift) & 0xFFu;
        out |= ((v * 255u + 128u) >> 8) << shift;
    }
    return out;
}

float ClampCsmValue(float value, float low, float high)
{
    if (!std::isfinite(value)) return 0.0f;
    if (value < low) return low;
    return std::min(value, high);
}

// Lowers the stencil of the text area again on every way out.
class TextAreaClip {
public:
    TextAreaClip(SwfRendererBase& renderer, Gfx::CommandBuffer& commands, const Matrix4x4& matrix,
                 const RenderRect& area, int32_t depth)
        : renderer_(renderer), commands_(commands), matrix_(matrix), area_(area), depth_(depth)
    {
        Draw(StencilMode::MaskWrite);
    }
    ~TextAreaClip() { Draw(StencilMode::MaskClear); }
    TextAreaClip(const TextAreaClip&) = delete;
    TextAreaClip& operator=(const TextAreaClip&) = delete;

private:
    void Draw(StencilMode mode)
    {
        renderer_.DrawSnappedSolidRect(commands_, matrix_, area_, 0xFFFFFFFFu, DrawColorTransform{}, depth_, mode, 0);
    }

    SwfRendererBase& renderer_;
    Gfx::CommandBuffer& commands_;
    const Matrix4x4& matrix_;
    RenderRect area_;
    int32_t depth_;
};

}  // namespace

void SwfRendererBase::DrawTextFieldContent(Gfx::CommandBuffer* commands, TextFieldObject* field,
                                           const Matrix4x4& matrix, const DrawColorTransform& transform,
                                           int32_t depth, StencilMode mode, uint8_t blendMode, int32_t selectedFirst,
                                           int32_t selectedEnd)
{
    if (commands == nullptr || field == nullptr) return;
    if (field->embeddedFontUnusable != 0 || field->GetText().empty()) {
        field->ResetLayout(false);
        return;
    }
    const DisplayRect& r = field->rect;
    if (r.xMax < r.xMin || r.yMax < r.yMin) return;
    const RenderRect area{static_cast<float>(r.xMin / 20.0) + kGutterPixels, static_cast<float>(r.yMin / 20.0),
                          std::max(0.0f, static_cast<float>((int64_t(r.xMax) - r.xMin) / 20.0) - 2 * kGutterPixels),
                          static_cast<float>((int64_t(r.yMax) - r.yMin) / 20.0)};
    const bool clip = mode == StencilMode::Content && depth <= kClipDepthLimit;
    if (clip && !(area.width > 0 && area.height > 0)) {
        field->ResetLayout(false);
        return;
    }
    std::optional<TextAreaClip> clipScope;
    if (clip) clipScope.emplace(*this, *commands, matrix, area, depth);
    const int32_t contentDepth = clip ? depth + 1 : depth;

    if (!TextFieldObject::IsUsableFont(field->GetFontReference().get()))
        DrawDeviceText(commands, field, matrix, transform, contentDepth, mode, blendMode);
    else
        DrawEmbeddedText(commands, field, matrix, transform, contentDepth, mode, blendMode, selectedFirst,
                         selectedEnd);
    field->ResetLayout(false);
}

void SwfRendererBase::DrawEmbeddedText(Gfx::CommandBuffer* commands, TextFieldObject* field, const Matrix4x4& matrix,
                                       const DrawColorTransform& transform, int32_t depth, StencilMode mode,
                                       uint8_t blendMode, int32_t selectedFirst, int32_t selectedEnd)
{
    const std::shared_ptr<SwfFontCharacter>& font = field->GetFontReference();
    if (!font || !(font->unitsPerEm > 0)) return;
    IMovieAssets* assets = LookUpAssets(field->embeddedFontMovieId >= 0 ? field->embeddedFontMovieId : field->movieId);
    if (assets == nullptr) return;
    SwfMeshCache* meshes = assets->GetMeshCache();
    if (meshes == nullptr) return;

    const std::u16string shown = field->GetDisplayedText();
    const int32_t length = static_cast<int32_t>(shown.size());
    const DisplayRect& r = field->rect;
    const double width = static_cast<double>(int64_t(r.xMax) - r.xMin);
    const float available = static_cast<float>(std::max(0.0, width - field->rightMargin - field->leftMargin - 80.0));
    const std::vector<TextLineBox> lines = field->BreakLines(shown, available);
    if (lines.empty()) return;

    // Per-character formats of the runs, when they cover the shown text.
    const std::optional<std::vector<float>> sizes = field->GetCharacterSizes();
    const std::optional<std::vector<TextFieldObject::FontPtr>> fonts = field->GetCharacterFonts();
    const std::shared_ptr<const std::vector<uint32_t>> colours = field->GetCharacterColors();
    const std::vector<float>* sizeList = sizes && static_cast<int32_t>(sizes->size()) == length ? &*sizes : nullptr;
    const std::vector<TextFieldObject::FontPtr>* fontList =
        fonts && static_cast<int32_t>(fonts->size()) == length ? &*fonts : nullptr;
    const std::vector<uint32_t>* colourList =
        colours && static_cast<int32_t>(colours->size()) == length ? colours.get() : nullptr;
    const std::vector<int32_t>* stops = field->tabStops.has_value() ? &*field->tabStops : nullptr;

    const bool advanced = field->advancedAntiAlias != 0;
    const DrawColorTransform fieldTransform = TintColorTransform(transform, TextColour(field->textColor, advanced));
    const float block = (field->bullet != 0 ? 720.0f : 0.0f) + static_cast<float>(std::max(0, field->blockIndent));

    const int32_t count = static_cast<int32_t>(lines.size());
    const int32_t first = std::clamp(field->GetScrollV() - 1, 0, count - 1);
    const int32_t end = std::min(count, std::max(field->GetBottomScrollV(), first + 1));
    const double hs = static_cast<double>(field->GetScrollH()) * 20.0;
    const double vs = static_cast<double>(field->GetScrollOffsetY()) * 20.0;

    double above = 0;  // twips of the lines above the current one
    for (int32_t k = 0; k < first; ++k) above += lines[size_t(k)].ascent + lines[size_t(k)].descent + lines[size_t(k)].leading;
    for (int32_t k = first; k < end; ++k) {
        const TextLineBox& line = lines[static_cast<size_t>(k)];
        const double baseline = above + line.ascent;
        above += line.ascent + line.descent + line.leading;
        const float lineWidth = field->wordWrap != 0 ? line.width - block : line.fullWidth;
        double x = r.xMin + kGutterTwips + std::max(0.0f, field->leftMargin + line.xOffset) - hs;
        const int32_t alignment = line.start < length ? field->GetAlignmentAt(line.start) : field->align;
        const double free = static_cast<double>(available) - line.xOffset - lineWidth;
        if (alignment == 2) x += std::max(0.0, free / 2.0);
        else if (alignment == 1) x += std::max(0.0, free);
        const float y = static_cast<float>((r.yMin + kGutterTwips + baseline - vs) / 20.0);
        const double lineStart = x;

        const int32_t stop = std::min(line.end, length);
        for (int32_t i = std::max(0, line.start); i < stop; ++i) {
            const char16_t ch = shown[static_cast<size_t>(i)];
            if (IsLineBreak(ch)) continue;
            if (ch == u'\t') {
                x += field->DistanceToNextTab(static_cast<float>(x - lineStart), stops);
                continue;
            }
            const SwfFontCharacter* own = fontList && (*fontList)[size_t(i)] ? (*fontList)[size_t(i)].get() : font.get();
            const float size = sizeList ? (*sizeList)[size_t(i)] : static_cast<float>(field->fontSize);
            const int32_t* index = own->codeToGlyph.FindValue(ch);
            if (index != nullptr && *index >= 0 && static_cast<size_t>(*index) < own->glyphs.size() &&
                own->unitsPerEm > 0) {
                const SwfGlyph* glyph = own->glyphs[static_cast<size_t>(*index)].get();
                if (glyph != nullptr && glyph->shape && !glyph->shape->edges.empty()) {
                    const int64_t key = (static_cast<int64_t>(own->id) << 32) | *index | kGlyphKeyBit;
                    const std::shared_ptr<Render::ShapeMesh> mesh = meshes->BuildDefinitionMesh(glyph->shape, key);
                    if (mesh && mesh->mesh) {
                        const float s = size / own->unitsPerEm;
                        Matrix4x4 glyphMatrix = Matrix4x4::Multiply(
                            matrix, Matrix4x4::Translation(static_cast<float>(x / 20.0), y, 0));
                        glyphMatrix = Matrix4x4::Multiply(glyphMatrix, Matrix4x4::Scale(s, s, 1));
                        glyphMatrix = GridFitTextOrigin(glyphMatrix, advanced, field->gridFitType);
                        const bool selected = i >= selectedFirst && i < selectedEnd;
                        DrawColorTransform tint = fieldTransform;
                        if (selected) tint = transform;
                        else if (colourList) tint = TintColorTransform(transform, TextColour((*colourList)[size_t(i)], advanced));
                        const auto submeshes = static_cast<int32_t>(mesh->paints.size());
                        for (int32_t m = 0; m < submeshes; ++m)
                            DrawMeshFill(*commands, mesh.get(), m, glyphMatrix, tint, depth, mode, blendMode, nullptr);
                    }
                }
            }
            x += field->MeasureCharAt(shown, fontList, sizeList, i, stop);
            if (ch == u' ') x += line.justifyExtra;
        }
    }
}

void SwfRendererBase::DrawDeviceText(Gfx::CommandBuffer* commands, TextFieldObject* field, const Matrix4x4& matrix,
                                     const DrawColorTransform& transform, int32_t depth, StencilMode mode,
                                     uint8_t blendMode)
{
    SwfDeviceFontProvider* provider = SwfDeviceFontProvider::FromField(*field);
    if (provider == nullptr) return;
    // Glyphs are rasterised at the size the field shows on the target.
    const float yAxis = std::sqrt(matrix[4] * matrix[4] + matrix[5] * matrix[5]);
    const float scale = yAxis * (target_.effectsAvailable ? target_.rasterScale[1] : 1.0f);
    std::shared_ptr<Gfx::Mesh> mesh;
    std::shared_ptr<Gfx::Texture2D> atlas;
    SwfDeviceFontProvider::TextMetrics metrics;
    if (!provider->GetTextGeometry(field, scale, mesh, atlas, metrics) || !mesh || !atlas) return;
    auto material = GetMaterial(static_cast<int32_t>(FillKind::Bitmap), blendMode, depth, mode);
    if (!material) return;

    const bool csm = field->advancedAntiAlias != 0 && advancedText_;
    properties_.Clear();
    properties_.SetTexture(MainTexPropertyId(), atlas);
    properties_.SetVector(BitmapSamplingPropertyId(), {0, 1, 0, 0});
    properties_.SetVector(TextCsmPropertyId(), csm ? Gfx::Vector4{1, ClampCsmValue(field->thickness, -200, 200),
                                                                  ClampCsmValue(field->sharpness, -400, 400), 1}
                                                   : Gfx::Vector4{0, 0, 0, 1});
    SetColorTransform(transform);
    const Matrix4x4 placed = GridFitTextOrigin(matrix, field->advancedAntiAlias != 0, field->gridFitType);
    commands->DrawMesh(mesh, placed, std::move(material), 0, 0, &properties_);
    ++drawCount_;
}

}  // namespace Rendering
