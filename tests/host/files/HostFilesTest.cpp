#include "host/files/HostFiles.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "tests/host/files/HostTestSupport.h"

namespace {

using namespace Platform;
using HostTest::NamesIn;
using HostTest::ReadText;
using HostTest::ScratchFolder;
using HostTest::WriteText;

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

bool Write(const std::string& path, const std::string& text) {
    return Files::WriteFileAtomic(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// ---- ToHostPath

TEST(HostPath, TurnsEveryBackslashIntoASlashAndKeepsTheRest) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"C:\\Games\\save.sol", "C:/Games/save.sol"},
        {"a/b\\c/", "a/b/c/"},
        {"\\\\server\\share", "//server/share"},
        {"Spielst\xC3\xA4nde\\\xE6\x97\xA5", "Spielst\xC3\xA4nde/\xE6\x97\xA5"},
    };
    for (const Case& c : cases) EXPECT_EQ(Files::ToHostPath(c.in), c.out) << c.in;
}

// ---- WriteFileAtomic

TEST(WriteFileAtomic, CreatesTheMissingFolderChainAndLeavesNoTemporaryBehind) {
    ScratchFolder scratch;
    const std::string path = scratch / "a/b/c/save.sol";
    ASSERT_TRUE(Write(path, "hello"));
    EXPECT_EQ(ReadText(path), "hello");
    EXPECT_EQ(NamesIn(scratch / "a/b/c"), std::vector<std::string>{"save.sol"});
}

TEST(WriteFileAtomic, ReplacesALongerOldContentWhole) {
    ScratchFolder scratch;
    const std::string path = scratch / "settings.json";
    ASSERT_TRUE(Write(path, "a much longer old content"));
    ASSERT_TRUE(Write(path, "new"));
    EXPECT_EQ(ReadText(path), "new");
    EXPECT_EQ(NamesIn(scratch.Path()), std::vector<std::string>{"settings.json"});
}

TEST(WriteFileAtomic, WritesAnEmptyFileFromZeroBytes) {
    ScratchFolder scratch;
    const std::string path = scratch / "empty.bin";
    WriteText(path, "old");
    ASSERT_TRUE(Files::WriteFileAtomic(path, nullptr, 0));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
}

TEST(WriteFileAtomic, AcceptsBackslashSeparators) {
    ScratchFolder scratch;
    ASSERT_TRUE(Write(scratch.Path() + "\\sub\\file.txt", "x"));
    EXPECT_EQ(ReadText(scratch / "sub/file.txt"), "x");
}

TEST(WriteFileAtomic, RefusesPathsWithANulByteOrMissingData) {
    ScratchFolder scratch;
    std::string withNul = scratch / "a";
    withNul.push_back('\0');
    withNul += "b";
    EXPECT_FALSE(Write(withNul, "x"));
    EXPECT_FALSE(Files::WriteFileAtomic(scratch / "c", nullptr, 3));
    EXPECT_FALSE(Write("", "x"));
    EXPECT_TRUE(NamesIn(scratch.Path()).empty());
}

TEST(WriteFileAtomic, FailsWhenTheParentIsAFile) {
    ScratchFolder scratch;
    WriteText(scratch / "file", "content");
    EXPECT_FALSE(Write(scratch / "file/inside.txt", "x"));
    EXPECT_EQ(ReadText(scratch / "file"), "content");
    EXPECT_EQ(NamesIn(scratch.Path()), std::vector<std::string>{"file"});
}

// Root ignores file modes, so the failure is made with the file-size limit: the
// write itself fails part way, which no permission check can stop.
TEST(WriteFileAtomic, AWriteThatFailsPartWayKeepsTheOldFileAndRemovesTheTemporary) {
    ScratchFolder scratch;
    const std::string path = scratch / "save.sol";
    WriteText(path, "old content");

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
    struct rlimit small = saved;
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

    std::string big(8192, 'n');
    bool written = Write(path, big);

    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    ::sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_FALSE(written);
    EXPECT_EQ(ReadText(path), "old content");
    EXPECT_EQ(NamesIn(scratch.Path()), std::vector<std::string>{"save.sol"});
}

TEST(WriteFileAtomic, AFailedReplaceKeepsTheTargetAndRemovesTheTemporary) {
    ScratchFolder scratch;
    // A folder holding a file cannot be replaced by a file.
    const std::string path = scratch / "taken";
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    WriteText(path + "/inside", "keep");
    EXPECT_FALSE(Write(path, "new"));
    EXPECT_EQ(ReadText(path + "/inside"), "keep");
    EXPECT_EQ(NamesIn(scratch.Path()), std::vector<std::string>{"taken"});
}

