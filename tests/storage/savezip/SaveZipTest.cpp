// Save export and import through one zip: exact round trips, and the refusal of
// damaged, hostile and oversized archives before anything is written.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/io/File.h"
#include "storage/SaveZip.h"
#include "swf/compress/Deflate.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// One entry of a hand-made zip; every field can be set wrong on purpose.
struct RawEntry {
    std::string name;
    Bytes stored;  // the bytes as they sit in the zip
    uint16_t method = 0;
    uint16_t flags = 0;
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;

    static RawEntry Stored(const std::string& name, const Bytes& data) {
        RawEntry e{name, data};
        e.crc = SaveZip::Crc32(data.data(), data.size());
        e.compressedSize = e.uncompressedSize = static_cast<uint32_t>(data.size());
        return e;
    }
    static RawEntry Deflated(const std::string& name, const Bytes& data) {
        RawEntry e{name, Deflate::Compress(data, 0, static_cast<int32_t>(data.size()))};
        e.method = 8;
        e.crc = SaveZip::Crc32(data.data(), data.size());
        e.compressedSize = static_cast<uint32_t>(e.stored.size());
        e.uncompressedSize = static_cast<uint32_t>(data.size());
        return e;
    }
};

void Le(Bytes& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

Bytes MakeZip(const std::vector<RawEntry>& entries, uint32_t declared = UINT32_MAX, size_t commentLength = 0) {
    Bytes zip;
    std::vector<uint32_t> offsets;
    for (const RawEntry& e : entries) {
        offsets.push_back(static_cast<uint32_t>(zip.size()));
        Le(zip, 0x04034B50, 4);
        Le(zip, 20, 2);
        Le(zip, e.flags, 2);
        Le(zip, e.method, 2);
        Le(zip, 0, 4);
        Le(zip, 0, 4);  // local CRC and sizes are not read
        Le(zip, 0, 4);
        Le(zip, 0, 4);
        Le(zip, static_cast<uint32_t>(e.name.size()), 2);
        Le(zip, 0, 2);
        zip.insert(zip.end(), e.name.begin(), e.name.end());
        zip.insert(zip.end(), e.stored.begin(), e.stored.end());
    }
    const uint32_t directory = static_cast<uint32_t>(zip.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const RawEntry& e = entries[i];
        Le(zip, 0x02014B50, 4);
        Le(zip, 20, 2);
        Le(zip, 20, 2);
        Le(zip, e.flags, 2);
        Le(zip, e.method, 2);
        Le(zip, 0, 4);
        Le(zip, e.crc, 4);
        Le(zip, e.compressedSize, 4);
        Le(zip, e.uncompressedSize, 4);
        Le(zip, static_cast<uint32_t>(e.name.size()), 2);
        Le(zip, 0, 2);
        Le(zip, 0, 2);
        Le(zip, 0, 2);
        Le(zip, 0, 2);
        Le(zip, 0, 4);
        Le(zip, offsets[i], 4);
        zip.insert(zip.end(), e.name.begin(), e.name.end());
    }
    const uint32_t count = declared == UINT32_MAX ? static_cast<uint32_t>(entries.size()) : declared;
    Le(zip, 0x06054B50, 4);
    Le(zip, 0, 4);
    Le(zip, count, 2);
    Le(zip, count, 2);
    Le(zip, static_cast<uint32_t>(zip.size()) - directory, 4);
    Le(zip, directory, 4);
    Le(zip, static_cast<uint32_t>(commentLength), 2);
    zip.insert(zip.end(), commentLength, 'c');
    return zip;
}

std::string ImportError(const Bytes& zip) {
    std::vector<SaveZipEntry> entries;
    std::string error;
    const bool ok = SaveZip::Import(zip, entries, error);
    if (!ok) EXPECT_TRUE(entries.empty());
    return ok ? "" : error;
}

class SaveZipFolder : public testing::Test {
protected:
    void SetUp() override {
        root_ = (fs::temp_directory_path() / ("vorbelin-zip-" + std::to_string(::getpid()) + "-" +
                                              testing::UnitTest::GetInstance()->current_test_info()->name()))
                    .string();
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    void Put(const std::string& relative, const Bytes& data) {
        fs::create_directories(fs::path(root_ + "/" + relative).parent_path());
        std::ofstream(root_ + "/" + relative, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    // Every file below a folder, by relative name.
    static std::map<std::string, Bytes> Tree(const std::string& folder) {
        std::map<std::string, Bytes> files;
        if (!fs::exists(folder)) return files;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file()) continue;
            Bytes bytes;
            File::ReadAllBytes(entry.path().string(), bytes, File::NoSizeLimit);
            files[fs::relative(entry.path(), folder).string()] = bytes;
        }
        return files;
    }

    std::string root_;
};

TEST_F(SaveZipFolder, ExportThenImportRestoresEverySaveExactly) {
    Bytes binary(70000);
    for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<uint8_t>(i * 31 + 7);
    Put("saves/a/x.sol", Text("lower"));
    Put("saves/B/x.sol", Text("upper"));
    Put("saves/Game One/deep/level 1.sol", binary);
    Put("saves/empty.sol", {});
    Put("saves/\xC3\xA9t\xC3\xA9.sol", Text("utf8"));

    int32_t count = 0;
    const Bytes zip = SaveZip::Export(root_ + "/saves/", 268435456, count);
    EXPECT_EQ(count, 5);
    int32_t again = 0;
    EXPECT_EQ(SaveZip::Export(root_ + "/saves", 268435456, again), zip);  // same files, same bytes

    std::vector<SaveZipEntry> entries;
    std::string error;
    ASSERT_TRUE(SaveZip::Import(zip, entries, error)) << error;
    std::vector<std::string> names;
    for (const SaveZipEntry& entry : entries) names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"B/x.sol", "Game One/deep/level 1.sol", "a/x.sol", "empty.sol",
                                               "\xC3\xA9t\xC3\xA9.sol"}));
    ASSERT_TRUE(SaveZip::WriteEntries(entries, root_ + "/restored/", error)) << error;
    EXPECT_EQ(Tree(root_ + "/restored"), Tree(root_ + "/saves"));
}

