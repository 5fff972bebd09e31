#include "player/runtime/SwfClipEventFlags.h"

#include <array>


namespace Core {

namespace {

// By bit index; empty where the event calls no method.
constexpr std::array<std::u16string_view, 19> MethodNames = {
    u"onLoad",        u"onEnterFrame", u"onUnload",  u"onMouseMove",        u"onMouseDown",
    u"onMouseUp",     u"onKeyDown",    u"onKeyUp",   u"onData",             u"",
    u"onPress",       u"onRelease",    u"onReleaseOutside", u"onRollOver",  u"onRollOut",
    u"onDragOver",    u"onDragOut",    u"",          u"onConstruct",
};
static_assert(MethodNames.size() == 19, "one entry per clip-event flag up to construct");

}  // namespace

std::optional<std::u16string_view> SwfClipEventMethodName(int32_t type) noexcept {
    const uint32_t flag = static_cast<uint32_t>(type);
    if (flag == 0 || (flag & (flag - 1)) != 0) return std::nullopt;
    const int bit = __builtin_ctz(flag);
    if (bit >= static_cast<int>(MethodNames.size()) || MethodNames[bit].empty()) return std::nullopt;
    return MethodNames[bit];
}

}  // namespace Core
