// The other start-up tables and settings: name lists, the property-index table, the JIT
// settings' rules, the refusal statistics and the global weak tables.

#include <gtest/gtest.h>

#include <map>

#include "avm1/objects/Avm1Object.h"
#include "avm1/tables/Avm1StartupTables.h"
#include "base/gc/GcHeap.h"

TEST(Avm1StartupLists, HaveTheirSizesAndOrders) {
    EXPECT_EQ(Avm1Builtins::MethodsWithPrototype().size(), 86u);
    EXPECT_EQ(Avm1Builtins::MethodsWithPrototype().front(), u"AsBroadcaster.initialize");
    EXPECT_EQ(Avm1Builtins::DeletableMembers().Count(), 48);
    const std::vector<std::u16string>* capabilities = Avm1Builtins::DeletableMembers().FindValue(u"System.capabilities");
    ASSERT_NE(capabilities, nullptr);
    EXPECT_EQ(capabilities->size(), 34u);
    EXPECT_EQ(*Avm1Builtins::DeletableMembers().FindValue(u"flash.filters.BlurFilter.prototype"),
              std::vector<std::u16string>{u"*"});
    EXPECT_EQ(Avm1Builtins::FlashPackageOrder().back(), u"automation");
    EXPECT_EQ(Avm1Builtins::ContextMenuBuiltInItems().size(), 8u);
    EXPECT_EQ(Avm1Builtins::ColorTransformMembers().size(), 8u);
    EXPECT_EQ(Avm1Builtins::RectangleLabels(), (std::vector<std::u16string>{u"x", u"y", u"w", u"h"}));
    EXPECT_EQ(Avm1Builtins::MonthNames().front(), u"Jan");
    EXPECT_EQ(Avm1Builtins::DayNames().front(), u"Sun");
    const std::vector<float>& identity = Avm1Builtins::IdentityColorMatrix();
    ASSERT_EQ(identity.size(), 20u);
    for (size_t i = 0; i < identity.size(); ++i) EXPECT_EQ(identity[i], (i == 0 || i == 6 || i == 12 || i == 18) ? 1.0f : 0.0f);
}

TEST(Avm1StartupLists, ThePropertyIndexFoldsCaseAndNeedsTheUnderscore) {
    struct Case {
        std::u16string name;
        bool found;
        int32_t index;
    };
    const Case cases[] = {{u"_x", true, 0},        {u"_X", true, 0},          {u"x", false, 0},
                          {u"_ymouse", true, 21}, {u"_\u0131mouse", false, 0}, {u"_v\u0131s\u0131ble", true, 7},
                          {u"_\u017Foundbuftime", true, 18}, {u"_nothing", false, 0}};
    for (const Case& c : cases) {
        int32_t index = -1;
        EXPECT_EQ(Avm1PropertyIndex::Lookup(c.name, index), c.found);
        EXPECT_EQ(index, c.index);
    }
}

TEST(Avm1StartupSettings, JitSettingsFollowTheAtolRules) {
    auto read = [](std::map<std::string, std::string> environment) {
        return Avm1JitSettings::Read([environment](const char* name) -> const char* {
            auto found = environment.find(name);
            return found == environment.end() ? nullptr : found->second.c_str();
        });
    };
    const Avm1JitSettings defaults = read({});
    EXPECT_EQ(defaults.threshold, 1);
    EXPECT_EQ(defaults.records, 400);
    EXPECT_EQ(defaults.dataRecords, 65536);
    EXPECT_TRUE(defaults.inlineCaches);
    for (const char* text : {"0", "-3", "soon"}) EXPECT_EQ(read({{"VORBELIN_AVM1_JIT_THRESHOLD", text}}).threshold, 1) << text;
    EXPECT_EQ(read({{"VORBELIN_AVM1_JIT_THRESHOLD", "5"}}).threshold, 5);
    EXPECT_EQ(read({{"VORBELIN_AVM1_JIT_RECORDS", "12abc"}}).records, 12);
    EXPECT_FALSE(read({{"VORBELIN_AVM1_IC", "0"}}).inlineCaches);
    for (const char* text : {"00", " 0", "false", ""}) EXPECT_TRUE(read({{"VORBELIN_AVM1_IC", text}}).inlineCaches) << text;
}

TEST(Avm1StartupSettings, RefusalsCountAtMostSixtyFourReasons) {
    Avm1JitRefusals& refusals = Avm1JitRefusals::Instance();
    refusals.ResetForTesting();
    refusals.Count("with");
    refusals.Count("with");
    for (int i = 0; i < 70; ++i) refusals.Count("reason " + std::to_string(i));
    const std::vector<std::string> lines = refusals.Describe();
    EXPECT_EQ(lines.size(), 64u);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "2 with"), lines.end());
    refusals.ResetForTesting();
}

TEST(Avm1StartupSettings, DeferredMembersGoWithTheirPrototype) {
    Avm1Builtins::RegisterGlobalWeakTables();
    auto& table = Avm1Builtins::DeferredMemberTable();
    // Entries of prototypes that earlier tests left for the collector go first.
    GcHeap::Instance().Collect(false);
    const size_t before = table.Count();
    Avm1Object* prototype = Avm1Object::Create();
    table[prototype] = std::make_shared<std::vector<std::function<void()>>>();
    EXPECT_EQ(table.Count(), before + 1);
    GcHeap::Instance().Collect(false);
    EXPECT_EQ(table.Count(), before);
}
