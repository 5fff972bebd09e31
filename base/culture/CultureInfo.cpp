#include "base/culture/CultureInfo.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "base/core/Exception.h"
#include "base/culture/CultureTable.h"
#include "base/text/Utf.h"

namespace DotNet {

namespace {

std::u16string LowerAscii(std::u16string_view name) {
    std::u16string lower(name);
    for (char16_t& c : lower)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    return lower;
}

// FNV-1a over the code units, low byte first.
struct NameHash {
    size_t operator()(const std::u16string& name) const noexcept {
        uint64_t hash = 14695981039346656037ull;
        for (char16_t unit : name) {
            hash = (hash ^ (unit & 0xFF)) * 1099511628211ull;
            hash = (hash ^ (unit >> 8)) * 1099511628211ull;
        }
        return static_cast<size_t>(hash);
    }
};

std::u16string Text(uint16_t index) { return CultureTable::String(index); }

std::vector<std::u16string> Texts(const uint16_t* indexes, int count) {
    std::vector<std::u16string> out;
    out.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) out.push_back(Text(indexes[i]));
    return out;
}

std::vector<int32_t> GroupSizes(uint32_t packed) {
    std::vector<int32_t> sizes;
    if (packed <= 65535) return sizes;
    const uint32_t count = packed >> 16;
    for (uint32_t i = 0; i < count && i < 4; ++i) sizes.push_back(static_cast<int32_t>((packed >> (4 * i)) & 0xF));
    return sizes;
}

std::shared_ptr<const CultureInfo> Build(const CultureTable::Row& row) {
    auto culture = std::make_shared<CultureInfo>();
    CultureInfo& c = *culture;
    c.Name = Text(row.name);
    c.IsNeutralCulture = (row.flags & CultureTable::Neutral) != 0;
    c.HasRegion = (row.flags & CultureTable::HasRegion) != 0;
    c.IsoCurrencyCode = Text(row.isoCurrency);

    NumberFormatInfo& n = c.NumberFormat;
    n.NumberDecimalSeparator = Text(row.numberDecimalSeparator);
    n.NumberGroupSeparator = Text(row.numberGroupSeparator);
    n.NumberGroupSizes = GroupSizes(row.numberGroupSizes);
    n.NumberDecimalDigits = row.numberDecimalDigits;
    n.NumberNegativePattern = row.numberNegativePattern;
    n.NegativeSign = Text(row.negativeSign);
    n.PositiveSign = Text(row.positiveSign);
    n.CurrencyDecimalSeparator = Text(row.currencyDecimalSeparator);
    n.CurrencyGroupSeparator = Text(row.currencyGroupSeparator);
    n.CurrencyGroupSizes = GroupSizes(row.currencyGroupSizes);
    n.CurrencyDecimalDigits = row.currencyDecimalDigits;
    n.CurrencyPositivePattern = row.currencyPositivePattern;
    n.CurrencyNegativePattern = row.currencyNegativePattern;
    n.CurrencySymbol = Text(row.currencySymbol);
    n.NaNSymbol = Text(row.nanSymbol);
    n.PositiveInfinitySymbol = Text(row.positiveInfinitySymbol);
    n.NegativeInfinitySymbol = Text(row.negativeInfinitySymbol);
    n.PercentSymbol = Text(row.percentSymbol);

    DateTimeFormatInfo& d = c.DateTimeFormat;
    d.Calendar = static_cast<CalendarKind>(row.calendar);
    d.FirstDayOfWeek = row.firstDayOfWeek;
    d.MonthNames = Texts(row.monthNames, 13);
    d.AbbreviatedMonthNames = Texts(row.abbreviatedMonthNames, 13);
    d.MonthGenitiveNames = Texts(row.genitiveMonthNames, 13);
    d.AbbreviatedMonthGenitiveNames = Texts(row.abbreviatedGenitiveMonthNames, 13);
    d.DayNames = Texts(row.dayNames, 7);
    d.AbbreviatedDayNames = Texts(row.abbreviatedDayNames, 7);
    d.ShortestDayNames = Texts(row.shortestDayNames, 7);
    d.LongDatePattern = Text(row.longDatePattern);
    d.ShortDatePattern = Text(row.shortDatePattern);
    d.LongTimePattern = Text(row.longTimePattern);
    d.ShortTimePattern = Text(row.shortTimePattern);
    d.FullDateTimePattern = Text(row.fullDateTimePattern);
    d.MonthDayPattern = Text(row.monthDayPattern);
    d.YearMonthPattern = Text(row.yearMonthPattern);
    d.AMDesignator = Text(row.amDesignator);
    d.PMDesignator = Text(row.pmDesignator);
    d.TimeSeparator = Text(row.timeSeparator);
    d.DateSeparator = Text(row.dateSeparator);
    d.EraName = Text(row.eraName);

    c.IsRightToLeft = (row.flags & CultureTable::RightToLeft) != 0;
    const std::u16string language = c.Name.substr(0, c.Name.find(u'-'));
    c.TurkicCasing = language == u"tr" || language == u"az";
    return culture;
}

}  // namespace

struct CultureInfo::Registry {
    std::vector<std::shared_ptr<const CultureInfo>> cultures;
    std::unordered_map<std::u16string, size_t, NameHash> byName;

