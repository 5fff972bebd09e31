#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "gfx/Shader.h"
#include "gfx/gl/ShaderVariants.h"

namespace {

using namespace Gfx;
using Gfx::OpenGl::ShaderList;

using Words = std::vector<std::string>;

ShaderPassDefinition PassWithSets(std::vector<Words> sets)
{
    ShaderPassDefinition pass;
    for (Words& set : sets) pass.keywordSets.push_back({std::move(set), false});
    return pass;
}

TEST(VariantKey, EachSetContributesItsChosenIndexFiveBitsApart)
{
    struct Case {
        const char* what;
        std::vector<Words> sets;
        Words keywords;
        uint64_t key;
        Words chosen;
    };
    const Case cases[] = {
        {"placeholder set, second keyword listed", {{"_", "A", "B"}}, {"B"}, 2, {"B"}},
        {"placeholder set, nothing listed", {{"_", "A", "B"}}, {"X"}, 0, {}},
        {"placeholder not first", {{"A", "__", "B"}}, {}, 1, {}},
        {"empty entry is a placeholder", {{"A", "", "B"}}, {}, 1, {}},
        {"no placeholder, no match: entry 0 is defined", {{"A", "B"}}, {}, 0, {"A"}},
        {"no placeholder, entry 0 listed: the same key and defines", {{"A", "B"}}, {"A"}, 0, {"A"}},
        {"first entry in set order wins", {{"_", "A", "B"}}, {"B", "A"}, 1, {"A"}},
        {"comparison is exact", {{"_", "Fog"}}, {"fog", "Fog "}, 0, {}},
        {"two sets", {{"_", "A"}, {"_", "C", "D"}}, {"D", "A"}, 1 | (2 << 5), {"A", "D"}},
        {"second set only", {{"_", "A"}, {"_", "C", "D"}}, {"C"}, 1 << 5, {"C"}},
        {"no sets", {}, {"A"}, 0, {}},
        {"underscore keyword in the list never matches", {{"A", "_"}}, {"_"}, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ShaderPassDefinition pass = PassWithSets(c.sets);
        Words chosen;
        EXPECT_EQ(pass.ComputeVariantKey(c.keywords, &chosen), c.key);
        EXPECT_EQ(chosen, c.chosen);
        EXPECT_EQ(pass.ComputeVariantKey(c.keywords), c.key);
    }
}

TEST(VariantKey, ProcessWideKeywordsCountOnlyForSetsThatAreNotLocal)
{
    ShaderPassDefinition pass;
    pass.keywordSets.push_back({{"_", "WIDE_A", "WIDE_B"}, false});
    pass.keywordSets.push_back({{"_", "WIDE_B"}, true});
    Shader::EnableKeyword("WIDE_B");
    Words chosen;
    EXPECT_EQ(pass.ComputeVariantKey({}, &chosen), 2u) << "the local set ignores the process-wide keyword";
    EXPECT_EQ(chosen, Words{"WIDE_B"});
    EXPECT_EQ(pass.ComputeVariantKey({"WIDE_A"}), 1u) << "an earlier entry on the material still wins";
    EXPECT_EQ(pass.ComputeVariantKey({"WIDE_B"}), 2u | (1u << 5));
    EXPECT_TRUE(Shader::IsKeywordEnabled("WIDE_B"));
    Shader::DisableKeyword("WIDE_B");
    EXPECT_FALSE(Shader::IsKeywordEnabled("WIDE_B"));
    EXPECT_EQ(pass.ComputeVariantKey({}), 0u);
}

TEST(VariantKey, TheThirteenthSetWrapsIntoTheLowBits)
{
    std::vector<Words> sets(13, Words{"_", "K"});
    sets[12] = {"_", "_", "_", "Last"};
    const ShaderPassDefinition pass = PassWithSets(sets);
    // Set 12 shifts by 60 bits; index 3 keeps its low four bits there.
    EXPECT_EQ(pass.ComputeVariantKey({"Last"}), uint64_t{3} << 60);
    std::vector<Words> fourteen(14, Words{"_", "K"});
    fourteen[13] = {"_", "M"};
    // Set 13 shifts by 65 mod 64 = 1 bit.
    EXPECT_EQ(PassWithSets(fourteen).ComputeVariantKey({"M"}), uint64_t{1} << 1);
}

TEST(LocalKeyword, IsValidOnlyForARealKeywordSomePassLists)
{
    ShaderDefinition definition;
    definition.name = "Test/LocalKeywords";
    definition.passes.resize(2);
    definition.passes[1].keywordSets.push_back({{"__", "GLOW", "SHADOW"}, true});
    auto shader = std::make_shared<Shader>(&definition);
    struct Case {
        const char* name;
        bool valid;
    };
    for (const Case& c : {Case{"GLOW", true}, Case{"SHADOW", true}, Case{"glow", false}, Case{"__", false},
                          Case{"", false}, Case{"OTHER", false}}) {
        const OpenGl::LocalKeyword keyword(shader, c.name);
        EXPECT_EQ(keyword.IsValid(), c.valid) << c.name;
        EXPECT_EQ(keyword.GetName(), c.name);
    }
    EXPECT_FALSE(OpenGl::LocalKeyword(nullptr, "GLOW").IsValid());
}

class ShaderListFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/glshader-list-XXXXXX";
        const int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = pattern;
    }
    void TearDown() override { std::remove(path_.c_str()); }
    void Write(const std::string& text)
    {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::string Read() const
    {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string path_;
};

TEST(ShaderListLine, IsNameTabPassTabBlankSeparatedKeywords)
{
    EXPECT_EQ(ShaderList::FormatLine("Vorbelin/Vector", 0, {"A", "B"}), "Vorbelin/Vector\t0\tA B");
    EXPECT_EQ(ShaderList::FormatLine("S", 12, {}), "S\t12\t");
    EXPECT_EQ(ShaderList::FormatLine("S", -3, {"K"}), "S\t-3\tK");
}

TEST_F(ShaderListFile, LoadKeepsWellFormedDistinctLinesAndSkipsTheRest)
{
    Write("Alpha\t0\tA B\r\n"
          "\n"
          "NoTabAtAll\n"
          "OneTab\t3\n"
          "TabAtEnd\t\n"
          "Empty\t2\t\n"
          "Alpha\t0\tA B\n"  // same line once its CR is gone
          "Neg\t-1\tK\n"
          "Junk\t7x\tK  L\n"
          "Last\t1\tZ");
    ShaderList list;
    list.Load(path_);
    EXPECT_EQ(list.GetPath(), path_);
    struct Expect {
        const char* name;
        int32_t pass;
        Words keywords;
    };
    const Expect expected[] = {
        {"Alpha", 0, {"A", "B"}}, {"Empty", 2, {}}, {"Neg", -1, {"K"}}, {"Junk", 7, {"K", "L"}}, {"Last", 1, {"Z"}},
    };
    ASSERT_EQ(list.GetEntries().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(list.GetEntries()[i].shaderName, expected[i].name);
        EXPECT_EQ(list.GetEntries()[i].passIndex, expected[i].pass);
        EXPECT_EQ(list.GetEntries()[i].keywords, expected[i].keywords);
    }
    EXPECT_EQ(list.GetPosition(), 0u);
}

TEST_F(ShaderListFile, OverlongLinesAndHugeNumbersAreHandledSafely)
{
    Write(std::string(ShaderList::kMaxLineLength + 10, 'x') + "\tzz\t\n" + "Big\t99999999999999999999\tK\n" +
          "Small\t-99999999999\t\n" + "Kept\t4\tA\n");
    ShaderList list;
    list.Load(path_);
    ASSERT_EQ(list.GetEntries().size(), 3u);
    EXPECT_EQ(list.GetEntries()[0].shaderName, "Big");
    EXPECT_EQ(list.GetEntries()[0].passIndex, INT32_MAX);
    EXPECT_EQ(list.GetEntries()[1].passIndex, INT32_MIN);
    EXPECT_EQ(list.GetEntries()[2].shaderName, "Kept");
    EXPECT_EQ(list.GetEntries()[2].passIndex, 4);
}

TEST_F(ShaderListFile, LoadStopsAtFiveHundredTwelveEntries)
{
    std::string text;
    for (int i = 0; i < 600; ++i) text += "S\t" + std::to_string(i) + "\t\n";
    Write(text);
    ShaderList list;
    list.Load(path_);
    ASSERT_EQ(list.GetEntries().size(), 512u);
    EXPECT_EQ(list.GetEntries().back().passIndex, 511);
}

TEST_F(ShaderListFile, RecordAppendsOnlyLinesNotYetKnown)
{
    Write("Known\t0\tA\n");
    ShaderList list;
    list.Load(path_);
    ShaderDefinition known;
    known.name = "Known";
    ShaderDefinition fresh;
    fresh.name = "Fresh";
    list.Record(known, 0, {"A"});
    list.Record(fresh, 1, {"X", "Y"});
    list.Record(fresh, 1, {"X", "Y"});
    list.Record(fresh, 2, {});
    EXPECT_EQ(Read(), "Known\t0\tA\nFresh\t1\tX Y\nFresh\t2\t\n");
    EXPECT_EQ(list.GetKnownLineCount(), 3u);
}

TEST_F(ShaderListFile, AnUnreadableListStaysEmptyButNewVariantsAreStillAppended)
{
    std::remove(path_.c_str());
    ShaderList list;
    list.Load(path_);
    EXPECT_TRUE(list.GetEntries().empty());
    ShaderDefinition shader;
    shader.name = "S";
    list.Record(shader, 0, {"K"});
    EXPECT_EQ(Read(), "S\t0\tK\n");
}

TEST(ShaderListWithoutPath, RecordWritesNothing)
{
    ShaderList list;
    ShaderDefinition shader;
    shader.name = "S";
    list.Record(shader, 0, {});
    EXPECT_EQ(list.GetKnownLineCount(), 0u);
}

TEST_F(ShaderListFile, RecordStopsOnceFiveHundredTwelveLinesAreKnown)
{
    Write("");
    ShaderList list;
    list.Load(path_);
    ShaderDefinition shader;
    shader.name = "S";
    for (int i = 0; i < 520; ++i) list.Record(shader, i, {});
    EXPECT_EQ(list.GetKnownLineCount(), 512u);
    const std::string text = Read();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 512);
    EXPECT_EQ(text.find("S\t512\t"), std::string::npos);
}

}  // namespace
