#pragma once
// The device fonts of one movie: measuring characters of system fonts, the faces (a host
// font at one pixel size and style) that draw device text, the device layout of text
// fields into lines of glyphs, and the atlas meshes the renderer draws them with.
//
// Lines are broken by the field's own line breaker (TextFieldObject::BreakLines), so the
// device layout places exactly the lines the field measured; this file only adds the
// glyph records, pixel sizes and colours of the characters and their positions.
//
// The layouts and meshes are cached per field (by identity, with a weak handle that the
// heap clears when the field dies) under a key of everything they read. Main thread
// only, apart from the static MeasureGlyphAdvance.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/gc/GcWeak.h"
#include "display/fonts/SwfHostFont.h"
#include "display/text/TextFieldObject.h"

namespace Gfx {
class Mesh;
class Texture2D;
}  // namespace Gfx

class SwfDeviceFontProvider {
public:
    struct FontFace {
        std::shared_ptr<Rendering::SwfHostFont> hostFont;
        int32_t pixelSize = 1;
        uint8_t style = 0;  // bit 0 bold, bit 1 italic
        bool isHostFont = false;
        bool hasMetrics = false;
        float ascentEm = 0;
        float descentEm = 0;  // positive below the baseline

        // Ascent and descent in pixels at a size in pixels.
        std::pair<float, float> GetAscentDescent(float size) const;
    };

    // One line of the device layout; the per-character lists run in parallel.
    struct LayoutLine {
        std::vector<char16_t> chars;
        std::vector<Rendering::HostGlyph> glyphs;  // all zero for tabs and glyphs not found
        std::vector<float> advances;               // layout pixels
        std::vector<uint32_t> colours;             // packed RGBA, red in the low byte
        std::vector<int32_t> sizes;                // pixels; 0 for a tab
        std::vector<uint8_t> styles;
        int32_t firstChar = 0;
        float width = 0;     // sum of the advances
        float visible = 0;   // width without the trailing spaces
        float xOffset = 0;   // first-line indent and block indent, layout pixels
        float top = 0;       // from the top of the text, pixels
        float ascent = 0;
        float descent = 0;
        float height = 0;    // ascent + descent + leading
    };

    struct Layout {
        std::shared_ptr<FontFace> face;
        std::vector<LayoutLine> lines;  // never empty once built
        float maxLineWidth = 0;
        float totalHeight = 0;
        float lineHeight = 0;
        float ascent = 0;
        float descent = 0;
        bool perCharFormats = false;
        float aspect = 1;
    };

    // x is the glyph origin and y the baseline, field pixels.
    struct GlyphPlacement {
        const LayoutLine* line = nullptr;
        int32_t index = 0;
        float x = 0;
        float y = 0;
    };

    // Everything of a field that its device layout reads.
    struct DeviceLayoutKey {
        std::u16string text;
        std::u16string fontName;
        std::u16string autoSize;
        int32_t fontSize = 0;
        int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
        int32_t leftMargin = 0, rightMargin = 0;
        float aspect = 1;
        float letterSpacing = 0;
        int32_t indent = 0, blockIndent = 0, leading = 0;
        bool bold = false, italic = false, multiline = false, wordWrap = false, password = false, input = false,
             bullet = false;
        std::optional<std::vector<int32_t>> tabStops;
        // The formatted runs, by the generation of the field's formats while they are
        // current for its text; -1 without runs.
        int64_t formatGeneration = -1;
        uint32_t colour = 0;

        static DeviceLayoutKey FromField(TextFieldObject& field);
        static bool Equals(const DeviceLayoutKey& a, const DeviceLayoutKey& b);
    };

    // The layout key plus what only the placing and the mesh read.
    struct DeviceGeometryKey {
        DeviceLayoutKey layoutKey;
        int32_t scrollV = 1;
        int32_t scrollH = 0;
        int32_t align = 0;
        uint8_t gridFitType = 0;
        bool advancedAntiAlias = false;
        uint32_t colour = 0;  // the field's, packed RGBA
        float xScale = 0;
        float drawScale = 1;

        static DeviceGeometryKey FromField(TextFieldObject& field, const DeviceLayoutKey& layoutKey, float drawScale);
        static bool Equals(const DeviceGeometryKey& a, const DeviceGeometryKey& b);
    };

    struct CachedLayout {
        GcWeak<TextFieldObject> field;
        DeviceLayoutKey key;
        std::shared_ptr<FontFace> face;
        std::shared_ptr<Layout> layout;
        float textWidth = 0;
        float textHeight = 0;
        float ascent = 0;
        float descent = 0;
        float lineHeight = 0;
        int32_t lineCount = 0;
    };

    struct CachedGeometry {
        GcWeak<TextFieldObject> field;
        DeviceGeometryKey key;
        std::shared_ptr<Rendering::SwfHostFont> hostFont;
        std::shared_ptr<Gfx::Texture2D> atlas;
        std::shared_ptr<Gfx::Mesh> mesh;
        float textWidth = 0;
        float textHeight = 0;
        float ascent = 0;
        float descent = 0;
    };

