#include "tests/support/render/RendererScene.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "base/gc/GcHeap.h"
#include "display/movieclip/MovieClip.h"
#include "display/shape/ShapeObject.h"
#include "display/stage/Stage.h"
#include "gfx/Graphics.h"
#include "render/shapes/SwfMeshBuilder.h"
#include "swf/SwfMovie.h"
#include "swf/media/SwfBitmapCharacter.h"
#include "swf/morph/SwfMorphShapeCharacter.h"
#include "swf/shape/SwfShapeCharacter.h"
#include "tests/support/swfwriter/Compress.h"

namespace RenderScene {

// ---------------------------------------------------------------- assets

class FakeMovieAssets::Shapes final : public Rendering::ShapeMeshTable {
public:
    explicit Shapes(FakeMovieAssets& owner) : owner_(owner) {}
    std::shared_ptr<Render::ShapeMesh> GetShapeMesh(int32_t characterId) override
    {
        if (characterId < 0 || characterId > 0xFFFF) return nullptr;
        ++requests[static_cast<uint16_t>(characterId)];
        if (auto found = kept_.find(characterId); found != kept_.end()) return found->second;
        auto shape =
            std::dynamic_pointer_cast<SwfShapeCharacter>(owner_.movie_->GetCharacter(static_cast<uint16_t>(characterId)));
        if (!shape || !owner_.meshCache_) return nullptr;
        auto mesh = owner_.meshCache_->GetShapeMesh(shape);
        if (mesh) kept_[characterId] = mesh;
        return mesh;
    }
    std::unordered_map<uint16_t, int32_t> requests;

private:
    FakeMovieAssets& owner_;
    std::unordered_map<int32_t, std::shared_ptr<Render::ShapeMesh>> kept_;
};

class FakeMovieAssets::Bitmaps final : public Rendering::BitmapTextureTable {
public:
    explicit Bitmaps(FakeMovieAssets& owner) : owner_(owner) {}
    std::shared_ptr<Gfx::Texture> GetTexture(int32_t characterId) override
    {
        if (characterId < 0 || characterId > 0xFFFF || !owner_.textureCache_) return nullptr;
        return owner_.textureCache_->GetTexture(static_cast<uint16_t>(characterId));
    }

private:
    FakeMovieAssets& owner_;
};

FakeMovieAssets::FakeMovieAssets(std::shared_ptr<SwfMovie> movie)
    : movie_(movie ? std::move(movie) : std::make_shared<SwfMovie>())
{
    textureCache_ = std::make_unique<Rendering::SwfTextureCache>(movie_, nullptr);
    meshCache_ = std::make_unique<Rendering::SwfMeshCache>(movie_, textureCache_.get(), nullptr, 2);
    shapeTable_ = std::make_unique<Shapes>(*this);
    bitmapTable_ = std::make_unique<Bitmaps>(*this);
}

FakeMovieAssets::~FakeMovieAssets()
{
    shapeTable_.reset();
    bitmapTable_.reset();
    meshCache_->Dispose();
    meshCache_.reset();
    textureCache_->Dispose();
    textureCache_.reset();
}

Rendering::BitmapTextureTable* FakeMovieAssets::GetBitmapTextureTable() { return bitmapTable_.get(); }

Rendering::ShapeMeshTable* FakeMovieAssets::GetShapeMeshTable() { return shapeTable_.get(); }

bool FakeMovieAssets::ResolveCharacter(uint16_t characterId, std::shared_ptr<SwfCharacter>& character,
                                       IMovieAssets*& definingAssets, uint16_t& definingId)
{
    character = movie_->GetCharacter(characterId);
    definingAssets = character ? this : nullptr;
    definingId = character ? characterId : 0;
    return character != nullptr;
}

void FakeMovieAssets::AddCharacter(const std::shared_ptr<SwfCharacter>& character)
{
    movie_->AddCharacter(character);
}

bool FakeMovieAssets::HasMeshKey(int64_t key) const
{
    const auto& cache = meshCache_->CurrentQualityCache();
    return cache && cache->meshes.count(key) != 0;
}

std::vector<int64_t> FakeMovieAssets::MeshKeys() const
{
    std::vector<int64_t> keys;
    if (const auto& cache = meshCache_->CurrentQualityCache())
        for (const auto& [key, mesh] : cache->meshes) keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    return keys;
}

int32_t FakeMovieAssets::ShapeTableRequests(uint16_t characterId) const
{
    const auto found = shapeTable_->requests.find(characterId);
    return found == shapeTable_->requests.end() ? 0 : found->second;
}

// ---------------------------------------------------------------- shape data

int32_t ShapeBuilder::AddFill(std::shared_ptr<SwfFillStyle> fill)
{
    data->fillStyles.push_back(std::move(fill));
    return static_cast<int32_t>(data->fillStyles.size()) - 1;
}

int32_t ShapeBuilder::AddLine(std::shared_ptr<SwfLineStyle> line)
{
    data->lineStyles.push_back(std::move(line));
    return static_cast<int32_t>(data->lineStyles.size()) - 1;
}

namespace {

SwfShapeEdge StraightEdge(float x0, float y0, float x1, float y1, int32_t fill0, int32_t fill1, int32_t line,
                          int32_t path)
{
    SwfShapeEdge e;
    e.startX = x0 * 20;
    e.startY = y0 * 20;
    e.endX = x1 * 20;
    e.endY = y1 * 20;
    e.controlX = (e.startX + e.endX) / 2;
    e.controlY = (e.startY + e.endY) / 2;
    e.fillStyle0 = fill0;
    e.fillStyle1 = fill1;
    e.lineStyle = line;
    e.subpath = path;
    return e;
}

int32_t NextSubpath(const SwfShapeData& data)
{
    return data.edges.empty() ? 0 : data.edges.back().subpath + 1;
}

}  // namespace

ShapeBuilder& ShapeBuilder::Rect(float x, float y, float width, float height, int32_t fill, int32_t line)
{
    const int32_t path = NextSubpath(*data);
    const float xs[5] = {x, x + width, x + width, x, x};
    const float ys[5] = {y, y, y + height, y + height, y};
    for (int i = 0; i < 4; ++i)
        data->edges.push_back(StraightEdge(xs[i], ys[i], xs[i + 1], ys[i + 1], -1, fill, line, path));
    return *this;
}

ShapeBuilder& ShapeBuilder::Polyline(const std::vector<std::pair<float, float>>& points, int32_t line)
{
    const int32_t path = NextSubpath(*data);
    for (size_t i = 1; i < points.size(); ++i)
        data->edges.push_back(StraightEdge(points[i - 1].first, points[i - 1].second, points[i].first,
                                           points[i].second, -1, -1, line, path));
    return *this;
}

std::shared_ptr<SwfShapeData> ShapeBuilder::Finish()
{
    data->edgeBounds = data->ComputeEdgeBounds();
    int32_t widest = 0;
    for (const auto& line : data->lineStyles) widest = std::max(widest, line ? line->width : 0);
    SwfRect bounds = data->edgeBounds;
    if (bounds.xMin <= bounds.xMax) {
        bounds.xMin -= widest / 2;
        bounds.yMin -= widest / 2;
        bounds.xMax += widest / 2;
        bounds.yMax += widest / 2;
    }
    data->bounds = bounds;
    return data;
}

std::shared_ptr<SwfFillStyle> SolidFill(uint32_t rgba)
{
    auto fill = std::make_shared<SwfFillStyle>();
    fill->type = SwfFillStyle::Solid;
    fill->color = rgba;
    return fill;
}

std::shared_ptr<SwfFillStyle> GradientFill(uint8_t type, float x, float y, float width, float height,
                                           std::vector<SwfGradientRecord> records, uint8_t spread, float focalPoint)
{
    auto fill = std::make_shared<SwfFillStyle>();
    fill->type = type;
    fill->gradient = std::make_shared<SwfGradient>();
    fill->gradient->records = std::move(records);
    fill->gradient->spreadMode = spread;
    fill->gradient->focalPoint = focalPoint;
    // The gradient square is 32768 twips wide, centred on its origin.
    fill->matrix.a = width * 20.0f / 32768.0f;
    fill->matrix.d = height * 20.0f / 32768.0f;
    fill->matrix.tx = (x + width / 2) * 20.0f;
    fill->matrix.ty = (y + height / 2) * 20.0f;
    return fill;
}

std::shared_ptr<SwfFillStyle> BitmapFill(uint8_t type, uint16_t bitmapId, float x, float y, float scale)
{
    auto fill = std::make_shared<SwfFillStyle>();
    fill->type = type;
    fill->bitmapId = bitmapId;
    fill->matrix.a = scale * 20.0f;
    fill->matrix.d = scale * 20.0f;
    fill->matrix.tx = x * 20.0f;
    fill->matrix.ty = y * 20.0f;
    return fill;
}

std::shared_ptr<SwfLineStyle> LineStyle(float width, uint32_t rgba, uint8_t cap, uint8_t join)
{
    auto line = std::make_shared<SwfLineStyle>();
    line->width = static_cast<int32_t>(std::lround(width * 20.0f));
    line->color = rgba;
    line->startCap = line->endCap = cap;
    line->joinStyle = join;
    return line;
}

Matrix2D PlaceMatrix(float x, float y, float scaleX, float scaleY)
{
    Matrix2D m;
    m.a = scaleX;
    m.d = scaleY;
    m.tx = x * 20.0f;
    m.ty = y * 20.0f;
    return m;
}

// ---------------------------------------------------------------- fixture

void RendererScene::SetUp()
{
    GlBlitFixture::SetUp();
    if (IsSkipped()) return;
    assets_ = std::make_unique<FakeMovieAssets>();
    avm1_ = std::make_unique<Rendering::Avm1SwfRenderer>(Lookup(), nullptr);
    avm2_ = std::make_unique<Rendering::Avm2SwfRenderer>(Lookup(), nullptr);
}

void RendererScene::TearDown()
{
    avm1_.reset();
    avm2_.reset();
    assets_.reset();
    Rendering::SwfMeshCache::DrainRetiredMeshes();
    GlBlitFixture::TearDown();
}

Rendering::MovieAssetsLookup RendererScene::Lookup()
{
    return [this](int32_t) -> IMovieAssets* { return assets_.get(); };
}

ShapeObject* RendererScene::MakeShape(std::shared_ptr<SwfShapeData> data)
{
    const uint16_t id = NextId();
    data->characterId = id;
    auto character = std::make_shared<SwfShapeCharacter>(id);
    character->SetDecoder([data] { return data; }, static_cast<uint32_t>(data->edges.size()));
    Assets().AddCharacter(character);
    auto* shape = GcNew<ShapeObject>(std::move(data));
    shape->characterId = id;
    return shape;
}

ShapeObject* RendererScene::SolidRect(float x, float y, float width, float height, uint32_t rgba)
{
    ShapeBuilder builder;
    builder.Rect(x, y, width, height, builder.AddFill(SolidFill(rgba)));
    return MakeShape(builder.Finish());
}

ShapeObject* RendererScene::GradientRect(float x, float y, float width, float height, uint8_t type,
                                         std::vector<SwfGradientRecord> records, uint8_t spread, float focalPoint)
{
    ShapeBuilder builder;
    builder.Rect(x, y, width, height,
                 builder.AddFill(GradientFill(type, x, y, width, height, std::move(records), spread, focalPoint)));
    return MakeShape(builder.Finish());
}

ShapeObject* RendererScene::BitmapRect(float x, float y, float width, float height, uint16_t bitmapId, uint8_t type,
                                       float scale)
{
    ShapeBuilder builder;
    builder.Rect(x, y, width, height, builder.AddFill(BitmapFill(type, bitmapId, x, y, scale)));
    return MakeShape(builder.Finish());
}

ShapeObject* RendererScene::StrokedRect(float x, float y, float width, float height, float lineWidth,
                                        uint32_t lineRgba, uint32_t fillRgba)
{
    ShapeBuilder builder;
    const int32_t fill = fillRgba != 0 ? builder.AddFill(SolidFill(fillRgba)) : -1;
    builder.Rect(x, y, width, height, fill, builder.AddLine(LineStyle(lineWidth, lineRgba)));
    return MakeShape(builder.Finish());
}

std::shared_ptr<SwfMorphShapeCharacter> RendererScene::MakeMorph(float x0, float y0, float w0, float h0, float x1,
                                                                 float y1, float w1, float h1, uint32_t rgba)
{
    ShapeBuilder start;
    start.Rect(x0, y0, w0, h0, start.AddFill(SolidFill(rgba)));
    ShapeBuilder end;
    end.Rect(x1, y1, w1, h1, end.AddFill(SolidFill(rgba)));
    auto morph = std::make_shared<SwfMorphShapeCharacter>(NextId());
    morph->startShape = start.Finish();
    morph->endShape = end.Finish();
    morph->startShape->characterId = morph->id;
    morph->endShape->characterId = morph->id;
    morph->startBounds = morph->startShape->bounds;
    morph->endBounds = morph->endShape->bounds;
    morph->startEdgeBounds = morph->startShape->edgeBounds;
    morph->endEdgeBounds = morph->endShape->edgeBounds;
    morph->endFillStyles = morph->endShape->fillStyles;
    morph->endLineStyles = morph->endShape->lineStyles;
    Assets().AddCharacter(morph);
    return morph;
}

ShapeObject* RendererScene::MorphObject(const std::shared_ptr<SwfMorphShapeCharacter>& morph, uint16_t ratio)
{
    auto* shape = GcNew<ShapeObject>(morph);
    shape->characterId = morph->id;
    shape->ratio = ratio;
    return shape;
}

uint16_t RendererScene::AddBitmap(int32_t width, int32_t height, const std::vector<uint32_t>& rgba)
{
    // Lossless 32-bit pixels are stored ARGB with premultiplied alpha, top row first.
    std::vector<uint8_t> raw;
    raw.reserve(rgba.size() * 4);
    for (const uint32_t c : rgba) {
        const uint32_t a = c >> 24;
        const auto premultiply = [a](uint32_t v) { return static_cast<uint8_t>((v * a + 127) / 255); };
        raw.push_back(static_cast<uint8_t>(a));
        raw.push_back(premultiply(c & 0xFF));
        raw.push_back(premultiply((c >> 8) & 0xFF));
        raw.push_back(premultiply((c >> 16) & 0xFF));
    }
    auto bitmap = std::make_shared<SwfBitmapCharacter>(NextId());
    bitmap->format = SwfBitmapFormat::Lossless;
    bitmap->losslessFormat = SwfLosslessFormat::Rgb32;
    bitmap->hasAlpha = true;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->data = std::make_shared<const std::vector<uint8_t>>(TestSwf::ZlibCompress(raw));
    Assets().AddCharacter(bitmap);
    return bitmap->id;
}

MovieClip* RendererScene::MakeClip() { return GcNew<MovieClip>(nullptr, nullptr); }

Stage* RendererScene::MakeStage(int32_t width, int32_t height, uint32_t backgroundRgba)
{
    auto* stage = GcNew<Stage>();
    stage->frameRect = {0, width * 20, 0, height * 20};
    stage->hasViewport = 1;
    stage->viewportWidth = static_cast<float>(width);
    stage->viewportHeight = static_cast<float>(height);
    stage->scaleMode = 0;
    const Color32 c = ToColor32(backgroundRgba);
    stage->color = {c.r, c.g, c.b, c.a};
    stage->UpdateLayout();
    return stage;
}

Picture RendererScene::Draw(
    int32_t width, int32_t height,
    const std::function<void(Gfx::CommandBuffer&, const Gfx::RenderTargetIdentifier&)>& record, uint32_t clearRgba)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    auto target = GlBlitTest::MakeTarget(width, height, 1, 24);
    if (!target) return picture;
    const Gfx::RenderTargetIdentifier id(target);
    const Color32 clear = ToColor32(clearRgba);
    Gfx::CommandBuffer commands("RendererScene");
    commands.SetRenderTarget(id);
    commands.SetViewport(Gfx::Rect{0, 0, static_cast<float>(width), static_cast<float>(height)});
    commands.ClearRenderTarget(7u, Gfx::Color{clear.r / 255.0f, clear.g / 255.0f, clear.b / 255.0f, clear.a / 255.0f},
                               1.0f, 0);
    commands.SetViewProjectionMatrices(
        Matrix4x4::Identity(),
        Matrix4x4::Ortho(0, static_cast<float>(width), static_cast<float>(height), 0, -1, 1));
    record(commands, id);
    Gfx::Graphics::ExecuteCommandBuffer(commands);
    const std::vector<Color32> bottomUp = GlBlitTest::ReadAll(*target);
    picture.pixels.resize(bottomUp.size());
    for (int32_t y = 0; y < height; ++y)
        std::copy_n(bottomUp.begin() + static_cast<ptrdiff_t>(height - 1 - y) * width, width,
                    picture.pixels.begin() + static_cast<ptrdiff_t>(y) * width);
    return picture;
}

