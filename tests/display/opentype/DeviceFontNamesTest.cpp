// Device font names resolving to candidate families, face styles, and the identity of
// font names in caches.
#include <gtest/gtest.h>

#include "base/core/Dictionary.h"
#include "display/fonts/DeviceFontNames.h"
#include "display/fonts/SwfOpenTypeFont.h"
#include "tests/display/opentype/FontBuilder.h"

namespace {

using namespace OpenTypeTest;
using Rendering::DeviceFontNames;
using Families = std::vector<std::u16string>;

const Families kSansFamilies = {u"Arial", u"Helvetica", u"Roboto", u"Noto Sans", u"sans-serif"};

std::shared_ptr<Rendering::SwfOpenTypeFont> FaceWithSelection(std::optional<uint32_t> fsSelection) {
    std::vector<Table> tables = {{"head", Head(1000)}, {"maxp", Maxp(1)}};
    if (fsSelection) {
        Os2Fields os2;
        os2.fsSelection = *fsSelection;
        tables.push_back({"OS/2", Os2(os2)});
    }
    return Open(Sfnt(tables));
}

}  // namespace

TEST(DeviceFontNameResolve, GivesTheFamiliesOfEachKind) {
    struct Case {
        std::u16string name;
        Families families;
    };
    const std::vector<Case> cases = {
        {u"_serif", {u"Times New Roman", u"Times", u"Noto Serif", u"serif"}},
        {u"_typewriter", {u"Courier New", u"Courier", u"Noto Sans Mono", u"monospace"}},
        {u"_sans", kSansFamilies},
        {u"_SANS", kSansFamilies},
        {u"_Sans", kSansFamilies},
        {u"_sans ", {u"_sans ", u"Arial", u"Helvetica", u"Roboto", u"Noto Sans"}},
        {u"Verdana", {u"Verdana", u"Arial", u"Helvetica", u"Roboto", u"Noto Sans"}},
        {u"Arial", {u"Arial", u"Arial", u"Helvetica", u"Roboto", u"Noto Sans"}},
        {u"", {u"", u"Arial", u"Helvetica", u"Roboto", u"Noto Sans"}},
    };
    for (const Case& c : cases) EXPECT_EQ(DeviceFontNames::Resolve(c.name), c.families);
}

TEST(DeviceFontNameResolve, ListsEachNameOfACommaListOnceThenTheSansFamilies) {
    struct Case {
        std::u16string name;
        Families families;
    };
    const std::vector<Case> cases = {
        {u"Tahoma, Verdana", {u"Tahoma", u"Verdana", u"Arial", u"Helvetica", u"Roboto", u"Noto Sans", u"sans-serif"}},
        {u"Verdana, _serif",
         {u"Verdana", u"Times New Roman", u"Times", u"Noto Serif", u"serif", u"Arial", u"Helvetica", u"Roboto",
          u"Noto Sans", u"sans-serif"}},
        {u"Arial, Arial", kSansFamilies},
        {u"arial, Arial", {u"arial", u"Arial", u"Helvetica", u"Roboto", u"Noto Sans", u"sans-serif"}},
        {u"_foo, Verdana", {u"_foo", u"Arial", u"Helvetica", u"Roboto", u"Noto Sans", u"Verdana", u"sans-serif"}},
        {u" ,\u3000Georgia\t, ,", {u"Georgia", u"Arial", u"Helvetica", u"Roboto", u"Noto Sans", u"sans-serif"}},
        {u" , ,", {u" , ,", u"Arial", u"Helvetica", u"Roboto", u"Noto Sans"}},
        {u"_typewriter,_sans",
         {u"Courier New", u"Courier", u"Noto Sans Mono", u"monospace", u"Arial", u"Helvetica", u"Roboto", u"Noto Sans",
          u"sans-serif"}},
    };
    for (const Case& c : cases) {
        const Families families = DeviceFontNames::Resolve(c.name);
        EXPECT_EQ(families, c.families);
        EXPECT_EQ(families.back() == u"sans-serif", c.name != u" , ,");
    }
}

TEST(DeviceFontStyle, ReadsSelectionBitsOrElseTheFileName) {
    struct Case {
        std::optional<uint32_t> fsSelection;
        const char* path;
        bool bold, italic;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "/fonts/DejaVuSans-BoldOblique.ttf", true, true},
        {std::nullopt, "C:\\Fonts\\Arial-Italic.TTF", false, true},
        {std::nullopt, "fonts/bold/Plain.ttf", false, false},  // only the file name counts
        {std::nullopt, "BOLD.ttf", true, false},
        {0x0200u, "Plain.ttf", false, true},  // oblique bit
        {0x0001u, "Plain.ttf", false, true},
        {0x0020u, "Plain.ttf", true, false},
        {0x0040u, "Plain-Bold.ttf", true, false},  // regular bit set, still named bold
    };
    for (const Case& c : cases) {
        auto face = FaceWithSelection(c.fsSelection);
        ASSERT_NE(face, nullptr);
        const Rendering::FaceStyle style = Rendering::DetectFaceStyle(*face, c.path);
        EXPECT_EQ(style.bold, c.bold) << c.path;
        EXPECT_EQ(style.italic, c.italic) << c.path;
    }
}

TEST(DeviceFontNameIdentity, IgnoresLetterCaseOnly) {
    EXPECT_TRUE(Rendering::FontNameEquals(u"Times New Roman", u"TIMES NEW ROMAN"));
    EXPECT_FALSE(Rendering::FontNameEquals(u"Times", u"Times New Roman"));
    EXPECT_TRUE(Rendering::FontNameEquals(u"\u00E9cole", u"\u00C9COLE"));
    EXPECT_FALSE(Rendering::FontNameEquals(u"Arial ", u"Arial"));
    EXPECT_EQ(Rendering::FontNameHash(u"Times New Roman"), Rendering::FontNameHash(u"tImEs nEw rOmAn"));
    EXPECT_EQ(Rendering::FontNameHash(u"\u00E9cole"), Rendering::FontNameHash(u"\u00C9COLE"));
    EXPECT_NE(Rendering::FontNameHash(u"Times"), Rendering::FontNameHash(u"Times New Roman"));
    // The fixed 64-bit FNV variant: empty is the basis, one unit one step.
    EXPECT_EQ(Rendering::FontNameHash(u""), 0x14650FB0739D0383ull);
    EXPECT_EQ(Rendering::FontNameHash(u"a"), (0x14650FB0739D0383ull ^ 'A') * 0x100000001B3ull);

    Dictionary<std::u16string, int, Rendering::FontNameHasher, Rendering::FontNameEqualTo> cache;
    cache.Set(u"Arial|b", 1);
    cache.Set(u"ARIAL|B", 2);
    EXPECT_EQ(cache.Count(), 1);
    EXPECT_EQ(*cache.FindValue(u"arial|b"), 2);
}
