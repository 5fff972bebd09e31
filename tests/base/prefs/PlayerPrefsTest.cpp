// The settings store: values of each kind through the file, the file's order and
// escaping, malformed files, saving (once per change, disabled, atomic on failure)
// and use from several threads.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/prefs/PlayerPrefs.h"

namespace {

namespace fs = std::filesystem;

class PlayerPrefsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vorbelin-prefs-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        file = folder + "/PlayerPrefs.txt";
    }
    void TearDown() override
    {
        PlayerPrefsStore::SetSavingDisabled(false);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    void WriteFile(const std::string& text) const
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::string ReadFile() const
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    size_t FilesInFolder() const
    {
        return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}));
    }

    std::string folder;
    std::string file;
};

TEST_F(PlayerPrefsTest, ValuesOfEveryKindSurviveASaveAndAFreshLoad)
{
    {
        PlayerPrefsStore store(folder);
        store.SetInt("Vorbelin.Library.VSync", -7);
        store.SetFloat("Vorbelin.Player.Volume", 0.1f);
        store.SetString("Vorbelin.Library.Language", "tab\there\nnew line back\\slash\rcr");
        store.SetString("key\twith\\odd\nbytes", "");
        ASSERT_TRUE(store.Save());
    }
    PlayerPrefsStore reread(folder);
    EXPECT_EQ(reread.GetInt("Vorbelin.Library.VSync", 0), -7);
    EXPECT_EQ(reread.GetFloat("Vorbelin.Player.Volume", 0), 0.1f);
    EXPECT_EQ(reread.GetString("Vorbelin.Library.Language", ""), "tab\there\nnew line back\\slash\rcr");
    EXPECT_TRUE(reread.HasKey("key\twith\\odd\nbytes"));
    EXPECT_FALSE(reread.IsDirty());
}

TEST_F(PlayerPrefsTest, TheFileHoldsOneEscapedLinePerKeyInByteOrder)
{
    PlayerPrefsStore store(folder);
    store.SetString("b", "x\ty\nz\\");
    store.SetInt("B", 5);
    store.SetFloat("a.b", 0.1f);
    store.SetInt("\xc3\xa9", -2147483647 - 1);
    store.SetInt("a", 1);
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(ReadFile(),
              "i\tB\t5\n"
              "i\ta\t1\n"
              "f\ta.b\t0.100000001\n"
              "s\tb\tx\\ty\\nz\\\\\n"
              "i\t\xc3\xa9\t-2147483648\n");
}

TEST_F(PlayerPrefsTest, GettersAnswerOnlyForTheKindStored)
{
    PlayerPrefsStore store(folder);
    store.SetString("k", "5");
    EXPECT_EQ(store.GetInt("k", 42), 42);
    EXPECT_EQ(store.GetFloat("k", 1.5f), 1.5f);
    EXPECT_TRUE(store.HasKey("k"));
    EXPECT_FALSE(store.HasKey("other"));
    EXPECT_EQ(store.GetString("other", "fallback"), "fallback");

    store.SetInt("k", 9);  // another kind replaces the string
    EXPECT_EQ(store.GetString("k", "none"), "none");
    EXPECT_EQ(store.GetInt("k", 0), 9);
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(ReadFile(), "i\tk\t9\n");
}

TEST_F(PlayerPrefsTest, MalformedLinesAreSkippedAndTheRestLoads)
{
    WriteFile(
        "i\tcrlf\t12\r\n"
        "\n"
        "x\tunknown kind\t1\n"
        "i\tno second tab\n"
        "\ti\tleading tab\t3\n"
        "ii\tlong kind\t4\n"
        "i\tbig\t99999999999999999999\n"
        "i\tsmall\t-99999999999\n"
        "i\tjunk\t17abc\n"
        "i\tnone\tabc\n"
        "f\tjunk float\t2.5e1xyz\n"
        "f\thuge\t1e99\n"
        "s\tdup\tfirst\n"
        "s\tdup\tsecond\n"
        "s\tend\\\\\tends in backslash\\\n"
        "s\tlast line without feed\tok");
    PlayerPrefsStore store(folder);
    EXPECT_EQ(store.GetInt("crlf", 0), 12);
    EXPECT_FALSE(store.HasKey("unknown kind"));
    EXPECT_FALSE(store.HasKey("no second tab"));
    EXPECT_FALSE(store.HasKey("i"));
    EXPECT_FALSE(store.HasKey("long kind"));
    EXPECT_EQ(store.GetInt("big", 0), 2147483647);
    EXPECT_EQ(store.GetInt("small", 0), -2147483647 - 1);
    EXPECT_EQ(store.GetInt("junk", 0), 17);
    EXPECT_EQ(store.GetInt("none", 5), 0);
    EXPECT_EQ(store.GetFloat("junk float", 0), 25.0f);
    EXPECT_TRUE(std::isinf(store.GetFloat("huge", 0)));
    EXPECT_EQ(store.GetString("dup", ""), "second");
    EXPECT_EQ(store.GetString("end\\", ""), "ends in backslash\\");
    EXPECT_EQ(store.GetString("last line without feed", ""), "ok");
    EXPECT_EQ(store.Snapshot().size(), 10u);
}

