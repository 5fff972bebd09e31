// The file layer's writes, deletes, moves and folder operations, its error texts, the
// path helpers, and the mounted folder that a host may put in front of the disk.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "base/core/Exception.h"
#include "base/io/File.h"

namespace {

namespace fs = std::filesystem;

class FileLayer : public testing::Test {
protected:
    void SetUp() override {
        root_ = (fs::temp_directory_path() / ("vorbelin-layer-" + std::to_string(::getpid()) + "-" +
                                              testing::UnitTest::GetInstance()->current_test_info()->name()))
                    .string();
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string At(const std::string& relative) const { return root_ + "/" + relative; }
    void Put(const std::string& relative, const std::string& content) {
        fs::create_directories(fs::path(At(relative)).parent_path());
        std::ofstream(At(relative), std::ios::binary) << content;
    }
    static std::string Read(const std::string& path) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(File::ReadAllBytes(path, bytes, File::NoSizeLimit)) << path;
        return std::string(bytes.begin(), bytes.end());
    }

    std::string root_;
};

TEST_F(FileLayer, WriteAllBytesReplacesInPlaceAndNamesThePathWhenTheFolderIsMissing) {
    std::string error = "stale";
    ASSERT_TRUE(File::WriteAllBytes(At("a.bin"), reinterpret_cast<const uint8_t*>("longer"), 6, error));
    EXPECT_EQ(error, "");
    ASSERT_TRUE(File::WriteAllBytesDurably(At("a.bin"), reinterpret_cast<const uint8_t*>("ab"), 2, error));
    EXPECT_EQ(Read(At("a.bin")), "ab");

    const std::string missing = At("no/such/b.bin");
    EXPECT_FALSE(File::WriteAllBytes(missing, reinterpret_cast<const uint8_t*>("x"), 1, error));
    EXPECT_EQ(error, "Access to the path '" + missing + "' is denied.");
}

TEST_F(FileLayer, ReadAllBytesHonoursTheMaximumExactly) {
    Put("five", "12345");
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(File::ReadAllBytes(At("five"), bytes, 5));
    EXPECT_FALSE(File::ReadAllBytes(At("five"), bytes, 4));
    EXPECT_TRUE(bytes.empty());
    Put("empty", "");
    EXPECT_TRUE(File::ReadAllBytes(At("empty"), bytes, 0));
    EXPECT_FALSE(File::ReadAllBytes(At("missing"), bytes, 10));
}

TEST_F(FileLayer, DeletesOfMissingThingsSucceedWithAnEmptyText) {
    std::string error = "stale";
    EXPECT_TRUE(File::Delete(At("missing"), error));
    EXPECT_EQ(error, "");
    EXPECT_TRUE(Directory::Delete(At("missing"), error));
    EXPECT_EQ(error, "");
}

TEST_F(FileLayer, CreateDirectoryMakesEveryLevelAndAcceptsAnExistingFolder) {
    std::string error;
    ASSERT_TRUE(Directory::CreateDirectory(At("x/y/z"), error));
    EXPECT_TRUE(Directory::Exists(At("x/y/z")));
    EXPECT_TRUE(Directory::CreateDirectory(At("x/y/z"), error));
    Put("file", "1");
    EXPECT_FALSE(Directory::CreateDirectory(At("file/sub"), error));
    EXPECT_FALSE(error.empty());
}

TEST_F(FileLayer, MoveReplacesAnExistingTargetAndAcceptsBackslashes) {
    Put("from", "new");
    Put("to", "old");
    std::string error;
    ASSERT_TRUE(File::Move(root_ + "\\from", At("to"), error)) << error;
    EXPECT_EQ(Read(At("to")), "new");
    EXPECT_FALSE(File::Exists(At("from")));
    EXPECT_FALSE(File::Move(At("from"), At("to"), error));
    EXPECT_FALSE(error.empty());
}

TEST_F(FileLayer, DirectoryMoveCopiesFilesAndDropsTheWholeSource) {
    Put("src/a.txt", "a");
    Put("src/deep/b.txt", "b");
    fs::create_directories(At("src/empty"));
    std::string error;
    ASSERT_TRUE(Directory::Move(At("src/"), At("dst"), error)) << error;
    EXPECT_EQ(Read(At("dst/a.txt")), "a");
    EXPECT_EQ(Read(At("dst/deep/b.txt")), "b");
    EXPECT_FALSE(Directory::Exists(At("dst/empty")));
    EXPECT_FALSE(Directory::Exists(At("src")));
    EXPECT_TRUE(Directory::Move(At("src"), At("dst2"), error));
    EXPECT_FALSE(Directory::Exists(At("dst2")));
}

TEST_F(FileLayer, QueriesReadFilesFoldersAndNames) {
    Put("dir/one", "123");
    Put("dir/sub/two", "4");
    EXPECT_TRUE(File::Exists(At("dir/one")));
    EXPECT_FALSE(File::Exists(At("dir/sub")));
    EXPECT_EQ(File::TryGetLength(At("dir/one")), 3);
    EXPECT_FALSE(File::TryGetLength(At("dir/none")).has_value());
    const auto written = File::TryGetLastWriteTime(At("dir/one"));
    ASSERT_TRUE(written.has_value());
    EXPECT_LE(*written, File::NowMilliseconds() + 1000);
    EXPECT_GT(*written, File::NowMilliseconds() - 600000);
    auto names = Directory::GetEntryNames(At("dir"));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"one", "sub"}));
    EXPECT_TRUE(Directory::GetFiles(At("dir/one"), true).empty());
}

