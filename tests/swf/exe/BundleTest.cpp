// Application bundles resolve to the movie or player inside them; executable names are
// recognised by their extension.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "swf/exe/SwfExecutable.h"

namespace {

namespace fs = std::filesystem;

class BundleFolder : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("vorbelin-bundle-" + std::to_string(::getpid()) + "-" +
                                             testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // A file of the given size under the bundle (sparse: only its length matters).
    std::string AddFile(const std::string& bundle, const std::string& relative, uintmax_t size) {
        const fs::path path = root_ / bundle / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).put('x');
        fs::resize_file(path, size);
        return path.string();
    }
    std::string Bundle(const std::string& name) {
        fs::create_directories(root_ / name);
        return (root_ / name).string();
    }

    fs::path root_;
};

TEST_F(BundleFolder, PrefersMovieSwfThenTheLargestSwfInResources) {
    const std::string resources = "Contents/Resources/";
    struct File {
        const char* name;
        uintmax_t size;
    };
    const struct {
        const char* what;
        std::vector<File> files;
        const char* expected;
    } cases[] = {
        {"movie.swf beats a larger movie", {{"intro.swf", 2 << 20}, {"movie.swf", 1 << 20}}, "movie.swf"},
        {"upper-case name", {{"big.swf", 5000}, {"MOVIE.SWF", 10}}, "MOVIE.SWF"},
        {"largest .swf otherwise", {{"a.swf", 10}, {"b.SWF", 30}, {"notes.txt", 100}}, "b.SWF"},
        {"a name merely ending in movie.swf scores its size", {{"mymovie.swf", 5}, {"other.swf", 10}}, "other.swf"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string bundle = "Game" + std::to_string(n++) + ".app";
        std::string expected;
        for (const File& file : c.files) {
            const std::string path = AddFile(bundle, resources + file.name, file.size);
            if (std::string(file.name) == c.expected) expected = path;
        }
        AddFile(bundle, "Contents/MacOS/Player", 1 << 22);
        EXPECT_EQ(SwfExecutable::ResolveMovieFile(Bundle(bundle)), expected) << c.what;
    }
}

TEST_F(BundleFolder, FallsBackToTheLargestProgramInMacOs) {
    AddFile("Game.app", "Contents/Resources/readme.txt", 100);
    AddFile("Game.app", "Contents/Resources/Sub/movie.swf", 100);  // below the folder: not listed
    AddFile("Game.app", "Contents/MacOS/helper", 10);
    const std::string player = AddFile("Game.app", "Contents/MacOS/Player", 200);
    EXPECT_EQ(SwfExecutable::ResolveMovieFile(Bundle("Game.app")), player);
    EXPECT_EQ(SwfExecutable::ResolveMovieFile(Bundle("Game.app") + "//"), player) << "trailing separators";
}

TEST_F(BundleFolder, ReturnsOtherPathsUnchanged) {
    const std::string empty = Bundle("Empty.app");
    const std::string file = AddFile("Loose", "game.swf", 50);
    for (const std::string& path : {empty, file, (root_ / "missing.app").string(), std::string()}) {
        EXPECT_EQ(SwfExecutable::ResolveMovieFile(path), path);
    }
}

TEST(HasExecutableExtension, MatchesExeScrAndAppInAnyCaseAfterTrailingSeparators) {
    const struct {
        const char* path;
        bool expected;
    } cases[] = {
        {"game.exe", true},
        {"C:\\Games\\GAME.EXE", true},
        {"saver.Scr", true},
        {"Game.app/", true},
        {"Game.APP\\\\", true},
        {".exe", true},
        {"game.swf", false},
        {"gameexe", false},
        {"game.exe.swf", false},
        {"game.ex", false},
        {"/", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SwfExecutable::HasExecutableExtension(c.path), c.expected) << c.path;
    }
}

}  // namespace
