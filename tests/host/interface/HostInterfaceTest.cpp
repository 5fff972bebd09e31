#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <thread>

#include "host/linux/LinuxHost.h"
#include "tests/host/files/HostTestSupport.h"

namespace {

using HostTest::EnvironmentOverride;
using Platform::GamepadState;

// The mode records only need to be present; their contents are never read here.
const int kModeRecord = 0;
const auto* const kStandalone = reinterpret_cast<const StandaloneGameConfig*>(&kModeRecord);
const auto* const kGameApp = reinterpret_cast<const GameAppManifest*>(&kModeRecord);

TEST(HostModeChecks, FollowTheWayTheProcessWasStarted) {
    struct Case {
        const char* name;
        HostModes modes;
        bool shortcuts, gameApps, wallpaper;
    } cases[] = {
        {"library", {}, true, true, true},
        {"standalone player", {kStandalone, nullptr, false, false, false}, false, false, false},
        {"packaged game app", {nullptr, kGameApp, false, false, false}, false, false, false},
        {"headless", {nullptr, nullptr, true, false, false}, false, true, false},
        {"embedded", {nullptr, nullptr, false, true, false}, false, false, false},
        {"desktop wallpaper", {nullptr, nullptr, false, false, true}, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinuxHost host;
        host.SetModes(c.modes);
        EXPECT_EQ(host.CanCreateShortcuts(), c.shortcuts);
        EXPECT_EQ(host.CanMakeGameApps(), c.gameApps);
        EXPECT_EQ(host.CanOfferWallpaper(), c.wallpaper);
        EXPECT_FALSE(host.CanOfferScreensaver());
    }
}

TEST(HostFixedAnswers, TouchMobileAndSpareOperationsGiveTheirFixedAnswers) {
    LinuxHost host;
    EXPECT_EQ(host.GetStoreKind(), 0);
    EXPECT_EQ(host.OpenPlatformDocument("/x"), nullptr);
    EXPECT_FLOAT_EQ(host.GetStageAnchor(100, 2000), 0.5f);
    EXPECT_EQ(host.GetAudioSampleRate(), 48000);
    EXPECT_FALSE(host.NeedsStoragePermission());
    EXPECT_TRUE(host.HasStoragePermission());
    EXPECT_FALSE(host.SupportsMovieScreensaver());
    EXPECT_FALSE(host.MakesGameAppsNatively());
    EXPECT_EQ(host.GetGameAppExtension(), "");
    EXPECT_EQ(host.GetExtraFolderA(), "");
    EXPECT_EQ(host.GetExtraFolderB(), "");
    EXPECT_FALSE(host.HasTouchscreen());
    EXPECT_FALSE(host.SupportsTouchKeyboard());
    bool done = true, submitted = true;
    EXPECT_FALSE(host.PollTouchKeyboard(1, done, submitted));
    EXPECT_EQ(host.GetTouchKeyboardText(1, true), "");
    int x = 9, y = 9, w = 9, h = 9;
    EXPECT_FALSE(host.GetTouchKeyboardArea(x, y, w, h));
    EXPECT_EQ(x | y | w | h, 0);
    EXPECT_FALSE(host.HasAccelerometer());
    float ax = 1, ay = 1, az = 1;
    host.GetAcceleration(ax, ay, az);
    EXPECT_EQ(ax, 0.0f);
    EXPECT_EQ(ay, 0.0f);
    EXPECT_EQ(az, 0.0f);
    EXPECT_FALSE(host.HasGeolocation());
    EXPECT_EQ(host.GetGeolocationStatus(), 0);
    Platform::GeolocationPosition position;
    EXPECT_FALSE(host.GetGeolocation(position));
    EXPECT_EQ(host.ResolveContentUri("content://x/y"), "");
    EXPECT_EQ(host.GetUpdateChannel(), 0);
    EXPECT_TRUE(host.ListCameras().empty());
    EXPECT_TRUE(host.ListMicrophones().empty());
    EXPECT_EQ(host.OpenMicrophone("any", 44100, [](const float*, int32_t, int32_t) {}), nullptr);
    EXPECT_EQ(host.OpenCamera("any", 640, 480, 30), nullptr);
}

TEST(HostFixedAnswers, RefusingOperationsReplaceTheErrorText) {
    LinuxHost host;
    const std::vector<uint8_t> bytes = {1, 2, 3};
    std::vector<uint8_t> out;
    struct Case {
        const char* name;
        std::function<bool(std::string&)> call;
        const char* error;
    } cases[] = {
        {"SetScreensaverMovie", [&](std::string& e) { return host.SetScreensaverMovie(bytes, e); },
         "This device cannot use a movie as its screen saver."},
        {"MakeGameAppNatively", [&](std::string& e) { return host.MakeGameAppNatively("t", "s", bytes, "/o", e); },
         "This device cannot make game apps."},
        {"OpenDocumentPicker", [&](std::string& e) { return host.OpenDocumentPicker({}, [](std::vector<std::string>) {}, e); },
         "Android document pickers are only available on Android."},
        {"ReadPlatformDocument", [&](std::string& e) { return host.ReadPlatformDocument("content://a", 0, 10, out, e); },
         "Android documents are only available on Android."},
        {"WritePlatformDocument", [&](std::string& e) { return host.WritePlatformDocument("content://a", bytes, e); },
         "Android documents are only available on Android."},
    };
    for (const Case& c : cases) {
        std::string error = "an earlier, longer error text";
        EXPECT_FALSE(c.call(error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

TEST(HostFixedAnswers, DocumentRequestsReleaseTheirCompletionUncalled) {
    LinuxHost host;
    auto token = std::make_shared<int>(0);
    bool called = false;
    auto completion = [token, &called](std::vector<std::string>) { called = true; };
    std::string error;
    EXPECT_FALSE(host.OpenDocumentPicker({}, completion, error));
    EXPECT_FALSE(host.ListPlatformDocuments({}, completion));
    host.DrainMainThreadQueue();
    EXPECT_FALSE(called);
    EXPECT_EQ(token.use_count(), 2);  // ours and the local lambda's; the host kept none
}

TEST(HostGamepads, AnswerFourSlotsNoneConnectedAndRefuseOtherIndexes) {
    LinuxHost host;
    EXPECT_EQ(host.GetGamepadCount(), 4);
    for (int index : {4, -1, 1000}) {
        GamepadState state;
        state.connected = true;
        state.name = "kept";
        EXPECT_FALSE(host.GetGamepadState(index, state)) << index;
        EXPECT_EQ(state.name, "kept") << index;
    }
    GamepadState state;
    state.name = "stale";
    state.values[6] = 1;
    EXPECT_FALSE(host.GetGamepadState(0, state));
    EXPECT_FALSE(state.connected);
    EXPECT_EQ(state.name, "");
    EXPECT_EQ(state.values[6], 0.0f);
}

TEST(HostOpenUrl, HandsTheAddressToTheOpenerExceptInAHeadlessRun) {
    std::vector<std::string> opened;
    LinuxHost host;
    host.SetUrlOpener([&](const std::string& address) { opened.push_back(address); });
    host.OpenUrl("https://example.org/a b?c=d&e");
    host.OpenUrl("");
    host.OpenUrl("--help");  // would reach the opener as an option
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/a b?c=d&e"});

    host.SetModes({nullptr, nullptr, true, false, false});
    host.OpenUrl("https://example.org/");
    EXPECT_EQ(opened.size(), 1u);
}

TEST(HostLocale, TurnsThePosixLocaleIntoALanguageTag) {
    struct Case {
        std::optional<std::string> all, messages, lang;
        const char* tag;
    } cases[] = {
        {std::nullopt, std::nullopt, "de_DE.UTF-8", "de-DE"},
        {"fr_CA.UTF-8", "es_ES", "de_DE", "fr-CA"},
        {"", "pt_BR@saaho", "de_DE", "pt-BR"},
        {std::nullopt, std::nullopt, "ja", "ja"},
        {std::nullopt, std::nullopt, "es_419.UTF-8", "es-419"},
        {std::nullopt, std::nullopt, "EN_us", "en-US"},
        {std::nullopt, std::nullopt, "C", "en-US"},
        {std::nullopt, std::nullopt, "POSIX", "en-US"},
        {std::nullopt, std::nullopt, "C.UTF-8", "en-US"},
        {std::nullopt, std::nullopt, "../../etc", "en-US"},
        {std::nullopt, std::nullopt, "de_Germany", "en-US"},
        {std::nullopt, std::nullopt, std::nullopt, "en-US"},
    };
    LinuxHost host;
    for (const Case& c : cases) {
        EnvironmentOverride all("LC_ALL", c.all), messages("LC_MESSAGES", c.messages), lang("LANG", c.lang);
        EXPECT_EQ(host.GetLocaleName(), c.tag) << c.lang.value_or("(unset)");
    }
}

TEST(HostFolders, StateFolderAnswersDocumentsAndStorageElseTheXdgFolders) {
    HostTest::ScratchFolder scratch;
    EnvironmentOverride home("HOME", scratch / "home");
    EnvironmentOverride data("XDG_DATA_HOME", scratch / "data");
    EnvironmentOverride config("XDG_CONFIG_HOME", scratch / "config");
    EnvironmentOverride documents("XDG_DOCUMENTS_DIR", std::nullopt);
    EnvironmentOverride tmp("TMPDIR", scratch / "tmp");

    LinuxHost host;
    EXPECT_EQ(host.GetStorageFolder(), scratch / "data/vorbelin");
    EXPECT_EQ(host.GetDocumentsFolder(), scratch / "home/Documents");
    EXPECT_EQ(host.GetTempFolder(), scratch / ("tmp/Vorbelin-" + std::to_string(::getuid())));

    host.SetStateFolder("relative\\state/./dir/");
    const std::string expected = std::filesystem::current_path().generic_string() + "/relative/state/dir";
    EXPECT_EQ(host.GetStorageFolder(), expected);
    EXPECT_EQ(host.GetDocumentsFolder(), expected);

    host.SetStateFolder(scratch / "abs");
    EXPECT_EQ(host.GetStorageFolder(), scratch / "abs");

    host.SetStateFolder("");
    EXPECT_EQ(host.GetStorageFolder(), scratch / "data/vorbelin");
}

TEST(HostMainThreadQueue, RunsPostedWorkOnlyWhenDrainedInPostingOrder) {
    LinuxHost host;
    constexpr int kThreads = 4, kPerThread = 200;
    std::vector<std::vector<int>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) host.PostToMainThread([&seen, t, i] { seen[t].push_back(i); });
        });
    for (std::thread& thread : threads) thread.join();
    for (const auto& list : seen) EXPECT_TRUE(list.empty());

    host.DrainMainThreadQueue();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kPerThread));
        EXPECT_TRUE(std::is_sorted(seen[t].begin(), seen[t].end())) << t;
    }
}