TEST_F(PlayerPrefsTest, TheFileIsReadOnceAndAMissingFileIsAnEmptyStore)
{
    PlayerPrefsStore store(folder);
    EXPECT_FALSE(store.HasKey("a"));
    WriteFile("i\ta\t1\n");
    EXPECT_FALSE(store.HasKey("a"));  // loaded (as missing) already

    PlayerPrefsStore fresh(folder);
    EXPECT_EQ(fresh.GetInt("a", 0), 1);
    WriteFile("i\ta\t2\n");
    EXPECT_EQ(fresh.GetInt("a", 0), 1);
}

TEST_F(PlayerPrefsTest, WithoutAFolderTheSettingsStayInMemoryAndNothingIsWritten)
{
    std::filesystem::remove("PlayerPrefs.txt");
    PlayerPrefsStore store("");
    store.SetInt("a", 1);
    EXPECT_FALSE(store.Save());
    EXPECT_EQ(store.GetInt("a", 0), 1);
    EXPECT_FALSE(std::filesystem::exists("PlayerPrefs.txt"));
}

TEST_F(PlayerPrefsTest, TheFilePathJoinsTheFolderWithOneSlash)
{
    EXPECT_EQ(PlayerPrefsStore("").FilePath(), "");
    EXPECT_EQ(PlayerPrefsStore("/a/b").FilePath(), "/a/b/PlayerPrefs.txt");
    EXPECT_EQ(PlayerPrefsStore("/a/b/").FilePath(), "/a/b/PlayerPrefs.txt");
}

TEST_F(PlayerPrefsTest, ASaveWithoutAChangeWritesNothing)
{
    PlayerPrefsStore store(folder);
    store.SetInt("a", 1);
    ASSERT_TRUE(store.Save());
    WriteFile("changed behind the store\n");
    EXPECT_TRUE(store.Save());
    EXPECT_EQ(ReadFile(), "changed behind the store\n");

    store.SetInt("a", 1);  // an unchanged value still marks the store dirty
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(ReadFile(), "i\ta\t1\n");
}

TEST_F(PlayerPrefsTest, SavingDisabledLeavesTheFileAndKeepsTheStoreDirty)
{
    WriteFile("i\ta\t1\n");
    PlayerPrefsStore store(folder);
    store.SetInt("a", 2);
    PlayerPrefsStore::SetSavingDisabled(true);
    EXPECT_FALSE(store.Save());
    EXPECT_EQ(ReadFile(), "i\ta\t1\n");
    EXPECT_TRUE(store.IsDirty());
    PlayerPrefsStore::SetSavingDisabled(false);
    EXPECT_TRUE(store.Save());
    EXPECT_EQ(ReadFile(), "i\ta\t2\n");
}

TEST_F(PlayerPrefsTest, AFailedWriteKeepsTheOldFileAndTheNextSaveRetries)
{
    WriteFile("i\told\t1\n");
    PlayerPrefsStore store(folder);
    store.SetString("big", std::string(64 * 1024, 'x'));

    // The file-size limit makes the write itself fail part-way.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved1 = store.Save();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(saved1);
    EXPECT_EQ(ReadFile(), "i\told\t1\n");
    EXPECT_EQ(FilesInFolder(), 1u) << "the temporary file is left behind";
    EXPECT_TRUE(store.IsDirty());

    ASSERT_TRUE(store.Save());
    EXPECT_NE(ReadFile().find("i\told\t1\n"), std::string::npos);
    EXPECT_NE(ReadFile().find("s\tbig\t"), std::string::npos);
    EXPECT_EQ(FilesInFolder(), 1u);
}

TEST_F(PlayerPrefsTest, AFailedRenameKeepsWhatIsAtThePathAndLeavesNoTemporary)
{
    fs::create_directory(file);  // a folder where the file belongs: rename must fail
    fs::create_directory(file + "/inside");
    PlayerPrefsStore store(folder);
    store.SetInt("a", 1);
    EXPECT_FALSE(store.Save());
    EXPECT_TRUE(fs::is_directory(file + "/inside"));
    EXPECT_EQ(FilesInFolder(), 1u);
    EXPECT_TRUE(store.IsDirty());
}

TEST_F(PlayerPrefsTest, AMissingFolderFailsTheSaveWithoutThrowing)
{
    PlayerPrefsStore store(folder + "/does/not/exist");
    store.SetInt("a", 1);
    EXPECT_FALSE(store.Save());
    EXPECT_TRUE(store.IsDirty());
}