    // textWidth, textHeight, ascent and descent in pixels.
    struct TextMetrics {
        float textWidth = 0;
        float textHeight = 0;
        float ascent = 0;
        float descent = 0;
    };

    SwfDeviceFontProvider();
    ~SwfDeviceFontProvider();
    SwfDeviceFontProvider(const SwfDeviceFontProvider&) = delete;
    SwfDeviceFontProvider& operator=(const SwfDeviceFontProvider&) = delete;

    // The advance in whole pixels of one character of a device font at a size, with the
    // kern-table kerning against the next code unit (-1 or 0 for none); NaN when no font
    // answers. Takes the device-font lock; any thread.
    static float MeasureGlyphAdvance(const std::u16string& name, bool bold, bool italic, float size, int32_t ch,
                                     int32_t next);

    // What text fields are handed as their device-font provider. It outlives the provider
    // (fields may outlive the movie that made them) and answers nothing once the provider
    // is gone.
    TextFieldFontProvider* ForFields() noexcept { return fieldFonts_; }
    // The provider behind a field's device-font provider; null for any other provider and
    // after the provider was destroyed.
    static SwfDeviceFontProvider* FromField(const TextFieldObject& field) noexcept;

    std::shared_ptr<FontFace> GetFontFace(TextFieldObject& field);
    TextMetrics LayoutTextField(TextFieldObject* field);
    std::shared_ptr<CachedLayout> GetOrBuildLayout(TextFieldObject& field, const DeviceLayoutKey& key);
    std::shared_ptr<Layout> BuildLayout(TextFieldObject& field);
    void PlaceGlyphs(TextFieldObject& field, const Layout& layout, std::vector<GlyphPlacement>& out);

    // The mesh of the field's visible glyphs over its host font's atlas, at a draw scale
    // (field to screen, vertically). False when there is nothing to draw.
    bool GetTextGeometry(TextFieldObject* field, float scale, std::shared_ptr<Gfx::Mesh>& mesh,
                         std::shared_ptr<Gfx::Texture2D>& atlas, TextMetrics& metrics);
    std::shared_ptr<Gfx::Mesh> BuildTextMesh(TextFieldObject& field, const Layout& layout, float scale);

    std::shared_ptr<CachedLayout> FindLayout(TextFieldObject& field);
    void DropGeometry(TextFieldObject& field);
    void PurgeDeadEntries();
    void OnAtlasChanged(Rendering::SwfHostFont& font);
    void Shutdown();

    bool IsShutDown() const noexcept { return shutDown_; }
    size_t LayoutCount() const noexcept { return layoutCache_.size(); }
    size_t GeometryCount() const noexcept { return geometryCache_.size(); }

    // Whole pixel sizes at which glyphs of a size are drawn at a scale: 1 to 1024.
    static int32_t ScaledGlyphSize(int32_t size, float scale);
    // The draw scale in quarter steps from 0.25 to 8; 1 for scales that are not usable.
    static float QuantizeDrawScale(float scale);

private:
    class FieldFonts final : public TextFieldFontProvider {
    public:
        explicit FieldFonts(SwfDeviceFontProvider* owner) : owner_(owner) {}
        std::shared_ptr<const void> LayoutTextField(TextFieldObject& field) override;
        float MeasureGlyphAdvance(std::u16string_view fontName, bool bold, bool italic, float sizePixels,
                                  int32_t character, int32_t next) override;
        bool GetLineMetrics(const std::vector<std::u16string>& families, bool bold, bool italic, float& ascent,
                            float& descent) override;
        SwfDeviceFontProvider* Owner() const noexcept { return owner_; }
        void Detach() noexcept { owner_ = nullptr; }

    private:
        SwfDeviceFontProvider* owner_;
    };

    struct FaceKey {
        std::u16string family;
        int32_t size = 0;
        int32_t style = 0;
    };
    struct FaceKeyHash {
        size_t operator()(const FaceKey& key) const noexcept;
    };
    struct FaceKeyEqual {
        bool operator()(const FaceKey& a, const FaceKey& b) const noexcept;
    };

    void StoreLayout(TextFieldObject& field, const std::shared_ptr<Layout>& layout, const DeviceLayoutKey& key,
                     std::shared_ptr<CachedLayout>& out);

    // Never freed: a few bytes per loaded movie keep every field's pointer valid.
    FieldFonts* fieldFonts_ = nullptr;
    std::unordered_map<FaceKey, std::shared_ptr<FontFace>, FaceKeyHash, FaceKeyEqual> faceCache_;
    std::unordered_map<const TextFieldObject*, std::shared_ptr<CachedLayout>> layoutCache_;
    std::unordered_map<const TextFieldObject*, std::shared_ptr<CachedGeometry>> geometryCache_;
    uint64_t layoutCountAtPurge_ = 0;
    uint64_t geometryCountAtPurge_ = 0;
    bool shutDown_ = false;
    int32_t atlasListenerId_ = -1;
    std::vector<GlyphPlacement> placements_;
};

namespace Rendering {
using ::SwfDeviceFontProvider;
}  // namespace Rendering
