#include "app/crash/CrashScrub.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using CrashReporter::PrivateNames;

struct Case {
    std::string input;
    std::string expected;
};

void ExpectEach(std::string (*step)(std::string_view), const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(step(c.input), c.expected) << "input: \"" << c.input << "\"";
    }
}

constexpr const char* kNameVariables[] = {"USERNAME", "USER", "LOGNAME", "COMPUTERNAME", "HOSTNAME", "USERDOMAIN"};

// Owns the six variables that name the user and the machine for the length of a test.
class PrivateNamesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kNameVariables) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name, value->c_str(), 1);
            else unsetenv(name);
        }
        CrashReporter::SetMachineNameSourceForTesting(nullptr);
    }
    // Sets exactly these of the six variables, unsets the others, and collects.
    static void CollectFrom(const std::vector<std::pair<const char*, const char*>>& values,
                            std::string (*machineName)() = [] { return std::string(); }) {
        CrashReporter::SetMachineNameSourceForTesting(machineName);
        for (const char* name : kNameVariables) unsetenv(name);
        for (const auto& [name, value] : values) setenv(name, value, 1);
        CrashReporter::CollectPrivateNames();
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(ScrubUrlQueries, ReplacesQueryAndFragmentOfHttpAddressesAndLeavesTheRest) {
    ExpectEach(CrashReporter::ScrubUrlQueries, {
        {"see https://example.com/a/b?x=1&y=2#frag end", "see https://example.com/a/b?<query> end"},
        {"http://host/path#top", "http://host/path?<query>"},
        {"http://a?b http://c/d?e", "http://a?<query> http://c/d?<query>"},
        {"(http://a/?q) and 'https://b/?r' <http://c/?s>", "(http://a/?<query>) and 'https://b/?<query>' <http://c/?<query>>"},
        {"GET \"http://a.b/c?d=1\" next", "GET \"http://a.b/c?<query>\" next"},
        {"http://host/path", "http://host/path"},
        {"http://x.y/z ?not-part-of-it", "http://x.y/z ?not-part-of-it"},
        {"ftp://host/file?x=1", "ftp://host/file?x=1"},
        {"HTTP://HOST/?q=1", "HTTP://HOST/?q=1"},
        // "://" may start at most 5 bytes after "http".
        {"httpx://a?b", "httpx://a?<query>"},
        {"httpsx://a?b", "httpsx://a?b"},
        {"http?no://x?y", "http?no://x?y"},
        {"http", "http"},
        {"htt", "htt"},
        {"", ""},
        {"http://", "http://"},
        {"http://?", "http://?<query>"},
    });
}

TEST(ScrubEmails, ReplacesWellFormedAddressesOnly) {
    ExpectEach(CrashReporter::ScrubEmails, {
        {"mail john.doe@example.com now", "mail <email> now"},
        {"name+tag%x_y-z@sub-domain.example.co.uk", "<email>"},
        {"two: a@b.io,c@d.io", "two: <email>,<email>"},
        {"ends with a dot: me@site.org.", "ends with a dot: <email>."},
        {"user@localhost", "user@localhost"},
        {"a@b.c", "a@b.c"},
        {"x@host.c0m", "x@host.c0m"},
        {"@example.com", "@example.com"},
        {"x@@y.com", "x@@y.com"},
        {"@", "@"},
        {"x@.", "x@."},
        // The local part is ASCII only: a non-ASCII byte before "@" leaves it empty.
        {"\xc3\xa9@ab.cd", "\xc3\xa9@ab.cd"},
        {"a@b.cd@e.fg", "<email>@e.fg"},
    });
}

TEST(ScrubUserPaths, ReplacesTheUserFolderInAnyCaseButKeepsSharedFolders) {
    ExpectEach(CrashReporter::ScrubUserPaths, {
        {"C:\\Users\\John\\AppData", "C:\\Users\\<user>\\AppData"},
        {"c:\\USERS\\john\\x", "c:\\USERS\\<user>\\x"},
        {"C:\\Users\\John Smith\\x", "C:\\Users\\<user>\\x"},
        {"C:\\Users\\Public\\Documents", "C:\\Users\\Public\\Documents"},
        {"/users/Default/x and /home/SHARED/y", "/users/Default/x and /home/SHARED/y"},
        {"/home/alice/.config", "/home/<user>/.config"},
        {"/Users/Bob", "/Users/<user>"},
        {"\\home\\zed\\", "\\home\\<user>\\"},
        {"/home/ann:/home/bob", "/home/<user>:/home/<user>"},
        {"/home/ab/home/cd", "/home/<user>/home/<user>"},
        {"'/home/al'", "'/home/<user>'"},
        {"/home/", "/home/"},
        {"/home//x", "/home//x"},
        {"/home/<user>/x", "/home/<user>/x"},
        {"/home\\x\\", "/home\\x\\"},
        {"/homes/x/", "/homes/x/"},
    });
}

TEST(ScrubIPv4, ReplacesFreeStandingDottedQuads) {
    ExpectEach(CrashReporter::ScrubIPv4, {
        {"from 192.168.1.20 to", "from <ip> to"},
        {"10.0.0.1", "<ip>"},
        {"999.1.1.1", "<ip>"},
        {"(10.0.0.1)", "(<ip>)"},
        {"10.0.0.1:8080", "<ip>:8080"},
        {"1.2.3.4,5.6.7.8", "<ip>,<ip>"},
        {"10.0.0.1.", "<ip>."},
        {"10.0.0.1.x", "<ip>.x"},
        {"version 1.2.3.4.5 here", "version 1.2.3.4.5 here"},
        {"x10.0.0.1", "x10.0.0.1"},
        {"10.0.0.1x", "10.0.0.1x"},
        {"10.0.0.1_", "10.0.0.1_"},
        {"_10.0.0.1", "_10.0.0.1"},
        {".10.0.0.1", ".10.0.0.1"},
        {"1234.1.1.1", "1234.1.1.1"},
        {"1.2.3.4567", "1.2.3.4567"},
        {"1.2.3", "1.2.3"},
        {"1..2.3.4", "1..2.3.4"},
        {"12:30:45", "12:30:45"},
        {"\xc3\xa9" "10.0.0.1", "\xc3\xa9<ip>"},
    });
}

TEST(ScrubIPv6, ReplacesAddressShapedTokensButKeepsTimesAndScopedNames) {
    ExpectEach(CrashReporter::ScrubIPv6, {
        {"at 12:34:56 ok", "at 12:34:56 ok"},
        {"::1", "<ip>"},
        {"addr ::1 here", "addr <ip> here"},
        {"::1.", "<ip>."},
        {"[fe80::1ff:fe23:4567:890a%eth0]", "[<ip>%eth0]"},
        {"2001:0db8:85a3:0000:0000:8a2e:0370:7334", "<ip>"},
        {"a1:b2:c3:d4", "<ip>"},
        {"::ffff:<ip>", "<ip><ip>"},
        {"1234:5678:9012:3456", "1234:5678:9012:3456"},
        {"deadbeef::1", "deadbeef::1"},
        {"::", "::"},
        {"abc:def", "abc:def"},
        {"1:2:3:g", "1:2:3:g"},
        {"std::vector and Foo::bar", "std::vector and Foo::bar"},
        {" ::Foo", " ::Foo"},
        {"x::1", "x::1"},
        {"1:2::3_", "1:2::3_"},
    });
}

TEST(Trim, RemovesBlanksTabsAndLineBreaksAtBothEndsOnly) {
    ExpectEach(CrashReporter::Trim, {
        {"  a b \t", "a b"},
        {"\r\n\tx\r\n", "x"},
        {"x", "x"},
        {" \t\r\n", ""},
        {"", ""},
        {"\va\v", "\va\v"},
        {" a\nb ", "a\nb"},
    });
}

using CollectPrivateNames = PrivateNamesFixture;

TEST_F(CollectPrivateNames, TakesTheSixVariablesInOrderLowerCasedTrimmedAndWithoutDuplicates) {
    CollectFrom({{"USERDOMAIN", "CORP"},
                 {"HOSTNAME", "\tWorkstation-7\n"},
                 {"LOGNAME", "jdoe"},
                 {"USER", " JDoe "},
                 {"COMPUTERNAME", "Caf\xc3\xa9"}});
    EXPECT_EQ(PrivateNames(), (std::vector<std::string>{"jdoe", "caf\xc3\xa9", "workstation-7", "corp"}));
}

TEST_F(CollectPrivateNames, SkipsShortAndCommonValues) {
    struct Row {
        const char* value;
        bool collected;
    };
    const Row rows[] = {
        {"ab", false},        {" ab ", false},     {"root", false},    {"ROOT", false},
        {"user", false},      {"localhost", false}, {"android", false}, {"Web_User", false},
        {"", false},          {"abc", true},       {"rooted", true},   {"users", true},
    };
    for (const Row& row : rows) {
        CollectFrom({{"USER", row.value}});
        EXPECT_EQ(PrivateNames().size(), row.collected ? 1u : 0u) << "value: \"" << row.value << "\"";
    }
}

TEST_F(CollectPrivateNames, AddsTheMachineNameLastUnlessAVariableAlreadyNamedIt) {
    CollectFrom({{"USER", "jdoe"}}, [] { return std::string("Build-Box"); });
    EXPECT_EQ(PrivateNames(), (std::vector<std::string>{"jdoe", "build-box"}));
    CollectFrom({{"HOSTNAME", "build-box"}}, [] { return std::string("BUILD-BOX"); });
    EXPECT_EQ(PrivateNames(), (std::vector<std::string>{"build-box"}));
    CollectFrom({}, [] { return std::string("localhost"); });
    EXPECT_TRUE(PrivateNames().empty());
}

TEST_F(CollectPrivateNames, LeavesTheListEmptyWhenNoVariableIsSet) {
    CollectFrom({});
    EXPECT_TRUE(PrivateNames().empty());
}

using ScrubNames = PrivateNamesFixture;

TEST_F(ScrubNames, ReplacesACollectedNameAsAWholeWordInAnyCase) {
    CollectFrom({{"USER", "jdoe"}});
    ExpectEach(CrashReporter::ScrubNames, {
        {"JDoe logged in as jdoe", "<name> logged in as <name>"},
        {"x-jdoe.", "x-<name>."},
        {"C:\\jDOE\\", "C:\\<name>\\"},
        {"jdoes", "jdoes"},
        {"ajdoe", "ajdoe"},
        {"jdoe_x", "jdoe_x"},
        {"jdoe1", "jdoe1"},
        {"jdoejdoe jdoe", "jdoejdoe <name>"},
        // Bytes from 0x80 up are not letters, so they do not glue to a name.
        {"\xc3\xa9jdoe\xc3\xa9", "\xc3\xa9<name>\xc3\xa9"},
    });
}

TEST_F(ScrubNames, LeavesTextUnchangedWhenNamesAreTooShortOrCommon) {
    CollectFrom({{"USER", "al"}, {"LOGNAME", "root"}});
    ExpectEach(CrashReporter::ScrubNames, {
        {"al is root", "al is root"},
        {"AL", "AL"},
    });
}

TEST_F(ScrubNames, ReplacesNamesInListOrder) {
    CollectFrom({{"USER", "smith-box"}, {"HOSTNAME", "smith"}});
    EXPECT_EQ(CrashReporter::ScrubNames("on smith-box by smith"), "on <name> by <name>");
    CollectFrom({{"USER", "smith"}, {"HOSTNAME", "smith-box"}});
    EXPECT_EQ(CrashReporter::ScrubNames("on smith-box by smith"), "on <name>-box by <name>");
    CollectFrom({{"USER", "annabel"}, {"HOSTNAME", "anna"}});
    EXPECT_EQ(CrashReporter::ScrubNames("annabel, anna"), "<name>, <name>");
}

using Scrub = PrivateNamesFixture;

TEST_F(Scrub, AppliesTheStepsInOrder) {
    CollectFrom({});
    ExpectEach(CrashReporter::Scrub, {
        {"Open https://x.com/p?t=1 for a@b.com at /home/ann/f from 10.1.2.3 [fe80::1]",
         "Open https://x.com/p?<query> for <email> at /home/<user>/f from <ip> [<ip>]"},
        // The query goes first, taking the address inside it along.
        {"http://h/p?mail=a@b.com&ip=1.2.3.4", "http://h/p?<query>"},
        // An address as a user folder: e-mails first, then the folder.
        {"/home/bob@x.org/", "/home/<user>/"},
        // IPv4 runs before IPv6, so a mapped address leaves two placeholders.
        {"::ffff:192.168.0.1", "<ip><ip>"},
        {"Loaded at 12:30:45 version 1.2.3.4.5 in std::vector", "Loaded at 12:30:45 version 1.2.3.4.5 in std::vector"},
        {"", ""},
    });
}

TEST_F(Scrub, ScrubsNamesLastIncludingInsideWhatEarlierStepsKept) {
    CollectFrom({{"USER", "jdoe"}});
    EXPECT_EQ(CrashReporter::Scrub("user jdoe at http://jdoe.example/?id=jdoe and mail jdoe@mail.org"),
              "user <name> at http://<name>.example/?<query> and mail <email>");
}

TEST_F(Scrub, KeepsNamesBeforeTheyAreCollected) {
    CollectFrom({});
    EXPECT_EQ(CrashReporter::Scrub("jdoe"), "jdoe");
    CollectFrom({{"USER", "jdoe"}});
    EXPECT_EQ(CrashReporter::Scrub("jdoe"), "<name>");
}

}  // namespace