TEST(HostMainThreadQueue, WorkPostedWhileDrainingWaitsForTheNextPass) {
    LinuxHost host;
    std::vector<std::string> order;
    host.PostToMainThread([&] {
        order.push_back("first");
        host.PostToMainThread([&] { order.push_back("nested"); });
    });
    host.PostToMainThread([&] { order.push_back("second"); });
    host.DrainMainThreadQueue();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    host.DrainMainThreadQueue();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "nested"}));
}

TEST(HostMainThreadQueue, AThrowingTaskIsLoggedAndTheRestOfItsBatchStillRuns) {
    LinuxHost host;
    std::vector<int> ran;
    host.PostToMainThread([&] { ran.push_back(1); });
    host.PostToMainThread([&] {
        ran.push_back(2);
        throw std::runtime_error("standard");
    });
    host.PostToMainThread([&] {
        ran.push_back(3);
        throw 3;
    });
    host.PostToMainThread([&] { ran.push_back(4); });

    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(host.DrainMainThreadQueue());
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(log,
              "[Vorbelin] warning: A main-thread task failed: standard\n"
              "[Vorbelin] warning: A main-thread task failed: unknown exception\n");
    host.DrainMainThreadQueue();
    EXPECT_EQ(ran.size(), 4u) << "nothing of the batch was left behind to run again";
}

