#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/linux/LinuxHost.h"
#include "host/linux/StandalonePackage.h"
#include "library/gameapp/GameAppManifest.h"
#include "tests/host/files/HostTestSupport.h"

namespace {

using HostTest::ScratchFolder;
using HostTest::WriteText;

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A host whose "Resources" folder is a scratch folder holding one file.
class HostResources : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static const uint8_t logo[] = {'l', 'o', 'g', 'o'};
        RegisterLinkedResource(ResourceIdName(32000), logo, sizeof logo);
    }
    void SetUp() override {
        ASSERT_FALSE(folder_.Path().empty());
        std::filesystem::create_directories(folder_ / "Images");
        WriteText(folder_ / "Images/OnlyInFolder.txt", "folder file");
        host_.SetResourceFolder(folder_.Path());
    }
    void UseIndex() {
        ResourceIndex index;
        ParseResourceIndex("32000\t4\tImages/Logo.png\r\n32001\t9\tStandalone/movie\r\n", index);
        host_.SetResourceIndex(std::move(index));
    }
    ScratchFolder folder_;
    LinuxHost host_;
};

TEST_F(HostResources, TheTestProgramCarriesNoIndexSoTheHostStartsWithout) {
    EXPECT_TRUE(host_.GetResourceIndex().empty());
    EXPECT_TRUE(OwnProgramImage().BundleError().empty());
    EXPECT_FALSE(OwnProgramImage().HasBundle());
}

TEST_F(HostResources, WithoutAnIndexReadFromTheResourcesFolder) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(host_.ReadResource("Images/OnlyInFolder.txt", bytes));
    EXPECT_EQ(bytes, Bytes("folder file"));
    EXPECT_FALSE(host_.ReadResource("Images/Missing.txt", bytes));
}

TEST_F(HostResources, WithAnIndexNeverLookInTheResourcesFolder) {
    UseIndex();
    std::vector<uint8_t> bytes = {1};
    EXPECT_FALSE(host_.ReadResource("Images/OnlyInFolder.txt", bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1}));
    ASSERT_TRUE(host_.ReadResource("images\\logo.PNG", bytes));
    EXPECT_EQ(bytes, Bytes("logo"));
}

TEST_F(HostResources, ListingPathsKeepTheFolderAsTheCallerSpelledIt) {
    auto paths = [](const std::vector<Platform::DirectoryEntry>& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries) out.push_back(e.path);
        std::sort(out.begin(), out.end());
        return out;
    };
    // From the folder.
    EXPECT_EQ(paths(host_.ListResources("Images")), (std::vector<std::string>{"Images/OnlyInFolder.txt"}));
    EXPECT_EQ(paths(host_.ListResources("Images/")), (std::vector<std::string>{"Images/OnlyInFolder.txt"}));
    EXPECT_EQ(paths(host_.ListResources("")), (std::vector<std::string>{"Images"}));
    EXPECT_TRUE(host_.ListResources("NoSuchFolder").empty());
    // From the index.
    UseIndex();
    EXPECT_EQ(paths(host_.ListResources("IMAGES")), (std::vector<std::string>{"IMAGES/Logo.png"}));
    EXPECT_EQ(paths(host_.ListResources("")), (std::vector<std::string>{"Images", "Standalone"}));
}

TEST_F(HostResources, AnExportedPlayerServesItsMovieOnlyUnderTheExactPath) {
    const uint8_t body[] = {0x78, 0x9C, 0x01, 0x02};
    StandaloneGameConfig config;
    config.movieBody = body;
    config.movieBodySize = sizeof body;
    config.declaredLength = 100000;
    config.swfVersion = 10;
    config.signature = 'C';
    HostModes modes;
    modes.standaloneConfig = &config;
    host_.SetModes(modes);
    UseIndex();

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(host_.ReadResource("Standalone/Movie", bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x43, 0x57, 0x53, 0x0A, 0xA0, 0x86, 0x01, 0x00, 0x78, 0x9C, 0x01, 0x02}));

    // Another spelling is an ordinary resource: here indexed, but its block is missing.
    bytes = {5};
    EXPECT_FALSE(host_.ReadResource("Standalone/movie", bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{5}));
}

TEST_F(HostResources, WithoutAStandalonePackageTheMoviePathIsAnOrdinaryResource) {
    std::filesystem::create_directories(folder_ / "Standalone");
    WriteText(folder_ / "Standalone/Movie", "plain file");
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(host_.ReadResource("Standalone/Movie", bytes));
    EXPECT_EQ(bytes, Bytes("plain file"));
}

TEST_F(HostResources, APackagedGameAppServesItsMovieFromTheProgramFileUnderTheExactPath) {
    // The movie sits between a program and a manifest; only its place is looked at.
    WriteText(folder_ / "game-app", "programFWS-moviemanifest");
    std::filesystem::create_directories(folder_ / "Standalone");
    WriteText(folder_ / "Standalone/Movie", "folder file");
    WriteText(folder_ / "Standalone/movie", "other file");
    GameAppManifest manifest;
    manifest.movieOffset = 7;
    manifest.movieSize = 9;
    HostModes modes;
    modes.gameApp = &manifest;
    host_.SetModes(modes);
    host_.SetGameAppProgramPath(folder_ / "game-app");

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(host_.ReadResource("Standalone/Movie", bytes));
    EXPECT_EQ(bytes, Bytes("FWS-movie"));
    // Another spelling is an ordinary resource.
    ASSERT_TRUE(host_.ReadResource("Standalone/movie", bytes));
    EXPECT_EQ(bytes, Bytes("other file"));

    // A movie the file no longer holds fails; the folder's file of that name is not used.
    manifest.movieSize = 100;
    EXPECT_FALSE(host_.ReadResource("Standalone/Movie", bytes));
    manifest.movieSize = 9;
    host_.SetGameAppProgramPath(folder_ / "gone");
    EXPECT_FALSE(host_.ReadResource("Standalone/Movie", bytes));
}

}  // namespace
