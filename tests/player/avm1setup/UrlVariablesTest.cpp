// name=value pair lists as loadVariables and FlashVars read them.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "avm1/network/Avm1NetworkBuiltins.h"
#include "avm1/objects/Avm1Object.h"
#include "base/gc/GcHeap.h"
#include "base/gc/GcRoot.h"
#include "base/gc/GcString.h"

namespace {

std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t unit : text) out += unit < 0x80 ? char(unit) : '?';
    return out;
}

struct DecodeCase {
    std::u16string input;
    std::u16string expected;
};

TEST(UrlDecode, DecodesPlusSignsAndUtf8EscapesAndKeepsWhatIsMalformed) {
    const std::vector<DecodeCase> cases = {
        {u"", u""},
        {u"plain", u"plain"},
        {u"x%20y+z", u"x y z"},
        {u"%2B%2b", u"++"},
        {u"caf%C3%A9", u"caf\u00E9"},
        {u"%E2%82%AC", u"\u20AC"},
        {u"%F0%9F%98%80", u"\U0001F600"},
        // Not escapes: left as written.
        {u"100%", u"100%"},
        {u"%zz%4", u"%zz%4"},
        {u"%%41", u"%A"},
        // Escapes that are no valid UTF-8: each byte's escape stays.
        {u"%C3", u"%C3"},
        {u"%E2%82", u"%E2%82"},
        {u"%C0%AF", u"%C0%AF"},
        {u"%ED%A0%80", u"%ED%A0%80"},
        {u"%FF%41", u"%FFA"},
        {u"%E2%82%41", u"%E2%82A"},
        // Units that are not ASCII pass through.
        {u"\u00E9+\u4E2D", u"\u00E9 \u4E2D"},
    };
    for (const DecodeCase& c : cases)
        EXPECT_EQ(Avm1NetworkBuiltins::UrlDecode(c.input), c.expected) << Narrow(c.input);
}

class DecodeUrlVariablesTest : public ::testing::Test {
protected:
    std::vector<std::pair<std::u16string, std::u16string>> Members() {
        std::vector<std::pair<std::u16string, std::u16string>> members;
        for (const std::u16string& name : target->GetOwnMemberNames(nullptr)) {
            Avm1Value value;
            target->TryGetOwnMember(name, value);
            members.emplace_back(name, value.IsString() ? value.AsString() : u"<not a string>");
        }
        return members;
    }

    GcRoot<Avm1Object> target{GcNew<Avm1Object>()};
};

TEST_F(DecodeUrlVariablesTest, SetsThePairsInTextOrderAndALaterDuplicateWins) {
    Avm1NetworkBuiltins::DecodeUrlVariables(target.Get(), u"a=1&&=2&b&c=x%20y+z&a=3", nullptr);
    EXPECT_EQ(Members(), (std::vector<std::pair<std::u16string, std::u16string>>{
                             {u"a", u"3"}, {u"b", u""}, {u"c", u"x y z"}}));
}

TEST_F(DecodeUrlVariablesTest, SplitsEachPartAtItsFirstEqualsSign) {
    Avm1NetworkBuiltins::DecodeUrlVariables(target.Get(), u"k=v=w&&&", nullptr);
    EXPECT_EQ(Members(), (std::vector<std::pair<std::u16string, std::u16string>>{{u"k", u"v=w"}}));
}

TEST_F(DecodeUrlVariablesTest, DoesNothingForAnEmptyTextOrANullTarget) {
    Avm1NetworkBuiltins::DecodeUrlVariables(target.Get(), u"", nullptr);
    Avm1NetworkBuiltins::DecodeUrlVariables(nullptr, u"a=1", nullptr);
    EXPECT_TRUE(Members().empty());
}

TEST_F(DecodeUrlVariablesTest, TheStringValuesSurviveACollection) {
    Avm1NetworkBuiltins::DecodeUrlVariables(target.Get(), u"name=value", nullptr);
    GcHeap::Instance().Collect(false);
    EXPECT_EQ(Members(), (std::vector<std::pair<std::u16string, std::u16string>>{{u"name", u"value"}}));
}

}  // namespace
