#pragma once
// The built-in definition of the filter program: blur, colour matrix, glow, bevel, gradient filters, convolution,
// displacement, destination blends and alpha masks. One full-image quad per filter step, drawn through one pass
// selected by its index, with the step's parameters in uniforms.

#include <cstdint>
#include <string_view>

#include "gfx/Shader.h"

namespace Gfx {

inline constexpr std::string_view kFilterShaderName = "Vorbelin/Filter";

// Pass indices; each pass is named after its variant ("BLUR" ...).
enum FilterPass : int32_t {
    kFilterPassBlur = 0,
    kFilterPassColorMatrix = 1,
    kFilterPassGlow = 2,
    kFilterPassBevel = 3,
    kFilterPassGradientGlow = 4,
    kFilterPassGradientBevel = 5,
    kFilterPassConvolution = 6,
    kFilterPassComposite = 7,
    kFilterPassDisplacementMap = 8,
    kFilterPassBlendDestination = 9,
    kFilterPassAlphaMask = 10,
    kFilterPassCount
};

// Values of _DstBlendKind in the destination-blend pass; any other value multiplies.
enum class FilterDestinationBlend : int32_t { Overlay = 0, HardLight = 1, Difference = 2, Darken = 3, Lighten = 4, Multiply = 5 };

// Values of _DisplacementMode.
enum class FilterDisplacementMode : int32_t { Wrap = 0, Clamp = 1, Ignore = 2, Color = 3 };

// A fresh definition, owned by the caller (the built-in list keeps it until exit).
ShaderDefinition* BuildFilterShaderDefinition();

}  // namespace Gfx
