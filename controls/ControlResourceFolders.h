#pragma once
// The resource folders of the touch and gamepad controls: their button pictures and
// layouts are looked up under these prefixes in the program's resources.

#include <string_view>

namespace Controls {

inline constexpr std::string_view GamepadResourceFolder = "Vorbelin/Gamepad/";
inline constexpr std::string_view TouchControlResourceFolder = "Vorbelin/TouchControls/";

}  // namespace Controls