    const CultureInfo* Find(std::u16string_view name) const {
        const auto it = byName.find(LowerAscii(name));
        return it == byName.end() ? nullptr : cultures[it->second].get();
    }
    std::shared_ptr<const CultureInfo> FindShared(std::u16string_view name) const {
        const auto it = byName.find(LowerAscii(name));
        return it == byName.end() ? nullptr : cultures[it->second];
    }
};

const CultureInfo::Registry& CultureInfo::GetRegistry() {
    static std::once_flag once;
    static Registry* registry = nullptr;
    std::call_once(once, [] {
        auto* built = new Registry();
        built->cultures.reserve(CultureTable::kRowCount);
        built->byName.max_load_factor(1.0f);
        built->byName.reserve(8);
        for (int i = 0; i < CultureTable::kRowCount; ++i) {
            built->cultures.push_back(Build(CultureTable::kRows[i]));
            // The first of two names that lower-case alike keeps the entry.
            built->byName.emplace(LowerAscii(built->cultures.back()->Name), static_cast<size_t>(i));
        }
        registry = built;
    });
    return *registry;
}

std::shared_ptr<const CultureInfo> CultureInfo::GetCultureInfo(std::u16string_view name) {
    if (auto culture = GetRegistry().FindShared(name)) return culture;
    throw CultureNotFoundException("Culture is not supported.\r\nParameter name: name\r\n" + Utf16ToUtf8(name) +
                                   " is an invalid culture identifier.");
}

std::shared_ptr<const CultureInfo> CultureInfo::GetCultureInfo(std::string_view utf8Name) {
    return GetCultureInfo(Utf8ToUtf16FromString(utf8Name));
}

std::shared_ptr<const CultureInfo> CultureInfo::Invariant() { return GetRegistry().cultures[0]; }

const std::string& CultureInfo::CurrentName() {
    static const std::string name = "en-US";
    return name;
}

std::shared_ptr<const CultureInfo> CultureInfo::CultureForLocaleName(std::string_view localeName) {
    std::u16string name = Utf8ToUtf16FromString(localeName);
    std::replace(name.begin(), name.end(), u'_', u'-');
    const Registry& registry = GetRegistry();
    if (auto culture = registry.FindShared(name)) return culture;
    if (auto culture = registry.FindShared(std::u16string_view(name).substr(0, name.find(u'-')))) return culture;
    return registry.cultures[0];
}

std::shared_ptr<const CultureInfo> CultureInfo::CurrentCulture() { return CultureForLocaleName(CurrentName()); }

std::vector<std::shared_ptr<const CultureInfo>> CultureInfo::GetCultures() { return GetRegistry().cultures; }

std::u16string CultureInfo::RegionCurrencyCode(std::u16string_view name) {
    std::shared_ptr<const CultureInfo> culture;
    try {
        culture = GetCultureInfo(name);
    } catch (const CultureNotFoundException&) {
        throw ArgumentException("Culture name '" + Utf16ToUtf8(name) + "' is not supported.");
    }
    if (!culture->HasRegion)
        throw ArgumentException("There is no region associated with the Invariant Culture (Culture ID: 0x7F).");
    return culture->IsoCurrencyCode;
}

void CultureInfo::GetDateParts(const DateTimeFormatInfo& format, DateTime date, int32_t& year, int32_t& month,
                               int32_t& day) {
    static constexpr const char* kRange =
        "Specified time is not supported in this calendar. It should be between the calendar's minimum and maximum "
        "supported dates.";
    const int64_t d = date.ticks / TimeConstants::TicksPerDay;
    switch (format.Calendar) {
        case CalendarKind::Gregorian:
            date.GetDate(year, month, day);
            return;
        case CalendarKind::ThaiBuddhist:
            date.GetDate(year, month, day);
            year += 543;
            return;
        case CalendarKind::UmAlQura: {
            const int32_t* starts = CultureTable::kUmAlQuraMonthStarts;
            if (d < starts[0] || d > starts[CultureTable::kUmAlQuraMonthCount - 1] - 1)
                throw ArgumentOutOfRangeException(kRange);
            const int32_t* end = starts + CultureTable::kUmAlQuraMonthCount - 1;
            const int64_t i = std::upper_bound(starts, end, d) - starts - 1;
            year = static_cast<int32_t>(i / 12 + 1318);
            month = static_cast<int32_t>(i % 12 + 1);
            day = static_cast<int32_t>(d - starts[i] + 1);
            return;
        }
        case CalendarKind::Persian: {
            const int32_t* starts = CultureTable::kPersianYearStarts;
            if (d < starts[0] || d > TimeConstants::MaxDays) throw ArgumentOutOfRangeException(kRange);
            const int64_t i = std::upper_bound(starts, starts + CultureTable::kPersianYearCount, d) - starts - 1;
            year = static_cast<int32_t>(i + 1);
            const int64_t r = d - starts[i];
            if (r >= 186) {
                month = static_cast<int32_t>((r - 186) / 30 + 7);
                day = static_cast<int32_t>((r - 186) % 30 + 1);
            } else {
                month = static_cast<int32_t>(r / 31 + 1);
                day = static_cast<int32_t>(r % 31 + 1);
            }
            return;
        }
    }
    year = month = day = 1;
}

}  // namespace DotNet