TEST_F(SaveZipFolder, AnEmptyFolderExportsOnlyTheEndRecord) {
    fs::create_directories(root_ + "/none");
    int32_t count = -1;
    const Bytes zip = SaveZip::Export(root_ + "/none", 1000, count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(zip.size(), 22u);
    EXPECT_EQ(ImportError(zip), "That zip has no saves in it.");
}

TEST_F(SaveZipFolder, AFileOverTheExportMaximumIsLeftOutAndTheRestTaken) {
    Put("s/big.sol", Bytes(600, 1));
    Put("s/small1.sol", Bytes(200, 2));
    Put("s/small2.sol", Bytes(200, 3));
    int32_t count = 0;
    const Bytes zip = SaveZip::Export(root_ + "/s", 500, count);
    EXPECT_EQ(count, 2);
    std::vector<SaveZipEntry> entries;
    std::string error;
    ASSERT_TRUE(SaveZip::Import(zip, entries, error));
    EXPECT_EQ(entries[0].name, "small1.sol");
    EXPECT_EQ(entries[1].name, "small2.sol");
}

TEST(SaveZipImport, HostileAndDamagedArchivesAreRefusedWithTheirMessages) {
    const Bytes data = Text("save data");
    auto named = [&](const std::string& name) { return RawEntry::Stored(name, data); };
    RawEntry badCrc = named("a.sol");
    badCrc.crc ^= 1;
    RawEntry unequal = named("a.sol");
    unequal.uncompressedSize += 1;
    RawEntry encrypted = named("a.sol");
    encrypted.flags = 1;
    RawEntry bzip = named("a.sol");
    bzip.method = 12;
    RawEntry huge = named("a.sol");
    huge.uncompressedSize = 67108865;
    RawEntry overrun = named("a.sol");
    overrun.compressedSize = overrun.uncompressedSize = 1000;
    // Each entry is allowed; the fifth takes the declared total past 256 MiB.
    std::vector<RawEntry> manyLarge;
    const RawEntry large = RawEntry::Deflated("big", Bytes(60000000, 0));
    for (int i = 0; i < 5; ++i) {
        manyLarge.push_back(large);
        manyLarge.back().name += std::to_string(i);
    }
    Bytes wrongLocal = MakeZip({named("a.sol")});
    wrongLocal[0] = 'X';
    Bytes zip64 = MakeZip({named("a.sol")});
    for (size_t i = 6; i >= 3; --i) zip64[zip64.size() - i] = 0xFF;  // central-directory offset 0xFFFFFFFF

    struct Case {
        const char* what;
        Bytes zip;
        const char* error;
    } cases[] = {
        {"short", Bytes(21, 0), "That file is not a zip of saves."},
        {"no end record", Bytes(100, 'P'), "That file is not a zip of saves."},
        {"parent", MakeZip({named("../escape.sol")}), "That zip has a file outside its folders."},
        {"backslash parent", MakeZip({named("..\\escape.sol")}), "That zip has a file outside its folders."},
        {"inner parent", MakeZip({named("a/../../b.sol")}), "That zip has a file outside its folders."},
        {"absolute", MakeZip({named("/etc/x")}), "That zip has a file outside its folders."},
        {"backslash absolute", MakeZip({named("\\etc\\x")}), "That zip has a file outside its folders."},
        {"drive", MakeZip({named("C:x.sol")}), "That zip has a file outside its folders."},
        {"dot", MakeZip({named("a/./b")}), "That zip has a file outside its folders."},
        {"empty segment", MakeZip({named("a//b")}), "That zip has a file outside its folders."},
        {"zero byte", MakeZip({named(std::string("a\0b", 3))}), "That zip has a file outside its folders."},
        {"password", MakeZip({named("dir/"), encrypted}), "That zip has a password: Vorbelin cannot open it."},
        {"method", MakeZip({bzip}), "That zip is packed in a way Vorbelin cannot read."},
        {"entry too big", MakeZip({huge}), "That zip is too big to bring in."},
        {"total too big", MakeZip(manyLarge), "That zip is too big to bring in."},
        {"too many", MakeZip({named("a")}, 20001), "That zip is too big to bring in."},
        {"zip64 count", MakeZip({named("a")}, 0xFFFF), "That zip is too big to bring in."},
        {"zip64 offset", zip64, "That zip is too big to bring in."},
        {"missing headers", MakeZip({named("a")}, 2), "That zip is damaged."},
        {"crc", MakeZip({badCrc}), "That zip is damaged."},
        {"stored sizes", MakeZip({unequal}), "That zip is damaged."},
        {"data past end", MakeZip({overrun}), "That zip is damaged."},
        {"local signature", wrongLocal, "That zip is damaged."},
        {"only folders", MakeZip({named("dir/"), named("__MACOSX/._a")}), "That zip has no saves in it."},
    };
    for (const Case& c : cases) EXPECT_EQ(ImportError(c.zip), c.error) << c.what;
}

TEST(SaveZipImport, ArchiverExtrasAreSkippedAndBackslashesBecomeSlashes) {
    std::vector<SaveZipEntry> entries;
    std::string error;
    const Bytes zip = MakeZip({RawEntry::Stored("Game/", {}), RawEntry::Stored("__MACOSX/Game/._x.sol", Text("r")),
                               RawEntry::Stored("Game\\x.sol", Text("x")), RawEntry::Deflated("y.sol", Text("yyyy"))});
    ASSERT_TRUE(SaveZip::Import(zip, entries, error)) << error;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "Game/x.sol");
    EXPECT_EQ(entries[0].data, Text("x"));
    EXPECT_EQ(entries[1].name, "y.sol");
    EXPECT_EQ(entries[1].data, Text("yyyy"));
}

