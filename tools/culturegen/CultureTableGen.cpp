// Writes base/culture/CultureTable.cpp: the built-in culture rows, the Um al-Qura month
// starts and the Persian year starts, taken from the CLDR data of the system's ICU.
// A tool, not part of the build: the program carries the generated table and never
// links ICU. Run it again only to refresh the data.
//
//   g++ -std=c++20 -O1 tools/culturegen/CultureTableGen.cpp -o /tmp/culturegen \
//       $(pkg-config --cflags --libs icu-i18n icu-uc)
//   /tmp/culturegen tools/culturegen/cultures.txt > base/culture/CultureTable.cpp
//
// How CLDR data becomes a row:
// - Number symbols, group sizes and currency digits come from the locale's decimal and
//   currency formats; the negative infinity is the minus sign before the infinity.
//   Number decimal digits are 2 for every culture.
// - The currency patterns are the positions of "¤" and the minus sign in the currency
//   format, written as the class library's pattern numbers.
// - Month names are the stand-alone forms, the genitive names the format forms; where
//   the two are different words (a language with month cases) and the locale
//   title-cases stand-alone month names, the full stand-alone names are title-cased.
//   Day names are the format forms (wide, abbreviated, short).
// - Patterns: the full date, short date, medium time (as the long time) and short time
//   formats, "MMMMd" and "yMMMM" skeletons, turned from CLDR letters into the class
//   library's: every year run becomes "yyyy", E/c/e become "ddd"/"dddd", L becomes M,
//   a/b/B become "tt", K and k become h and H, zone fields are dropped and quoted text
//   stays quoted. The full date and time pattern is the long date and the long time.
// - The separators are what stands after the first hour field and the first date field.
// - The twelve Persian cultures, ar and ar-SA, th and th-TH take names, patterns and era
//   from their calendar.
// - The invariant row and "en-US" are written out as the class library defines them.
//
// For the culture-independent comparison it also writes the width table (every BMP
// character whose compatibility decomposition is <wide> or <narrow>, to its target),
// the decomposition table (the full canonical decomposition of every BMP character
// that has one, cut to the base and the next two marks; Hangul syllables to their
// leading consonant), and, until the Unicode character tables of `Char` serve here,
// the general categories and simple case pairs of the BMP.

#include <unicode/uchar.h>
#include <unicode/ucal.h>
#include <unicode/unorm2.h>
#include <unicode/udat.h>
#include <unicode/udatpg.h>
#include <unicode/uloc.h>
#include <unicode/unum.h>
#include <unicode/ures.h>
#include <unicode/ustring.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using U16 = std::u16string;

U16 Ascii(const char* s) {
    U16 out;
    while (*s) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*s++)));
    return out;
}

std::string Narrow(const U16& s) {
    std::string out;
    for (char16_t c : s) out.push_back(c < 128 ? static_cast<char>(c) : '?');
    return out;
}

void Check(UErrorCode status, const char* what) {
    if (U_FAILURE(status)) {
        std::fprintf(stderr, "%s: %s\n", what, u_errorName(status));
        std::exit(1);
    }
}

struct Row {
    U16 name;
    int flags = 0, calendar = 0, firstDay = 0;
    U16 numberDecimal, numberGroup, negativeSign, positiveSign, currencyDecimal, currencyGroup, currencySymbol, nan,
        positiveInfinity, negativeInfinity, percent, isoCurrency;
    uint32_t numberGroupSizes = 0, currencyGroupSizes = 0;
    int numberDigits = 2, numberNegative = 1, currencyDigits = 2, currencyPositive = 0, currencyNegative = 0;
    U16 months[13], abbrevMonths[13], genitiveMonths[13], abbrevGenitiveMonths[13];
    U16 days[7], abbrevDays[7], shortestDays[7];
    U16 longDate, shortDate, longTime, shortTime, am, pm, timeSeparator, dateSeparator, era, fullDateTime, monthDay,
        yearMonth;
};

