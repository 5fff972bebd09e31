#pragma once
// Shared fixture of the display renderer's read-back tests: a movie's assets backed by
// real texture and mesh caches, both renderers made over them, makers of shapes and
// containers, and drawing into a render texture with a 24-bit depth-stencil buffer whose
// pixels are read back with (0, 0) at the top left, as the movie sees them.
//
// Link: vorbelin_render, vorbelin_gfx, vorbelin_log, vorbelin_swfwriter, SDL2, plus
// tests/support/gl/GlTestContext.cpp and tests/support/render/RendererScene.cpp.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/object/DisplayTypes.h"
#include "gfx/CommandBuffer.h"
#include "gfx/Matrix4x4.h"
#include "gfx/RenderTexture.h"
#include "render/cache/SwfMeshCache.h"
#include "render/renderer/IMovieAssets.h"
#include "render/renderer/SwfRenderers.h"
#include "render/textures/SwfTextureCache.h"
#include "swf/shape/SwfShapeData.h"
#include "gfx/gl/DrawCalls.h"
#include "tests/gfx/glblit/BlitFixture.h"

class DisplayObject;
class MovieClip;
class ShapeObject;
class Stage;
class SwfMovie;
class SwfMorphShapeCharacter;

namespace RenderScene {

// Packed RGBA as the renderer and the shape data use it (red in the low byte).
constexpr uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
{
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16 |
           static_cast<uint32_t>(a) << 24;
}
inline Color32 ToColor32(uint32_t rgba)
{
    return Color32{static_cast<uint8_t>(rgba), static_cast<uint8_t>(rgba >> 8), static_cast<uint8_t>(rgba >> 16),
                   static_cast<uint8_t>(rgba >> 24)};
}

// One movie's assets over real caches; characters are what the test registers.
class FakeMovieAssets final : public IMovieAssets {
public:
    explicit FakeMovieAssets(std::shared_ptr<SwfMovie> movie = nullptr);
    ~FakeMovieAssets() override;

    std::shared_ptr<SwfMovie> GetParsedMovie() const override { return movie_; }
    Rendering::SwfTextureCache* GetTextureCache() override { return textureCache_.get(); }
    Rendering::SwfMeshCache* GetMeshCache() override { return meshCache_.get(); }
    Rendering::BitmapTextureTable* GetBitmapTextureTable() override;
    Rendering::ShapeMeshTable* GetShapeMeshTable() override;
    bool ResolveCharacter(uint16_t characterId, std::shared_ptr<SwfCharacter>& character,
                          IMovieAssets*& definingAssets, uint16_t& definingId) override;

    // Registers a character in the movie under its id.
    void AddCharacter(const std::shared_ptr<SwfCharacter>& character);
    // Mesh-cache keys built so far at the current quality.
    bool HasMeshKey(int64_t key) const;
    std::vector<int64_t> MeshKeys() const;
    // How often the shape mesh table was asked, per character id.
    int32_t ShapeTableRequests(uint16_t characterId) const;

    class Shapes;
    class Bitmaps;

private:
    std::shared_ptr<SwfMovie> movie_;
    std::unique_ptr<Rendering::SwfTextureCache> textureCache_;
    std::unique_ptr<Rendering::SwfMeshCache> meshCache_;
    std::unique_ptr<Shapes> shapeTable_;
    std::unique_ptr<Bitmaps> bitmapTable_;
};

// Pixels read back from a target, row 0 at the top.
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<Color32> pixels;  // top row first