TEST_F(PlayerPrefsTest, AFileThatCouldNotBeReadIsTriedAgainAndItsSettingsAreKept)
{
    WriteFile("i\told\t1\n");
    PlayerPrefsStore store(folder);

    // No descriptor free: the first read fails the way a passing system fault would.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    struct rlimit none = saved;
    none.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    store.SetInt("new", 2);
    const bool hadOld = store.HasKey("old");
    const bool savedWithoutFile = store.Save();
    ::setrlimit(RLIMIT_NOFILE, &saved);

    EXPECT_FALSE(hadOld);
    EXPECT_FALSE(savedWithoutFile);
    EXPECT_EQ(ReadFile(), "i\told\t1\n");
    // The next operation reads the file; the value set meanwhile stays.
    EXPECT_EQ(store.GetInt("old", 0), 1);
    EXPECT_EQ(store.GetInt("new", 0), 2);
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(ReadFile(), "i\tnew\t2\ni\told\t1\n");
}

TEST_F(PlayerPrefsTest, AFilePastTheSizeLimitKeepsItsWholeLinesAndIsNeverReplaced)
{
    // The limit of 40 bytes cuts the third line in the middle.
    const std::string text = "s\tpadding\txxxxxxxxxx\n"  // 22 bytes
                             "i\tsecond\t7\n"            // 33
                             "s\tcut\tccccccccccccc\n"    // 54
                             "i\tlast\t9\n";
    WriteFile(text);

    PlayerPrefsStore store(folder, 40);
    EXPECT_EQ(store.GetInt("second", 0), 7);
    EXPECT_EQ(store.GetString("padding", ""), "xxxxxxxxxx");
    EXPECT_FALSE(store.HasKey("cut"));
    EXPECT_FALSE(store.HasKey("last"));
    store.SetInt("second", 8);
    EXPECT_FALSE(store.Save());
    EXPECT_TRUE(store.IsDirty());
    EXPECT_EQ(ReadFile(), text);
}

TEST_F(PlayerPrefsTest, AFileOfExactlyTheLimitIsReadWholeAndMayBeReplaced)
{
    WriteFile("i\ta\t1\ni\tk\t1");  // 13 bytes, the last line without its feed
    PlayerPrefsStore store(folder, 13);
    EXPECT_EQ(store.GetInt("k", 0), 1);
    store.SetInt("k", 2);
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(ReadFile(), "i\ta\t1\ni\tk\t2\n");
    EXPECT_EQ(PlayerPrefsStore::MaxFileBytes, 16u * 1024u * 1024u);
}

TEST_F(PlayerPrefsTest, APipeAtThePathNeitherBlocksTheStoreNorIsReplaced)
{
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    PlayerPrefsStore store(folder);
    store.SetString("k", "v");  // a blocking open would never come back
    EXPECT_EQ(store.GetString("k", ""), "v");
    EXPECT_FALSE(store.Save());
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST_F(PlayerPrefsTest, ThreadsMaySetGetAndSaveAtOnce)
{
    PlayerPrefsStore store(folder);
    constexpr int Threads = 4;
    constexpr int PerThread = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t) {
        workers.emplace_back([&store, t] {
            for (int i = 0; i < PerThread; ++i) {
                const std::string key = "t" + std::to_string(t) + "." + std::to_string(i);
                store.SetInt(key, i);
                if (store.GetInt(key, -1) != i) ADD_FAILURE() << key;
                store.SetString("shared", key);
                if (i % 50 == 0) store.Save();
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    ASSERT_TRUE(store.Save());

    PlayerPrefsStore reread(folder);
    EXPECT_EQ(reread.Snapshot().size(), static_cast<size_t>(Threads * PerThread + 1));
    for (int t = 0; t < Threads; ++t) EXPECT_EQ(reread.GetInt("t" + std::to_string(t) + ".199", -1), 199);
}

TEST_F(PlayerPrefsTest, TheProcessStoreFollowsItsFolder)
{
    PlayerPrefs::SetFolder(folder);
    PlayerPrefs::SetInt("Vorbelin.Library.BatterySaver", 1);
    PlayerPrefs::Save();
    EXPECT_EQ(ReadFile(), "i\tVorbelin.Library.BatterySaver\t1\n");
    PlayerPrefs::SetInt("unsaved", 1);
    PlayerPrefs::SetFolder(folder);  // the same folder: nothing is dropped
    EXPECT_TRUE(PlayerPrefs::HasKey("unsaved"));
    PlayerPrefs::SetFolder(folder + "/");  // another binding reads the file afresh
    EXPECT_EQ(PlayerPrefs::GetInt("Vorbelin.Library.BatterySaver", 0), 1);
    EXPECT_FALSE(PlayerPrefs::HasKey("unsaved"));
    PlayerPrefs::SetFolder("");
}

TEST(PlayerPrefsEscaping, EscapeAndUnescapeAreInverseAndUnknownEscapesKeepTheByte)
{
    const std::string raw = std::string("a\\b\tc\nd\re\0f", 12);
    EXPECT_EQ(PlayerPrefsStore::Escape(raw), std::string("a\\\\b\\tc\\nd\\re\0f", 16));
    EXPECT_EQ(PlayerPrefsStore::Unescape(PlayerPrefsStore::Escape(raw)), raw);
    EXPECT_EQ(PlayerPrefsStore::Unescape("\\q\\\\\\"), "q\\\\");
}

}  // namespace
