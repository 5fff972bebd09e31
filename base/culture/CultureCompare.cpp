// Culture-aware casing and the culture-independent string comparison. The comparison
// turns each string into a sort key (one element per code unit that counts, with a
// primary weight, the marks attached to it and width, kana and case flags, plus the
// list of ignored hyphens and apostrophes) and compares the keys level by level, so
// that base letters decide before accents, accents before width, kana and case, and
// those before the ignored punctuation.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/culture/CultureChar.h"
#include "base/culture/CultureInfo.h"
#include "base/culture/CultureTable.h"

namespace DotNet {

std::u16string CultureInfo::ToLower(const CultureInfo& culture, std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) {
        if (culture.TurkicCasing && c == u'I') c = u'\u0131';
        else if (culture.TurkicCasing && c == u'\u0130') c = u'i';
        else c = CultureChar::ToLower(c);
    }
    return out;
}

std::u16string CultureInfo::ToUpper(const CultureInfo& culture, std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) {
        if (culture.TurkicCasing && c == u'i') c = u'\u0130';
        else if (culture.TurkicCasing && c == u'\u0131') c = u'I';
        else c = CultureChar::ToUpper(c);
    }
    return out;
}

namespace {

struct SortElement {
    uint32_t primary = 0;
    std::vector<uint16_t> marks;
    uint8_t flags = 0;
};

struct SortKey {
    std::vector<SortElement> elements;
    std::vector<uint32_t> skipped;
};

constexpr uint8_t kCaseFlag = 1;
constexpr uint8_t kWidthFlag = 2;
constexpr uint8_t kKanaFlag = 4;

template <size_t N>
const char16_t* FindRow(const char16_t (*table)[N], uint32_t count, char16_t unit) {
    const auto* end = table + count;
    const auto* it = std::lower_bound(table, end, unit, [](const char16_t (&row)[N], char16_t u) { return row[0] < u; });
    return it != end && (*it)[0] == unit ? *it : nullptr;
}

bool IsSkippedPunctuation(char16_t c) {
    return c == u'\'' || c == u'-' || c == u'\u00AD' || c == u'\u2010' || c == u'\u2011';
}

// The zero of the run of consecutive decimal digits that holds c.
char16_t DigitZero(char16_t c) {
    char16_t start = c;
    while (start > 0 && CultureChar::GetUnicodeCategory(static_cast<char16_t>(start - 1)) ==
                            CultureChar::DecimalDigitNumber)
        --start;
    return static_cast<char16_t>(c - (c - start) % 10);
}

SortKey MakeKey(std::u16string_view text, uint32_t options) {
    using namespace CompareOptions;
    SortKey key;
    key.elements.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (!(options & StringSort) && IsSkippedPunctuation(c)) {
            key.skipped.push_back(static_cast<uint32_t>(i) * 65536u + c);
            continue;
        }
        SortElement element;
        if (const char16_t* row = FindRow(CultureTable::kWidthPairs, CultureTable::kWidthCount, c)) {
            c = row[1];
            if (!(options & IgnoreWidth)) element.flags |= kWidthFlag;
        }
        if ((c >= 0x3041 && c <= 0x3096) || c == 0x309D || c == 0x309E) {
            c = static_cast<char16_t>(c + 96);
            if (!(options & IgnoreKanaType)) element.flags |= kKanaFlag;
        }
        const uint8_t category = CultureChar::GetUnicodeCategory(c);
        switch (category) {
            case CultureChar::NonSpacingMark:
            case CultureChar::SpacingCombiningMark:
            case CultureChar::EnclosingMark:
                if (!(options & IgnoreNonSpace) && !key.elements.empty()) key.elements.back().marks.push_back(c);
                continue;
            case CultureChar::Format:
            case CultureChar::Surrogate:
            case CultureChar::OtherNotAssigned:
                continue;
            case CultureChar::DecimalDigitNumber: {
                const char16_t zero = DigitZero(c);
                element.primary = 0x20000u + static_cast<uint32_t>(c - zero);
                if (c >= 128 && !(options & IgnoreNonSpace)) element.marks.push_back(zero);
                break;
            }
            case CultureChar::SpaceSeparator:
            case CultureChar::LineSeparator:
            case CultureChar::ParagraphSeparator:
            case CultureChar::Control:
            case CultureChar::ConnectorPunctuation:
            case CultureChar::DashPunctuation:
            case CultureChar::OpenPunctuation:
            case CultureChar::ClosePunctuation:
            case CultureChar::InitialQuotePunctuation:
            case CultureChar::FinalQuotePunctuation:
            case CultureChar::OtherPunctuation:
            case CultureChar::MathSymbol:
            case CultureChar::CurrencySymbol:
            case CultureChar::ModifierSymbol:
            case CultureChar::OtherSymbol:
                if (options & IgnoreSymbols) continue;
                element.primary = 0x10000u + c;
                break;
            default: {
                if (const char16_t* row =
                        FindRow(CultureTable::kDecompositions, CultureTable::kDecompositionCount, c)) {
                    c = row[1];
                    if (!(options & IgnoreNonSpace)) {
                        if (row[2]) element.marks.push_back(row[2]);
                        if (row[3]) element.marks.push_back(row[3]);
                    }
                }
                const char16_t lower = CultureChar::ToLower(c);
                element.primary = 0x30000u + lower;
                if (lower != c && !(options & IgnoreCase)) element.flags |= kCaseFlag;
                break;
            }
        }
        key.elements.push_back(std::move(element));
    }
    return key;
}

template <class T>
int CompareSequences(const std::vector<T>& a, const std::vector<T>& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

int CompareKeys(const SortKey& a, const SortKey& b) {
    const size_t n = std::min(a.elements.size(), b.elements.size());
    for (size_t i = 0; i < n; ++i)
        if (a.elements[i].primary != b.elements[i].primary) return a.elements[i].primary < b.elements[i].primary ? -1 : 1;
    if (a.elements.size() != b.elements.size()) return a.elements.size() < b.elements.size() ? -1 : 1;
    for (size_t i = 0; i < n; ++i)
        if (int r = CompareSequences(a.elements[i].marks, b.elements[i].marks)) return r;
    for (size_t i = 0; i < n; ++i)
        if (a.elements[i].flags != b.elements[i].flags) return a.elements[i].flags < b.elements[i].flags ? -1 : 1;
    if (a.skipped.size() != b.skipped.size()) return a.skipped.size() < b.skipped.size() ? -1 : 1;
    return CompareSequences(a.skipped, b.skipped);
}

}  // namespace

int32_t CultureInfo::Compare(std::u16string_view a, std::u16string_view b, uint32_t options) {
    if (options & CompareOptions::Ordinal) {
        const int r = a.compare(b);
        return r < 0 ? -1 : r > 0 ? 1 : 0;
    }
    return CompareKeys(MakeKey(a, options), MakeKey(b, options));
}

}  // namespace DotNet