Row Invariant() {
    Row r;
    r.numberDecimal = u".";
    r.numberGroup = u",";
    r.negativeSign = u"-";
    r.positiveSign = u"+";
    r.currencyDecimal = u".";
    r.currencyGroup = u",";
    r.currencySymbol = u"\u00A4";
    r.nan = u"NaN";
    r.positiveInfinity = u"Infinity";
    r.negativeInfinity = u"-Infinity";
    r.percent = u"%";
    r.numberGroupSizes = r.currencyGroupSizes = 65539;
    const char16_t* months[] = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                                u"July",    u"August",   u"September", u"October", u"November", u"December"};
    const char16_t* abbrev[] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
    for (int i = 0; i < 12; ++i) {
        r.months[i] = r.genitiveMonths[i] = months[i];
        r.abbrevMonths[i] = r.abbrevGenitiveMonths[i] = abbrev[i];
    }
    const char16_t* days[] = {u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"};
    const char16_t* abbrevDays[] = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
    const char16_t* shortest[] = {u"Su", u"Mo", u"Tu", u"We", u"Th", u"Fr", u"Sa"};
    for (int i = 0; i < 7; ++i) {
        r.days[i] = days[i];
        r.abbrevDays[i] = abbrevDays[i];
        r.shortestDays[i] = shortest[i];
    }
    r.longDate = u"dddd, dd MMMM yyyy";
    r.shortDate = u"MM/dd/yyyy";
    r.longTime = u"HH:mm:ss";
    r.shortTime = u"HH:mm";
    r.am = u"AM";
    r.pm = u"PM";
    r.timeSeparator = u":";
    r.dateSeparator = u"/";
    r.era = u"A.D.";
    r.fullDateTime = u"dddd, dd MMMM yyyy HH:mm:ss";
    r.monthDay = u"MMMM dd";
    r.yearMonth = u"yyyy MMMM";
    return r;
}

Row EnUs() {
    Row r = Invariant();
    r.name = u"en-US";
    r.flags = 4;
    r.isoCurrency = u"USD";
    r.currencySymbol = u"$";
    r.positiveInfinity = u"\u221E";
    r.negativeInfinity = u"-\u221E";
    r.longDate = u"dddd, MMMM d, yyyy";
    r.shortDate = u"M/d/yyyy";
    r.longTime = u"h:mm:ss tt";
    r.shortTime = u"h:mm tt";
    r.fullDateTime = u"dddd, MMMM d, yyyy h:mm:ss tt";
    r.monthDay = u"MMMM d";
    r.yearMonth = u"MMMM yyyy";
    return r;
}

bool IsRegion(const std::string& part) {
    if (part.size() == 2) return std::isupper(part[0]) && std::isupper(part[1]);
    if (part.size() == 3) return std::isdigit(part[0]) && std::isdigit(part[1]) && std::isdigit(part[2]);
    return false;
}

std::vector<std::string> Split(const std::string& name) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t dash = name.find('-', start);
        parts.push_back(name.substr(start, dash == std::string::npos ? std::string::npos : dash - start));
        if (dash == std::string::npos) break;
        start = dash + 1;
    }
    return parts;
}

// The ICU locale of a culture name, with the calendar keyword the culture uses.
std::string IcuLocale(const std::string& name, int calendar) {
    std::string id;
    if (name == "zh-CHS") id = "zh_Hans";
    else if (name == "zh-CHT") id = "zh_Hant";
    else if (name == "ca-ES-valencia") id = "ca_ES_VALENCIA";
    else {
        for (char c : name) id.push_back(c == '-' ? '_' : c);
    }
    static const char* kCalendars[] = {"gregorian", "islamic-umalqura", "persian", "buddhist"};
    return id + "@calendar=" + kCalendars[calendar];
}

U16 Symbol(UNumberFormat* format, UNumberFormatSymbol symbol) {
    UChar buffer[64];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = unum_getSymbol(format, symbol, buffer, 64, &status);
    Check(status, "unum_getSymbol");
    return U16(reinterpret_cast<char16_t*>(buffer), length);
}

U16 Pattern(UNumberFormat* format) {
    UChar buffer[256];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = unum_toPattern(format, false, buffer, 256, &status);
    Check(status, "unum_toPattern");
    return U16(reinterpret_cast<char16_t*>(buffer), length);
}

// Primary and secondary grouping of a number pattern, packed as the table keeps them.
uint32_t GroupSizes(const U16& pattern) {
    U16 positive = pattern.substr(0, pattern.find(u';'));
    const size_t point = positive.find(u'.');
    const U16 integer = positive.substr(0, point);
    std::vector<int> groups;
    size_t end = integer.size();
    while (true) {
        const size_t comma = integer.rfind(u',', end == 0 ? 0 : end - 1);
        if (comma == U16::npos || comma >= end) break;
        groups.push_back(static_cast<int>(end - comma - 1));
        end = comma;
        if (groups.size() == 2) break;
    }
    if (groups.empty()) return 0;
    // Count digits of the primary group only up to the pattern's digits.
    if (groups.size() == 2 && groups[0] == groups[1]) groups.pop_back();
    uint32_t packed = static_cast<uint32_t>(groups.size()) << 16;
    for (size_t i = 0; i < groups.size(); ++i) packed |= static_cast<uint32_t>(groups[i]) << (4 * i);
    return packed;
}

