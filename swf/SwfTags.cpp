#include "swf/SwfTags.h"

#include <array>

namespace {

// Names by code for every code a record header can carry; unlisted codes stay null.
constexpr std::array<const char*, SwfTags::CodeLimit> BuildNames() {
    std::array<const char*, SwfTags::CodeLimit> names{};
#define VORBELIN_SWF_TAG_NAME(code, name) names[code] = #name;
    VORBELIN_SWF_TAGS(VORBELIN_SWF_TAG_NAME)
#undef VORBELIN_SWF_TAG_NAME
    return names;
}

constexpr std::array<const char*, SwfTags::CodeLimit> kNames = BuildNames();

}  // namespace

const char* SwfTags::KnownName(int32_t code) noexcept {
    return code >= 0 && code < CodeLimit ? kNames[static_cast<size_t>(code)] : nullptr;
}

std::string SwfTags::TagName(int32_t code) {
    if (const char* name = KnownName(code)) return name;
    return "Unknown(" + std::to_string(code) + ")";
}
