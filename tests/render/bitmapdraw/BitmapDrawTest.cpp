// Bitmaps and video drawn as one textured rectangle: placement, sampling, the one-colour
// shortcut, pixel snapping, premultiplied sources. Expected pixels are worked out here
// from the texels, the placement and the documented shading, never from the renderer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/bitmap/BitmapObject.h"
#include "display/bitmap/BitmapSurfaces.h"
#include "display/bitmap/PixelFormat.h"
#include "display/bitmap/SurfaceGpuResources.h"
#include "display/bitmap/SwfBitmapSurface.h"
#include "display/movieclip/MovieClip.h"
#include "display/video/VideoObject.h"
#include "gfx/Shader.h"
#include "gfx/Texture.h"
#include "swf/SwfMovie.h"
#include "swf/media/SwfBitmapCharacter.h"
#include "swf/media/SwfVideoCharacter.h"
#include "tests/display/jpeg/JpegFixtures.h"
#include "tests/support/render/RendererScene.h"

namespace {

using namespace RenderScene;
using Rendering::StencilMode;

constexpr uint32_t kWhite = Rgba(255, 255, 255);

// Straight colour on the 0-to-1 scale.
struct Colour {
    double r = 0, g = 0, b = 0, a = 1;
};

Colour FromStraight(uint32_t rgba)
{
    return {(rgba & 0xFF) / 255.0, (rgba >> 8 & 0xFF) / 255.0, (rgba >> 16 & 0xFF) / 255.0, (rgba >> 24) / 255.0};
}

// A straight texel as the vector program shades it over an opaque background: colours
// of a partly transparent texel pass through 8-bit premultiplied form, then the colour
// transform, premultiplication and source-over blending.
Color32 ShadeOver(Colour texel, const ColorTransform& t, uint32_t backgroundRgba)
{
    if (texel.a <= 0.0) return ToColor32(backgroundRgba);
    if (texel.a < 1.0) {
        const double a8 = std::floor(texel.a * 255.0 + 0.5);
        const auto requantise = [a8](double c) {
            return std::floor((std::floor(c * 255.0 + 0.5) * a8 + 127.0) / 255.0) / a8;
        };
        texel.r = requantise(texel.r);
        texel.g = requantise(texel.g);
        texel.b = requantise(texel.b);
    }
    const auto clamp01 = [](double v) { return std::clamp(v, 0.0, 1.0); };
    const double r = clamp01(texel.r * t.redMultiplier + t.redOffset);
    const double g = clamp01(texel.g * t.greenMultiplier + t.greenOffset);
    const double b = clamp01(texel.b * t.blueMultiplier + t.blueOffset);
    const double a = clamp01(texel.a * t.alphaMultiplier + t.alphaOffset);
    const Colour bg = FromStraight(backgroundRgba);
    const auto over = [a](double c, double under) {
        return static_cast<uint8_t>(std::lround(std::clamp(c * a + under * (1.0 - a), 0.0, 1.0) * 255.0));
    };
    return Color32{over(r, bg.r), over(g, bg.g), over(b, bg.b), 255};
}

// A picture of straight RGBA texels, top row first, and where it is drawn.
struct Placed {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> texels;
    double x = 0, y = 0;            // top-left corner in target pixels
    double scaleX = 1, scaleY = 1;  // target pixels per texel
    bool smoothed = false;
};

Colour TexelAt(const Placed& p, int32_t column, int32_t row)
{
    column = std::clamp(column, 0, p.width - 1);
    row = std::clamp(row, 0, p.height - 1);
    return FromStraight(p.texels[static_cast<size_t>(row) * static_cast<size_t>(p.width) + static_cast<size_t>(column)]);
}

// What the picture shows at a target pixel's centre: nothing outside the rectangle,
// else the nearest texel or the bilinear blend of four with clamped edges (opaque
// texels only in smoothed cases, so straight and premultiplied blending agree).
bool SampleAt(const Placed& p, int32_t px, int32_t py, Colour& out)
{
    const double u = (px + 0.5 - p.x) / p.scaleX;
    const double v = (py + 0.5 - p.y) / p.scaleY;
    if (u < 0 || v < 0 || u >= p.width || v >= p.height) return false;
    if (!p.smoothed) {
        out = TexelAt(p, static_cast<int32_t>(std::floor(u)), static_cast<int32_t>(std::floor(v)));
        return true;
    }
    const double tu = u - 0.5, tv = v - 0.5;
    const auto c0 = static_cast<int32_t>(std::floor(tu)), r0 = static_cast<int32_t>(std::floor(tv));
    const double wu = tu - c0, wv = tv - r0;
    const Colour c00 = TexelAt(p, c0, r0), c10 = TexelAt(p, c0 + 1, r0);
    const Colour c01 = TexelAt(p, c0, r0 + 1), c11 = TexelAt(p, c0 + 1, r0 + 1);
    const auto mix = [&](double a00, double a10, double a01, double a11) {
        return (a00 * (1 - wu) + a10 * wu) * (1 - wv) + (a01 * (1 - wu) + a11 * wu) * wv;
    };
    out = {mix(c00.r, c10.r, c01.r, c11.r), mix(c00.g, c10.g, c01.g, c11.g), mix(c00.b, c10.b, c01.b, c11.b),
           mix(c00.a, c10.a, c01.a, c11.a)};
    return true;
}

// Compares a whole read-back with the placed picture over the background.
void ExpectPicture(const Picture& got, const Placed& p, const ColorTransform& t, uint32_t background, int tolerance,
                   const std::string& what)
{
    int failures = 0;
    for (int32_t y = 0; y < got.height; ++y) {
        for (int32_t x = 0; x < got.width; ++x) {
            Colour texel;
            const Color32 want = SampleAt(p, x, y, texel) ? ShadeOver(texel, t, background) : ToColor32(background);
            const Color32 have = got.Pixel(x, y);
            const int d = std::max({std::abs(want.r - have.r), std::abs(want.g - have.g), std::abs(want.b - have.b),
                                    std::abs(want.a - have.a)});
            if (d > tolerance && ++failures <= 6) {
                ADD_FAILURE() << what << " at (" << x << ", " << y << "): got " << int(have.r) << "," << int(have.g)
                              << "," << int(have.b) << "," << int(have.a) << " want " << int(want.r) << ","
                              << int(want.g) << "," << int(want.b) << "," << int(want.a);
            }
        }
    }
}

std::vector<uint32_t> ToStoredWords(const std::vector<uint32_t>& rgbaTopFirst, int32_t width, int32_t height)
{
    // Surfaces keep rows bottom-up; the packing (red in the low byte) is the same.
    std::vector<uint32_t> stored(rgbaTopFirst.size());
    for (int32_t row = 0; row < height; ++row) {
        std::copy_n(rgbaTopFirst.begin() + static_cast<ptrdiff_t>(row) * width, width,
                    stored.begin() + static_cast<ptrdiff_t>(height - 1 - row) * width);
    }
    return stored;
}

std::shared_ptr<Gfx::Texture2D> TextureOf(const std::vector<uint32_t>& rgbaTopFirst, int32_t width, int32_t height)
{
    auto texture = std::make_shared<Gfx::Texture2D>(width, height, Gfx::TextureFormat::RGBA8, false, true);
    std::vector<Color32> texels;
    for (uint32_t word : ToStoredWords(rgbaTopFirst, width, height)) texels.push_back(ToColor32(word));
    texture->SetPixels32(texels);
    texture->Apply(false, false);
    return texture;
}

Gfx::Vector4 RecordedSampling(Rendering::SwfRendererBase& renderer)
{
    const Gfx::MaterialPropertyValue* value =
        renderer.GetPropertyBlock().Find(Gfx::Shader::PropertyToID("_BitmapSampling"));
    return value != nullptr ? value->vector : Gfx::Vector4{-1, -1, -1, -1};
}

Matrix4x4 Placement(double x, double y, double scaleX = 1, double scaleY = 1)
{
    return Matrix4x4::Multiply(Matrix4x4::Translation(static_cast<float>(x), static_cast<float>(y), 0),
                               Matrix4x4::Scale(static_cast<float>(scaleX), static_cast<float>(scaleY), 1));
}

class BitmapDraw : public RendererScene {
protected:
    void TearDown() override
    {
        BitmapSurfaces::ReleaseAllGpu();
        RendererScene::TearDown();
    }

