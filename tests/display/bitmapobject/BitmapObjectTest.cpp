// Bitmap display objects: sources and their sizes, bounds, hit tests over the picture
// rectangle, the settings each creator gives, and pixel snapping of the drawing matrix.

#include <gtest/gtest.h>

#include <climits>

#include "display/bitmap/BitmapObject.h"
#include "display/bitmap/SwfBitmapSurface.h"
#include "gfx/Texture.h"
#include "swf/SwfParser.h"
#include "swf/media/SwfBitmapCharacter.h"
#include "tests/support/swfwriter/MediaWriter.h"
#include "tests/support/swfwriter/SwfBuilder.h"

namespace {

std::shared_ptr<SwfBitmapCharacter> Character(int32_t width, int32_t height) {
    auto character = std::make_shared<SwfBitmapCharacter>(uint16_t(3));
    character->width = width;
    character->height = height;
    return character;
}

std::shared_ptr<SwfBitmapSurface> Surface(int32_t width, int32_t height, uint32_t fill = 0) {
    return std::make_shared<SwfBitmapSurface>(width, height, true, fill);
}

std::shared_ptr<Gfx::Texture2D> Image(int32_t width, int32_t height) {
    return std::make_shared<Gfx::Texture2D>(width, height, Gfx::TextureFormat::RGBA8, false, false);
}

Matrix4x4 Placement(float m00, float m10, float m01, float m11, float tx, float ty) {
    Matrix4x4 m;
    m[0] = m00;
    m[1] = m10;
    m[4] = m01;
    m[5] = m11;
    m[12] = tx;
    m[13] = ty;
    return m;
}

}  // namespace

TEST(BitmapObject, CreationDefaults) {
    BitmapObject* bitmap = BitmapObject::Create();
    EXPECT_STREQ(bitmap->TypeName(), "BitmapObject");
    EXPECT_FALSE(bitmap->AcceptsPointer());
    EXPECT_FALSE(bitmap->IsTimelineClip());
    EXPECT_TRUE(bitmap->transparent);
    EXPECT_TRUE(bitmap->smoothing);
    EXPECT_EQ(bitmap->pixelSnapping, PixelSnapping::Auto);
    EXPECT_EQ(bitmap->bitmapCharacter, nullptr);
    EXPECT_EQ(bitmap->surface, nullptr);
    EXPECT_EQ(bitmap->texture, nullptr);
}

TEST(BitmapObject, BoundsComeFromTheCharacterElseTheSurfaceElseTheTexture) {
    BitmapObject* bitmap = BitmapObject::Create();
    EXPECT_TRUE(bitmap->GetBounds().IsEmpty());  // no source

    bitmap->texture = Image(5, 6);
    EXPECT_EQ(bitmap->GetBounds(), (DisplayRect{0, 100, 0, 120}));
    bitmap->surface = Surface(7, 8);
    EXPECT_EQ(bitmap->GetBounds(), (DisplayRect{0, 140, 0, 160}));
    bitmap->bitmapCharacter = Character(30, 40);
    EXPECT_EQ(bitmap->GetBounds(), (DisplayRect{0, 600, 0, 800}));
    EXPECT_EQ(bitmap->GetRect(), bitmap->GetBounds());
    EXPECT_EQ(bitmap->GetHitBounds(), bitmap->GetBounds());
}

TEST(BitmapObject, ACharacterWithoutASizeGivesEmptyBoundsAndHasNoOtherFallback) {
    struct Case {
        int32_t width, height;
    };
    for (const Case& c : {Case{0, 10}, Case{10, 0}, Case{-3, 10}, Case{0, 0}}) {
        BitmapObject* bitmap = BitmapObject::CreateForCharacter(Character(c.width, c.height), false);
        bitmap->surface = Surface(4, 4);  // not consulted while the character is set
        EXPECT_TRUE(bitmap->GetBounds().IsEmpty()) << c.width << "x" << c.height;
        EXPECT_FALSE(bitmap->HitTestShape({0, 0}, false));
        EXPECT_FALSE(bitmap->HitTestShape({20, 20}, false));
    }
}

TEST(BitmapObject, TwipsBeyondThirtyTwoBitsBecomeTheSmallestInteger) {
    BitmapObject* bitmap = BitmapObject::CreateForCharacter(Character(200000000, 3), false);
    EXPECT_EQ(bitmap->GetBounds(), (DisplayRect{0, INT32_MIN, 0, 60}));
}

