#include "base/text/SwfCaseMapping.h"

#include <array>
#include <cstddef>

namespace {

using CasePair = SwfCaseMapping::CasePair;

// A run of pairs: every `step`-th unit from `first` to `last` maps to itself + `delta`.
// The tables are kept as runs so that they can be read against their description;
// they are expanded into flat sorted pair arrays at compile time.
struct CaseRun {
    char16_t first;
    char16_t last;
    int step;
    int delta;
};

constexpr CaseRun kUpperRuns[] = {
    {0x00E0, 0x00F6, 1, -32},   {0x00F8, 0x00FE, 1, -32},  {0x00FF, 0x00FF, 1, 121},  {0x0101, 0x012F, 2, -1},
    {0x0131, 0x0131, 1, -232},  {0x0133, 0x0137, 2, -1},   {0x013A, 0x0148, 2, -1},   {0x014B, 0x0177, 2, -1},
    {0x017A, 0x017E, 2, -1},    {0x017F, 0x017F, 1, -300}, {0x0183, 0x0185, 2, -1},   {0x0188, 0x0188, 1, -1},
    {0x018C, 0x018C, 1, -1},    {0x0192, 0x0192, 1, -1},   {0x0195, 0x0195, 1, 97},   {0x0199, 0x0199, 1, -1},
    {0x01A1, 0x01A5, 2, -1},    {0x01A8, 0x01A8, 1, -1},   {0x01AD, 0x01AD, 1, -1},   {0x01B0, 0x01B0, 1, -1},
    {0x01B4, 0x01B6, 2, -1},    {0x01B9, 0x01B9, 1, -1},   {0x01BD, 0x01BD, 1, -1},   {0x01BF, 0x01BF, 1, 56},
    {0x01C5, 0x01C5, 1, -1},    {0x01C6, 0x01C6, 1, -2},   {0x01C8, 0x01C8, 1, -1},   {0x01C9, 0x01C9, 1, -2},
    {0x01CB, 0x01CB, 1, -1},    {0x01CC, 0x01CC, 1, -2},   {0x01CE, 0x01DC, 2, -1},   {0x01DD, 0x01DD, 1, -79},
    {0x01DF, 0x01EF, 2, -1},    {0x01F2, 0x01F2, 1, -1},   {0x01F3, 0x01F3, 1, -2},   {0x01F5, 0x01F5, 1, -1},
    {0x01F9, 0x021F, 2, -1},    {0x0223, 0x0233, 2, -1},   {0x0253, 0x0253, 1, -210}, {0x0254, 0x0254, 1, -206},
    {0x0256, 0x0257, 1, -205},  {0x0259, 0x0259, 1, -202}, {0x025B, 0x025B, 1, -203}, {0x0260, 0x0260, 1, -205},
    {0x0263, 0x0263, 1, -207},  {0x0268, 0x0268, 1, -209}, {0x0269, 0x0269, 1, -211}, {0x026F, 0x026F, 1, -211},
    {0x0272, 0x0272, 1, -213},  {0x0275, 0x0275, 1, -214}, {0x0280, 0x0280, 1, -218}, {0x0283, 0x0283, 1, -218},
    {0x0288, 0x0288, 1, -218},  {0x028A, 0x028B, 1, -217}, {0x0292, 0x0292, 1, -219}, {0x0345, 0x0345, 1, 84},
    {0x03AC, 0x03AC, 1, -38},   {0x03AD, 0x03AF, 1, -37},  {0x03B1, 0x03CB, 1, -32},  {0x03CC, 0x03CC, 1, -64},
    {0x03CD, 0x03CE, 1, -63},   {0x03D0, 0x03D0, 1, -62},  {0x03D1, 0x03D1, 1, -57},  {0x03D5, 0x03D5, 1, -47},
    {0x03D6, 0x03D6, 1, -54},   {0x03D9, 0x03EF, 2, -1},   {0x03F0, 0x03F0, 1, -86},  {0x03F1, 0x03F1, 1, -80},
    {0x03F2, 0x03F2, 1, -79},   {0x03F5, 0x03F5, 1, -96},  {0x0430, 0x044F, 1, -32},  {0x0450, 0x045F, 1, -80},
    {0x0461, 0x0481, 2, -1},    {0x048B, 0x04BF, 2, -1},   {0x04C2, 0x04C4, 2, -1},   {0x04C8, 0x04C8, 1, -1},
    {0x04CC, 0x04CC, 1, -1},    {0x04D1, 0x04F9, 2, -1},   {0x0561, 0x0586, 1, -48},  {0x1E01, 0x1E95, 2, -1},
    {0x1E9B, 0x1E9B, 1, -59},   {0x1EA1, 0x1EF9, 2, -1},   {0x1F00, 0x1F07, 1, 8},    {0x1F10, 0x1F15, 1, 8},
    {0x1F20, 0x1F27, 1, 8},     {0x1F30, 0x1F37, 1, 8},    {0x1F40, 0x1F45, 1, 8},    {0x1F51, 0x1F57, 2, 8},
    {0x1F60, 0x1F67, 1, 8},     {0x1F70, 0x1F71, 1, 74},   {0x1F72, 0x1F75, 1, 86},   {0x1F76, 0x1F77, 1, 100},
    {0x1F78, 0x1F79, 1, 128},   {0x1F7A, 0x1F7B, 1, 112},  {0x1F7C, 0x1F7D, 1, 126},  {0x1F80, 0x1F87, 1, 8},
    {0x1F90, 0x1F97, 1, 8},     {0x1FA0, 0x1FA7, 1, 8},    {0x1FB0, 0x1FB1, 1, 8},    {0x1FB3, 0x1FB3, 1, 9},
    {0x1FBE, 0x1FBE, 1, -7205}, {0x1FC3, 0x1FC3, 1, 9},    {0x1FD0, 0x1FD1, 1, 8},    {0x1FE0, 0x1FE1, 1, 8},
    {0x1FE5, 0x1FE5, 1, 7},     {0x1FF3, 0x1FF3, 1, 9},    {0x2170, 0x217F, 1, -16},  {0x24D0, 0x24E9, 1, -26},
    {0xFF41, 0xFF5A, 1, -32},
};

constexpr CaseRun kLowerRuns[] = {
    {0x00C0, 0x00D6, 1, 32},    {0x00D8, 0x00DE, 1, 32},   {0x0100, 0x012E, 2, 1},     {0x0130, 0x0130, 1, -199},
    {0x0132, 0x0136, 2, 1},     {0x0139, 0x0147, 2, 1},    {0x014A, 0x0176, 2, 1},     {0x0178, 0x0178, 1, -121},
    {0x0179, 0x017D, 2, 1},     {0x0181, 0x0181, 1, 210},  {0x0182, 0x0184, 2, 1},     {0x0186, 0x0186, 1, 206},
    {0x0187, 0x0187, 1, 1},     {0x0189, 0x018A, 1, 205},  {0x018B, 0x018B, 1, 1},     {0x018E, 0x018E, 1, 79},
    {0x018F, 0x018F, 1, 202},   {0x0190, 0x0190, 1, 203},  {0x0191, 0x0191, 1, 1},     {0x0193, 0x0193, 1, 205},
    {0x0194, 0x0194, 1, 207},   {0x0196, 0x0196, 1, 211},  {0x0197, 0x0197, 1, 209},   {0x0198, 0x0198, 1, 1},
    {0x019C, 0x019C, 1, 211},   {0x019D, 0x019D, 1, 213},  {0x019F, 0x019F, 1, 214},   {0x01A0, 0x01A4, 2, 1},
    {0x01A6, 0x01A6, 1, 218},   {0x01A7, 0x01A7, 1, 1},    {0x01A9, 0x01A9, 1, 218},   {0x01AC, 0x01AC, 1, 1},
    {0x01AE, 0x01AE, 1, 218},   {0x01AF, 0x01AF, 1, 1},    {0x01B1, 0x01B2, 1, 217},   {0x01B3, 0x01B5, 2, 1},
    {0x01B7, 0x01B7, 1, 219},   {0x01B8, 0x01B8, 1, 1},    {0x01BC, 0x01BC, 1, 1},     {0x01C4, 0x01C4, 1, 2},
    {0x01C5, 0x01C5, 1, 1},     {0x01C7, 0x01C7, 1, 2},    {0x01C8, 0x01C8, 1, 1},     {0x01CA, 0x01CA, 1, 2},
    {0x01CB, 0x01DB, 2, 1},     {0x01DE, 0x01EE, 2, 1},    {0x01F1, 0x01F1, 1, 2},     {0x01F2, 0x01F4, 2, 1},
    {0x01F6, 0x01F6, 1, -97},   {0x01F7, 0x01F7, 1, -56},  {0x01F8, 0x021E, 2, 1},     {0x0222, 0x0232, 2, 1},
    {0x0386, 0x0386, 1, 38},    {0x0388, 0x038A, 1, 37},   {0x038C, 0x038C, 1, 64},    {0x038E, 0x038F, 1, 63},
    {0x0391, 0x03AB, 1, 32},    {0x03D8, 0x03EE, 2, 1},    {0x03F4, 0x03F4, 1, -60},   {0x0400, 0x040F, 1, 80},
    {0x0410, 0x042F, 1, 32},    {0x0460, 0x0480, 2, 1},    {0x048A, 0x04BE, 2, 1},     {0x04C1, 0x04C3, 2, 1},
    {0x04C7, 0x04C7, 1, 1},     {0x04CB, 0x04CB, 1, 1},    {0x04D0, 0x04F8, 2, 1},     {0x0531, 0x0556, 1, 48},
    {0x10A0, 0x10C5, 1, 48},    {0x1E00, 0x1E94, 2, 1},    {0x1EA0, 0x1EF8, 2, 1},     {0x1F08, 0x1F0F, 1, -8},
    {0x1F18, 0x1F1D, 1, -8},    {0x1F28, 0x1F2F, 1, -8},   {0x1F38, 0x1F3F, 1, -8},    {0x1F48, 0x1F4D, 1, -8},
    {0x1F59, 0x1F5F, 2, -8},    {0x1F68, 0x1F6F, 1, -8},   {0x1F88, 0x1F8F, 1, -8},    {0x1F98, 0x1F9F, 1, -8},
    {0x1FA8, 0x1FAF, 1, -8},    {0x1FB8, 0x1FB9, 1, -8},   {0x1FBA, 0x1FBB, 1, -74},   {0x1FBC, 0x1FBC, 1, -9},
    {0x1FC8, 0x1FCB, 1, -86},   {0x1FCC, 0x1FCC, 1, -9},   {0x1FD8, 0x1FD9, 1, -8},    {0x1FDA, 0x1FDB, 1, -100},
    {0x1FE8, 0x1FE9, 1, -8},    {0x1FEA, 0x1FEB, 1, -112}, {0x1FEC, 0x1FEC, 1, -7},    {0x1FF8, 0x1FF9, 1, -128},
    {0x1FFA, 0x1FFB, 1, -126},  {0x1FFC, 0x1FFC, 1, -9},   {0x2126, 0x2126, 1, -7517}, {0x212A, 0x212A, 1, -8383},
    {0x212B, 0x212B, 1, -8262}, {0x2160, 0x216F, 1, 16},   {0x24B6, 0x24CF, 1, 26},    {0xFF21, 0xFF3A, 1, 32},
};

template <size_t R>
constexpr int CountPairs(const CaseRun (&runs)[R]) {
    int count = 0;
    for (const CaseRun& run : runs) count += (run.last - run.first) / run.step + 1;
    return count;
}

template <size_t N, size_t R>
constexpr std::array<CasePair, N> ExpandRuns(const CaseRun (&runs)[R]) {
    std::array<CasePair, N> pairs{};
    size_t n = 0;
    for (const CaseRun& run : runs)
        for (int unit = run.first; unit <= run.last; unit += run.step)
            pairs[n++] = CasePair{char16_t(unit), char16_t(unit + run.delta)};
    return pairs;
}

// Binary search needs strictly ascending `from`; a `to` outside 16 bits would wrap silently.
template <size_t R>
constexpr bool RunsAreWellFormed(const CaseRun (&runs)[R]) {
    int previous = -1;
    for (const CaseRun& run : runs) {
        if (run.step < 1 || run.last < run.first || (run.last - run.first) % run.step != 0) return false;
        for (int unit = run.first; unit <= run.last; unit += run.step) {
            if (unit <= previous) return false;
            if (unit + run.delta < 0 || unit + run.delta > 0xFFFF) return false;
            previous = unit;
        }
    }
    return true;
}

static_assert(CountPairs(kUpperRuns) == SwfCaseMapping::UpperPairCount);
static_assert(CountPairs(kLowerRuns) == SwfCaseMapping::LowerPairCount);
static_assert(RunsAreWellFormed(kUpperRuns) && RunsAreWellFormed(kLowerRuns));
static_assert(kUpperRuns[0].first == 0x00E0 && kLowerRuns[0].first == 0x00C0);

constexpr auto kUpperTable = ExpandRuns<SwfCaseMapping::UpperPairCount>(kUpperRuns);
constexpr auto kLowerTable = ExpandRuns<SwfCaseMapping::LowerPairCount>(kLowerRuns);

static_assert(kUpperTable.back().from == 0xFF5A && kLowerTable.back().from == 0xFF3A);

char16_t SearchTable(const CasePair* table, int count, char16_t unit) noexcept {
    int low = 0;
    int high = count - 1;
    while (low <= high) {
        int middle = (low + high) / 2;
        char16_t from = table[middle].from;
        if (from == unit) return table[middle].to;
        if (from >= unit)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return unit;
}

}  // namespace

char16_t SwfCaseMapping::ToLower(char16_t unit) noexcept {
    return SearchTable(kLowerTable.data(), LowerPairCount, unit);
}

char16_t SwfCaseMapping::ToUpper(char16_t unit) noexcept {
    return SearchTable(kUpperTable.data(), UpperPairCount, unit);
}

const SwfCaseMapping::CasePair* SwfCaseMapping::UpperTable() noexcept {
    return kUpperTable.data();
}

const SwfCaseMapping::CasePair* SwfCaseMapping::LowerTable() noexcept {
    return kLowerTable.data();
}

std::u16string SwfCaseMapping::ConvertCase(std::u16string_view text, bool upper) {
    std::u16string result(text);
    if (upper) {
        for (char16_t& unit : result) unit = FoldUpper(unit);
    } else {
        for (char16_t& unit : result) unit = FoldLower(unit);
    }
    return result;
}

bool SwfCaseMapping::IgnoreCaseEqual::Equal(std::u16string_view a, std::u16string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && FoldLower(a[i]) != FoldLower(b[i])) return false;
    }
    return true;
}

uint32_t SwfCaseMapping::IgnoreCaseHash::Hash(std::u16string_view text) noexcept {
    uint32_t hash = 2166136261u;
    for (char16_t unit : text) hash = (hash ^ FoldLower(unit)) * 16777619u;
    return hash;
}
