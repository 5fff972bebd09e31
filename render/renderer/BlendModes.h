#pragma once
// Blend modes as the vector program's blend state realises them.

#include <cstdint>
#include <string>
#include <string_view>

namespace Gfx {
class Material;
}

namespace Rendering {

// The AVM2 renderer's internal mode: the source replaces the destination.
inline constexpr uint8_t kBlendReplace = 250;

// "Normal" ... "Shader" for 0 to 15, the decimal number above.
std::string BlendModeName(int32_t mode);

// Writes the eight blend properties of the mode into the material. Returns why
// the blend state cannot express the mode (empty when it can); such modes
// draw as Normal.
std::string_view ApplyBlendProperties(Gfx::Material& material, int32_t mode);

}  // namespace Rendering