TEST(BitmapObject, HitsAnywhereInsideThePictureEvenOverTransparentPixels) {
    // A fully transparent surface: the hit test is the rectangle, not the pixels.
    BitmapObject* bitmap = BitmapObject::Create();
    bitmap->SetSurface(Surface(10, 5, 0x00000000));
    bitmap->SetMatrix({1, 0, 0, 1, 2000, 1000});
    EXPECT_TRUE(bitmap->HitTestShape({2000 + 100, 1000 + 50}, false));
    EXPECT_TRUE(bitmap->HitTestShape({2000 + 200, 1000 + 100}, false));  // edges belong to it
    EXPECT_FALSE(bitmap->HitTestShape({2000 + 201, 1000 + 50}, false));
    EXPECT_FALSE(bitmap->HitTestShape({1999, 1000 + 50}, false));
    EXPECT_FALSE(bitmap->HitTestShape({2000 + 100, 1000 + 101}, false));
}

TEST(BitmapObject, EachCreatorSetsItsSourceAndSettings) {
    const auto character = Character(4, 4);
    BitmapObject* placedAs2 = BitmapObject::CreateForCharacter(character, false);
    EXPECT_EQ(placedAs2->bitmapCharacter, character);
    EXPECT_TRUE(placedAs2->smoothing);
    EXPECT_EQ(placedAs2->pixelSnapping, PixelSnapping::Auto);
    EXPECT_FALSE(BitmapObject::CreateForCharacter(character, true)->smoothing);

    BitmapObject* script = BitmapObject::CreateForScript();
    EXPECT_FALSE(script->smoothing);
    EXPECT_EQ(script->pixelSnapping, PixelSnapping::Auto);
    EXPECT_TRUE(script->GetBounds().IsEmpty());

    const auto image = Image(3, 2);
    BitmapObject* loaded = BitmapObject::CreateForImage(image, false);
    EXPECT_EQ(loaded->texture, image);
    EXPECT_FALSE(loaded->transparent);
    EXPECT_FALSE(loaded->smoothing);
    EXPECT_EQ(loaded->pixelSnapping, PixelSnapping::Auto);
    EXPECT_EQ(loaded->GetBounds(), (DisplayRect{0, 60, 0, 40}));
}

TEST(BitmapObject, SettingBitmapDataReplacesTheOtherSourcesAndNullClearsAll) {
    BitmapObject* bitmap = BitmapObject::CreateForCharacter(Character(4, 4), true);
    bitmap->texture = Image(2, 2);
    bitmap->pixelSnapping = PixelSnapping::Always;
    const auto surface = Surface(9, 3);
    bitmap->SetSurface(surface);
    EXPECT_EQ(bitmap->surface, surface);
    EXPECT_EQ(bitmap->bitmapCharacter, nullptr);
    EXPECT_EQ(bitmap->texture, nullptr);
    EXPECT_EQ(bitmap->GetBounds(), (DisplayRect{0, 180, 0, 60}));
    // Settings stay as they were.
    EXPECT_FALSE(bitmap->smoothing);
    EXPECT_EQ(bitmap->pixelSnapping, PixelSnapping::Always);

    bitmap->SetSurface(nullptr);
    EXPECT_EQ(bitmap->surface, nullptr);
    EXPECT_TRUE(bitmap->GetBounds().IsEmpty());
}

TEST(BitmapObject, ScriptPixelSnappingNamesAreStrictAndAttachBitmapFallsBackToAuto) {
    BitmapObject* bitmap = BitmapObject::CreateForScript();
    const std::pair<const char16_t*, uint8_t> known[] = {
        {u"never", PixelSnapping::Never}, {u"always", PixelSnapping::Always}, {u"auto", PixelSnapping::Auto}};
    for (const auto& [name, mode] : known) {
        EXPECT_TRUE(bitmap->SetPixelSnappingName(name));
        EXPECT_EQ(bitmap->pixelSnapping, mode);
        EXPECT_EQ(std::u16string(BitmapObject::PixelSnappingName(mode)), name);
    }
    bitmap->SetPixelSnappingName(u"always");
    for (const char16_t* bad : {u"Always", u"", u"sometimes", u"never "}) {
        EXPECT_FALSE(bitmap->SetPixelSnappingName(bad));
        EXPECT_EQ(bitmap->pixelSnapping, PixelSnapping::Always);  // unchanged
    }

    struct Attach {
        std::optional<std::u16string_view> snapping;
        std::optional<bool> smoothing;
        uint8_t expectedSnapping;
        bool expectedSmoothing;
    };
    const Attach attaches[] = {
        {std::nullopt, std::nullopt, PixelSnapping::Auto, false},
        {u"never", true, PixelSnapping::Never, true},
        {u"always", false, PixelSnapping::Always, false},
        {u"auto", true, PixelSnapping::Auto, true},
        {u"sometimes", true, PixelSnapping::Auto, true},
    };
    for (const Attach& a : attaches) {
        BitmapObject* attached = BitmapObject::CreateForCharacter(Character(4, 4), false);
        attached->pixelSnapping = PixelSnapping::Never;
        const auto surface = Surface(2, 2);
        attached->AttachBitmap(surface, a.snapping, a.smoothing);
        EXPECT_EQ(attached->surface, surface);
        EXPECT_EQ(attached->bitmapCharacter, nullptr);
        EXPECT_EQ(attached->pixelSnapping, a.expectedSnapping);
        EXPECT_EQ(attached->smoothing, a.expectedSmoothing);
    }
}

