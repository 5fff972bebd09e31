#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/linux/Resources.h"

namespace {

TEST(ResourcePathNormalisation, FoldsCaseSlashesAndLeadingDotSlashesOnly) {
    struct Case {
        const char* path;
        const char* key;
    } cases[] = {
        {"Fonts/Inter-Regular.ttf", "fonts/inter-regular.ttf"},
        {"FONTS\\INTER-REGULAR.TTF", "fonts/inter-regular.ttf"},
        {"./Fonts/Inter-Regular.ttf", "fonts/inter-regular.ttf"},
        {"././Fonts/Inter-Regular.ttf", "fonts/inter-regular.ttf"},
        {"Fonts/Inter-Regular.ttf///", "fonts/inter-regular.ttf"},
        {".\\Fonts\\", "fonts"},
        {"a//b/../C/./d", "a//b/../c/./d"},
        {"/Abs", "/abs"},
        {"./", "."},  // trailing slashes go first
        {".", "."},
        {"\xC3\x84rger", "\xC3\x84rger"},  // bytes above ASCII stay as they are
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(NormalizeResourcePath(c.path), c.key);
    }
}

TEST(ResourceIndexText, SkipsLinesThatAreNotEntriesAndReadsAnUnterminatedLastLine) {
    ResourceIndex index;
    ParseResourceIndex(
        "1000\t10\tUI/Main.uxml\r\n"
        "\r\n"
        "1001\tonly one tab\r\n"
        "1002\t\n"
        "no tabs at all\n"
        "1003\t30\tUI/Tab\tIn Name.png\n"
        "1004\t40\tFonts/Inter-Regular.ttf",
        index);
    ASSERT_EQ(index.size(), 3u);
    EXPECT_EQ(index.at("ui/main.uxml").resourceId, 1000);
    EXPECT_EQ(index.at("ui/main.uxml").declaredSize, 10u);
    EXPECT_EQ(index.at("ui/main.uxml").indexPath, "UI/Main.uxml");  // the CR is not part of it
    EXPECT_EQ(index.at("ui/tab\tin name.png").indexPath, "UI/Tab\tIn Name.png");
    EXPECT_EQ(index.at("fonts/inter-regular.ttf").resourceId, 1004);
}

TEST(ResourceIndexText, ReadsNumbersAsTheStandardDecimalConversionsDo) {
    struct Case {
        const char* id;
        const char* size;
        int32_t resourceId;
        uint64_t declaredSize;
    } cases[] = {
        {"1000", "123", 1000, 123},
        {"  +1001", " \v42", 1001, 42},
        {"1002abc", "7x", 1002, 7},
        {"", "", 0, 0},
        {"abc", "-", 0, 0},
        {"-5", "-1", -5, UINT64_MAX},
        {"99999999999", "99999999999999999999999", INT32_MAX, UINT64_MAX},
        {"-99999999999", "18446744073709551615", INT32_MIN, UINT64_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " / " + c.size);
        ResourceIndex index;
        ParseResourceIndex(std::string(c.id) + "\t" + c.size + "\tfile", index);
        ASSERT_EQ(index.count("file"), 1u);
        EXPECT_EQ(index.at("file").resourceId, c.resourceId);
        EXPECT_EQ(index.at("file").declaredSize, c.declaredSize);
    }
}

TEST(ResourceIndexText, LetsALaterLineReplaceOneWhosePathDiffersOnlyInCase) {
    ResourceIndex index;
    ParseResourceIndex("1\t5\tImages/Logo.png\n2\t6\timages/LOGO.PNG\n", index);
    ASSERT_EQ(index.size(), 1u);
    const ResourceIndexEntry& entry = index.at("images/logo.png");
    EXPECT_EQ(entry.resourceId, 2);
    EXPECT_EQ(entry.declaredSize, 6u);
    EXPECT_EQ(entry.indexPath, "images/LOGO.PNG");
}

// Blocks registered under "#N" stand in for the program's numbered resources.
class IndexedResources : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static const uint8_t font[] = {1, 2, 3, 4};
        static const uint8_t empty[] = {0};
        RegisterLinkedResource(ResourceIdName(31000), font, sizeof font);
        RegisterLinkedResource(ResourceIdName(31001), empty, 0);
    }
    ResourceIndex index_;
    void SetUp() override {
        ParseResourceIndex(
            "31000\t4\tFonts/Inter-Regular.ttf\r\n"
            "31001\t0\tEmpty.txt\r\n"
            "31002\t9\tMissing.bin\r\n"
            "96536\t4\tHigh/Bits.ttf\r\n",  // 96536 = 65536 + 31000
            index_);
    }
};

