// The shared-object store: names to files, reading back, the writer thread, quotas,
// clearing, legacy saves, and saves that survive a process killed in mid-write.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/io/File.h"
#include "base/text/Utf.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "storage/SharedObjectStore.h"
#include "storage/StoragePaths.h"

namespace {

namespace fs = std::filesystem;
using Script::PersistedValue;
using Script::PersistedValuePtr;
using Bytes = std::vector<uint8_t>;

class SaveStore : public testing::Test {
protected:
    void SetUp() override {
        root_ = (fs::temp_directory_path() / ("vorbelin-store-" + std::to_string(::getpid()) + "-" +
                                              testing::UnitTest::GetInstance()->current_test_info()->name()))
                    .string();
        fs::remove_all(root_);
        fs::create_directories(root_);
        diagnostics_ = std::make_shared<SwfDiagnostics>();
        diagnostics_->verbosity = 0;  // warnings are recorded, not logged
    }
    void TearDown() override {
        SharedObjectStore::WaitForPendingWrites();
        fs::remove_all(root_);
    }

    std::string Dir(const std::string& game) const { return root_ + "/" + game; }
    int32_t Warned(const std::string& message) const {
        return diagnostics_->IssueCount(SwfDiagnostics::Category::Network, message);
    }
    static Bytes Contents(const std::string& path) {
        std::vector<uint8_t> bytes;
        File::ReadAllBytes(path, bytes, File::NoSizeLimit);
        return bytes;
    }
    static void Put(const std::string& path, const Bytes& bytes) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    static PersistedValuePtr Score(double score) {
        auto value = PersistedValue::NewObject();
        value->members->Set(u"score", PersistedValue::FromNumber(score));
        return value;
    }
    static double ScoreOf(const PersistedValuePtr& value) {
        if (!value || !value->members) return -1;
        const PersistedValuePtr* found = value->members->FindValue(u"score");
        return found ? (*found)->number : -1;
    }