bool IsSpace(char16_t c) { return c == u' ' || c == 0x00A0 || c == 0x202F; }
bool IsMark(char16_t c) { return c == 0x200E || c == 0x200F || c == 0x061C; }

// A number or currency subpattern reduced to "n", "$", "-", "(", ")" and " ".
U16 Shape(const U16& sub) {
    U16 out;
    bool inNumber = false;
    for (char16_t c : sub) {
        if (IsMark(c)) continue;
        if (c == u'#' || c == u'0' || c == u',' || c == u'.' || (c >= u'1' && c <= u'9')) {
            if (!inNumber) out.push_back(u'n');
            inNumber = true;
            continue;
        }
        inNumber = false;
        if (c == 0x00A4) out.push_back(u'$');
        else if (IsSpace(c)) out.push_back(u' ');
        else if (c == u'-' || c == 0x2212) out.push_back(u'-');
        else if (c == u'(' || c == u')') out.push_back(c);
    }
    return out;
}

int CurrencyPositive(const U16& shape) {
    static const char16_t* kForms[] = {u"$n", u"n$", u"$ n", u"n $"};
    for (int i = 0; i < 4; ++i)
        if (shape == kForms[i]) return i;
    return 0;
}

int CurrencyNegative(const U16& shape, int positive) {
    static const char16_t* kForms[] = {u"($n)", u"-$n",  u"$-n",  u"$n-",  u"(n$)", u"-n$",
                                       u"n-$",  u"n$-",  u"-n $", u"-$ n", u"n $-", u"$ n-",
                                       u"$ -n", u"n- $", u"($ n)", u"(n $)", u"$- n"};
    for (int i = 0; i < 17; ++i)
        if (shape == kForms[i]) return i;
    static const int kFromPositive[] = {1, 5, 9, 8};
    return kFromPositive[positive];
}

int NumberNegative(const U16& shape) {
    static const char16_t* kForms[] = {u"(n)", u"-n", u"- n", u"n-", u"n -"};
    for (int i = 0; i < 5; ++i)
        if (shape == kForms[i]) return i;
    return 1;
}

U16 DateSymbol(UDateFormat* format, UDateFormatSymbolType type, int index) {
    UChar buffer[128];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = udat_getSymbols(format, type, index, buffer, 128, &status);
    if (U_FAILURE(status)) return U16();
    return U16(reinterpret_cast<char16_t*>(buffer), length);
}

U16 DatePattern(const std::string& locale, UDateFormatStyle time, UDateFormatStyle date) {
    UErrorCode status = U_ZERO_ERROR;
    UDateFormat* format = udat_open(time, date, locale.c_str(), u"UTC", -1, nullptr, -1, &status);
    Check(status, "udat_open");
    UChar buffer[256];
    const int32_t length = udat_toPattern(format, false, buffer, 256, &status);
    Check(status, "udat_toPattern");
    udat_close(format);
    return U16(reinterpret_cast<char16_t*>(buffer), length);
}

