#include "display/fonts/DeviceFontNames.h"

#include <algorithm>
#include <array>

#include "base/text/StringUtil.h"
#include "base/text/SwfCaseMapping.h"
#include "display/fonts/SwfOpenTypeFont.h"

namespace Rendering {

namespace {

// The usual families of each kind on Windows, the Apple systems, Linux and Android,
// ending in the generic family name.
constexpr std::array<std::u16string_view, 4> kSerif = {u"Times New Roman", u"Times", u"Noto Serif", u"serif"};
constexpr std::array<std::u16string_view, 4> kTypewriter = {u"Courier New", u"Courier", u"Noto Sans Mono",
                                                            u"monospace"};
constexpr std::array<std::u16string_view, 5> kSans = {u"Arial", u"Helvetica", u"Roboto", u"Noto Sans", u"sans-serif"};
// After a family the movie names: the sans families without the generic name.
constexpr std::array<std::u16string_view, 4> kAfterNamed = {u"Arial", u"Helvetica", u"Roboto", u"Noto Sans"};

constexpr uint64_t kFontNameHashBasis = 0x14650FB0739D0383ull;
constexpr uint64_t kFontNameHashPrime = 0x100000001B3ull;

void AppendMissing(std::vector<std::u16string>& list, std::u16string_view family) {
    if (std::find(list.begin(), list.end(), family) == list.end()) list.emplace_back(family);
}

template <size_t N>
std::vector<std::u16string> Families(const std::array<std::u16string_view, N>& row) {
    return std::vector<std::u16string>(row.begin(), row.end());
}

std::vector<std::u16string> ResolveSingle(std::u16string_view name) {
    if (StringUtil::EqualsIgnoreCase(name, u"_serif")) return Families(kSerif);
    if (StringUtil::EqualsIgnoreCase(name, u"_typewriter")) return Families(kTypewriter);
    if (StringUtil::EqualsIgnoreCase(name, u"_sans")) return Families(kSans);
    std::vector<std::u16string> list{std::u16string(name)};
    list.insert(list.end(), kAfterNamed.begin(), kAfterNamed.end());
    return list;
}

bool Contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

}  // namespace

std::vector<std::u16string> DeviceFontNames::Resolve(std::u16string_view name) {
    if (name.find(u',') == std::u16string_view::npos) return ResolveSingle(name);
    std::vector<std::u16string> list;
    for (const std::u16string& raw : StringUtil::Split(name, u',')) {
        const std::u16string piece = StringUtil::Trim(raw);
        if (piece.empty()) continue;
        if (piece[0] == u'_') {
            for (const std::u16string& family : Resolve(piece)) AppendMissing(list, family);
        } else {
            AppendMissing(list, piece);
        }
    }
    // Only commas and white space: the name itself is the one family asked for.
    if (list.empty()) return ResolveSingle(name);
    for (std::u16string_view family : kSans) AppendMissing(list, family);
    return list;
}

FaceStyle DetectFaceStyle(const SwfOpenTypeFont& face, std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    std::string file(slash == std::string_view::npos ? path : path.substr(slash + 1));
    for (char& c : file) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
    FaceStyle style;
    style.bold = (face.fsSelection & 0x20) != 0 || Contains(file, "bold");
    style.italic = (face.fsSelection & 0x201) != 0 || Contains(file, "italic") || Contains(file, "oblique");
    return style;
}

bool FontNameEquals(std::u16string_view a, std::u16string_view b) noexcept {
    return StringUtil::EqualsIgnoreCase(a, b);
}

uint64_t FontNameHash(std::u16string_view name) noexcept {
    uint64_t hash = kFontNameHashBasis;
    for (const char16_t unit : name) hash = (hash ^ SwfCaseMapping::FoldUpper(unit)) * kFontNameHashPrime;
    return hash;
}

}  // namespace Rendering
