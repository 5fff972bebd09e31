#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/core/FakeHost.h"
#include "ui/UiToolkit.h"

using namespace UI;

namespace {

class ResourcesTest : public ::testing::Test {
protected:
    void SetUp() override { UiToolkit::SetResourceHost(host); }
    void TearDown() override { UiToolkit::SetResourceHost(nullptr); }
    UiTest::FakeHost host;
};

}  // namespace

TEST(UIResourcesPath, StripsLeadingSlashesAndOneVorbelinPrefixThenAddsTheExtension) {
    struct Case {
        const char* name;
        const char* extension;
        const char* expected;
    } cases[] = {
        {"Vorbelin/Boot/Vorbelin-Boot", ".mp4", "Boot/Vorbelin-Boot.mp4"},
        {"//Vorbelin/Boot/Audio/Vorbelin-Boot", ".wav", "Boot/Audio/Vorbelin-Boot.wav"},
        {"/Vorbelin/Vorbelin/x", ".uss", "Vorbelin/x.uss"},
        {"Vorbelin/", ".txt", ".txt"},
        {"Vorbelin", ".txt", "Vorbelin.txt"},
        {"Library/View", "", "Library/View"},
        {"vorbelin/x", ".png", "vorbelin/x.png"},
        {"Boot//x", "", "Boot//x"},
        {"", ".png", ".png"},
    };
    for (const Case& c : cases) EXPECT_EQ(UIResources::ResourcePath(c.name, c.extension), c.expected) << c.name;
}

TEST_F(ResourcesTest, ReadBytesReadsTheStrippedPathThroughTheHost) {
    host.resources["Boot/Vorbelin-Boot.mp4"] = {1, 2, 3};
    std::vector<uint8_t> bytes{9};
    ASSERT_TRUE(UIResources::ReadBytes("/Vorbelin/Boot/Vorbelin-Boot", ".mp4", bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(host.requestedPaths, (std::vector<std::string>{"Boot/Vorbelin-Boot.mp4"}));
}

TEST_F(ResourcesTest, AMissingResourceOrNoHostAnswersFalseWithNoBytes) {
    std::vector<uint8_t> bytes{9};
    EXPECT_FALSE(UIResources::ReadBytes("Vorbelin/none", ".wav", bytes));
    EXPECT_TRUE(bytes.empty());  // the host's leftovers are dropped
    UiToolkit::SetResourceHost(nullptr);
    host.resources["x.png"] = {1};
    bytes = {9};
    EXPECT_FALSE(UIResources::ReadBytes("x", ".png", bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(host.requestedPaths.size(), 1u);
}

TEST_F(ResourcesTest, ReadTextDropsAByteOrderMarkOnlyWhenTheFileIsLongerThanTwoBytes) {
    struct Case {
        std::vector<uint8_t> bytes;
        std::string expected;
    } cases[] = {
        {{0xEF, 0xBB, 0xBF, 'h', 'i'}, "hi"},
        {{0xEF, 0xBB, 0xBF}, ""},
        {{0xEF, 0xBB}, "\xEF\xBB"},
        {{'a', 0xEF, 0xBB, 0xBF}, "a\xEF\xBB\xBF"},
    };
    for (const Case& c : cases) {
        host.resources["t.txt"] = c.bytes;
        std::string text = "old";
        ASSERT_TRUE(UIResources::ReadText("t", ".txt", text));
        EXPECT_EQ(text, c.expected);
    }
    std::string text = "old";
    EXPECT_FALSE(UIResources::ReadText("missing", ".txt", text));
    EXPECT_TRUE(text.empty());
}