TEST(HostMainThreadQueue, DialogsAndSignInAnswerLaterOnTheMainThread) {
    LinuxHost host;
    std::vector<std::string> answers;
    host.OpenFileDialog({{"Pictures", {"png", "jpg"}}}, [&](const std::string& path, std::vector<uint8_t> contents) {
        answers.push_back("open:" + path + ":" + std::to_string(contents.size()));
    });
    host.SaveFileDialog("save.vbs", {1, 2}, [&](bool saved, const std::string& path) {
        answers.push_back(std::string("save:") + (saved ? "yes" : "no") + ":" + path);
    });
    host.GoogleSignIn([&](const std::string& account, const std::string& error) {
        answers.push_back("signin:" + account + ":" + (error.empty() ? "ok" : "error"));
    });
    host.GetGoogleAccessToken("", [&](const std::string& token, const std::string& error) {
        answers.push_back("token:" + token + ":" + error);
    });
    EXPECT_TRUE(answers.empty());
    host.DrainMainThreadQueue();
    EXPECT_EQ(answers, (std::vector<std::string>{"open::0", "save:no:", "signin::error",
                                                 "token::Sign in with Google first."}));
    EXPECT_FALSE(host.SupportsGoogleSignIn());
    EXPECT_EQ(host.GetGoogleAccount(), "");
}

TEST(HostFrameRateCap, SetsThePeriodAndHoldsTheWallpaperToThirty) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        bool wallpaper;
        float asked;
        double cap;
    } cases[] = {
        {false, 0, 0},    {false, 50, 50},   {false, -5, 0}, {false, nan, 0},
        {true, 0, 30},    {true, 60, 30},    {true, -1, 30}, {true, nan, 30}, {true, 24, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.asked) + (c.wallpaper ? " wallpaper" : " library"));
        LinuxHost host;
        host.SetModes({nullptr, nullptr, false, false, c.wallpaper});
        EXPECT_DOUBLE_EQ(host.SetFrameRateCap(c.asked), c.cap);
        EXPECT_DOUBLE_EQ(host.FramePeriod(), c.cap > 0 ? 1.0 / c.cap : 0.0);
    }
}

TEST(HostQuit, RequestQuitSetsTheFlagTheLoopReads) {
    LinuxHost host;
    EXPECT_FALSE(host.QuitRequested());
    Platform::Host& base = host;
    base.RequestQuit();
    EXPECT_TRUE(host.QuitRequested());
    EXPECT_GE(base.GetTime(), 0.0);
}

}  // namespace
