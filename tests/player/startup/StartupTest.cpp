// Opening movie files, the start-up choice made from the command line, and the pending
// tasks polled every frame.

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/gc/GcHeap.h"
#include "host/Host.h"
#include "player/controller/SWFPlayer.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "tests/support/swfwriter/ExeWriter.h"
#include "tests/support/swfwriter/SwfBuilder.h"

namespace {

using Category = SwfDiagnostics::Category;

std::vector<uint8_t> MovieBytes(int32_t width = 320) {
    TestSwf::SwfBuilder builder;
    builder.Version(8).FrameSizePixels(width, 240).FrameRate(24);
    TestSwf::TagStream& tags = builder.Tags();
    tags.ShowFrame();
    tags.End();
    return builder.Build();
}

// A host whose embedded resources are the test's.
class ResourceHost : public Platform::Host {
public:
    std::optional<std::vector<uint8_t>> resource;
    std::vector<std::string> asked;

    std::string GetStorageFolder() override { return std::string(); }
    void RequestQuit() override {}
    int GetStoreKind() override { return 0; }
    double GetTime() override { return 0.0; }
    bool ReadResource(const std::string& path, std::vector<uint8_t>& bytes) override {
        asked.push_back(path);
        if (!resource) return false;
        bytes = *resource;
        return true;
    }
};

// Whether the opening sequence plays is the test's.
class BootShell : public SwfPlayerShell {
public:
    bool bootPlaying = false;
    int32_t libraryShown = 0;
    bool IsBootFilmPlaying() override { return bootPlaying; }
    void ShowLibrary() override { ++libraryShown; }
};

class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("vorbelin-startup-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        if (player) {
            player->Deactivate();
            player->Teardown();
            GcHeap::Instance().RemoveRootCallback(rootCallback);
            player.reset();
        }
        std::filesystem::remove_all(folder);
    }

    SWFPlayer& MakePlayer(std::vector<std::string> arguments) {
        player = std::make_unique<SWFPlayer>(&host, nullptr, std::move(arguments));
        player->SetShell(&shell);
        rootCallback = GcHeap::Instance().AddRootCallback([this](GcTracer& tracer) { player->TraceRoots(tracer); });
        player->Start();
        return *player;
    }

    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::filesystem::path path = folder / name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    int32_t Errors(const std::string& message) const {
        return player && player->diagnostics ? player->diagnostics->IssueCount(Category::Parser, message) : 0;
    }

    std::filesystem::path folder;
    ResourceHost host;
    BootShell shell;
    std::unique_ptr<SWFPlayer> player;
    int32_t rootCallback = 0;
};

TEST_F(Startup, OpensAMovieFileUnderItsFileAddress) {
    const std::string path = WriteFile("a game#1.swf", MovieBytes());
    SWFPlayer& p = MakePlayer({});
    p.OpenMovieFile(path, std::string("Saved Game"));
    ASSERT_TRUE(p.HasMovie());
    EXPECT_EQ(p.moviePath, path);
    EXPECT_EQ(p.LastMovieParameters().source, u"file://" + folder.u16string() + u"/a%20game%231.swf");
    EXPECT_EQ(p.saveId, "Saved Game");
    EXPECT_EQ(p.diagnostics->tag, "Vorbelin:a game#1.swf");
}

TEST_F(Startup, ARelativePathIsMadeAbsolute) {
    WriteFile("relative.swf", MovieBytes());
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    SWFPlayer& p = MakePlayer({});
    p.OpenMovieFile("relative.swf");
    std::filesystem::current_path(previous);
    ASSERT_TRUE(p.HasMovie());
    EXPECT_EQ(p.moviePath, (folder / "relative.swf").string());
}

TEST_F(Startup, AMissingFileIsReportedWithThePathAsGiven) {
    SWFPlayer& p = MakePlayer({});
    p.OpenMovieFile("missing/nothing.swf");
    EXPECT_FALSE(p.HasMovie());
    EXPECT_EQ(Errors("SWF file not found: missing/nothing.swf"), 1);

    // A folder is not a movie file.
    p.OpenMovieFile(folder.string());
    EXPECT_EQ(Errors("SWF file not found: " + folder.string()), 1);
}