// Readers must only ever see one whole version while two writers race on one path.
TEST(WriteFileAtomic, ConcurrentWritersAndAReaderNeverSeeMixedOrPartialContent) {
    ScratchFolder scratch;
    const std::string path = scratch / "shared.bin";
    const std::string a(65536, 'A'), b(65536, 'B');
    ASSERT_TRUE(Write(path, a));

    std::atomic<bool> failedWrite{false};
    auto writer = [&](const std::string& content) {
        for (int i = 0; i < 40; ++i)
            if (!Write(path, content)) failedWrite = true;
    };
    std::thread first(writer, a), second(writer, b);
    int bad = 0;
    for (int i = 0; i < 200; ++i) {
        std::vector<uint8_t> bytes;
        if (!Files::ReadFile(path, bytes)) {
            ++bad;
            continue;
        }
        std::string text(bytes.begin(), bytes.end());
        if (text != a && text != b) ++bad;
    }
    first.join();
    second.join();
    EXPECT_FALSE(failedWrite.load());
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(NamesIn(scratch.Path()), std::vector<std::string>{"shared.bin"});
}

// ---- ReadFile

TEST(ReadFile, ReadsEmptyAndLargeFilesWhole) {
    ScratchFolder scratch;
    WriteText(scratch / "empty", "");
    std::vector<uint8_t> bytes = {1, 2, 3};
    ASSERT_TRUE(Files::ReadFile(scratch / "empty", bytes));
    EXPECT_TRUE(bytes.empty());

    std::string large(3 * 1024 * 1024 + 7, '\0');
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 131 + i / 4096) & 0xFF);
    WriteText(scratch / "large", large);
    ASSERT_TRUE(Files::ReadFile(scratch / "large", bytes));
    EXPECT_EQ(bytes, Bytes(large));
}

TEST(ReadFile, FailsWithoutTouchingTheBytesForWhatIsNotAReadableFile) {
    ScratchFolder scratch;
    ASSERT_EQ(::mkdir((scratch / "folder").c_str(), 0700), 0);
    // A FIFO without a writer would block a plain open.
    ASSERT_EQ(::mkfifo((scratch / "fifo").c_str(), 0600), 0);
    std::string withNul = scratch / "x";
    withNul.push_back('\0');
    for (const std::string& path : {scratch / "missing", scratch / "folder", scratch / "fifo", withNul, std::string()}) {
        std::vector<uint8_t> bytes = {7, 8};
        EXPECT_FALSE(Files::ReadFile(path, bytes)) << path;
        EXPECT_EQ(bytes, (std::vector<uint8_t>{7, 8})) << path;
    }
}

TEST(ReadOwnProgram, ReadsTheRunningExecutable) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(Files::ReadOwnProgram(bytes));
    struct stat st {};
    ASSERT_EQ(::stat("/proc/self/exe", &st), 0);
    EXPECT_EQ(bytes.size(), static_cast<size_t>(st.st_size));
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "\x7F" "ELF");
}

// ---- PathExists, EnsureDirectory, DeletePath

