// Whole-file reads and folder listings on the local file system.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/io/File.h"

namespace {

namespace fs = std::filesystem;

class Folder : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("vorbelin-file-" + std::to_string(::getpid()) + "-" +
                                             testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string Write(const std::string& relative, const std::string& content) {
        const fs::path path = root_ / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    fs::path root_;
};

TEST_F(Folder, ReadAllBytesReadsFilesUpToTheMaximumAndNothingElse) {
    const std::string path = Write("data.bin", std::string("abc\0def", 7));
    const std::vector<uint8_t> expected = {'a', 'b', 'c', 0, 'd', 'e', 'f'};
    std::vector<uint8_t> bytes = {9, 9};

    EXPECT_TRUE(File::ReadAllBytes(path, bytes, File::NoSizeLimit));
    EXPECT_EQ(bytes, expected);
    EXPECT_TRUE(File::ReadAllBytes(path, bytes, 7)) << "a maximum equal to the size";
    EXPECT_EQ(bytes, expected);
    EXPECT_FALSE(File::ReadAllBytes(path, bytes, 6)) << "one byte over the maximum";
    EXPECT_TRUE(bytes.empty());

    bytes = {9};
    EXPECT_TRUE(File::ReadAllBytes(Write("empty.bin", ""), bytes, 0));
    EXPECT_TRUE(bytes.empty());

    bytes = {9};
    EXPECT_FALSE(File::ReadAllBytes((root_ / "missing.bin").string(), bytes, File::NoSizeLimit));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(File::ReadAllBytes(root_.string(), bytes, File::NoSizeLimit)) << "a folder";
}

TEST_F(Folder, GetFilesListsRegularFilesOneLevelOrAllLevels) {
    const std::string a = Write("a.txt", "12345");
    const std::string b = Write("sub/b.txt", "1");
    const std::string c = Write("sub/deeper/c.txt", "12");
    fs::create_directories(root_ / "emptyFolder");

    std::vector<FileEntry> flat = Directory::GetFiles(root_.string(), false);
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_EQ(flat[0].FilePath, a);
    EXPECT_EQ(flat[0].Length, 5);
    EXPECT_GT(flat[0].LastWriteMs, 1500000000000) << "milliseconds since 1970, after 2017";

    std::vector<FileEntry> all = Directory::GetFiles(root_.string(), true);
    std::vector<std::pair<std::string, int64_t>> seen;
    for (const FileEntry& entry : all) seen.emplace_back(entry.FilePath, entry.Length);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int64_t>>{{a, 5}, {b, 1}, {c, 2}}));

    EXPECT_TRUE(Directory::GetFiles(a, true).empty()) << "a file is no folder";
    EXPECT_TRUE(Directory::GetFiles((root_ / "missing").string(), true).empty());
}

TEST_F(Folder, ExistsIsTrueOnlyForFolders) {
    const std::string file = Write("x.txt", "x");
    EXPECT_TRUE(Directory::Exists(root_.string()));
    EXPECT_FALSE(Directory::Exists(file));
    EXPECT_FALSE(Directory::Exists((root_ / "missing").string()));
    EXPECT_FALSE(Directory::Exists(""));
}

}  // namespace