Picture RendererScene::RenderToTarget(Rendering::SwfRendererBase& renderer, DisplayObject* object,
                                      const Matrix4x4& matrix, const ColorTransform& transform, int32_t width,
                                      int32_t height, uint32_t clearRgba)
{
    return Draw(
        width, height,
        [&](Gfx::CommandBuffer& commands, const Gfx::RenderTargetIdentifier& id) {
            renderer.RenderToTarget(&commands, object, matrix, transform, id, width, height);
        },
        clearRgba);
}

Picture RendererScene::RenderStage(Rendering::SwfRendererBase& renderer, Stage* stage, int32_t width, int32_t height,
                                   uint32_t clearRgba)
{
    return Draw(
        width, height,
        [&](Gfx::CommandBuffer& commands, const Gfx::RenderTargetIdentifier& id) {
            renderer.RenderStage(&commands, stage, id, width, height);
        },
        clearRgba);
}

Picture RendererScene::DrawShapeDirect(Rendering::SwfRendererBase& renderer, ShapeObject* shape,
                                       const Matrix4x4& matrix, int32_t width, int32_t height, uint32_t clearRgba,
                                       const ColorTransform& transform)
{
    return Draw(
        width, height,
        [&](Gfx::CommandBuffer& commands, const Gfx::RenderTargetIdentifier&) {
            renderer.DrawShape(&commands, shape, matrix, transform, 0, Rendering::StencilMode::Content, 0);
        },
        clearRgba);
}

void RendererScene::ExpectPixel(const Picture& picture, int32_t x, int32_t y, uint32_t rgba, int tolerance)
{
    ExpectPixel(picture, x, y, ToColor32(rgba), tolerance);
}

void RendererScene::ExpectPixel(const Picture& picture, int32_t x, int32_t y, Color32 expected, int tolerance)
{
    ASSERT_TRUE(x >= 0 && y >= 0 && x < picture.width && y < picture.height) << "(" << x << ", " << y << ")";
    const Color32 got = picture.Pixel(x, y);
    EXPECT_TRUE(GlBlitTest::Near(got, expected, tolerance))
        << "pixel (" << x << ", " << y << ") is " << GlBlitTest::Text(got) << ", expected "
        << GlBlitTest::Text(expected);
}

}  // namespace RenderScene