TEST(BitmapObject, SnappingMovesOnlyTheTranslationAndOnlyWhenItApplies) {
    struct Case {
        const char* what;
        uint8_t mode;
        Matrix4x4 in;
        float tx, ty;  // expected translation
    };
    const Matrix4x4 rotated = Placement(0.7071f, 0.7071f, -0.7071f, 0.7071f, 10.4f, 20.6f);
    const Case cases[] = {
        {"auto, unscaled", PixelSnapping::Auto, Placement(1, 0, 0, 1, 10.4f, 20.5f), 10, 21},
        {"auto, scale within tolerance", PixelSnapping::Auto, Placement(1.0009f, 0, 0, 0.9991f, 10.6f, -3.5f), 11, -3},
        {"auto, scaled", PixelSnapping::Auto, Placement(1.5f, 0, 0, 1, 10.4f, 20.6f), 10.4f, 20.6f},
        {"auto, mirrored", PixelSnapping::Auto, Placement(-1, 0, 0, 1, 10.4f, 20.6f), 10.4f, 20.6f},
        {"auto, rotated", PixelSnapping::Auto, rotated, 10.4f, 20.6f},
        {"auto, skewed a little", PixelSnapping::Auto, Placement(1, 0, 0.0001f, 1, 10.4f, 20.6f), 10.4f, 20.6f},
        {"always, rotated", PixelSnapping::Always, rotated, 10, 21},
        {"always, scaled", PixelSnapping::Always, Placement(3, 0, 0, 3, -10.5f, 20.49f), -10, 20},
        {"never, unscaled", PixelSnapping::Never, Placement(1, 0, 0, 1, 10.4f, 20.6f), 10.4f, 20.6f},
    };
    for (const Case& c : cases) {
        BitmapObject* bitmap = BitmapObject::Create();
        bitmap->pixelSnapping = c.mode;
        Matrix4x4 in = c.in;
        in[2] = 0.25f;  // terms other than the translation are never touched
        in[14] = 7.75f;
        Matrix4x4 expected = in;
        expected[12] = c.tx;
        expected[13] = c.ty;
        EXPECT_EQ(bitmap->SnapMatrix(in), expected) << c.what;
    }
}

TEST(BitmapObject, ATimelineBitmapIsSmoothedOnlyOutsideActionScript3Movies) {
    for (bool actionScript3 : {false, true}) {
        TestSwf::SwfBuilder builder;
        builder.Version(10);
        if (actionScript3) builder.Tags().FileAttributes(TestSwf::FileAttributeFlags::ActionScript3);
        builder.Tags().Add(TestSwf::TagCode::DefineBitsJpeg2,
                           TestSwf::DefineBitsBody(3, TestSwf::MakePng(12, 7)));
        builder.Tags().ShowFrame().End();
        auto diagnostics = std::make_shared<SwfDiagnostics>();
        diagnostics->verbosity = 0;
        SwfParser parser(diagnostics);
        const std::vector<uint8_t> file = builder.Build();
        const auto movie = parser.Parse(file);
        ASSERT_NE(movie, nullptr);
        const auto character = std::dynamic_pointer_cast<SwfBitmapCharacter>(movie->GetCharacter(3));
        ASSERT_NE(character, nullptr);
        BitmapObject* bitmap = BitmapObject::CreateForCharacter(character, movie->isActionScript3);
        EXPECT_EQ(bitmap->smoothing, !actionScript3);
        EXPECT_EQ(bitmap->GetBounds(), (DisplayRect{0, 240, 0, 140}));
    }
}
