#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/loading/Avm1MovieLoadQueue.h"
#include "display/bitmap/BitmapObject.h"
#include "gfx/Texture.h"
#include "tests/player/avm1loads/LoadsFixture.h"

namespace Avm1LoadsTest {
namespace {

constexpr const char* Target = "_level0.holder";

class MovieClipLoaderEvents : public Scene {};

TEST_F(MovieClipLoaderEvents, AMovieLoadsIntoTheClipInPlaceWithEveryEventInOrder) {
    Write("child.swf", ChildMovie("child"));
    Start(MainMovie(LoaderScript("child.swf", "holder")));
    ASSERT_TRUE(RunUntilTraced(std::string("onLoadInit ") + Target + " undefined undefined"));
    Settle();

    const int started = IndexOf(std::string("onLoadStart ") + Target + " undefined undefined");
    const int completed = IndexOf(std::string("onLoadComplete ") + Target + " 0 undefined");
    const int ran = IndexOf("child runs");
    const int initialised = IndexOf(std::string("onLoadInit ") + Target + " undefined undefined");
    EXPECT_EQ(traces.front(), "true") << "loadClip answers true for a clip";
    ASSERT_GE(started, 0);
    EXPECT_LT(started, completed);
    EXPECT_LT(completed, ran) << "the loaded movie's first frame runs after onLoadComplete";
    EXPECT_LT(ran, initialised);
    const std::string size = std::to_string(ChildMovie("child").size());
    EXPECT_TRUE(Traced(std::string("onLoadProgress ") + Target + " " + size + " " + size));
    EXPECT_EQ(IndexOf(std::string("onLoadError ") + Target + " URLNotFound 0"), -1);

    MovieClip* holder = Holder();
    ASSERT_NE(holder, nullptr);
    EXPECT_TRUE(holder->movieRoot);
    EXPECT_NE(holder->movieId, 0) << "the clip now runs the loaded movie";
    DisplayObject* square = holder->GetChildAtDepth(1);
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(Utf16ToUtf8(square->GetName().value_or(u"")), "square");
}

TEST_F(MovieClipLoaderEvents, MissingAndCorruptFilesEndInErrorsAndLeaveTheClipAsItWas) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;  // not written when empty: the file is missing
        const char* event;
        const char* warning;
    };
    // A zlib-compressed movie whose stream is not zlib data.
    std::vector<uint8_t> corruptSwf = {'C', 'W', 'S', 8, 200, 0, 0, 0};
    corruptSwf.resize(40, 0xEE);
    const std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
    // The PNG signature and then no IHDR.
    std::vector<uint8_t> corruptPng = TwoPixelPng();
    std::fill(corruptPng.begin() + 8, corruptPng.end(), 0xEE);
    const Case cases[] = {
        {"missing.swf", {}, "onLoadError _level0.holder URLNotFound 0", nullptr},
        {"corrupt.swf", corruptSwf, "onLoadError _level0.holder LoadNeverCompleted 0", "could not be installed."},
        {"corrupt.png", corruptPng, "onLoadError _level0.holder LoadNeverCompleted 0", "could not be installed."},
        {"plain.txt", text, "onLoadInit _level0.holder undefined undefined", "is not SWF, JPEG, PNG or GIF data."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        traces.clear();
        runtime = RuntimeTest::NewRuntime(diagnostics);
        if (!test.bytes.empty()) Write(test.name, test.bytes);
        Start(MainMovie(LoaderScript(test.name, "holder")));
        ASSERT_TRUE(RunUntilTraced(test.event)) << ::testing::PrintToString(traces);
        Settle();
        if (test.warning) {
            EXPECT_TRUE(Warned("AVM1 movie load '" + std::string(test.name) + "' " + test.warning));
        }
        MovieClip* holder = Holder();
        ASSERT_NE(holder, nullptr);
        EXPECT_EQ(holder->movieId, 0) << "nothing was placed";
        EXPECT_EQ(holder->GetNumChildren(), 0u);
        if (std::string(test.event).starts_with("onLoadError")) {
            EXPECT_FALSE(Traced(std::string("onLoadComplete ") + Target + " 0 undefined"));
            EXPECT_FALSE(Traced(std::string("onLoadInit ") + Target + " undefined undefined"));
        }
        EXPECT_EQ(Utf16ToUtf8(holder->failedLoadUrl.value_or(u"")), test.name);
    }
}

TEST_F(MovieClipLoaderEvents, ImagesBecomeABitmapInTheClip) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t width;
        // The pixel at (width - 1, 0) as the texture holds it.
        Color32 last;
    };
    const Case cases[] = {
        {"pixel.gif", OnePixelGif(), 1, Color32{255, 255, 255, 255}},
        // Partly transparent colours are rounded as premultiplied storage would keep them.
        {"pair.png", TwoPixelPng(), 2, Color32{199, 100, 50, 128}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        traces.clear();
        runtime = RuntimeTest::NewRuntime(diagnostics);
        Write(test.name, test.bytes);
        Start(MainMovie(LoaderScript(test.name, "holder")));
        ASSERT_TRUE(RunUntilTraced(std::string("onLoadInit ") + Target + " undefined undefined"));
        MovieClip* holder = Holder();
        ASSERT_NE(holder, nullptr);
        ASSERT_EQ(holder->GetNumChildren(), 1u);
        auto* bitmap = dynamic_cast<BitmapObject*>(holder->GetChildAt(0));
        ASSERT_NE(bitmap, nullptr);
        ASSERT_NE(bitmap->texture, nullptr);
        EXPECT_EQ(bitmap->PictureWidth(), test.width);
        EXPECT_EQ(bitmap->PictureHeight(), 1);
        EXPECT_TRUE(bitmap->texture->GetPixel32(test.width - 1, 0) == test.last);
        EXPECT_EQ(holder->movieId, 0) << "an image keeps the clip in its own movie";
    }
}

TEST_F(MovieClipLoaderEvents, AClipRemovedBeforeTheLoadEndsHearsNothingMore) {
    Write("child.swf", ChildMovie("child"));
    Start(MainMovie(LoaderScript("child.swf", "holder")));
    // The update that ran loadClip cannot have delivered the file: answers arrive at the
    // start of a later update.
    ASSERT_TRUE(RunUntilTraced("true"));
    MovieClip* holder = Holder();
    ASSERT_NE(holder, nullptr);
    holder->OnRemoved();
    runtime->rootClip->RemoveChild(holder);
    Settle(30);
    EXPECT_FALSE(Traced("child runs"));
    EXPECT_FALSE(Traced(std::string("onLoadComplete ") + Target + " 0 undefined"));
    EXPECT_FALSE(Traced(std::string("onLoadInit ") + Target + " undefined undefined"));
    EXPECT_EQ(holder->GetNumChildren(), 0u);
    EXPECT_EQ(runtime->avm1->GetContext()->GetMovieLoadQueue()->PendingCount(), 0u) << "the load was dropped";
}

}  // namespace
}  // namespace Avm1LoadsTest