    Color32 Pixel(int32_t x, int32_t y) const
    {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

// Shape data built edge by edge, in pixels (stored in twips).
struct ShapeBuilder {
    std::shared_ptr<SwfShapeData> data = std::make_shared<SwfShapeData>();

    // 1-based style index as edges refer to it (0-based in the table).
    int32_t AddFill(std::shared_ptr<SwfFillStyle> fill);
    int32_t AddLine(std::shared_ptr<SwfLineStyle> line);
    // Rectangle walked clockwise on screen with the fill on its inside and the line
    // style on every edge (-1 for none); fill -1 for none.
    ShapeBuilder& Rect(float x, float y, float width, float height, int32_t fill, int32_t line = -1);
    // An open polyline with a line style only.
    ShapeBuilder& Polyline(const std::vector<std::pair<float, float>>& points, int32_t line);
    // Sets the bounds from the edges (widened by half the widest line).
    std::shared_ptr<SwfShapeData> Finish();
};

std::shared_ptr<SwfFillStyle> SolidFill(uint32_t rgba);
// Gradient over the rectangle: the gradient square (-16384..16384 twips) mapped onto
// x..x+w, y..y+h in pixels (linear runs left to right; radial is centred there).
std::shared_ptr<SwfFillStyle> GradientFill(uint8_t type, float x, float y, float width, float height,
                                           std::vector<SwfGradientRecord> records, uint8_t spread = 0,
                                           float focalPoint = 0.0f);
// Bitmap fill whose texels are scale pixels wide, the bitmap's origin at (x, y) in pixels.
std::shared_ptr<SwfFillStyle> BitmapFill(uint8_t type, uint16_t bitmapId, float x, float y, float scale = 1.0f);
// Width in pixels (0 for a hairline).
std::shared_ptr<SwfLineStyle> LineStyle(float width, uint32_t rgba, uint8_t cap = SwfLineStyle::CapRound,
                                        uint8_t join = SwfLineStyle::JoinRound);

// Matrix of a display object: scale, then translation in pixels.
Matrix2D PlaceMatrix(float x, float y, float scaleX = 1.0f, float scaleY = 1.0f);

class RendererScene : public GlBlitTest::GlBlitFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    FakeMovieAssets& Assets() { return *assets_; }
    Rendering::MovieAssetsLookup Lookup();
    Rendering::Avm1SwfRenderer& Avm1() { return *avm1_; }
    Rendering::Avm2SwfRenderer& Avm2() { return *avm2_; }

    // A fresh character id of the movie.
    uint16_t NextId() { return nextId_++; }

    // ---- makers (objects are managed; CollectAtExit frees them) ----
    // A shape character registered in the movie and an object showing it.
    ShapeObject* MakeShape(std::shared_ptr<SwfShapeData> data);
    ShapeObject* SolidRect(float x, float y, float width, float height, uint32_t rgba);
    ShapeObject* GradientRect(float x, float y, float width, float height, uint8_t type,
                              std::vector<SwfGradientRecord> records, uint8_t spread = 0, float focalPoint = 0.0f);
    // A rectangle filled with the bitmap, its origin at (x, y), texels scale pixels wide.
    ShapeObject* BitmapRect(float x, float y, float width, float height, uint16_t bitmapId, uint8_t type,
                            float scale = 1.0f);
    // Outline of the rectangle in the line style, no fill; fillRgba != 0 adds a fill.
    ShapeObject* StrokedRect(float x, float y, float width, float height, float lineWidth, uint32_t lineRgba,
                             uint32_t fillRgba = 0);
    // A morph from one rectangle to another (same colour), registered in the movie.
    std::shared_ptr<SwfMorphShapeCharacter> MakeMorph(float x0, float y0, float w0, float h0, float x1, float y1,
                                                      float w1, float h1, uint32_t rgba);
    ShapeObject* MorphObject(const std::shared_ptr<SwfMorphShapeCharacter>& morph, uint16_t ratio);
    // A lossless 32-bit bitmap character; pixels top row first, straight RGBA.
    uint16_t AddBitmap(int32_t width, int32_t height, const std::vector<uint32_t>& rgba);
    MovieClip* MakeClip();
    Stage* MakeStage(int32_t width, int32_t height, uint32_t backgroundRgba);

    // ---- drawing and read-back ----
    // A target of the size with 24 depth bits, cleared to the colour (depth 1, stencil 0);
    // recording sets it, a y-down projection over (0, 0)-(width, height) and the viewport,
    // then record draws; the buffer is executed and the pixels read back.
    Picture Draw(int32_t width, int32_t height, const std::function<void(Gfx::CommandBuffer&,
                                                                          const Gfx::RenderTargetIdentifier&)>& record,
                 uint32_t clearRgba = 0);
    Picture RenderToTarget(Rendering::SwfRendererBase& renderer, DisplayObject* object, const Matrix4x4& matrix,
                           const ColorTransform& transform, int32_t width, int32_t height, uint32_t clearRgba = 0);
    Picture RenderStage(Rendering::SwfRendererBase& renderer, Stage* stage, int32_t width, int32_t height,
                        uint32_t clearRgba = 0);
    // DrawShape straight into a target: content mode, depth 0, normal blend.
    Picture DrawShapeDirect(Rendering::SwfRendererBase& renderer, ShapeObject* shape, const Matrix4x4& matrix,
                            int32_t width, int32_t height, uint32_t clearRgba = 0,
                            const ColorTransform& transform = {});

    // Compares one pixel with a tolerance per channel; reports where.
    static void ExpectPixel(const Picture& picture, int32_t x, int32_t y, uint32_t rgba, int tolerance = 2);
    static void ExpectPixel(const Picture& picture, int32_t x, int32_t y, Color32 expected, int tolerance = 2);

    std::unique_ptr<FakeMovieAssets> assets_;
    std::unique_ptr<Rendering::Avm1SwfRenderer> avm1_;
    std::unique_ptr<Rendering::Avm2SwfRenderer> avm2_;
    uint16_t nextId_ = 1;
};

}  // namespace RenderScene
