#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "base/gc/GcWeak.h"
#include "base/prefs/Capabilities.h"
#include "display/movieclip/MovieClip.h"
#include "display/stage/Stage.h"
#include "tests/player/controller/PlayerFixtures.h"

namespace {

using PlayerTest::Bytes;
using PlayerTest::BytesOf;
using PlayerTest::MovieBytes;

class PlayerLoad : public PlayerTest::PlayerFixture {
protected:
    bool DiagnosticsHold(const std::string& line) const {
        if (!player.diagnostics) return false;
        const auto& lines = player.diagnostics->IssueLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

TEST_F(PlayerLoad, LoadsAMovieIntoAFreshRuntimeWithTheMovieParameters) {
    player.flashVarsText = "a=1";
    player.flashVarsOverride = "  ";
    player.LoadBytes(MovieBytes(), "game.swf", std::string("http://example.com/game.swf"));

    ASSERT_TRUE(player.HasMovie());
    EXPECT_FALSE(player.IsAvm2Movie());
    EXPECT_EQ(player.GetRuntime()->movieUrl, u"http://example.com/game.swf");
    EXPECT_EQ(player.GetRuntime()->flashVars, u"a=1");
    EXPECT_EQ(player.LastMovieParameters().fpv, 32);
    EXPECT_TRUE(player.LastMovieParameters().explicitLocal);
    EXPECT_FALSE(player.LastMovieParameters().trustLocal);
    ASSERT_TRUE(player.LastMovieParameters().hostScale.has_value());
    EXPECT_FLOAT_EQ(player.GetFrameRate(), 24.0f);
    EXPECT_EQ(player.GetMovieContextCount(), 1);
    EXPECT_EQ(player.diagnostics->tag, "Vorbelin:game.swf");
    EXPECT_EQ(player.movieIdentityHash, MovieIdentityHash(*MovieBytes()));
    EXPECT_EQ(SWFPlayer::LoadedMovieCount(), 1);
    EXPECT_TRUE(shell.Heard("StartSessionRecord game.swf"));
}

TEST_F(PlayerLoad, TheFlashVarsOverrideWinsWhenItHoldsText) {
    player.flashVarsText = "a=1";
    player.flashVarsOverride = "b=2";
    player.fpv = 0;
    player.LoadBytes(MovieBytes(), "game.swf");
    EXPECT_EQ(player.GetRuntime()->flashVars, u"b=2");
    EXPECT_EQ(player.GetRuntime()->movieUrl, u"game.swf");
    EXPECT_EQ(player.GetRuntime()->playerVersion, 32);
}

TEST_F(PlayerLoad, EveryLoadSetsTheStandalonePlayerFlagByWhetherASiteIsNamed) {
    const struct {
        std::string site;
        bool standalone;
    } cases[] = {{"http://games.example.com/", true}, {" \t\r\n\v\f", false}, {"", false}, {"x", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.site);
        Capabilities::SetStandalonePlayer(!c.standalone);
        player.site = c.site;
        player.LoadBytes(MovieBytes(), "game.swf", std::string("http://example.com/game.swf"));
        EXPECT_EQ(Capabilities::IsStandalonePlayer(), c.standalone);
        EXPECT_STREQ(Capabilities::PlayerType(u"http://example.com/game.swf"), c.standalone ? "StandAlone" : "PlugIn");
    }
    Capabilities::SetStandalonePlayer(false);
}

TEST_F(PlayerLoad, PicksTheSaveKeyByTheFirstNonBlankSource) {
    struct Case {
        std::string override;
        std::optional<std::string> saveKey;
        std::optional<std::string> url;
        std::string expected;
    };
    const Case cases[] = {
        {"   ", std::string("  \t"), std::string("http://h/x/fromurl.swf"), "fromurl.swf"},
        {"", std::nullopt, std::nullopt, "byname.swf"},
        {"", std::string("keyed"), std::string("http://h/u.swf"), "keyed"},
        {" forced ", std::string("keyed"), std::nullopt, " forced"},
    };
    for (const Case& c : cases) {
        player.saveIdOverride = c.override;
        player.LoadBytes(MovieBytes(), "byname.swf", c.url, c.saveKey);
        EXPECT_EQ(player.saveId, c.expected) << "override '" << c.override << "'";
        EXPECT_TRUE(shell.Heard("CrashGameText " + c.expected));
    }
}

TEST_F(PlayerLoad, KeepsOldSavesOnlyForTheSameAddress) {
    player.pendingOldSaves = "/nonexistent-vorbelin-test/old";
    player.moveSavesPending = true;
    shell.calls.clear();
    // The folder cannot be made there; the load goes on with the warning.
    player.LoadBytes(MovieBytes(), "a.swf", std::string("http://h/a.swf"));
    EXPECT_EQ(player.oldSaves, "/nonexistent-vorbelin-test/old");
    EXPECT_EQ(player.saveFolder, "/nonexistent-vorbelin-test/old/Saves");
    EXPECT_FALSE(player.moveSavesPending);

    player.LoadBytes(MovieBytes(), "a.swf", std::string("http://h/a.swf"));
    EXPECT_EQ(player.oldSaves, "/nonexistent-vorbelin-test/old");

    player.LoadBytes(MovieBytes(), "b.swf", std::string("http://h/b.swf"));
    EXPECT_TRUE(player.oldSaves.empty());
    EXPECT_EQ(player.saveFolder, "Document/Vorbelin/Saves/b.swf");
}

TEST_F(PlayerLoad, ReportsBadBytesAndStaysUsable) {
    shell.windowedSize = std::make_pair(1024, 768);
    player.LoadBytes(BytesOf({'F', 'W', 'S', 9, 0xFF, 0xFF, 0, 0, 1, 2, 3}), "broken.swf");

    EXPECT_FALSE(player.HasMovie());
    EXPECT_EQ(player.GetRuntime(), nullptr);
    ASSERT_TRUE(player.diagnostics);
    bool reported = false;
    for (const std::string& line : player.diagnostics->IssueLines())
        reported |= line.rfind("Parser: Failed to load 'broken.swf': ", 0) == 0;
    EXPECT_TRUE(reported);
    EXPECT_TRUE(shell.Heard("FinishSessionRecord"));
    EXPECT_EQ(SWFPlayer::LoadedMovieCount(), 0);

    player.LoadBytes(MovieBytes(), "good.swf");
    EXPECT_TRUE(player.HasMovie());
    EXPECT_EQ(SWFPlayer::LoadedMovieCount(), 1);
}

TEST_F(PlayerLoad, EmptyBytesEndTheCurrentMovieAndRestoreTheWindow) {
    shell.windowedSize = std::make_pair(1024, 768);
    player.LoadBytes(MovieBytes(), "first.swf");
    ASSERT_TRUE(player.savedWindowValid);
    shell.calls.clear();

    player.LoadBytes(BytesOf({}), "empty.swf");

    EXPECT_FALSE(player.HasMovie());
    EXPECT_TRUE(DiagnosticsHold("Parser: SWF byte array is empty."));
    EXPECT_FALSE(player.savedWindowValid);
    EXPECT_TRUE(shell.Heard("ResizeWindow 1024x768 0"));
    EXPECT_EQ(SWFPlayer::LoadedMovieCount(), 0);
}

TEST_F(PlayerLoad, FitsTheWindowToTheMovie) {
    shell.windowedSize = std::make_pair(1024, 768);
    player.LoadBytes(MovieBytes(), "fit.swf");
    EXPECT_TRUE(shell.Heard("ResizeWindow 550x400 0"));
    EXPECT_TRUE(shell.Heard("SetWindowAspect 550x400 0"));
    EXPECT_EQ(player.savedWindowWidth, 1024);
    EXPECT_EQ(player.savedWindowHeight, 768);
}

TEST_F(PlayerLoad, ANoScaleMovieWithoutForcedScaleLosesTheAspectLock) {
    shell.windowedSize = std::make_pair(1024, 768);
    player.forceScale = false;
    player.scaleMode = Stage::ScaleNoScale;
    player.LoadBytes(MovieBytes(), "noscale.swf");
    ASSERT_EQ(player.GetStage()->scaleMode, Stage::ScaleNoScale);
    const int resize = shell.IndexOf("ResizeWindow 550x400 0");
    const int unlock = shell.IndexOf("SetWindowAspect 0x0 0");
    ASSERT_GE(resize, 0);
    EXPECT_GT(unlock, resize);
    EXPECT_FALSE(shell.Heard("SetWindowAspect 550x400 0"));
    EXPECT_FALSE(player.LastMovieParameters().hostScale.has_value());
}

TEST_F(PlayerLoad, AnAssetWithoutBytesIsReported) {
    player.Start();
    player.LoadSwfAsset(std::make_shared<SwfAsset>(SwfAsset{"start.swf", nullptr}));
    EXPECT_TRUE(DiagnosticsHold("Parser: No SWF asset assigned, or the asset contains no data."));
    EXPECT_FALSE(player.HasMovie());

    player.LoadSwfAsset(std::make_shared<SwfAsset>(SwfAsset{"start.swf", MovieBytes()}));
    EXPECT_TRUE(player.HasMovie());
    EXPECT_TRUE(player.LastMovieParameters().trustLocal);
    EXPECT_EQ(player.startMovie->name, "start.swf");
}

TEST_F(PlayerLoad, RepeatedLoadsLeaveNoManagedObjectsBehind) {
    GcHeap& heap = GcHeap::Instance();
    player.LoadBytes(MovieBytes(), "warm.swf");
    player.UnloadMovie();
    CollectAll();
    const uint64_t baseline = heap.LiveObjects();

    GcWeak<Core::SwfRuntime> firstRuntime;
    GcWeak<MovieClip> firstRoot;
    for (int i = 0; i < 5; ++i) {
        player.LoadBytes(MovieBytes(550, 400, static_cast<uint8_t>(i & 1)), "again.swf");
        ASSERT_TRUE(player.HasMovie());
        player.Update(1.0f / 24);
        if (i == 0) {
            firstRuntime = GcWeak<Core::SwfRuntime>(player.GetRuntime());
            firstRoot = GcWeak<MovieClip>(player.GetRootClip());
        }
    }
    // The runtime of the current movie stays alive through the player's roots.
    CollectAll();
    EXPECT_FALSE(firstRuntime);
    EXPECT_FALSE(firstRoot);
    EXPECT_TRUE(player.HasMovie());

    player.UnloadMovie();
    CollectAll();
    EXPECT_EQ(heap.LiveObjects(), baseline);
    EXPECT_EQ(SWFPlayer::LoadedMovieCount(), 0);
}

TEST(MovieIdentityHash, IsSixtyFourLowercaseHexDigitsAndFollowsEveryByte) {
    const std::vector<uint8_t> a{'F', 'W', 'S', 1, 2, 3};
    std::vector<uint8_t> b = a;
    b.back() ^= 1;
    const std::string hashA = MovieIdentityHash(a);
    ASSERT_EQ(hashA.size(), 64u);
    EXPECT_EQ(hashA.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(hashA, MovieIdentityHash(b));
    EXPECT_EQ(MovieIdentityHash({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