TEST(FilePath, JoinCombineAndRootedFollowTheirRules) {
    const std::string sep(1, Path::Separator);
    struct Case {
        std::string a, b, joined, combined;
    } cases[] = {
        {"", "x", "x", "x"},
        {"a/", "x", "a/x", "a/x"},
        {"a", "x", "a/x", "a" + sep + "x"},
        {"a", "", "a/", "a"},
        {"a", "/x", "a//x", "/x"},
        {"a", "C:x", "a/C:x", "C:x"},
        {"a", "\\x", "a/\\x", "\\x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Path::Join(c.a, c.b), c.joined) << c.a << " + " << c.b;
        EXPECT_EQ(Path::Combine(c.a, c.b), c.combined) << c.a << " + " << c.b;
    }
    EXPECT_FALSE(Path::IsRooted("1:x"));
    EXPECT_FALSE(Path::IsRooted("c"));
    EXPECT_TRUE(Path::IsRooted("z:"));
}

TEST(FilePath, GetFullPathNormalisesWithoutTouchingTheDisk) {
    const std::string sep(1, Path::Separator);
    EXPECT_EQ(Path::GetFullPath("/a//b/./c/../d\\e"), sep + "a" + sep + "b" + sep + "d" + sep + "e");
    EXPECT_EQ(Path::GetFullPath("/../x"), sep + "x");
    const std::string relative = Path::GetFullPath("rel");
    EXPECT_TRUE(Path::IsRooted(relative));
    EXPECT_EQ(relative.substr(relative.size() - 4), sep + "rel");
    try {
        Path::GetFullPath("");
        FAIL() << "no exception";
    } catch (const ArgumentException& e) {
        EXPECT_STREQ(e.what(), "The path is empty. (Parameter 'path')");
    }
}

// An in-memory mounted folder for the branch that the Windows host never takes.
class MemoryFolder : public IMountedFolder {
public:
    static MemoryFolder* active;
    static IMountedFolder* Provide() { return active; }

    std::string root = "/store/Vorbelin";
    std::map<std::string, std::string> files;
    bool refuseDeletes = false;

    void GetRoot(std::string& out) override { out = root; }
    bool Stat(const std::string& path, MountedEntry& entry) override {
        auto found = files.find(path);
        if (found != files.end()) {
            entry.RelativePath = path;
            entry.Length = static_cast<int64_t>(found->second.size());
            entry.LastWriteMs = 5;
            return true;
        }
        for (const auto& [name, content] : files) {
            if (path.empty() || name.rfind(path + "/", 0) == 0) {
                entry.RelativePath = path;
                entry.IsDirectory = true;
                return true;
            }
        }
        return false;
    }
    bool ReadAll(const std::string& path, uint64_t max, std::vector<uint8_t>& bytes) override {
        auto found = files.find(path);
        if (found == files.end() || found->second.size() > max) return false;
        bytes.assign(found->second.begin(), found->second.end());
        return true;
    }
    bool WriteAll(const std::string& path, const uint8_t* data, size_t count) override {
        files[path] = std::string(reinterpret_cast<const char*>(data), count);
        return true;
    }
    bool Delete(const std::string& path) override { return !refuseDeletes && files.erase(path) > 0; }
    bool CreateDirectory(const std::string&) override { return true; }
    bool Move(const std::string& from, const std::string& to) override {
        auto found = files.find(from);
        if (found == files.end()) return false;
        files[to] = found->second;
        files.erase(from);
        return true;
    }
    void List(std::vector<MountedEntry>& entries, const std::string& folder, bool recursive) override {
        for (const auto& [name, content] : files) {
            if (!folder.empty() && name.rfind(folder + "/", 0) != 0) continue;
            const std::string below = folder.empty() ? name : name.substr(folder.size() + 1);
            if (!recursive && below.find('/') != std::string::npos) continue;
            entries.push_back(MountedEntry{name, false, static_cast<int64_t>(content.size()), 7});
        }
    }
};
MemoryFolder* MemoryFolder::active = nullptr;

class MountedLayer : public testing::Test {
protected:
    void SetUp() override {
        MemoryFolder::active = &folder_;
        File::SetMountedFolderProvider(&MemoryFolder::Provide);
    }
    void TearDown() override {
        File::SetMountedFolderProvider(nullptr);
        MemoryFolder::active = nullptr;
    }
    MemoryFolder folder_;
};

TEST_F(MountedLayer, PathsResolveAgainstTheRootOnlyAtASeparator) {
    struct Case {
        const char* path;
        bool mounted;
        const char* relative;
    } cases[] = {
        {"/store/Vorbelin", true, ""},
        {"/store/Vorbelin//\\", true, ""},
        {"/store/Vorbelin\\Saves\\g", true, "Saves/g"},
        {"/store/Vorbelin2/x", false, ""},
        {"/store/vorbelin/x", false, ""},
    };
    for (const Case& c : cases) {
        std::string relative = "stale";
        EXPECT_EQ(File::ResolveMountedFolder(c.path, relative) != nullptr, c.mounted) << c.path;
        EXPECT_EQ(relative, c.relative) << c.path;
    }
}

TEST_F(MountedLayer, OperationsGoToTheMountedFolderWithItsOwnTexts) {
    std::string error;
    ASSERT_TRUE(File::WriteAllBytes("/store/Vorbelin/Saves/a.sol", reinterpret_cast<const uint8_t*>("hi"), 2, error));
    EXPECT_EQ(folder_.files["Saves/a.sol"], "hi");
    EXPECT_TRUE(File::Exists("/store/Vorbelin/Saves/a.sol"));
    EXPECT_TRUE(Directory::Exists("/store/Vorbelin/Saves"));
    EXPECT_EQ(File::TryGetLastWriteTime("/store/Vorbelin/Saves/a.sol"), 5);
    const auto files = Directory::GetFiles("/store/Vorbelin/Saves", false);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].FilePath, "/store/Vorbelin/Saves/a.sol");
    EXPECT_EQ(Directory::GetEntryNames("/store/Vorbelin/Saves"), std::vector<std::string>{"a.sol"});

    EXPECT_FALSE(Directory::Delete("/store/Vorbelin/", error));
    EXPECT_EQ(error, "The Vorbelin folder itself cannot be deleted.");
    EXPECT_FALSE(File::Move("/store/Vorbelin/Saves/a.sol", "/elsewhere/a.sol", error));
    EXPECT_EQ(error, "'/store/Vorbelin/Saves/a.sol' could not be renamed to '/elsewhere/a.sol'.");
    folder_.refuseDeletes = true;
    EXPECT_FALSE(File::Delete("/store/Vorbelin/Saves/a.sol", error));
    EXPECT_EQ(error, "The file '/store/Vorbelin/Saves/a.sol' could not be deleted.");
    EXPECT_TRUE(File::Delete("/store/Vorbelin/Saves/none.sol", error));
}

}  // namespace
