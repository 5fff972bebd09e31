#include "base/regex/RegexProperties.h"

#include <algorithm>
#include <iterator>

namespace DotNet::RegexProperties {

namespace {

struct CategoryName {
    std::u16string_view name;
    uint32_t mask;
};

// Searched first, in this order; each two-letter mask is the bit of its category number,
// each one-letter mask the union of its members.
const CategoryName kCategories[] = {
    {u"Cc", 16384},    {u"Cf", 32768},     {u"Cn", 536870912}, {u"Co", 131072},  {u"Cs", 65536},    {u"C", 537116672},
    {u"Ll", 2},        {u"Lm", 8},         {u"Lo", 16},        {u"Lt", 4},       {u"Lu", 1},        {u"L", 31},
    {u"Mc", 64},       {u"Me", 128},       {u"Mn", 32},        {u"M", 224},      {u"Nd", 256},      {u"Nl", 512},
    {u"No", 1024},     {u"N", 1792},       {u"Pc", 262144},    {u"Pd", 524288},  {u"Pe", 2097152},  {u"Po", 16777216},
    {u"Ps", 1048576},  {u"Pf", 8388608},   {u"Pi", 4194304},   {u"P", 33292288}, {u"Sc", 67108864}, {u"Sk", 134217728},
    {u"Sm", 33554432}, {u"So", 268435456}, {u"S", 503316480},  {u"Zl", 4096},    {u"Zp", 8192},     {u"Zs", 2048},
    {u"Z", 14336},
};
static_assert(std::size(kCategories) == 37);

struct BlockName {
    std::u16string_view name;
    char16_t first;
    char16_t last;
};

const BlockName kBlocks[] = {
    {u"IsAlphabeticPresentationForms", 0xFB00, 0xFB4F},
    {u"IsArabic", 0x0600, 0x06FF},
    {u"IsArabicPresentationForms-A", 0xFB50, 0xFDFF},
    {u"IsArabicPresentationForms-B", 0xFE70, 0xFEFF},
    {u"IsArmenian", 0x0530, 0x058F},
    {u"IsArrows", 0x2190, 0x21FF},
    {u"IsBasicLatin", 0x0000, 0x007F},
    {u"IsBengali", 0x0980, 0x09FF},
    {u"IsBlockElements", 0x2580, 0x259F},
    {u"IsBopomofo", 0x3100, 0x312F},
    {u"IsBopomofoExtended", 0x31A0, 0x31BF},
    {u"IsBoxDrawing", 0x2500, 0x257F},
    {u"IsBraillePatterns", 0x2800, 0x28FF},
    {u"IsBuhid", 0x1740, 0x175F},
    {u"IsCJKCompatibility", 0x3300, 0x33FF},
    {u"IsCJKCompatibilityForms", 0xFE30, 0xFE4F},
    {u"IsCJKCompatibilityIdeographs", 0xF900, 0xFAFF},
    {u"IsCJKRadicalsSupplement", 0x2E80, 0x2EFF},
    {u"IsCJKSymbolsandPunctuation", 0x3000, 0x303F},
    {u"IsCJKUnifiedIdeographs", 0x4E00, 0x9FFF},
    {u"IsCJKUnifiedIdeographsExtensionA", 0x3400, 0x4DBF},
    {u"IsCherokee", 0x13A0, 0x13FF},
    {u"IsCombiningDiacriticalMarks", 0x0300, 0x036F},
    {u"IsCombiningDiacriticalMarksforSymbols", 0x20D0, 0x20FF},
    {u"IsCombiningHalfMarks", 0xFE20, 0xFE2F},
    {u"IsCombiningMarksforSymbols", 0x20D0, 0x20FF},
    {u"IsControlPictures", 0x2400, 0x243F},
    {u"IsCurrencySymbols", 0x20A0, 0x20CF},
    {u"IsCyrillic", 0x0400, 0x04FF},
    {u"IsCyrillicSupplement", 0x0500, 0x052F},
    {u"IsDevanagari", 0x0900, 0x097F},
    {u"IsDingbats", 0x2700, 0x27BF},
    {u"IsEnclosedAlphanumerics", 0x2460, 0x24FF},
    {u"IsEnclosedCJKLettersandMonths", 0x3200, 0x32FF},
    {u"IsEthiopic", 0x1200, 0x137F},
    {u"IsGeneralPunctuation", 0x2000, 0x206F},
    {u"IsGeometricShapes", 0x25A0, 0x25FF},
    {u"IsGeorgian", 0x10A0, 0x10FF},
    {u"IsGreek", 0x0370, 0x03FF},
    {u"IsGreekExtended", 0x1F00, 0x1FFF},
    {u"IsGreekandCoptic", 0x0370, 0x03FF},
    {u"IsGujarati", 0x0A80, 0x0AFF},
    {u"IsGurmukhi", 0x0A00, 0x0A7F},
    {u"IsHalfwidthandFullwidthForms", 0xFF00, 0xFFEF},
    {u"IsHangulCompatibilityJamo", 0x3130, 0x318F},
    {u"IsHangulJamo", 0x1100, 0x11FF},
    {u"IsHangulSyllables", 0xAC00, 0xD7AF},
    {u"IsHanunoo", 0x1720, 0x173F},
    {u"IsHebrew", 0x0590, 0x05FF},
    {u"IsHighPrivateUseSurrogates", 0xDB80, 0xDBFF},
    {u"IsHighSurrogates", 0xD800, 0xDB7F},
    {u"IsHiragana", 0x3040, 0x309F},
    {u"IsIPAExtensions", 0x0250, 0x02AF},
    {u"IsIdeographicDescriptionCharacters", 0x2FF0, 0x2FFF},
    {u"IsKanbun", 0x3190, 0x319F},
    {u"IsKangxiRadicals", 0x2F00, 0x2FDF},
    {u"IsKannada", 0x0C80, 0x0CFF},
    {u"IsKatakana", 0x30A0, 0x30FF},
    {u"IsKatakanaPhoneticExtensions", 0x31F0, 0x31FF},
    {u"IsKhmer", 0x1780, 0x17FF},
    {u"IsKhmerSymbols", 0x19E0, 0x19FF},
    {u"IsLao", 0x0E80, 0x0EFF},
    {u"IsLatin-1Supplement", 0x0080, 0x00FF},
    {u"IsLatinExtended-A", 0x0100, 0x017F},
    {u"IsLatinExtended-B", 0x0180, 0x024F},
    {u"IsLatinExtendedAdditional", 0x1E00, 0x1EFF},
    {u"IsLetterlikeSymbols", 0x2100, 0x214F},
    {u"IsLimbu", 0x1900, 0x194F},
    {u"IsLowSurrogates", 0xDC00, 0xDFFF},
    {u"IsMalayalam", 0x0D00, 0x0D7F},
    {u"IsMathematicalOperators", 0x2200, 0x22FF},
    {u"IsMiscellaneousMathematicalSymbols-A", 0x27C0, 0x27EF},
    {u"IsMiscellaneousMathematicalSymbols-B", 0x2980, 0x29FF},
    {u"IsMiscellaneousSymbols", 0x2600, 0x26FF},
    {u"IsMiscellaneousSymbolsandArrows", 0x2B00, 0x2BFF},
    {u"IsMiscellaneousTechnical", 0x2300, 0x23FF},
    {u"IsMongolian", 0x1800, 0x18AF},
    {u"IsMyanmar", 0x1000, 0x109F},
    {u"IsNumberForms", 0x2150, 0x218F},
    {u"IsOgham", 0x1680, 0x169F},
    {u"IsOpticalCharacterRecognition", 0x2440, 0x245F},
    {u"IsOriya", 0x0B00, 0x0B7F},
    {u"IsPhoneticExtensions", 0x1D00, 0x1D7F},
    {u"IsPrivateUse", 0xE000, 0xF8FF},
    {u"IsPrivateUseArea", 0xE000, 0xF8FF},
    {u"IsRunic", 0x16A0, 0x16FF},
    {u"IsSinhala", 0x0D80, 0x0DFF},
    {u"IsSmallFormVariants", 0xFE50, 0xFE6F},
    {u"IsSpacingModifierLetters", 0x02B0, 0x02FF},
    {u"IsSpecials", 0xFFF0, 0xFFFF},
    {u"IsSuperscriptsandSubscripts", 0x2070, 0x209F},
    {u"IsSupplementalArrows-A", 0x27F0, 0x27FF},
    {u"IsSupplementalArrows-B", 0x2900, 0x297F},
    {u"IsSupplementalMathematicalOperators", 0x2A00, 0x2AFF},
    {u"IsSyriac", 0x0700, 0x074F},
    {u"IsTagalog", 0x1700, 0x171F},
    {u"IsTagbanwa", 0x1760, 0x177F},
    {u"IsTaiLe", 0x1950, 0x197F},
    {u"IsTamil", 0x0B80, 0x0BFF},
    {u"IsTelugu", 0x0C00, 0x0C7F},
    {u"IsThaana", 0x0780, 0x07BF},
    {u"IsThai", 0x0E00, 0x0E7F},
    {u"IsTibetan", 0x0F00, 0x0FFF},
    {u"IsUnifiedCanadianAboriginalSyllabics", 0x1400, 0x167F},
    {u"IsVariationSelectors", 0xFE00, 0xFE0F},
    {u"IsYiRadicals", 0xA490, 0xA4CF},
    {u"IsYiSyllables", 0xA000, 0xA48F},
    {u"IsYijingHexagramSymbols", 0x4DC0, 0x4DFF},
};
static_assert(std::size(kBlocks) == 108);

}  // namespace

bool Add(CharClass& target, std::u16string_view name, bool negated, bool caseInsensitive) {
    for (const CategoryName& category : kCategories) {
        if (category.name != name) continue;
        uint32_t mask = category.mask;
        // Input units are lower-cased before the test, so any cased letter must pass.
        if (caseInsensitive && (name == u"Ll" || name == u"Lu" || name == u"Lt")) mask = 7;
        target.AddCategory(mask, negated);
        return true;
    }
    for (const BlockName& block : kBlocks) {
        if (block.name != name) continue;
        const CharClass::Range range{block.first, block.last};
        if (negated)
            target.AddComplementOf(std::span<const CharClass::Range>(&range, 1));
        else
            target.AddRange(block.first, block.last);
        return true;
    }
    return false;
}

}  // namespace DotNet::RegexProperties