TEST_F(IndexedResources, FindsAFileUnderAnySpellingOfItsPath) {
    for (const char* path : {"Fonts/Inter-Regular.ttf", "fonts/inter-regular.TTF", "Fonts\\Inter-Regular.ttf",
                             "./Fonts/Inter-Regular.ttf", "Fonts/Inter-Regular.ttf//"}) {
        SCOPED_TRACE(path);
        std::vector<uint8_t> bytes = {9};
        ASSERT_TRUE(ReadIndexedResource(index_, path, bytes));
        EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3, 4}));
    }
}

TEST_F(IndexedResources, NamesAResourceByTheLow16BitsOfItsId) {
    EXPECT_EQ(ResourceIdName(96536), "#31000");
    EXPECT_EQ(ResourceIdName(-1), "#65535");
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadIndexedResource(index_, "High/Bits.ttf", bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST_F(IndexedResources, ReadsAnEmptyResourceAndLeavesBytesUntouchedWhenAReadFails) {
    std::vector<uint8_t> bytes = {7, 7};
    EXPECT_TRUE(ReadIndexedResource(index_, "Empty.txt", bytes));
    EXPECT_TRUE(bytes.empty());

    for (const char* path : {"Missing.bin", "NotIndexed.bin", "Fonts", ""}) {
        SCOPED_TRACE(path);
        bytes = {7, 7};
        EXPECT_FALSE(ReadIndexedResource(index_, path, bytes));
        EXPECT_EQ(bytes, (std::vector<uint8_t>{7, 7}));
    }
}

struct Listed {
    std::string name;
    bool isDirectory;
    uint64_t size;
};

std::vector<Listed> Summarise(const std::vector<Platform::DirectoryEntry>& entries) {
    std::vector<Listed> out;
    for (const auto& e : entries) {
        EXPECT_EQ(e.modifiedMs, 0);
        EXPECT_EQ(e.path, "");
        out.push_back({e.name, e.isDirectory, e.size});
    }
    return out;
}

bool operator==(const Listed& a, const Listed& b) {
    return a.name == b.name && a.isDirectory == b.isDirectory && a.size == b.size;
}

void PrintTo(const Listed& l, std::ostream* os) { *os << l.name << (l.isDirectory ? "/" : "") << " " << l.size; }

TEST(IndexedListing, ListsEachSubFolderOnceWhereItsFirstFileWouldStand) {
    ResourceIndex index;
    ParseResourceIndex(
        "1\t11\tGamepad/Generic/A.png\n"
        "2\t12\tGamepad/generic/B.png\n"
        "3\t13\tGamepad/Generic/Deep/C.png\n"
        "4\t14\tGamepad/Xbox.png\n"
        "5\t15\tGamepad/Arrow.png\n"
        "6\t16\tGamepadExtra/Other.png\n"
        "7\t17\tFonts/Inter.ttf\n",
        index);
    std::vector<Listed> expected = {{"Arrow.png", false, 15}, {"Generic", true, 0}, {"Xbox.png", false, 14}};
    for (const char* folder : {"Gamepad", "gamepad/", "GAMEPAD\\", "./Gamepad"}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(Summarise(ListIndexedResources(index, folder)), expected);
    }
    std::vector<Listed> root = {{"Fonts", true, 0}, {"Gamepad", true, 0}, {"GamepadExtra", true, 0}};
    EXPECT_EQ(Summarise(ListIndexedResources(index, "")), root);
    EXPECT_TRUE(ListIndexedResources(index, "Nothing").empty());
    EXPECT_TRUE(ListIndexedResources(index, "Gamepad/Xbox.png").empty());
}

TEST(IndexedListing, TakesNamesFromTheIndexSpellingEvenWhenItCarriesDotSlashOrBackslashes) {
    // The raw spelling is longer than its key or uses the other separator; the names
    // must still be cut at the folder's end and split at its separators.
    ResourceIndex index;
    ParseResourceIndex(
        "1\t3\t./UI/Icons/Play.png\n"
        "2\t4\tUI\\Icons\\Sub\\Stop.png\n"
        "3\t5\tU\n",
        index);
    std::vector<Listed> icons = {{"Play.png", false, 3}, {"Sub", true, 0}};
    EXPECT_EQ(Summarise(ListIndexedResources(index, "ui/icons")), icons);
    std::vector<Listed> sub = {{"Stop.png", false, 4}};
    EXPECT_EQ(Summarise(ListIndexedResources(index, "UI/Icons/Sub")), sub);
}

}  // namespace