TEST_F(Startup, AnUnreadableFileNamesTheGivenAndTheAbsolutePath) {
    const std::string path = WriteFile("locked.swf", MovieBytes());
    std::filesystem::permissions(path, std::filesystem::perms::none);
    if (std::ifstream(path).good()) GTEST_SKIP() << "this user reads files without permission";
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    SWFPlayer& p = MakePlayer({});
    p.OpenMovieFile("locked.swf");
    std::filesystem::current_path(previous);
    EXPECT_FALSE(p.HasMovie());
    EXPECT_EQ(Errors("Could not read 'locked.swf': Could not read the file '" + path + "'."), 1);
}

TEST_F(Startup, AnEmptyFileLoadsNothing) {
    SWFPlayer& p = MakePlayer({});
    p.OpenMovieFile(WriteFile("empty.swf", {}));
    EXPECT_FALSE(p.HasMovie());
    EXPECT_EQ(Errors("SWF byte array is empty."), 1);
}

TEST_F(Startup, AProjectorOpensTheMovieInsideAndNamesTheExtractedSize) {
    const std::vector<uint8_t> movie = MovieBytes(400);
    const std::vector<uint8_t> program = TestSwf::FakeProgram(TestSwf::ProgramFormat::Pe);
    const std::string path = WriteFile("Game.exe", TestSwf::MakeProjector(program, movie));
    SWFPlayer& p = MakePlayer({});
    ::testing::internal::CaptureStderr();
    p.OpenMovieFile(path);
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(p.HasMovie());
    EXPECT_NE(log.find("[Vorbelin] Opened the movie inside the Flash projector Game.exe (" +
                       std::to_string(movie.size()) + " bytes)."),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("[Vorbelin] [Vorbelin]"), std::string::npos) << "the logger adds the prefix once: " << log;
    EXPECT_EQ(p.moviePath, path);
}

TEST_F(Startup, AnAirPackageIsReportedAsNotUnpacked) {
    SWFPlayer& p = MakePlayer({});
    p.OpenMovieFile(WriteFile("App.air", {'P', 'K', 3, 4}));
    EXPECT_FALSE(p.HasMovie());
    EXPECT_EQ(Errors("That AIR game could not be unpacked."), 1);
}

TEST_F(Startup, TheEmbeddedSourceLoadsTheHostResourceUnderItsSaveId) {
    host.resource = MovieBytes();
    SWFPlayer& p = MakePlayer({"-Vorbelin-Embedded-Source", "Embedded.swf", "-vorbelin-save-id", "Slot 7",
                               "-swf", WriteFile("other.swf", MovieBytes())});
    p.StartAfterOpening();
    ASSERT_TRUE(p.HasMovie());
    EXPECT_EQ(host.asked, std::vector<std::string>{"Standalone/Movie"});
    EXPECT_EQ(p.saveId, "Slot 7");
    EXPECT_EQ(p.diagnostics->tag, "Vorbelin:Embedded.swf");
    EXPECT_EQ(p.LastMovieParameters().source.rfind(u"file:///", 0), 0u);
}

TEST_F(Startup, AnUnreadableEmbeddedSourceIsLoggedAndNothingElseStarts) {
    SWFPlayer& p = MakePlayer({"-vorbelin-embedded-source", "Embedded.swf", "-swf", WriteFile("x.swf", MovieBytes())});
    ::testing::internal::CaptureStderr();
    p.StartAfterOpening();
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(p.HasMovie());
    EXPECT_NE(log.find("Could not read the embedded Flash game."), std::string::npos) << log;
    EXPECT_EQ(shell.libraryShown, 0);
}

TEST_F(Startup, TheChoiceFallsThroughOptionsWithoutValues) {
    // An option that is last has no value.
    SWFPlayer& library = MakePlayer({"-vorbelin-embedded-source"});
    library.StartAfterOpening();
    EXPECT_TRUE(host.asked.empty());
    EXPECT_EQ(shell.libraryShown, 1) << "the library is the default start";
    EXPECT_FALSE(library.HasMovie());
}

