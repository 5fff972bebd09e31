#pragma once
// Device text drawn with the host's fonts: one list of family names at one pixel size,
// with a face per style, the "_sans" faces and a chain of fallback faces for characters
// the face lacks, the vertical metrics, the rasterised glyphs and one single-channel
// atlas texture they are packed into. Beside the host fonts there is one built-in font
// over the font files beside the program (and the system's Arial), for requests that no
// host font can serve.
//
// Main thread only (the atlas is a graphics texture); the catalogue calls may wait for
// the catalogue's build on the warm-up thread.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/core/Dictionary.h"
#include "base/core/HashSet.h"

namespace Gfx {
class Texture2D;
}

namespace Rendering {

class SwfOpenTypeFont;

// The face chosen for one style.
struct HostFaceRef {
    std::shared_ptr<SwfOpenTypeFont> font;
    bool syntheticBold = false;  // bold asked of a face that is not bold: emboldened
    bool syntheticItalic = false;  // italic asked of a face that is not italic: slanted
};

struct HostGlyph {
    int32_t codeUnit = 0;
    int32_t size = 0;
    int32_t style = 0;
    int32_t advance = 0;  // whole pixels
    // Pixel bounds of the drawn outline, y up from the baseline; 0 without bitmap.
    int32_t left = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t top = 0;
    // Atlas coordinates: bottom-left, bottom-right, top-right, top-left.
    std::array<float, 8> uv{};
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bitmap;  // width x height coverage bytes, rows from the top
    int32_t atlasX = -1;
    int32_t atlasY = -1;  // from the top of the atlas
    bool placed = false;
};

// A point of a glyph outline being rasterised: pixels, y up.
struct OutlinePoint {
    float x = 0.0f;
    float y = 0.0f;
    bool onCurve = true;
};
using OutlineContour = std::vector<OutlinePoint>;

// Exact signed-area coverage of lines, accumulated along each row and down the buffer.
class GlyphRaster {
public:
    GlyphRaster(int32_t width, int32_t height);
    // From and to in raster coordinates (y down).
    void DrawLine(float ax, float ay, float bx, float by);
    // The quadratic from p0 through control p1 to p2, as line pieces.
    void DrawQuadratic(float x0, float y0, float x1, float y1, float x2, float y2);
    // width x height coverage bytes (0 empty, 255 full).
    void Accumulate(std::vector<uint8_t>& bytes) const;

    int32_t Width() const noexcept { return width_; }
    int32_t Height() const noexcept { return height_; }

private:
    int32_t width_;
    int32_t height_;
    std::vector<float> cells_;
};

// Widens every stroke by about the strengths and moves the glyph up and right by half of
// them. An outline of zero signed area is left alone.
void EmboldenOutline(std::vector<OutlineContour>& contours, float strengthX, float strengthY);

class SwfHostFont {
public:
    using AtlasListener = std::function<void(SwfHostFont&)>;

    // Null when neither the families nor the "_sans" families give a regular face.
    static std::shared_ptr<SwfHostFont> Create(const std::vector<std::u16string>& families, int32_t sizePixels);
    // The process-wide built-in font, made on first use (also when it has no face).
    static std::shared_ptr<SwfHostFont> GetBuiltin();

    const HostFaceRef& GetFace(int32_t style);
    const HostFaceRef& GetSansFace(int32_t style);
    HostFaceRef ResolveFace(const std::vector<std::u16string>& families, bool useFiles, bool bold, bool italic);
    // The first fallback face with a glyph for the unit, and its glyph index.
    std::optional<std::pair<HostFaceRef, int32_t>> FindFallbackFace(int32_t style, char16_t unit);
    void UpdateMetrics();

    // ---- glyphs (SwfHostFontRaster.cpp) ----

    // False when no face has the character; a glyph without pixels (a space) is true.
    bool RasterizeGlyph(char16_t unit, int32_t sizePixels, int32_t style, HostGlyph& glyph);

    // ---- the atlas (SwfHostFontAtlas.cpp) ----

    static uint64_t GlyphKey(char16_t unit, int32_t sizePixels, int32_t style) noexcept;
    // Rasterises and places every code unit of the text that is not placed yet, growing
    // the atlas up to 4096 x 4096 and, when even that is full, rebuilding it with only
    // this text's glyphs. Listeners hear of a changed atlas once, after the whole text.
    void EnsureGlyphs(const std::u16string& text, int32_t sizePixels, int32_t style);
    // A placed glyph's fields (its bitmap is not copied); nothing when absent or unplaced.
    std::optional<HostGlyph> GetGlyph(char16_t unit, int32_t sizePixels, int32_t style) const;
    bool PackGlyph(HostGlyph& glyph);
    void SetGlyphUVs(HostGlyph& glyph) const;
    void RebuildAtlas(int32_t width, int32_t height, const std::vector<uint64_t>& keys, bool keepAll);

    static int32_t AddAtlasListener(AtlasListener callback);
    static void RemoveAtlasListener(int32_t id);
    void NotifyAtlasChanged();

    static constexpr int32_t InitialAtlasSize = 256;
    static constexpr int32_t MaxAtlasSize = 4096;
    // Emboldening strength per pixel of size, and the slant of synthetic italics.
    static constexpr double BoldStrengthPerPixel = 1.0 / 24.0;
    static constexpr double ItalicSlant = 0.212646484375;

    // ---- state ----

    std::vector<std::u16string> families;
    bool isBuiltin = false;
    std::vector<std::string> fallbackFiles;
    int32_t pixelSize = 16;
    int32_t ascentPixels = 0;
    int32_t lineHeightPixels = 0;
    std::array<HostFaceRef, 4> faces;
    std::array<bool, 4> facesResolved{};
    std::array<HostFaceRef, 4> sansFaces;
    std::array<bool, 4> sansResolved{};
    std::array<std::vector<HostFaceRef>, 4> fallbackFaces;
    Dictionary<uint64_t, HostGlyph> glyphs;
    std::vector<uint64_t> residentKeys;
    HashSet<uint64_t> missingKeys;
    std::shared_ptr<Gfx::Texture2D> atlas;
    int32_t atlasWidth = InitialAtlasSize;
    int32_t atlasHeight = InitialAtlasSize;
    int32_t packX = 1;
    int32_t packY = 1;
    int32_t rowHeight = 0;

private:
    void CreateAtlas(const char* name);
};

// The loaded face of a file, shared while anything holds it; null when it does not load.
std::shared_ptr<SwfOpenTypeFont> LoadHostFontFile(const std::string& path, int64_t directoryOffset);

// The families searched, in order, for characters that the faces lack.
const std::vector<std::u16string>& FallbackFamilyList();

}  // namespace Rendering