    std::string root_;
    std::shared_ptr<SwfDiagnostics> diagnostics_;
};

TEST_F(SaveStore, NamesMapToFilesInsideTheSaveDirectoryOnly) {
    const std::string base = Path::GetFullPath(Dir("g"));
    const std::string sep(1, Path::Separator);
    struct Case {
        std::u16string name;
        std::string file;  // "" for no file
        bool warned;
    } cases[] = {
        {u"level1", "level1.sol", false},
        {u"world/level1", "world" + sep + "level1.sol", false},
        {u"world\\level1", "world" + sep + "level1.sol", false},
        {u"scores.sol", "scores.sol", false},
        {u"Scores.SOL", "Scores.SOL", false},
        {u"a//b", "a" + sep + "b.sol", false},
        {u"a/??", "a" + sep + "SharedObject.sol", false},
        {u"con", "_con.sol", false},
        {u"  x: y*  ", "x y.sol", false},
        {u"a/./b", "", true},
        {u"../x", "", true},
        {u"a/ .. /x", "", true},
        {u"   ", "", false},
        {u"//", "", false},
    };
    for (const Case& c : cases) {
        auto mapped = SharedObjectStore::MapNameToFile(Dir("g"), c.name, diagnostics_);
        if (c.file.empty()) {
            EXPECT_FALSE(mapped.has_value()) << Utf16ToUtf8(c.name);
        } else {
            EXPECT_EQ(mapped.value_or("(none)"), base + sep + c.file) << Utf16ToUtf8(c.name);
        }
        const std::string warning = "SharedObject name '" + Utf16ToUtf8(c.name) + "' contains an invalid path segment.";
        EXPECT_EQ(Warned(warning), c.warned ? 1 : 0) << Utf16ToUtf8(c.name);
    }
    // A name the store refuses reads as an empty object and cannot be flushed.
    EXPECT_EQ(SharedObjectStore::GetLocal(Dir("g"), u"../x", u"", diagnostics_)->members->Count(), 0);
    EXPECT_FALSE(SharedObjectStore::Flush(Dir("g"), u"../x", Score(1), diagnostics_, false));
    EXPECT_FALSE(fs::exists(root_ + "/x.sol"));
}

TEST_F(SaveStore, ASaveIsReadBackByItsOwnGameAndNoOther) {
    ASSERT_TRUE(SharedObjectStore::Flush(Dir("alpha"), u"slot", Score(42), diagnostics_, false));
    EXPECT_EQ(ScoreOf(SharedObjectStore::GetLocal(Dir("alpha"), u"slot", u"", diagnostics_)), 42);
    EXPECT_EQ(SharedObjectStore::GetLocal(Dir("beta"), u"slot", u"", diagnostics_)->members->Count(), 0);
    EXPECT_EQ(SharedObjectStore::GetLocal(Dir("alpha"), u"other", u"", diagnostics_)->members->Count(), 0);
    // No temporary is left beside the save.
    EXPECT_EQ(fs::directory_iterator(Dir("alpha")) == fs::directory_iterator(), false);
    for (const auto& entry : fs::directory_iterator(Dir("alpha"))) EXPECT_EQ(entry.path().filename(), "slot.sol");
}

TEST_F(SaveStore, TheLatestOfRepeatedFlushesIsWhatIsStored) {
    for (int i = 1; i <= 20; ++i) ASSERT_TRUE(SharedObjectStore::Flush(Dir("g"), u"s", Score(i), diagnostics_, false));
    SharedObjectStore::WaitForPendingWrites();
    EXPECT_EQ(Contents(Dir("g") + "/s.sol"), SharedObjectStore::Serialize(Score(20)));
}

TEST_F(SaveStore, SizesAndThePerObjectQuota) {
    EXPECT_EQ(SharedObjectStore::GetSize(nullptr), 0);
    EXPECT_EQ(SharedObjectStore::GetSize(PersistedValue::NewObject()), 0);
    ASSERT_TRUE(SharedObjectStore::Flush(Dir("g"), u"empty", PersistedValue::NewObject(), diagnostics_, false));
    SharedObjectStore::WaitForPendingWrites();
    EXPECT_EQ(fs::file_size(Dir("g") + "/empty.sol"), 9u);

    // 4 (format) + 1 (tag) + 4 (count) + bytes = exactly the quota.
    auto exact = PersistedValue::FromBytes(Bytes(1048576 - 9, 0xAB));
    EXPECT_EQ(SharedObjectStore::GetSize(exact), 1048576);
    EXPECT_TRUE(SharedObjectStore::Flush(Dir("g"), u"exact", exact, diagnostics_, false));
    auto over = PersistedValue::FromBytes(Bytes(1048576 - 8, 0xAB));
    EXPECT_FALSE(SharedObjectStore::Flush(Dir("g"), u"over", over, diagnostics_, false));
    EXPECT_EQ(Warned("SharedObject 'over' exceeds the 1048576 byte per-object quota (1048577 bytes); it was not saved."), 1);
    SharedObjectStore::WaitForPendingWrites();
    EXPECT_TRUE(fs::exists(Dir("g") + "/exact.sol"));
    EXPECT_FALSE(fs::exists(Dir("g") + "/over.sol"));
}

TEST_F(SaveStore, UnchangedContentIsSkippedUntilTheSaveIsCleared) {
    const std::string file = Dir("g") + "/s.sol";
    ASSERT_TRUE(SharedObjectStore::Flush(Dir("g"), u"s", Score(5), diagnostics_, false));
    SharedObjectStore::WaitForPendingWrites();
    fs::remove(file);
    EXPECT_TRUE(SharedObjectStore::Flush(Dir("g"), u"s", Score(5), diagnostics_, true));
    SharedObjectStore::WaitForPendingWrites();
    EXPECT_FALSE(fs::exists(file));  // skipped: same content as last queued

    SharedObjectStore::Clear(Dir("g"), u"s", u"", diagnostics_);
    EXPECT_TRUE(SharedObjectStore::Flush(Dir("g"), u"s", Score(5), diagnostics_, true));
    SharedObjectStore::WaitForPendingWrites();
    EXPECT_TRUE(fs::exists(file));
    SharedObjectStore::Clear(Dir("g"), u"s", u"", diagnostics_);
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(SaveStore, TheFolderQuotaRefusesASaveThatWouldPassItAndDeletesNone) {
    const std::string game = Dir("g");
    const Bytes mebibyte(1048576, 1);
    for (int i = 0; i < 9; ++i) Put(game + "/old" + std::to_string(i) + (i == 3 ? ".SOL" : ".sol"), mebibyte);
    Put(game + "/sub/deep.sol", Bytes(1048576 - 150, 1));
    Put(game + "/notes.txt", mebibyte);  // not a save: not counted
    // 10 MiB - 150 bytes in saves: a 100-byte save fits, a second one does not.
    ASSERT_TRUE(SharedObjectStore::Flush(game, u"first", PersistedValue::FromBytes(Bytes(91, 2)), diagnostics_, false));
    SharedObjectStore::WaitForPendingWrites();
    EXPECT_EQ(fs::file_size(game + "/first.sol"), 100u);
    EXPECT_FALSE(SharedObjectStore::Flush(game, u"second", PersistedValue::FromBytes(Bytes(91, 2)), diagnostics_, false));
    SharedObjectStore::WaitForPendingWrites();
    EXPECT_FALSE(fs::exists(game + "/second.sol"));
    EXPECT_EQ(Warned("SharedObject 'second' was not saved: with it, this game's saves would exceed the 10485760 byte "
                     "quota (10485710 bytes in other saves). No other save was deleted."),
              1);
    // Rewriting a save counts it at its new size only.
    EXPECT_TRUE(SharedObjectStore::Flush(game, u"first", PersistedValue::FromBytes(Bytes(91, 3)), diagnostics_, false));
    SharedObjectStore::WaitForPendingWrites();
    for (int i = 0; i < 9; ++i) EXPECT_TRUE(fs::exists(game + "/old" + std::to_string(i) + (i == 3 ? ".SOL" : ".sol"))) << i;
    EXPECT_TRUE(fs::exists(game + "/sub/deep.sol"));
    EXPECT_TRUE(fs::exists(game + "/notes.txt"));
}

TEST_F(SaveStore, ALeftoverTemporaryWithoutItsSaveIsMovedIntoPlace) {
    Put(Dir("g") + "/s.sol.tmp", SharedObjectStore::Serialize(Score(9)));
    EXPECT_EQ(ScoreOf(SharedObjectStore::GetLocal(Dir("g"), u"s", u"", diagnostics_)), 9);
    EXPECT_TRUE(fs::exists(Dir("g") + "/s.sol"));
    EXPECT_FALSE(fs::exists(Dir("g") + "/s.sol.tmp"));
    // Beside a whole save, a temporary is a write that never finished: the save wins.
    Put(Dir("g") + "/s.sol.tmp", SharedObjectStore::Serialize(Score(10)));
    EXPECT_EQ(ScoreOf(SharedObjectStore::GetLocal(Dir("g"), u"s", u"", diagnostics_)), 9);
}

// A first write cut off part-way leaves a temporary that may still parse (short byte
// arrays read as what is there): it must not become the save, and the next write replaces it.
TEST_F(SaveStore, ACutOffTemporaryWithoutItsSaveIsNotTakenForOne) {
    auto value = Score(7);
    value->members->Set(u"blob", PersistedValue::FromBytes(Bytes(5000, 0x5A)));
    const Bytes whole = SharedObjectStore::Serialize(value);
    const std::string file = Path::GetFullPath(Dir("g")) + Path::Separator + "s.sol";
    for (const size_t cut : {size_t{3}, size_t{9}, whole.size() / 2, whole.size() - 1}) {
        SCOPED_TRACE(cut);
        Put(file + ".tmp", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
        EXPECT_EQ(SharedObjectStore::GetLocal(Dir("g"), u"s", u"", diagnostics_)->members->Count(), 0);
        EXPECT_FALSE(fs::exists(file));
    }
    EXPECT_EQ(diagnostics_->DistinctIssueCount(), 0);
    ASSERT_TRUE(SharedObjectStore::Flush(Dir("g"), u"s", value, diagnostics_, false));
    SharedObjectStore::WaitForPendingWrites();
    EXPECT_EQ(Contents(file), whole);
    EXPECT_FALSE(fs::exists(file + ".tmp"));
}

TEST_F(SaveStore, DamagedFilesReadAsFreshObjectsAndAreLeftUntouched) {
    struct Case {
        Bytes file;
        std::string warning;  // after "SharedObject 's' "
    } cases[] = {
        {{2, 0, 0, 0, 5, 0, 0, 0, 0}, "uses format 2; a fresh object was returned."},
        {{0xFF, 0xFF, 0xFF, 0xFF}, "uses format -1; a fresh object was returned."},
        {{1, 0}, "could not be read from '@' (EndOfStreamException: Unable to read beyond the end of the stream.); "
                 "a fresh object was returned."},
        {{1, 0, 0, 0, 4, 0x80, 0x80, 0x80, 0x80, 0x80},
         "could not be read from '@' (FormatException: Too many bytes in what should have been a 7-bit encoded "
         "integer.); a fresh object was returned."},
        // Larger than any save: not taken into memory.
        {[] {
             Bytes huge(SharedObjectStore::MaxFileSize + 1, 0);
             huge[0] = 1;
             huge[4] = 5;
             return huge;
         }(),
         "could not be read from '@' (IOException: The file is 10485761 bytes long; a save holds at most "
         "10485760.); a fresh object was returned."},
    };
    const std::string path = Path::GetFullPath(Dir("g")) + Path::Separator + "s.sol";
    for (const Case& c : cases) {
        Put(Dir("g") + "/s.sol", c.file);
        const PersistedValuePtr value = SharedObjectStore::GetLocal(Dir("g"), u"s", u"", diagnostics_);
        ASSERT_EQ(value->kind, PersistedValue::Object);
        EXPECT_EQ(value->members->Count(), 0);
        std::string warning = "SharedObject 's' " + c.warning;
        if (const size_t at = warning.find('@'); at != std::string::npos) warning.replace(at, 1, path);
        EXPECT_EQ(Warned(warning), 1) << warning;
        EXPECT_TRUE(Contents(Dir("g") + "/s.sol") == c.file) << "the damaged file is left as it was";
        EXPECT_EQ(SharedObjectStore::LoadFromPath(Dir("g") + "/s.sol"), nullptr);
    }
    EXPECT_EQ(SharedObjectStore::LoadFromPath(Dir("g") + "/missing.sol"), nullptr);
}

TEST_F(SaveStore, LegacySavesAreCarriedOverAndClearedWithTheNewFile) {
    const std::string storage = root_ + "/storage";
    StoragePaths::SetFolders(storage, root_ + "/temp", "");
    const std::optional<std::string> legacy = SharedObjectStore::LegacyFilePath(u"site.com/game..swf:slot");
    ASSERT_TRUE(legacy.has_value());
    EXPECT_EQ(*legacy, Path::Combine(Path::Combine(Path::Combine(storage, "Vorbelin"), "SharedObjects"),
                                     "site.com_game_swf_slot.vblso"));
    Put(*legacy, SharedObjectStore::Serialize(Score(77)));

    EXPECT_EQ(ScoreOf(SharedObjectStore::GetLocal(Dir("g"), u"slot", u"site.com/game..swf:slot", diagnostics_)), 77);
    SharedObjectStore::WaitForPendingWrites();
    EXPECT_EQ(Contents(Dir("g") + "/slot.sol"), SharedObjectStore::Serialize(Score(77)));
    EXPECT_TRUE(fs::exists(*legacy));
    SharedObjectStore::Clear(Dir("g"), u"slot", u"site.com/game..swf:slot", diagnostics_);
    EXPECT_FALSE(fs::exists(Dir("g") + "/slot.sol"));
    EXPECT_FALSE(fs::exists(*legacy));
    StoragePaths::SetFolders("", "", "");
}

TEST_F(SaveStore, ABlankSaveDirectoryMeansTheLegacyFolderOrNothing) {
    StoragePaths::SetFolders("", "", "");
    EXPECT_FALSE(SharedObjectStore::MapNameToFile(" ", u"s", diagnostics_).has_value());
    StoragePaths::SetFolders(root_ + "/storage", "", "");
    const std::string legacy = Path::Combine(Path::Combine(root_ + "/storage", "Vorbelin"), "SharedObjects");
    EXPECT_EQ(SharedObjectStore::MapNameToFile(" ", u"s", diagnostics_),
              Path::GetFullPath(legacy) + Path::Separator + "s.sol");
    StoragePaths::SetFolders("", "", "");
    EXPECT_EQ(diagnostics_->DistinctIssueCount(), 0);
}

// Writes that fail part-way (a full disk, a temporary that cannot be made, a folder that
// cannot be made) leave the old save as it was and no temporary behind; the next flush
// writes again even when its content equals the failed one.
TEST_F(SaveStore, AFailedWriteKeepsTheOldSaveAndTheNextFlushRetries) {
    struct Case {
        const char* what;
        std::string game;
        std::function<void(const std::string& file)> breakIt;
        std::function<void(const std::string& file)> mendIt;
    };
    const std::vector<Case> cases = {
        {"disk full", "full",
         [](const std::string& file) { fs::create_symlink("/dev/full", file + ".tmp"); },
         [](const std::string& file) { fs::remove(file + ".tmp"); }},
        {"temporary is a folder", "folder",
         [](const std::string& file) { fs::create_directories(file + ".tmp/x"); },
         [](const std::string& file) { fs::remove_all(file + ".tmp"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = Path::GetFullPath(Dir(c.game)) + Path::Separator + "s.sol";
        ASSERT_TRUE(SharedObjectStore::Flush(Dir(c.game), u"s", Score(1), diagnostics_, false));
        SharedObjectStore::WaitForPendingWrites();
        const Bytes old = Contents(file);
        ASSERT_EQ(old, SharedObjectStore::Serialize(Score(1)));

        c.breakIt(file);
        EXPECT_TRUE(SharedObjectStore::Flush(Dir(c.game), u"s", Score(2), diagnostics_, false)) << "queued";
        SharedObjectStore::WaitForPendingWrites();
        EXPECT_EQ(Contents(file), old) << "the old save survives the failed write";
        EXPECT_EQ(ScoreOf(SharedObjectStore::GetLocal(Dir(c.game), u"s", u"", diagnostics_)), 1);

        c.mendIt(file);
        EXPECT_TRUE(SharedObjectStore::Flush(Dir(c.game), u"s", Score(2), diagnostics_, true));
        SharedObjectStore::WaitForPendingWrites();
        EXPECT_EQ(Contents(file), SharedObjectStore::Serialize(Score(2))) << "the failed content was not taken as written";
        EXPECT_FALSE(fs::exists(fs::symlink_status(file + ".tmp")));
    }

    // A save folder below a regular file can never be made: nothing is written, nothing breaks.
    Put(root_ + "/blocker", Bytes{1});
    const std::string below = root_ + "/blocker/game";
    EXPECT_TRUE(SharedObjectStore::Flush(below, u"s", Score(3), diagnostics_, false));
    SharedObjectStore::WaitForPendingWrites();
    EXPECT_EQ(SharedObjectStore::GetLocal(below, u"s", u"", diagnostics_)->members->Count(), 0);
    EXPECT_EQ(Contents(root_ + "/blocker"), Bytes{1});
}

TEST_F(SaveStore, OverLongNamesStillSaveAndStayApart) {
    const std::u16string first = std::u16string(400, u'x') + u"1";
    const std::u16string second = std::u16string(400, u'x') + u"2";
    ASSERT_TRUE(SharedObjectStore::Flush(Dir("g"), first, Score(1), diagnostics_, false));
    ASSERT_TRUE(SharedObjectStore::Flush(Dir("g"), second, Score(2), diagnostics_, false));
    SharedObjectStore::WaitForPendingWrites();
    EXPECT_EQ(ScoreOf(SharedObjectStore::GetLocal(Dir("g"), first, u"", diagnostics_)), 1);
    EXPECT_EQ(ScoreOf(SharedObjectStore::GetLocal(Dir("g"), second, u"", diagnostics_)), 2);
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(Dir("g"))) {
        ++files;
        EXPECT_LE(entry.path().filename().string().size(), 255u);
    }
    EXPECT_EQ(files, 2u);
}

// A child process saves two alternating contents as fast as it can and is killed at a
// random moment; whatever is on disk afterwards must read as one of them, whole.
TEST_F(SaveStore, AKilledWriterNeverLeavesATornSave) {
    const std::string dir = Dir("g");
    const std::string path = Path::GetFullPath(dir) + Path::Separator + "slot.sol";
    auto first = PersistedValue::FromBytes(Bytes(1000000, 0x11));
    auto second = PersistedValue::FromBytes(Bytes(700000, 0x22));
    first = [&] {
        auto v = PersistedValue::NewObject();
        v->members->Set(u"score", PersistedValue::FromNumber(1));
        v->members->Set(u"blob", first);
        return v;
    }();
    second = [&] {
        auto v = PersistedValue::NewObject();
        v->members->Set(u"score", PersistedValue::FromNumber(2));
        v->members->Set(u"blob", second);
        return v;
    }();
    const Bytes firstBytes = SharedObjectStore::Serialize(first);
    const Bytes secondBytes = SharedObjectStore::Serialize(second);
    ASSERT_TRUE(SharedObjectStore::Flush(dir, u"slot", first, diagnostics_, false));
    SharedObjectStore::WaitForPendingWrites();

    std::mt19937 random(12345);
    for (int round = 0; round < 20; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Only this thread exists in the child: it runs the writer's own write directly,
            // and says so once the first write is done, so that the kill lands among writes.
            ::close(ready[0]);
            for (uint64_t i = 0;; ++i) {
                const Bytes& bytes = (i % 2) ? secondBytes : firstBytes;
                SharedObjectStore::WriteFileAtomically(path, u"slot", bytes, static_cast<int64_t>(bytes.size()));
                if (i == 0) {
                    const char go = 1;
                    (void)!::write(ready[1], &go, 1);
                }
            }
        }
        ::close(ready[1]);
        char go = 0;
        EXPECT_EQ(::read(ready[0], &go, 1), 1);
        ::close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);

        const Bytes raw = Contents(path);
        // The save existed before the child started, so it is always there, whole.
        EXPECT_TRUE(raw == firstBytes || raw == secondBytes) << "round " << round << ": " << raw.size() << " bytes";
        const double score = ScoreOf(SharedObjectStore::GetLocal(dir, u"slot", u"", diagnostics_));
        EXPECT_TRUE(score == 1 || score == 2) << "round " << round << " read " << score;
        EXPECT_EQ(diagnostics_->DistinctIssueCount(), 0) << "round " << round;
    }
}

// The same, starting from no save at all, so that some kills land inside the very first
// write: whatever the store reads afterwards is one of the written contents whole, or
// nothing when no write had finished; a cut-off temporary is never taken for a save.
TEST_F(SaveStore, AWriterKilledFromTheFirstWriteOnLeavesAWholeSaveOrNone) {
    const std::string dir = Dir("g");
    const std::string path = Path::GetFullPath(dir) + Path::Separator + "slot.sol";
    const auto make = [](double score, size_t size, uint8_t fill) {
        auto v = PersistedValue::NewObject();
        v->members->Set(u"score", PersistedValue::FromNumber(score));
        v->members->Set(u"blob", PersistedValue::FromBytes(Bytes(size, fill)));
        return SharedObjectStore::Serialize(v);
    };
    const Bytes payloads[2] = {make(1, 1000000, 0x11), make(2, 30000, 0x22)};

    std::mt19937 random(20261218);
    int torn = 0;  // rounds that left a temporary cut off part-way
    int absent = 0;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Half the rounds kill within the first few ms, where the first write still runs.
        const auto delay = std::chrono::microseconds(round % 2 ? 3000 + random() % 97000 : random() % 600);
        int started[2];
        int finished[2];
        ASSERT_EQ(::pipe(started), 0);
        ASSERT_EQ(::pipe2(finished, O_NONBLOCK), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Only this thread exists here: it runs the writer thread's own write and
            // nothing else, and gives up by itself should the parent never kill it.
            const char one = 1;
            (void)!::write(started[1], &one, 1);
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            for (uint64_t i = 0; std::chrono::steady_clock::now() < end; ++i) {
                const Bytes& bytes = payloads[i % 2];
                SharedObjectStore::WriteFileNow(path, u"slot", bytes, static_cast<int64_t>(bytes.size()));
                if (i == 0) (void)!::write(finished[1], &one, 1);
            }
            ::_exit(0);
        }
        ::close(started[1]);
        ::close(finished[1]);
        char go = 0;
        EXPECT_EQ(::read(started[0], &go, 1), 1);
        std::this_thread::sleep_for(delay);
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const bool wroteOnce = ::read(finished[0], &go, 1) == 1;
        ::close(started[0]);
        ::close(finished[0]);
        if (fs::exists(path + ".tmp")) {
            const Bytes left = Contents(path + ".tmp");
            if (left != payloads[0] && left != payloads[1]) ++torn;
        }

        const PersistedValuePtr read = SharedObjectStore::GetLocal(dir, u"slot", u"", diagnostics_);
        if (!fs::exists(path)) {
            ++absent;
            EXPECT_FALSE(wroteOnce) << "a finished write was lost";
            EXPECT_EQ(read->members->Count(), 0);
        } else {
            const Bytes raw = Contents(path);
            const bool whole = raw == payloads[0] || raw == payloads[1];
            EXPECT_TRUE(whole) << raw.size() << " bytes";
            EXPECT_EQ(ScoreOf(read), raw == payloads[0] ? 1 : raw == payloads[1] ? 2 : -2);
        }
        EXPECT_EQ(diagnostics_->DistinctIssueCount(), 0);
    }
    // How often each case came up depends on the machine's timing: recorded, not asserted.
    RecordProperty("CutTemporaries", torn);
    RecordProperty("RoundsWithoutSave", absent);
}

}  // namespace