TEST(SaveZipImport, DeflatedEntriesAreCutAtTheirDeclaredSize) {
    const Bytes full = Text("abcdefghij");
    // Decodes to more than declared: accepted when the declared part matches the CRC.
    RawEntry longer = RawEntry::Deflated("a.sol", full);
    longer.uncompressedSize = 4;
    longer.crc = SaveZip::Crc32(full.data(), 4);
    std::vector<SaveZipEntry> entries;
    std::string error;
    ASSERT_TRUE(SaveZip::Import(MakeZip({longer}), entries, error)) << error;
    EXPECT_EQ(entries[0].data, Text("abcd"));
    longer.crc = SaveZip::Crc32(full.data(), full.size());
    EXPECT_EQ(ImportError(MakeZip({longer})), "That zip is damaged.");
    // Decodes to fewer: damaged.
    RawEntry shorter = RawEntry::Deflated("a.sol", full);
    shorter.uncompressedSize = 11;
    EXPECT_EQ(ImportError(MakeZip({shorter})), "That zip is damaged.");
    // A broken stream: damaged.
    RawEntry broken = RawEntry::Deflated("a.sol", full);
    broken.stored[0] = 0xFF;
    EXPECT_EQ(ImportError(MakeZip({broken})), "That zip is damaged.");
}

