#include "base/time/TzifZone.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using DotNet::PosixZoneRule;
using DotNet::TzifZone;

namespace {

struct Type {
    int32_t offset;
    bool daylight;
};

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void PutHeader(std::vector<uint8_t>& out, char version, uint32_t times, uint32_t types, uint32_t chars) {
    out.insert(out.end(), {'T', 'Z', 'i', 'f', static_cast<uint8_t>(version)});
    out.insert(out.end(), 15, 0);
    PutU32(out, 0);  // UT indicators
    PutU32(out, 0);  // standard indicators
    PutU32(out, 0);  // leap seconds
    PutU32(out, times);
    PutU32(out, types);
    PutU32(out, chars);
}

void PutBlock(std::vector<uint8_t>& out, const std::vector<int64_t>& times, const std::vector<uint8_t>& indexes,
              const std::vector<Type>& types, size_t timeBytes) {
    for (int64_t t : times) {
        if (timeBytes == 8) PutU32(out, static_cast<uint32_t>(static_cast<uint64_t>(t) >> 32));
        PutU32(out, static_cast<uint32_t>(t));
    }
    out.insert(out.end(), indexes.begin(), indexes.end());
    for (const Type& type : types) {
        PutU32(out, static_cast<uint32_t>(type.offset));
        out.push_back(type.daylight ? 1 : 0);
        out.push_back(0);
    }
    out.insert(out.end(), {'X', 'X', 'X', 0});
}

// A version-2 file: an empty first block, then the 64-bit one and the footer.
std::vector<uint8_t> MakeTzif(const std::vector<int64_t>& times, const std::vector<uint8_t>& indexes,
                              const std::vector<Type>& types, const std::string& footer) {
    std::vector<uint8_t> out;
    PutHeader(out, '2', 0, 1, 4);
    PutBlock(out, {}, {}, {types[0]}, 4);
    PutHeader(out, '2', static_cast<uint32_t>(times.size()), static_cast<uint32_t>(types.size()), 4);
    PutBlock(out, times, indexes, types, 8);
    out.push_back('\n');
    out.insert(out.end(), footer.begin(), footer.end());
    out.push_back('\n');
    return out;
}

std::shared_ptr<const TzifZone> Parse(const std::vector<uint8_t>& bytes, std::string* error = nullptr) {
    return TzifZone::Parse(bytes.data(), bytes.size(), error);
}

struct Offset {
    int32_t seconds;
    int32_t daylightMinutes;
};

Offset At(const TzifZone& zone, int64_t t) {
    Offset o{};
    zone.OffsetAt(t, o.seconds, o.daylightMinutes);
    return o;
}

}  // namespace

TEST(TzifReader, TransitionsThenTheFooterRule) {
    // Standard +1 h until t=1000, daylight +2 h until 2000, standard again, then the rule.
    const auto zone = Parse(MakeTzif({1000, 2000}, {1, 0}, {{3600, false}, {7200, true}}, "CET-1CEST,M3.5.0,M10.5.0/3"));
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(At(*zone, 0).seconds, 3600);
    EXPECT_EQ(At(*zone, 1000).seconds, 7200);
    EXPECT_EQ(At(*zone, 1000).daylightMinutes, 60);
    EXPECT_EQ(At(*zone, 1999).seconds, 7200);
    // 2000 is the last transition: from there the rule says winter.
    EXPECT_EQ(At(*zone, 2000).seconds, 3600);
    EXPECT_EQ(At(*zone, 2000).daylightMinutes, 0);
    const int64_t july2024 = 1719792000;
    EXPECT_EQ(At(*zone, july2024).seconds, 7200);
    EXPECT_EQ(At(*zone, july2024).daylightMinutes, 60);
}

TEST(TzifReader, DaylightAmountIsMeasuredFromTheStandardOffsetAround) {
    // Daylight first (no standard before it): the next standard type decides.
    const auto zone = Parse(MakeTzif({100, 200, 300}, {0, 1, 2}, {{7200, true}, {3600, false}, {10800, true}}, ""));
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(At(*zone, 50).daylightMinutes, 60);
    EXPECT_EQ(At(*zone, 150).daylightMinutes, 60);
    EXPECT_EQ(At(*zone, 250).daylightMinutes, 0);
    EXPECT_EQ(At(*zone, 350).daylightMinutes, 120);  // double summer time
    EXPECT_EQ(At(*zone, 1LL << 40).seconds, 10800);  // no footer: the last type stays
}

