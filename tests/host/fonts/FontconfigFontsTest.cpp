#include "host/fonts/FontconfigFonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "tests/host/files/HostTestSupport.h"

namespace {

using Platform::FontconfigFontSource;
using Platform::FontFileCollector;

void Touch(const std::string& path) { std::ofstream(path) << "x"; }

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// fc-list's files with a font extension: the reference for the list fontconfig gives us.
std::set<std::string> FcListFontFiles() {
    std::set<std::string> files;
    FILE* pipe = ::popen("fc-list --format '%{file}\\n' 2>/dev/null", "r");
    if (pipe == nullptr) return files;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string path(line);
        while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
        if (Platform::HasFontFileExtension(path)) files.insert(std::filesystem::path(path).lexically_normal().string());
    }
    ::pclose(pipe);
    return files;
}

TEST(FontFileCollectorTest, KeepsFontExtensionsOfRegularFilesOncePerNormalisedPath) {
    HostTest::ScratchFolder folder;
    Touch(folder / "a.ttf");
    Touch(folder / "B.OTF");
    Touch(folder / "c.Ttc");
    Touch(folder / "d.fon");
    Touch(folder / "e.otc");
    std::filesystem::create_directory(folder / "dir.ttf");
    FontFileCollector collector;
    for (const char* name : {"a.ttf", "B.OTF", "c.Ttc", "d.fon", "e.otc", "dir.ttf", "missing.ttf"}) {
        collector.AddFile(folder / name);
    }
    collector.AddFile(folder.Path() + "/./sub/../a.ttf");
    collector.AddFile(folder.Path() + "//a.ttf");
    EXPECT_EQ(collector.paths,
              (std::vector<std::string>{folder / "a.ttf", folder / "B.OTF", folder / "c.Ttc"}));
}

TEST(FontFileCollectorTest, ListsAFolderByLowerCasedNameWithoutItsSubfolders) {
    HostTest::ScratchFolder folder;
    for (const char* name : {"c.ttf", "B.ttf", "a.TTF", "notes.txt"}) Touch(folder / name);
    std::filesystem::create_directory(folder / "sub");
    Touch(folder / "sub/0.ttf");
    FontFileCollector collector;
    collector.AddFolder(folder.Path());
    collector.AddFolder(folder / "absent");
    collector.AddFolder("");
    EXPECT_EQ(collector.paths, (std::vector<std::string>{folder / "a.TTF", folder / "B.ttf", folder / "c.ttf"}));
}

TEST(FontconfigSourceTest, ListsTheFontFilesFontconfigKnowsEachOnce) {
    const std::set<std::string> reference = FcListFontFiles();
    if (reference.empty()) GTEST_SKIP() << "fc-list gives no font files";
    FontconfigFontSource source;
    const std::vector<std::string> files = source.ListSystemFonts();
    const std::set<std::string> listed(files.begin(), files.end());
    EXPECT_EQ(listed.size(), files.size()) << "a file is listed twice";
    EXPECT_EQ(listed, reference);
    // Folder by folder, each by lower-cased file name.
    for (size_t i = 1; i < files.size(); ++i) {
        const std::filesystem::path a(files[i - 1]), b(files[i]);
        if (a.parent_path() != b.parent_path()) continue;
        EXPECT_LE(Lower(a.filename().string()), Lower(b.filename().string())) << files[i - 1] << " / " << files[i];
    }
}

TEST(FontconfigSourceTest, FallbackFilesAreTheProgramsFontsThenWhatStandsForArial) {
    HostTest::ScratchFolder program;
    std::filesystem::create_directories(program / "Resources/Fonts");
    for (const char* name : {"Zeta.ttf", "alpha.otf", "readme.txt"}) Touch(program / ("Resources/Fonts/" + std::string(name)));
    const std::vector<std::string> bare = FontconfigFontSource(program / "nothing-here").ListFallbackFontFiles();
    const std::vector<std::string> files = FontconfigFontSource(program.Path()).ListFallbackFontFiles();
    ASSERT_GE(files.size(), 2u);
    EXPECT_EQ(files[0], program / "Resources/Fonts/alpha.otf");
    EXPECT_EQ(files[1], program / "Resources/Fonts/Zeta.ttf");
    EXPECT_EQ(std::vector<std::string>(files.begin() + 2, files.end()), bare);
    if (FcListFontFiles().empty()) return;
    ASSERT_EQ(bare.size(), 1u) << "fontconfig substitutes some installed font for Arial";
    EXPECT_TRUE(std::filesystem::is_regular_file(bare[0]));
}

TEST(FontconfigSourceTest, NamesTheSansSerifFallbackFamiliesInOrder) {
    if (FcListFontFiles().empty()) GTEST_SKIP() << "fc-list gives no font files";
    const std::vector<Platform::SystemFontFaceInfo> faces = FontconfigFontSource().ListSystemFontFaces();
    ASSERT_FALSE(faces.empty());
    ASSERT_LE(faces.size(), size_t(FontconfigFontSource::FallbackFamilies));
    for (size_t i = 0; i < faces.size(); ++i) {
        EXPECT_EQ(faces[i].family, "@fallback" + std::to_string(i));
        EXPECT_TRUE(Platform::HasFontFileExtension(faces[i].path)) << faces[i].path;
        EXPECT_TRUE(std::filesystem::is_regular_file(faces[i].path)) << faces[i].path;
        EXPECT_GE(faces[i].faceIndex, 0);
        EXPECT_GT(faces[i].weight, 0);
    }
}

TEST(SystemFontSourceHook, ListsNothingWithoutASourceAndRestoresThePrevious) {
    auto previous = Platform::SetSystemFontSource(nullptr);
    EXPECT_TRUE(Platform::ListSystemFonts().empty());
    EXPECT_TRUE(Platform::ListFallbackFontFiles().empty());
    EXPECT_TRUE(Platform::ListSystemFontFaces().empty());
    auto source = std::make_shared<FontconfigFontSource>();
    Platform::SetSystemFontSource(source);
    EXPECT_EQ(Platform::ListSystemFonts(), source->ListSystemFonts());
    EXPECT_EQ(Platform::SetSystemFontSource(previous), source);
}

}  // namespace