TEST(PathExists, FollowsLinksAndRejectsMalformedPaths) {
    ScratchFolder scratch;
    WriteText(scratch / "file", "x");
    ASSERT_EQ(::mkdir((scratch / "folder").c_str(), 0700), 0);
    ASSERT_EQ(::symlink((scratch / "file").c_str(), (scratch / "link").c_str()), 0);
    ASSERT_EQ(::symlink((scratch / "gone").c_str(), (scratch / "dangling").c_str()), 0);
    std::string withNul = scratch / "file";
    withNul.push_back('\0');
    struct Case {
        std::string path;
        bool exists;
    } cases[] = {
        {scratch / "file", true},   {scratch / "folder", true}, {scratch / "link", true},
        {scratch / "dangling", false}, {scratch / "missing", false}, {"/", true},
        {withNul, false},           {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(Files::PathExists(c.path), c.exists) << c.path;
}

TEST(EnsureDirectory, CreatesTheWholeChainAndAcceptsAnExistingFolder) {
    ScratchFolder scratch;
    const std::string path = scratch / "one/two/three";
    ASSERT_TRUE(Files::EnsureDirectory(path));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_TRUE(Files::EnsureDirectory(path + "/"));
    EXPECT_TRUE(Files::EnsureDirectory(scratch.Path()));
}

TEST(EnsureDirectory, AnswersFalseOnAFileAndLeavesItAlone) {
    ScratchFolder scratch;
    WriteText(scratch / "file", "content");
    EXPECT_FALSE(Files::EnsureDirectory(scratch / "file"));
    EXPECT_FALSE(Files::EnsureDirectory(scratch / "file/below"));
    EXPECT_EQ(ReadText(scratch / "file"), "content");
}

TEST(DeletePath, RemovesFilesLinksAndEmptyFoldersOnly) {
    ScratchFolder scratch;
    WriteText(scratch / "file", "x");
    WriteText(scratch / "readonly", "x");
    ASSERT_EQ(::chmod((scratch / "readonly").c_str(), 0444), 0);
    ASSERT_EQ(::mkdir((scratch / "empty").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((scratch / "full").c_str(), 0700), 0);
    WriteText(scratch / "full/inside", "x");
    WriteText(scratch / "target", "x");
    ASSERT_EQ(::symlink((scratch / "target").c_str(), (scratch / "link").c_str()), 0);

    struct Case {
        const char* name;
        bool removed;
    } cases[] = {{"file", true}, {"readonly", true}, {"empty", true}, {"full", false}, {"link", true}, {"missing", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(Files::DeletePath(scratch / c.name), c.removed) << c.name;
        struct stat st {};
        EXPECT_EQ(::lstat((scratch / c.name).c_str(), &st) == 0, std::string(c.name) == "full") << c.name;
    }
    // The link went, its target stayed; the full folder kept its file.
    EXPECT_EQ(ReadText(scratch / "target"), "x");
    EXPECT_EQ(ReadText(scratch / "full/inside"), "x");
}

// ---- ListDirectory

TEST(ListDirectory, DescribesFilesFoldersAndLinks) {
    ScratchFolder scratch;
    const std::string unicode = "Spielst\xC3\xA4nde \xE2\x9C\x93 \xE6\x97\xA5\xE6\x9C\xAC.sol";
    WriteText(scratch / "five.txt", "12345");
    WriteText(scratch / unicode, "abc");
    ASSERT_EQ(::mkdir((scratch / "sub").c_str(), 0700), 0);
    ASSERT_EQ(::symlink((scratch / "sub").c_str(), (scratch / "sublink").c_str()), 0);
    ASSERT_EQ(::symlink((scratch / "gone").c_str(), (scratch / "dangling").c_str()), 0);
    // 2009-02-13 23:31:30.123456789 UTC.
    struct timespec times[2] = {{1234567890, 123456789}, {1234567890, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (scratch / "five.txt").c_str(), times, 0), 0);
    struct timespec folderTimes[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (scratch / "sub").c_str(), folderTimes, 0), 0);

    // A trailing slash on the folder must not double the separator in entry paths.
    std::vector<DirectoryEntry> entries = Files::ListDirectory(scratch.Path() + "/");
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    ASSERT_EQ(entries.size(), 5u);

    struct Expected {
        std::string name;
        bool isDirectory;
        uint64_t size;
        int64_t modifiedMs;  // -1: any time after 2020
    } expected[] = {
        {unicode, false, 3, -1},
        {"dangling", false, UnknownFileSize, 0},
        {"five.txt", false, 5, 1234567890123},
        {"sub", true, 0, 1000000000000},
        {"sublink", true, 0, 1000000000000},
    };
    std::sort(std::begin(expected), std::end(expected), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (size_t i = 0; i < entries.size(); ++i) {
        const DirectoryEntry& e = entries[i];
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(e.name, expected[i].name);
        EXPECT_EQ(e.path, scratch.Path() + "/" + expected[i].name);
        EXPECT_EQ(e.isDirectory, expected[i].isDirectory);
        EXPECT_EQ(e.size, expected[i].size);
        if (expected[i].modifiedMs >= 0) EXPECT_EQ(e.modifiedMs, expected[i].modifiedMs);
        else EXPECT_GT(e.modifiedMs, 1577836800000);
    }
}

TEST(ListDirectory, GivesNothingForWhatIsNotAnOpenableFolder) {
    ScratchFolder scratch;
    WriteText(scratch / "file", "x");
    EXPECT_TRUE(Files::ListDirectory(scratch / "missing").empty());
    EXPECT_TRUE(Files::ListDirectory(scratch / "file").empty());
    EXPECT_TRUE(Files::ListDirectory("").empty());
    ASSERT_EQ(::mkdir((scratch / "empty").c_str(), 0700), 0);
    EXPECT_TRUE(Files::ListDirectory(scratch / "empty").empty());
}

TEST(HostFiles, UnicodeNamesRoundTripThroughEveryOperation) {
    ScratchFolder scratch;
    const std::string folder = scratch / "\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B";  // Игры
    const std::string path = folder + "/\xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x96 \xF0\x9F\x8E\xAE.sol";
    ASSERT_TRUE(Write(path, "data"));
    EXPECT_TRUE(Files::PathExists(path));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(Files::ReadFile(path, bytes));
    EXPECT_EQ(bytes, Bytes("data"));
    std::vector<DirectoryEntry> entries = Files::ListDirectory(folder);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].path, path);
    EXPECT_TRUE(Files::DeletePath(path));
    EXPECT_TRUE(Files::DeletePath(folder));
    EXPECT_FALSE(Files::PathExists(folder));
}

}  // namespace