TEST(SaveZipImport, ABombIsNeverDecodedPastItsDeclaredSize) {
    // 64 MiB of zeros in a few hundred kilobytes, declared as 1,000 bytes or none.
    const Bytes zeros(67108864, 0);
    RawEntry bomb = RawEntry::Deflated("bomb.sol", zeros);
    ASSERT_LT(bomb.stored.size(), 1000000u);
    bomb.uncompressedSize = 1000;
    EXPECT_EQ(ImportError(MakeZip({bomb})), "That zip is damaged.");
    bomb.uncompressedSize = 0;
    bomb.crc = 0;
    EXPECT_EQ(ImportError(MakeZip({bomb})), "That zip is damaged.");
}

TEST(SaveZipImport, TheEndRecordIsSoughtAsFarAsTheLongestComment) {
    const std::vector<RawEntry> one = {RawEntry::Stored("a.sol", Text("a"))};
    EXPECT_EQ(ImportError(MakeZip(one, UINT32_MAX, 65535)), "");
    Bytes tooFar = MakeZip(one, UINT32_MAX, 65535);
    tooFar.insert(tooFar.end(), 2, 'z');  // 65,537 bytes after the record
    EXPECT_EQ(ImportError(tooFar), "That file is not a zip of saves.");
}

TEST(SaveZipImport, TwentyThousandEntriesAreTheMost) {
    std::vector<RawEntry> entries;
    for (int i = 0; i < 20000; ++i) entries.push_back(RawEntry::Stored("s" + std::to_string(i), {}));
    std::vector<SaveZipEntry> read;
    std::string error;
    ASSERT_TRUE(SaveZip::Import(MakeZip(entries), read, error)) << error;
    EXPECT_EQ(read.size(), 20000u);
}

TEST(SaveZipCrc, MatchesTheZipCheckValues) {
    EXPECT_EQ(SaveZip::Crc32(nullptr, 0), 0u);
    const Bytes check = Text("123456789");
    EXPECT_EQ(SaveZip::Crc32(check.data(), check.size()), 0xCBF43926u);
}

TEST_F(SaveZipFolder, WritingEntriesNeverLeavesTheFolder) {
    std::string error;
    const std::vector<SaveZipEntry> hostile = {{"ok.sol", Text("1")}, {"../outside.sol", Text("2")}};
    EXPECT_FALSE(SaveZip::WriteEntries(hostile, root_ + "/saves", error));
    EXPECT_EQ(error, "A save could not be written.");
    EXPECT_FALSE(fs::exists(root_ + "/outside.sol"));
    EXPECT_TRUE(fs::exists(root_ + "/saves/ok.sol"));

    Put("blocker", Text("file"));
    EXPECT_FALSE(SaveZip::WriteEntries({{"a.sol", Text("1")}}, root_ + "/blocker", error));
    EXPECT_EQ(error, "A save could not be written.");
}

}  // namespace