TEST(TzifReader, VersionOneFilesUseTheirOnlyBlock) {
    std::vector<uint8_t> bytes;
    PutHeader(bytes, 0, 1, 2, 4);
    PutBlock(bytes, {-100}, {1}, {{0, false}, {-18000, false}}, 4);
    const auto zone = Parse(bytes);
    ASSERT_NE(zone, nullptr);
    EXPECT_FALSE(zone->HasFooterRule());
    EXPECT_EQ(At(*zone, -200).seconds, 0);
    EXPECT_EQ(At(*zone, 0).seconds, -18000);
}

TEST(TzifReader, BadFilesAreRefusedWithAReason) {
    const std::vector<uint8_t> good = MakeTzif({1000}, {0}, {{0, false}}, "UTC0");
    ASSERT_NE(Parse(good), nullptr);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"not TZif", std::vector<uint8_t>(60, 'A')});
    cases.push_back({"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 30)});
    for (size_t cut : {size_t{60}, good.size() - 20, good.size() - 1})
        cases.push_back({"cut short", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut))});
    cases.push_back({"no types", MakeTzif({}, {}, {{0, false}}, "")});
    cases.back().bytes[44 + 6 + 4 + 36 + 3] = 0;  // second header's type count
    cases.push_back({"index past the types", MakeTzif({5}, {3}, {{0, false}}, "")});
    cases.push_back({"times out of order", MakeTzif({5, 5}, {0, 0}, {{0, false}}, "")});
    cases.push_back({"offset beyond a day", MakeTzif({}, {}, {{100000, false}}, "")});
    cases.push_back({"bad footer", MakeTzif({}, {}, {{0, false}}, "nonsense")});
    cases.push_back({"huge counts", good});
    // The second header's transition count: far more than any zone holds.
    std::memset(cases.back().bytes.data() + 44 + 6 + 4 + 32, 0x7F, 4);
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(Parse(c.bytes, &error), nullptr) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(TzifReader, PosixRules) {
    struct Case {
        const char* text;
        bool valid;
        int32_t standard;
        int32_t daylight;
    };
    const Case cases[] = {
        {"UTC0", true, 0, 0},
        {"EST5EDT", true, -18000, -14400},
        {"<+0330>-3:30", true, 12600, 0},
        {"IST-1GMT0,M10.5.0,M3.5.0/1", true, 3600, 0},
        {"<-03>3<-02>,M3.5.0/-2,M10.5.0/-1", true, -10800, -7200},
        {"EST5EDT,0/0,J365/25", true, -18000, -14400},
        {"AB5", false, 0, 0},
        {"EST", false, 0, 0},
        {"EST5EDT,M13.1.0,M1.1.0", false, 0, 0},
        {"EST5EDT,M3.2.0", false, 0, 0},
        {"EST5EDT,M3.2.0/168,M11.1.0", false, 0, 0},
        {"EST25", false, 0, 0},
        {"<AB>5", false, 0, 0},
    };
    for (const Case& c : cases) {
        PosixZoneRule rule;
        EXPECT_EQ(PosixZoneRule::Parse(c.text, rule), c.valid) << c.text;
        if (!c.valid) continue;
        EXPECT_EQ(rule.standardOffset, c.standard) << c.text;
        if (rule.hasDaylight) EXPECT_EQ(rule.daylightOffset, c.daylight) << c.text;
    }
    // Daylight all year, and the US rules by default.
    PosixZoneRule always, plain;
    ASSERT_TRUE(PosixZoneRule::Parse("EST5EDT,0/0,J365/25", always));
    ASSERT_TRUE(PosixZoneRule::Parse("EST5EDT", plain));
    for (int64_t t : {1704067200LL, 1719792000LL, 1735603200LL}) {  // 2024-01-01, 07-01, 12-31
        int32_t total = 0, daylight = 0;
        always.OffsetAt(t, total, daylight);
        EXPECT_EQ(total, -14400) << t;
    }
    int32_t total = 0, daylight = 0;
    plain.OffsetAt(1704067200, total, daylight);
    EXPECT_EQ(total, -18000);
    plain.OffsetAt(1719792000, total, daylight);
    EXPECT_EQ(total, -14400);
    EXPECT_EQ(daylight, 3600);
}

TEST(TzifReader, ZoneNamesMustStayInsideTheDatabase) {
    for (const char* name : {"Europe/Berlin", "UTC", "Etc/GMT+5", "America/Argentina/Buenos_Aires"})
        EXPECT_TRUE(TzifZone::IsSafeName(name)) << name;
    for (const char* name : {"", "/etc/passwd", "../etc/passwd", "Europe/../../x", "Europe//Berlin", "Europe/",
                             ".hidden", "a b", "Europe/Berlin\n", "-rf"})
        EXPECT_FALSE(TzifZone::IsSafeName(name)) << name;
    std::string error;
    EXPECT_EQ(TzifZone::Load("../../../etc/passwd", &error), nullptr);
    EXPECT_NE(error.find("not a zone name"), std::string::npos);
}