    std::shared_ptr<SwfBitmapCharacter> CharacterOf(uint16_t id)
    {
        std::shared_ptr<SwfCharacter> character;
        IMovieAssets* defining = nullptr;
        uint16_t definingId = 0;
        EXPECT_TRUE(Assets().ResolveCharacter(id, character, defining, definingId));
        return std::dynamic_pointer_cast<SwfBitmapCharacter>(character);
    }

    Picture DrawBitmapLeaf(BitmapObject* bitmap, const Matrix4x4& matrix, int32_t width, int32_t height,
                           const ColorTransform& transform = {}, uint32_t background = kWhite)
    {
        return Draw(
            width, height,
            [&](Gfx::CommandBuffer& commands, const Gfx::RenderTargetIdentifier&) {
                Avm1().DrawBitmap(&commands, bitmap, matrix, transform, 0, StencilMode::Content, 0);
            },
            background);
    }

    Picture DrawVideoLeaf(VideoObject* video, const Matrix4x4& matrix, int32_t width, int32_t height,
                          uint32_t background = kWhite)
    {
        return Draw(
            width, height,
            [&](Gfx::CommandBuffer& commands, const Gfx::RenderTargetIdentifier&) {
                Avm1().DrawVideo(&commands, video, matrix, {}, 0, StencilMode::Content, 0);
            },
            background);
    }
};

// ---- sources, placement and sampling ----

TEST_F(BitmapDraw, EverySourceShowsItsTexelsAsHardBlocksOrBlendsAsSmoothingSays)
{
    const std::vector<uint32_t> texels = {Rgba(220, 30, 30), Rgba(30, 200, 40), Rgba(20, 40, 230),
                                          Rgba(250, 240, 60)};
    const uint16_t id = AddBitmap(2, 2, texels);
    struct Source {
        const char* name;
        std::function<BitmapObject*()> make;
    } sources[] = {
        {"lossless character", [&] { return BitmapObject::CreateForCharacter(CharacterOf(id), false); }},
        {"texture held directly", [&] { return BitmapObject::CreateForImage(TextureOf(texels, 2, 2), false); }},
        {"surface in memory",
         [&] {
             BitmapObject* b = BitmapObject::CreateForScript();
             b->SetSurface(SwfBitmapSurface::FromPixels(2, 2, ToStoredWords(texels, 2, 2), true));
             return b;
         }},
    };
    for (const Source& source : sources) {
        for (const bool smoothed : {false, true}) {
            BitmapObject* bitmap = source.make();
            bitmap->smoothing = smoothed;
            bitmap->pixelSnapping = PixelSnapping::Never;
            const int32_t before = Avm1().GetDrawCount();
            const Picture picture = DrawBitmapLeaf(bitmap, Placement(4, 3, 8, 8), 24, 22);
            EXPECT_EQ(Avm1().GetDrawCount(), before + 1) << source.name;
            Placed placed{2, 2, texels, 4, 3, 8, 8, smoothed};
            ExpectPicture(picture, placed, {}, kWhite, smoothed ? 3 : 0,
                          std::string(source.name) + (smoothed ? " smoothed" : " nearest"));
        }
    }
}

TEST_F(BitmapDraw, PartlyTransparentTexelsAndTheColourTransformShadeAsTheProgramDefines)
{
    const std::vector<uint32_t> texels = {Rgba(200, 100, 50, 128), Rgba(10, 20, 250), Rgba(0, 0, 0, 0),
                                          Rgba(90, 250, 120, 40), Rgba(255, 255, 255, 200), Rgba(60, 60, 60)};
    const uint16_t id = AddBitmap(3, 2, texels);
    BitmapObject* bitmap = BitmapObject::CreateForCharacter(CharacterOf(id), false);
    bitmap->smoothing = false;
    ColorTransform transform;
    transform.redMultiplier = 0.5f;
    transform.alphaMultiplier = 0.9f;
    transform.greenOffset = 0.2f;
    transform.blueOffset = -0.1f;
    const uint32_t background = Rgba(40, 90, 160);
    const Picture picture = DrawBitmapLeaf(bitmap, Placement(2, 1, 3, 4), 14, 12, transform, background);
    ExpectPicture(picture, {3, 2, texels, 2, 1, 3, 4, false}, transform, background, 2, "tinted");
}

TEST_F(BitmapDraw, JpegCharacterShowsTheDecodedPictureAtItsPlace)
{
    constexpr int kWidth = 16, kHeight = 8;
    jpegfixtures::EncodeOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.quality = 95;
    const jpegfixtures::Encoded jpeg = jpegfixtures::Encode(options, jpegfixtures::MakePicture(kWidth, kHeight, 3));
    const jpegfixtures::Reference reference = jpegfixtures::Decode(jpeg.file, JCS_RGB);
    ASSERT_EQ(reference.width, kWidth);

    auto character = std::make_shared<SwfBitmapCharacter>(NextId());
    character->format = SwfBitmapFormat::Jpeg;
    character->data = std::make_shared<std::vector<uint8_t>>(jpeg.file);
    character->FindSize();
    Assets().AddCharacter(character);
    BitmapObject* bitmap = BitmapObject::CreateForCharacter(character, false);
    bitmap->smoothing = false;

    std::vector<uint32_t> texels;
    for (size_t i = 0; i < reference.samples.size(); i += 3)
        texels.push_back(Rgba(reference.samples[i], reference.samples[i + 1], reference.samples[i + 2]));
    const Picture picture = DrawBitmapLeaf(bitmap, Placement(3, 2), 22, 12);
    ExpectPicture(picture, {kWidth, kHeight, texels, 3, 2, 1, 1, false}, {}, kWhite, 3, "JPEG");
}

// ---- one-colour surfaces ----

TEST_F(BitmapDraw, OneColourSurfaceDrawsLikeItsRealPixelsWithoutUploadingThem)
{
    struct Case {
        const char* name;
        uint32_t fillArgb;
        ColorTransform transform;
    } cases[] = {
        {"opaque", 0xFF3366CCu, {}},
        {"half transparent, tinted", 0x80FF8040u, {0.5f, 1, 1, 1, 0, 0.1f, 0, 0}},
        {"opaque, offsets", 0xFF204060u, {1, 0.5f, 1, 0.5f, 0.25f, 0, -0.2f, 0}},
        // Nothing of a transparent surface shows, whatever the offsets.
        {"transparent with offsets", 0x00000000u, {1, 1, 1, 1, 1.0f, 0, 0, 0.5f}},
    };
    const uint32_t background = Rgba(30, 160, 90);
    for (const Case& c : cases) {
        auto uniform = std::make_shared<SwfBitmapSurface>(6, 4, true, c.fillArgb);
        const uint32_t stored = uniform->FillColor();
        auto real = SwfBitmapSurface::FromPixels(6, 4, std::vector<uint32_t>(24, stored), true);
        uint32_t unused = 0;
        ASSERT_TRUE(uniform->TryGetUniformColor(unused)) << c.name;
        ASSERT_FALSE(real->TryGetUniformColor(unused)) << c.name;

        BitmapObject* a = BitmapObject::CreateForScript();
        a->SetSurface(uniform);
        BitmapObject* b = BitmapObject::CreateForScript();
        b->SetSurface(real);
        const Picture shortcut = DrawBitmapLeaf(a, Placement(2, 3), 10, 9, c.transform, background);
        const Picture pixels = DrawBitmapLeaf(b, Placement(2, 3), 10, 9, c.transform, background);

        EXPECT_EQ(uniform->Gpu()->uploadTexture, nullptr) << c.name << ": the pixels were uploaded";
        const Placed placed{6, 4, std::vector<uint32_t>(24, stored), 2, 3, 1, 1, false};
        ExpectPicture(shortcut, placed, c.transform, background, 2, std::string(c.name) + " (one colour)");
        ExpectPicture(pixels, placed, c.transform, background, 2, std::string(c.name) + " (real pixels)");
        for (int32_t y = 0; y < shortcut.height; ++y)
            for (int32_t x = 0; x < shortcut.width; ++x) ExpectPixel(shortcut, x, y, pixels.Pixel(x, y), 1);
    }
}

// ---- pixel snapping ----

TEST_F(BitmapDraw, PixelSnappingMovesOnlyPlainPlacementsOntoWholePixels)
{
    // Alternating columns make any sub-pixel offset of a smoothed picture visible.
    const uint32_t dark = Rgba(0, 0, 0), light = Rgba(255, 255, 255);
    const std::vector<uint32_t> texels = {dark, light, dark, light, dark, light, dark, light};
    struct Case {
        const char* name;
        uint8_t mode;
        double scale;
        bool snapped;
    } cases[] = {
        {"auto at 1.0005", PixelSnapping::Auto, 1.0005, true},
        {"auto at 1.002", PixelSnapping::Auto, 1.002, false},
        {"auto at 1", PixelSnapping::Auto, 1.0, true},
        {"always at 1.5", PixelSnapping::Always, 1.5, true},
        {"never at 1", PixelSnapping::Never, 1.0, false},
    };
    const double x = 10.4, y = 3.3;
    for (const Case& c : cases) {
        BitmapObject* bitmap = BitmapObject::CreateForImage(TextureOf(texels, 4, 2), false);
        bitmap->smoothing = true;
        bitmap->pixelSnapping = c.mode;
        const Picture picture = DrawBitmapLeaf(bitmap, Placement(x, y, c.scale, c.scale), 20, 8, {}, Rgba(200, 0, 0));
        const double px = c.snapped ? std::floor(x + 0.5) : x;
        const double py = c.snapped ? std::floor(y + 0.5) : y;
        ExpectPicture(picture, {4, 2, texels, px, py, c.scale, c.scale, true}, {}, Rgba(200, 0, 0), 3, c.name);
    }
}

// ---- premultiplied sources ----

TEST_F(BitmapDraw, SurfaceHeldOnTheDeviceIsReturnedToStraightColourBeforeShading)
{
    const std::vector<uint32_t> texels = {Rgba(200, 100, 50, 128), Rgba(30, 220, 90, 255), Rgba(250, 250, 10, 64),
                                          Rgba(120, 40, 200, 200)};
    const std::vector<uint32_t> stored = ToStoredWords(texels, 2, 2);
    struct Case {
        const char* name;
        bool onDevice;
        float w;
    } cases[] = {{"on the device", true, 1.0f}, {"in memory", false, 0.0f}};
    for (const Case& c : cases) {
        auto surface = SwfBitmapSurface::FromPixels(2, 2, stored, true);
        if (c.onDevice) {
            ASSERT_NE(surface->BeginGpuDrawPremultiplied(false), nullptr);
            surface->EndGpuDraw();
            ASSERT_TRUE(surface->IsGpuResident() && surface->IsGpuContentPremultiplied());
        }
        BitmapObject* bitmap = BitmapObject::CreateForScript();
        bitmap->SetSurface(surface);
        bitmap->smoothing = false;
        const Picture picture = DrawBitmapLeaf(bitmap, Placement(1, 1, 3, 3), 8, 8);
        EXPECT_EQ(RecordedSampling(Avm1()).w, c.w) << c.name;
        ExpectPicture(picture, {2, 2, texels, 1, 1, 3, 3, false}, {}, kWhite, 3, c.name);
    }
}

// ---- video ----

// A 2 x 1 frame, top row first: a premultiplied half-transparent orange and opaque teal.
constexpr uint32_t kPremultipliedOrange = Rgba(100, 50, 12, 128);
constexpr uint32_t kTeal = Rgba(10, 160, 150);

VideoObject* MakeVideo(int32_t width, int32_t height)
{
    VideoObject* video = VideoObject::New();
    video->width = width;
    video->height = height;
    video->SetSmoothing(false);
    return video;
}

TEST_F(BitmapDraw, VideoFramesAreDrawnPremultipliedOnlyWhenTheirSourceSaysSo)
{
    const std::shared_ptr<Gfx::Texture2D> frame = TextureOf({kPremultipliedOrange, kTeal}, 2, 1);
    VideoObject* holder = VideoObject::New();  // stands in for the attached NetStream
    struct Case {
        const char* name;
        std::function<void(VideoObject&)> attach;
        bool premultiplied;
    } cases[] = {
        {"stream with alpha frames",
         [&](VideoObject& v) {
             v.AttachSource(holder, [&] { return std::static_pointer_cast<Gfx::Texture>(frame); }, [] { return true; },
                            {});
         },
         true},
        {"stream without alpha",
         [&](VideoObject& v) {
             v.AttachSource(holder, [&] { return std::static_pointer_cast<Gfx::Texture>(frame); }, [] { return false; },
                            {});
         },
         false},
        {"stream that does not say",
         [&](VideoObject& v) {
             v.AttachSource(holder, [&] { return std::static_pointer_cast<Gfx::Texture>(frame); }, {}, {});
         },
         false},
        {"embedded frame with an alpha plane",
         [&](VideoObject& v) {
             v.videoCharacter = std::make_shared<SwfVideoCharacter>(NextId());
             v.picture = frame;
             v.lastDecodedFrame = 0;
             v.pictureHasAlpha = true;
         },
         true},
    };
    for (const Case& c : cases) {
        VideoObject* video = MakeVideo(4, 2);
        c.attach(*video);
        const Picture picture = DrawVideoLeaf(video, Placement(2, 1), 8, 4);
        EXPECT_EQ(RecordedSampling(Avm1()).w, c.premultiplied ? 1.0f : 0.0f) << c.name;
        // Premultiplied, the orange is shown as the straight colour it stands for.
        const Colour p = FromStraight(kPremultipliedOrange);
        const Colour orange = c.premultiplied ? Colour{p.r / p.a, p.g / p.a, p.b / p.a, p.a} : p;
        std::vector<uint32_t> texels;
        const auto byte = [](double v) { return static_cast<uint8_t>(std::lround(std::min(v, 1.0) * 255)); };
        texels.push_back(Rgba(byte(orange.r), byte(orange.g), byte(orange.b), byte(orange.a)));
        texels.push_back(kTeal);
        ExpectPicture(picture, {2, 1, texels, 2, 1, 2, 2, false}, {}, kWhite, 3, c.name);
    }
}

TEST_F(BitmapDraw, NothingIsDrawnWithoutAPictureOrWithoutAnArea)
{
    const std::shared_ptr<Gfx::Texture2D> frame = TextureOf({kTeal, kTeal}, 2, 1);
    VideoObject* holder = VideoObject::New();
    struct VideoCase {
        const char* name;
        int32_t width, height;
        bool withFrames;
    } videos[] = {{"0 x 240 with frames", 0, 240, true},
                  {"320 x -1 with frames", 320, -1, true},
                  {"320 x 240 without frames", 320, 240, false}};
    for (const VideoCase& c : videos) {
        VideoObject* video = MakeVideo(c.width, c.height);
        if (c.withFrames)
            video->AttachSource(holder, [&] { return std::static_pointer_cast<Gfx::Texture>(frame); }, {}, {});
        const int32_t before = Avm1().GetDrawCount();
        const Picture picture = DrawVideoLeaf(video, Placement(0, 0), 6, 6);
        EXPECT_EQ(Avm1().GetDrawCount(), before) << c.name;
        ExpectPixel(picture, 0, 0, kWhite, 0);
        ExpectPixel(picture, 3, 3, kWhite, 0);
    }

    // A bitmap without any source, and one whose character is unknown to the movie.
    auto unknown = std::make_shared<SwfBitmapCharacter>(4000);
    for (BitmapObject* bitmap : {BitmapObject::CreateForScript(), BitmapObject::CreateForCharacter(unknown, false)}) {
        const int32_t before = Avm1().GetDrawCount();
        const Picture picture = DrawBitmapLeaf(bitmap, Placement(0, 0), 6, 6);
        EXPECT_EQ(Avm1().GetDrawCount(), before);
        ExpectPixel(picture, 2, 2, kWhite, 0);
    }
}

// ---- through the stage walk ----

TEST_F(BitmapDraw, BitmapAndVideoInAClipArePlacedAndTintedByTheirDisplayState)
{
    const std::vector<uint32_t> texels = {Rgba(220, 30, 30), Rgba(30, 200, 40), Rgba(20, 40, 230),
                                          Rgba(250, 240, 60)};
    BitmapObject* bitmap = BitmapObject::CreateForCharacter(CharacterOf(AddBitmap(2, 2, texels)), false);
    bitmap->smoothing = false;
    bitmap->matrix = PlaceMatrix(3, 2, 4, 3);
    bitmap->colorTransform.greenMultiplier = 0.5f;
    bitmap->colorTransform.redOffset = 0.1f;

    VideoObject* video = MakeVideo(4, 2);
    const std::shared_ptr<Gfx::Texture2D> frame = TextureOf({kTeal, Rgba(200, 200, 0)}, 2, 1);
    video->AttachSource(VideoObject::New(), [&] { return std::static_pointer_cast<Gfx::Texture>(frame); }, {}, {});
    video->matrix = PlaceMatrix(14, 12);

    MovieClip* clip = MakeClip();
    clip->AddChild(bitmap);
    clip->AddChild(video);
    const Picture picture = RenderToTarget(Avm1(), clip, Matrix4x4::Identity(), {}, 20, 16, kWhite);

    // The video is drawn at its declared 4 x 2 size over the bitmap's empty corner.
    const Placed placedBitmap{2, 2, texels, 3, 2, 4, 3, false};
    const Placed placedVideo{2, 1, {kTeal, Rgba(200, 200, 0)}, 14, 12, 2, 2, false};
    for (int32_t y = 0; y < picture.height; ++y) {
        for (int32_t x = 0; x < picture.width; ++x) {
            Colour texel;
            Color32 want = ToColor32(kWhite);
            if (SampleAt(placedBitmap, x, y, texel)) want = ShadeOver(texel, bitmap->colorTransform, kWhite);
            if (SampleAt(placedVideo, x, y, texel)) want = ShadeOver(texel, {}, kWhite);
            ExpectPixel(picture, x, y, want, 2);
        }
    }
}

TEST_F(BitmapDraw, EmptyMovieLookupIsAProgrammingError)
{
    Rendering::Avm1SwfRenderer renderer({}, nullptr);
    BitmapObject* bitmap = BitmapObject::CreateForImage(TextureOf({kTeal}, 1, 1), false);
    Gfx::CommandBuffer commands;
    EXPECT_THROW(renderer.DrawBitmap(&commands, bitmap, Matrix4x4::Identity(), {}, 0, StencilMode::Content, 0),
                 std::bad_function_call);
}

}  // namespace
