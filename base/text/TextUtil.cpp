#include "base/text/TextUtil.h"

namespace TextUtil {

bool IsBlank(const char16_t* text, size_t length) noexcept
{
    for (size_t i = 0; i < length; ++i) {
        if (!IsWhiteSpace(text[i])) return false;
    }
    return true;
}

std::string ToLowerAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = char(c + ('a' - 'A'));
    }
    return text;
}

}  // namespace TextUtil
