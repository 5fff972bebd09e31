#pragma once
// What the runtime attaches to the SWF clip-event flags (their values are the reader's,
// ::SwfClipEventFlags): the AVM1 method each event calls and the action queue its records
// go to.

#include <cstdint>
#include <optional>
#include <string_view>

#include "swf/display/SwfPlaceCommand.h"

namespace Core {

// press, release, releaseOutside, rollOver, rollOut, dragOver, dragOut.
inline constexpr uint32_t SwfButtonLikeClipEvents = 0x1FC00;

enum class SwfActionQueueKind : uint8_t { Initialize = 0, Construct = 1, Normal = 2 };

// The method named after a single flag ("onLoad" for load, ...); none for initialize,
// keyPress, 0 and any combination of flags.
std::optional<std::u16string_view> SwfClipEventMethodName(int32_t type) noexcept;

// Initialize records wait in the first queue, construct records in the second, all others
// in the third.
constexpr SwfActionQueueKind SwfClipEventQueue(int32_t type) noexcept {
    if (type == static_cast<int32_t>(::SwfClipEventFlags::Initialize)) return SwfActionQueueKind::Initialize;
    if (type == static_cast<int32_t>(::SwfClipEventFlags::Construct)) return SwfActionQueueKind::Construct;
    return SwfActionQueueKind::Normal;
}

}  // namespace Core
