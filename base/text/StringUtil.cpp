#include "base/text/StringUtil.h"

#include "base/text/SwfCaseMapping.h"
#include "base/text/TextUtil.h"

namespace StringUtil {

bool IsWhiteSpace(char16_t c) noexcept { return TextUtil::IsWhiteSpace(c); }

std::u16string Trim(std::u16string_view text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsWhiteSpace(text[first])) ++first;
    while (last > first && IsWhiteSpace(text[last - 1])) --last;
    return std::u16string(text.substr(first, last - first));
}

bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && SwfCaseMapping::FoldUpper(a[i]) != SwfCaseMapping::FoldUpper(b[i])) return false;
    }
    return true;
}

std::vector<std::u16string> Split(std::u16string_view text, char16_t separator) {
    std::vector<std::u16string> pieces;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != separator) continue;
        pieces.emplace_back(text.substr(start, i - start));
        start = i + 1;
    }
    pieces.emplace_back(text.substr(start));
    return pieces;
}

}  // namespace StringUtil