U16 SkeletonPattern(const std::string& locale, const char16_t* skeleton) {
    UErrorCode status = U_ZERO_ERROR;
    UDateTimePatternGenerator* generator = udatpg_open(locale.c_str(), &status);
    Check(status, "udatpg_open");
    UChar buffer[256];
    const int32_t length = udatpg_getBestPattern(generator, reinterpret_cast<const UChar*>(skeleton), -1, buffer,
                                                 256, &status);
    Check(status, "udatpg_getBestPattern");
    udatpg_close(generator);
    return U16(reinterpret_cast<char16_t*>(buffer), length);
}

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// A CLDR date pattern in the class library's letters.
U16 ConvertPattern(const U16& in) {
    U16 out;
    U16 literal;  // pending quoted text
    auto flushLiteral = [&] {
        if (literal.empty()) return;
        out.push_back(u'\'');
        for (char16_t c : literal) {
            if (c == u'\'' || c == u'\\') out.push_back(u'\\');
            out.push_back(c);
        }
        out.push_back(u'\'');
        literal.clear();
    };
    size_t i = 0;
    while (i < in.size()) {
        const char16_t c = in[i];
        if (c == u'\'') {
            if (i + 1 < in.size() && in[i + 1] == u'\'') {
                literal.push_back(u'\'');
                i += 2;
                continue;
            }
            ++i;
            while (i < in.size()) {
                if (in[i] == u'\'') {
                    if (i + 1 < in.size() && in[i + 1] == u'\'') {
                        literal.push_back(u'\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                literal.push_back(in[i++]);
            }
            continue;
        }
        if (IsAsciiLetter(c)) {
            size_t n = 1;
            while (i + n < in.size() && in[i + n] == c) ++n;
            i += n;
            U16 token;
            switch (c) {
                case u'y': case u'Y': case u'u': case u'r': case u'U': token = u"yyyy"; break;
                case u'M': case u'L': token = U16(n > 4 ? 4 : n, u'M'); break;
                case u'd': token = U16(n > 2 ? 2 : n, u'd'); break;
                case u'E': case u'c': case u'e':
                    if ((c == u'c' || c == u'e') && n <= 2) token.clear();
                    else token = n >= 4 ? u"dddd" : u"ddd";
                    break;
                case u'a': case u'b': case u'B': token = u"tt"; break;
                case u'h': case u'K': token = U16(n > 2 ? 2 : n, u'h'); break;
                case u'H': case u'k': token = U16(n > 2 ? 2 : n, u'H'); break;
                case u'm': token = U16(n > 2 ? 2 : n, u'm'); break;
                case u's': token = U16(n > 2 ? 2 : n, u's'); break;
                case u'S': token = U16(n > 7 ? 7 : n, u'f'); break;
                case u'G': token = u"g"; break;
                default: token.clear(); break;  // zones and other fields the table has no letter for
            }
            if (!token.empty()) {
                flushLiteral();
                out += token;
            }
            continue;
        }
        // Characters with a meaning in the target language stay literal by escaping,
        // except the separators, which the culture's own separators stand for.
        if (c == u'"' || c == u'\\' || c == u'%') {
            flushLiteral();
            out.push_back(u'\\');
            out.push_back(c);
        } else if (c == u':' || c == u'/') {
            flushLiteral();
            out.push_back(c);
        } else if (c < 128 || IsSpace(c) || IsMark(c)) {
            flushLiteral();
            out.push_back(c);
        } else {
            literal.push_back(c);
        }
        ++i;
    }
    flushLiteral();
    // Fields dropped at an end leave their spaces behind.
    while (!out.empty() && (IsSpace(out.back()) || out.back() == u',')) out.pop_back();
    while (!out.empty() && IsSpace(out.front())) out.erase(0, 1);
    return out;
}

// What stands after the first field of the given letters up to the next field of them.
U16 Separator(const U16& pattern, const char16_t* letters, const char16_t* fallback) {
    auto isField = [&](char16_t c) { return std::u16string_view(letters).find(c) != std::u16string_view::npos; };
    size_t i = 0;
    while (i < pattern.size() && !isField(pattern[i])) {
        if (pattern[i] == u'\'') {
            ++i;
            while (i < pattern.size() && pattern[i] != u'\'') ++i;
        }
        ++i;
    }
    if (i >= pattern.size()) return fallback;
    const char16_t field = pattern[i];
    while (i < pattern.size() && pattern[i] == field) ++i;
    U16 out;
    while (i < pattern.size() && !isField(pattern[i])) {
        const char16_t c = pattern[i++];
        if (c == u'\'' || c == u'\\') continue;
        if (IsAsciiLetter(c)) return fallback;
        out.push_back(c);
    }
    return out.empty() || i >= pattern.size() ? U16(fallback) : out;
}

U16 TitleFirst(const U16& s) {
    if (s.empty()) return s;
    UChar buffer[128];
    UErrorCode status = U_ZERO_ERROR;
    const UChar first[2] = {s[0], 0};
    const int32_t length = u_strToUpper(buffer, 128, first, 1, "", &status);
    if (U_FAILURE(status) || length != 1) return s;
    return U16(1, static_cast<char16_t>(buffer[0])) + s.substr(1);
}

// Whether the locale title-cases stand-alone month names.
bool TitlecasesStandaloneMonths(const std::string& icu) {
    UErrorCode status = U_ZERO_ERROR;
    const std::string base = icu.substr(0, icu.find('@'));
    UResourceBundle* bundle = ures_open(nullptr, base.c_str(), &status);
    if (U_FAILURE(status)) return false;
    bool result = false;
    UResourceBundle* transforms = ures_getByKey(bundle, "contextTransforms", nullptr, &status);
    if (U_SUCCESS(status)) {
        UResourceBundle* months = ures_getByKey(transforms, "month-standalone-except-narrow", nullptr, &status);
        if (U_SUCCESS(status)) {
            int32_t length = 0;
            const int32_t* values = ures_getIntVector(months, &length, &status);
            result = U_SUCCESS(status) && length >= 2 && values[1] == 1;
            ures_close(months);
        }
        ures_close(transforms);
    }
    ures_close(bundle);
    return result;
}

int CalendarOf(const std::string& name) {
    static const std::set<std::string> persian = {"fa",  "fa-AF",  "fa-IR", "ku-Arab-IR", "lrc",        "lrc-IR",
                                                  "mzn", "mzn-IR", "ps",    "ps-AF",      "uz-Arab", "uz-Arab-AF"};
    if (persian.count(name)) return 2;
    if (name == "ar" || name == "ar-SA") return 1;
    if (name == "th" || name == "th-TH") return 3;
    return 0;
}

const std::set<std::string>& RightToLeft() {
    static const std::set<std::string> names = {
        "ar",         "ar-001",     "ar-AE",      "ar-BH",     "ar-DJ",   "ar-DZ",        "ar-EG",   "ar-ER",
        "ar-IL",      "ar-IQ",      "ar-JO",      "ar-KM",     "ar-KW",   "ar-LB",        "ar-LY",   "ar-MA",
        "ar-MR",      "ar-OM",      "ar-PS",      "ar-QA",     "ar-SA",   "ar-SD",        "ar-SO",   "ar-SS",
        "ar-SY",      "ar-TD",      "ar-TN",      "ar-YE",     "dv",      "dv-MV",        "fa",      "fa-AF",
        "fa-IR",      "he",         "he-IL",      "ks",        "ks-Arab", "ks-Arab-IN",   "ku",      "ku-Arab",
        "ku-Arab-IQ", "ku-Arab-IR", "lrc",        "lrc-IQ",    "lrc-IR",  "mzn",          "mzn-IR",  "nqo",
        "nqo-GN",     "pa-Arab",    "pa-Arab-PK", "ps",        "ps-AF",   "ps-PK",        "sd",      "sd-Arab",
        "sd-Arab-PK", "syr",        "syr-SY",     "tzm-Arab",  "tzm-Arab-MA", "ug",       "ug-CN",   "ur",
        "ur-IN",      "ur-PK",      "uz-Arab",    "uz-Arab-AF", "yi",     "yi-001"};
    return names;
}

Row Culture(const std::string& name) {
    Row r;
    r.name = Ascii(name.c_str());
    const std::vector<std::string> parts = Split(name);
    bool region = false;
    for (size_t i = 1; i < parts.size(); ++i) region = region || IsRegion(parts[i]);
    r.flags = (region ? 4 : 1) | (RightToLeft().count(name) ? 2 : 0);
    r.calendar = CalendarOf(name);
    const std::string locale = IcuLocale(name, r.calendar);
    const std::string plain = locale.substr(0, locale.find('@'));

    UErrorCode status = U_ZERO_ERROR;
    UNumberFormat* decimal = unum_open(UNUM_DECIMAL, nullptr, 0, plain.c_str(), nullptr, &status);
    Check(status, "unum_open decimal");
    UNumberFormat* currency = unum_open(UNUM_CURRENCY, nullptr, 0, plain.c_str(), nullptr, &status);
    Check(status, "unum_open currency");
    r.numberDecimal = Symbol(decimal, UNUM_DECIMAL_SEPARATOR_SYMBOL);
    r.numberGroup = Symbol(decimal, UNUM_GROUPING_SEPARATOR_SYMBOL);
    r.negativeSign = Symbol(decimal, UNUM_MINUS_SIGN_SYMBOL);
    r.positiveSign = Symbol(decimal, UNUM_PLUS_SIGN_SYMBOL);
    r.currencyDecimal = Symbol(currency, UNUM_MONETARY_SEPARATOR_SYMBOL);
    r.currencyGroup = Symbol(currency, UNUM_MONETARY_GROUPING_SEPARATOR_SYMBOL);
    r.currencySymbol = Symbol(currency, UNUM_CURRENCY_SYMBOL);
    r.nan = Symbol(decimal, UNUM_NAN_SYMBOL);
    r.positiveInfinity = Symbol(decimal, UNUM_INFINITY_SYMBOL);
    r.negativeInfinity = r.negativeSign + r.positiveInfinity;
    r.percent = Symbol(decimal, UNUM_PERCENT_SYMBOL);
    if (region) {
        UChar code[8];
        UErrorCode currencyStatus = U_ZERO_ERROR;
        const int32_t length = ucurr_forLocale(plain.c_str(), code, 8, &currencyStatus);
        r.isoCurrency = U_SUCCESS(currencyStatus) && length == 3 ? U16(reinterpret_cast<char16_t*>(code), 3) : u"XDR";
    }
    const U16 decimalPattern = Pattern(decimal);
    const U16 currencyPattern = Pattern(currency);
    r.numberGroupSizes = GroupSizes(decimalPattern);
    r.currencyGroupSizes = GroupSizes(currencyPattern);
    r.currencyDigits = unum_getAttribute(currency, UNUM_MAX_FRACTION_DIGITS);
    const size_t semicolon = decimalPattern.find(u';');
    r.numberNegative = semicolon == U16::npos ? 1 : NumberNegative(Shape(decimalPattern.substr(semicolon + 1)));
    const size_t currencySemicolon = currencyPattern.find(u';');
    r.currencyPositive = CurrencyPositive(Shape(currencyPattern.substr(0, currencySemicolon)));
    r.currencyNegative = currencySemicolon == U16::npos
                             ? CurrencyNegative(U16(), r.currencyPositive)
                             : CurrencyNegative(Shape(currencyPattern.substr(currencySemicolon + 1)), r.currencyPositive);
    unum_close(decimal);
    unum_close(currency);

    UCalendar* calendar = ucal_open(u"UTC", -1, locale.c_str(), UCAL_DEFAULT, &status);
    Check(status, "ucal_open");
    r.firstDay = ucal_getAttribute(calendar, UCAL_FIRST_DAY_OF_WEEK) - 1;
    ucal_clear(calendar);
    ucal_setMillis(calendar, 1705320000000.0, &status);  // 2024-01-15
    const int era = ucal_get(calendar, UCAL_ERA, &status);
    Check(status, "ucal era");
    ucal_close(calendar);

    UDateFormat* format = udat_open(UDAT_NONE, UDAT_SHORT, locale.c_str(), u"UTC", -1, nullptr, -1, &status);
    Check(status, "udat_open symbols");
    // Title case only where the stand-alone names are other words than the format ones
    // (a language with month cases), not merely capitalised.
    bool cases = false;
    for (int i = 0; i < 12; ++i) {
        r.months[i] = DateSymbol(format, UDAT_STANDALONE_MONTHS, i);
        r.abbrevMonths[i] = DateSymbol(format, UDAT_STANDALONE_SHORT_MONTHS, i);
        r.genitiveMonths[i] = DateSymbol(format, UDAT_MONTHS, i);
        r.abbrevGenitiveMonths[i] = DateSymbol(format, UDAT_SHORT_MONTHS, i);
        cases = cases || TitleFirst(r.months[i]) != TitleFirst(r.genitiveMonths[i]);
    }
    if (cases && TitlecasesStandaloneMonths(locale))
        for (int i = 0; i < 12; ++i) r.months[i] = TitleFirst(r.months[i]);
    for (int i = 0; i < 7; ++i) {
        r.days[i] = DateSymbol(format, UDAT_WEEKDAYS, i + 1);
        r.abbrevDays[i] = DateSymbol(format, UDAT_SHORT_WEEKDAYS, i + 1);
        r.shortestDays[i] = DateSymbol(format, UDAT_SHORTER_WEEKDAYS, i + 1);
    }
    r.am = DateSymbol(format, UDAT_AM_PMS, 0);
    r.pm = DateSymbol(format, UDAT_AM_PMS, 1);
    r.era = DateSymbol(format, UDAT_ERAS, era);
    udat_close(format);

    r.longDate = ConvertPattern(DatePattern(locale, UDAT_NONE, UDAT_FULL));
    r.shortDate = ConvertPattern(DatePattern(locale, UDAT_NONE, UDAT_SHORT));
    r.longTime = ConvertPattern(DatePattern(locale, UDAT_MEDIUM, UDAT_NONE));
    r.shortTime = ConvertPattern(DatePattern(locale, UDAT_SHORT, UDAT_NONE));
    r.fullDateTime = r.longDate + u" " + r.longTime;
    r.monthDay = ConvertPattern(SkeletonPattern(locale, u"MMMMd"));
    r.yearMonth = ConvertPattern(SkeletonPattern(locale, u"yMMMM"));
    r.timeSeparator = Separator(r.longTime, u"Hhms", u":");
    r.dateSeparator = Separator(r.shortDate, u"dMy", u"/");
    return r;
}

// ---- Calendars ----

constexpr int64_t kJulianDayOfDayZero = 1721426;  // 0001-01-01 in the proleptic Gregorian calendar

UCalendar* OpenCalendar(const char* locale) {
    UErrorCode status = U_ZERO_ERROR;
    UCalendar* calendar = ucal_open(u"UTC", -1, locale, UCAL_DEFAULT, &status);
    Check(status, "ucal_open calendar");
    return calendar;
}

int64_t DayNumber(UCalendar* calendar, int year, int month, int day) {
    UErrorCode status = U_ZERO_ERROR;
    ucal_clear(calendar);
    ucal_set(calendar, UCAL_EXTENDED_YEAR, year);
    ucal_set(calendar, UCAL_MONTH, month);
    ucal_set(calendar, UCAL_DATE, day);
    const int64_t julian = ucal_get(calendar, UCAL_JULIAN_DAY, &status);
    Check(status, "julian day");
    return julian - kJulianDayOfDayZero;
}

// ---- Output ----

class Pool {
public:
    uint16_t Index(const U16& s) {
        auto it = indexes.find(s);
        if (it != indexes.end()) return it->second;
        if (strings.size() >= 65535) {
            std::fprintf(stderr, "string pool overflow\n");
            std::exit(1);
        }
        const uint16_t index = static_cast<uint16_t>(strings.size());
        strings.push_back(s);
        indexes.emplace(s, index);
        return index;
    }
    const std::vector<U16>& Strings() const { return strings; }

private:
    std::map<U16, uint16_t> indexes;
    std::vector<U16> strings;
};

std::string Literal(const U16& s) {
    std::string out = "u\"";
    char buffer[16];
    for (char16_t c : s) {
        if (c == u'"' || c == u'\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c >= 32 && c < 127 && c != u'?') {
            out.push_back(static_cast<char>(c));
        } else {
            std::snprintf(buffer, sizeof buffer, "\\x%04X\" u\"", static_cast<unsigned>(c));
            out += buffer;
        }
    }
    return out + "\"";
}

// ---- Character tables of the comparison ----

void WriteCharacterTables() {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
    const UNormalizer2* nfkd = unorm2_getNFKDInstance(&status);
    Check(status, "normalizers");

    std::vector<std::pair<int, int>> width;
    std::vector<std::array<int, 4>> decompositions;
    for (int c = 0; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const int type = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
        UChar buffer[32];
        if (type == U_DT_WIDE || type == U_DT_NARROW) {
            UErrorCode s2 = U_ZERO_ERROR;
            const int32_t n = unorm2_getDecomposition(nfkd, c, buffer, 32, &s2);
            if (U_SUCCESS(s2) && n == 1) width.push_back({c, buffer[0]});
        }
        if (c >= 0xAC00 && c <= 0xD7A3) {
            decompositions.push_back({c, 0x1100 + (c - 0xAC00) / (21 * 28), 0, 0});
            continue;
        }
        UErrorCode s3 = U_ZERO_ERROR;
        const UChar one[2] = {static_cast<UChar>(c), 0};
        const int32_t n = unorm2_normalize(nfd, one, 1, buffer, 32, &s3);
        if (U_FAILURE(s3) || (n == 1 && buffer[0] == c)) continue;
        decompositions.push_back({c, buffer[0], n > 1 ? buffer[1] : 0, n > 2 ? buffer[2] : 0});
    }
    std::printf("const uint32_t kWidthCount = %zu;\n", width.size());
    std::printf("// Full- and half-width forms to their ordinary forms, sorted by source.\n");
    std::printf("const char16_t kWidthPairs[][2] = {");
    for (size_t i = 0; i < width.size(); ++i)
        std::printf("%s{0x%04X, 0x%04X},", i % 6 ? " " : "\n    ", width[i].first, width[i].second);
    std::printf("\n};\n\nconst uint32_t kDecompositionCount = %zu;\n", decompositions.size());
    std::printf("// Character, base, first mark, second mark (0 for none), sorted by character.\n");
    std::printf("const char16_t kDecompositions[][4] = {");
    for (size_t i = 0; i < decompositions.size(); ++i) {
        const auto& d = decompositions[i];
        std::printf("%s{0x%04X, 0x%04X, 0x%04X, 0x%04X},", i % 3 ? " " : "\n    ", d[0], d[1], d[2], d[3]);
    }
    std::printf("\n};\n\n");
    // Categories and simple case mappings are the base library's `Char` tables.
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s cultures.txt\n", argv[0]);
        return 2;
    }
    std::ifstream list(argv[1]);
    std::vector<Row> rows;
    rows.push_back(Invariant());
    std::string name;
    while (list >> name) rows.push_back(name == "en-US" ? EnUs() : Culture(name));

    Pool pool;
    pool.Index(U16());
    std::vector<std::vector<uint32_t>> fields;
    for (const Row& r : rows) {
        std::vector<uint32_t> f;
        auto s = [&](const U16& text) { f.push_back(pool.Index(text)); };
        s(r.name);
        f.push_back(r.flags);
        f.push_back(r.calendar);
        f.push_back(r.firstDay);
        for (const U16* t : {&r.numberDecimal, &r.numberGroup, &r.negativeSign, &r.positiveSign, &r.currencyDecimal,
                             &r.currencyGroup, &r.currencySymbol, &r.nan, &r.positiveInfinity, &r.negativeInfinity,
                             &r.percent, &r.isoCurrency})
            s(*t);
        f.push_back(r.numberGroupSizes);
        f.push_back(r.currencyGroupSizes);
        for (int v : {r.numberDigits, r.numberNegative, r.currencyDigits, r.currencyPositive, r.currencyNegative})
            f.push_back(static_cast<uint32_t>(v));
        for (const U16* list13 : {r.months, r.abbrevMonths, r.genitiveMonths, r.abbrevGenitiveMonths})
            for (int i = 0; i < 13; ++i) s(list13[i]);
        for (const U16* list7 : {r.days, r.abbrevDays, r.shortestDays})
            for (int i = 0; i < 7; ++i) s(list7[i]);
        for (const U16* t : {&r.longDate, &r.shortDate, &r.longTime, &r.shortTime, &r.am, &r.pm, &r.timeSeparator,
                             &r.dateSeparator, &r.era, &r.fullDateTime, &r.monthDay, &r.yearMonth})
            s(*t);
        fields.push_back(std::move(f));
    }

    std::printf("// Generated by tools/culturegen/CultureTableGen.cpp from the CLDR data of ICU %s.\n",
                U_ICU_VERSION);
    std::printf("// Do not edit by hand; the tool's header says how each field is derived.\n\n");
    std::printf("#include \"base/culture/CultureTable.h\"\n\nnamespace CultureTable {\n\n");
    std::printf("const uint32_t kStringCount = %zu;\n\n", pool.Strings().size());
    std::printf("// The strings back to back, each closed by a NUL.\nconst char16_t kPool[] =\n");
    std::vector<uint32_t> offsets;
    uint32_t offset = 0;
    for (const U16& s : pool.Strings()) {
        offsets.push_back(offset);
        offset += static_cast<uint32_t>(s.size()) + 1;
        std::printf("    %s u\"\\0\"\n", Literal(s).c_str());
    }
    std::printf("    ;\n\nconst uint32_t kPoolOffsets[] = {");
    for (size_t i = 0; i < offsets.size(); ++i) std::printf("%s%u,", i % 16 ? " " : "\n    ", offsets[i]);
    std::printf("\n};\n\nconst Row kRows[kRowCount] = {\n");
    for (const auto& f : fields) {
        std::printf("    {");
        for (size_t i = 0; i < f.size(); ++i) std::printf(i ? ",%u" : "%u", f[i]);
        std::printf("},\n");
    }
    std::printf("};\n\n");

    // Um al-Qura: 1 Muharram 1318 to 1 Muharram 1501 (the sentinel).
    UCalendar* umalqura = OpenCalendar("ar_SA@calendar=islamic-umalqura");
    std::printf("const int32_t kUmAlQuraMonthStarts[kUmAlQuraMonthCount] = {");
    int count = 0;
    for (int year = 1318; year <= 1501; ++year)
        for (int month = 0; month < 12 && !(year == 1501 && month > 0); ++month)
            std::printf("%s%lld,", count++ % 12 ? " " : "\n    ",
                        static_cast<long long>(DayNumber(umalqura, year, month, 1)));
    std::printf("\n};\n\n");
    if (count != 2197) {
        std::fprintf(stderr, "Um al-Qura: %d month starts\n", count);
        return 1;
    }
    UCalendar* persian = OpenCalendar("fa_IR@calendar=persian");
    std::printf("const int32_t kPersianYearStarts[kPersianYearCount] = {");
    // ICU's arithmetic calendar starts year 1 a day before the calendar's first
    // supported day, 0622-03-22 (day 226895); the table starts there.
    for (int year = 1; year <= 9377; ++year)
        std::printf("%s%lld,", (year - 1) % 12 ? " " : "\n    ",
                    static_cast<long long>(year == 1 ? 226895 : DayNumber(persian, year, 0, 1)));
    std::printf("\n};\n\n");
    WriteCharacterTables();
    std::printf("}  // namespace CultureTable\n");
    ucal_close(umalqura);
    ucal_close(persian);
    return 0;
}