TEST_F(Startup, TheSwfOptionOpensItsFile) {
    SWFPlayer& p = MakePlayer({"-SWF", WriteFile("named.swf", MovieBytes()), "-vorbelin-save-id", "Named"});
    p.StartAfterOpening();
    ASSERT_TRUE(p.HasMovie());
    EXPECT_EQ(p.saveId, "Named");
    EXPECT_EQ(shell.libraryShown, 0);
}

TEST_F(Startup, ADirectGameWaitsForTheOpeningSequenceThroughAPendingTask) {
    shell.bootPlaying = true;
    SWFPlayer& p = MakePlayer({"-vorbelin-direct-game", "-swf", WriteFile("later.swf", MovieBytes())});
    p.StartAfterOpening();
    EXPECT_FALSE(p.HasMovie());
    ASSERT_EQ(p.pendingTasks.size(), 1u);
    p.RunPendingTasks();
    EXPECT_FALSE(p.HasMovie());
    shell.bootPlaying = false;
    p.RunPendingTasks();
    EXPECT_TRUE(p.HasMovie());
    EXPECT_TRUE(p.pendingTasks.empty());
}

TEST_F(Startup, TheLibraryStartDoesNotWaitForTheOpening) {
    shell.bootPlaying = true;
    SWFPlayer& p = MakePlayer({});
    p.StartAfterOpening();
    EXPECT_EQ(shell.libraryShown, 1);
    EXPECT_TRUE(p.pendingTasks.empty());
}

TEST_F(Startup, PendingTasksArePolledInOrderUntilTheyAnswerFalse) {
    SWFPlayer& p = MakePlayer({});
    std::vector<std::string> calls;
    p.AddPendingTask([&calls]() {
        calls.push_back("once");
        return false;
    });
    p.AddPendingTask(nullptr);
    EXPECT_TRUE(p.pendingTasks.empty()) << "a task done at its first call, and an empty one, are not kept";

    int32_t countdown = 3;
    p.AddPendingTask([&]() {
        calls.push_back("countdown " + std::to_string(countdown));
        return --countdown > 0;
    });
    bool added = false;
    p.AddPendingTask([&]() {
        calls.push_back("adder");
        if (countdown == 1 && !added) {
            added = true;
            // Added during a run: called at once, then kept behind the older tasks.
            p.AddPendingTask([&calls]() {
                calls.push_back("late");
                return true;
            });
        }
        return true;
    });
    p.RunPendingTasks();
    p.RunPendingTasks();
    const std::vector<std::string> expected{"once",  "countdown 3", "adder", "countdown 2", "adder",
                                            "late",  "countdown 1", "adder", "late"};
    EXPECT_EQ(calls, expected);
    ASSERT_EQ(p.pendingTasks.size(), 2u);
    calls.clear();
    p.RunPendingTasks();
    EXPECT_EQ(calls, (std::vector<std::string>{"adder", "late"}));
}

TEST_F(Startup, AFailingPendingTaskIsDroppedAndTheOthersRun) {
    SWFPlayer& p = MakePlayer({});
    int32_t runs = 0;
    bool first = true;
    p.AddPendingTask([&]() -> bool {
        if (first) {
            first = false;
            return true;
        }
        throw std::runtime_error("broken");
    });
    p.AddPendingTask([&]() {
        ++runs;
        return true;
    });
    ::testing::internal::CaptureStderr();
    p.RunPendingTasks();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(p.pendingTasks.size(), 1u);
}

TEST_F(Startup, OptionsAreFoundWithoutRegardToCase) {
    const std::vector<std::string> args{"-a", "-Save-ID", "x", "-last"};
    EXPECT_EQ(SWFPlayer::FindOption(args, "-save-id"), std::optional<std::string>("x"));
    EXPECT_EQ(SWFPlayer::FindOption(args, "-last"), std::nullopt);
    EXPECT_EQ(SWFPlayer::FindOption(args, "-missing"), std::nullopt);
    EXPECT_EQ(SWFPlayer::FindOption(args, "-a"), std::optional<std::string>("-Save-ID"));
}

}  // namespace
