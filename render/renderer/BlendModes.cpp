#include "render/renderer/BlendModes.h"

#include "gfx/Material.h"
#include "gfx/Shader.h"

namespace Rendering {
namespace {

struct BlendRow {
    float src, dst, op, srcA, dstA, invert, discardClear;
    std::string_view reason;
};

// Factor codes: 0 zero, 1 one, 2 dst colour, 4 one minus dst colour, 5 src alpha,
// 6 one minus src colour, 10 one minus src alpha. Operations: 0 add, 2 reverse
// subtract, 3 min, 4 max. The program outputs premultiplied colour.
constexpr BlendRow kNormal{1, 10, 0, 1, 10, 0, 0, {}};

BlendRow RowOf(int32_t mode)
{
    switch (mode) {
    case 0:
    case 1:
    case 2: return kNormal;
    case 3: return {2, 10, 0, 1, 10, 0, 0, {}};
    case 4: return {1, 6, 0, 1, 10, 0, 0, {}};
    case 5: return {1, 1, 4, 1, 10, 0, 0, {}};
    case 6: return {1, 1, 3, 1, 10, 0, 0, {}};
    case 7: return {1, 10, 0, 1, 10, 0, 0, "needs abs(src-dst)"};
    case 8: return {1, 1, 0, 1, 10, 0, 0, {}};
    case 9: return {1, 1, 2, 1, 10, 0, 0, {}};
    case 10: return {4, 10, 0, 1, 10, 1, 0, {}};
    case 11: return {0, 5, 0, 0, 5, 0, 1, {}};
    case 12: return {0, 10, 0, 0, 10, 0, 0, {}};
    case 13:
    case 14: return {1, 10, 0, 1, 10, 0, 0, "needs a destination read"};
    case kBlendReplace: return {1, 0, 0, 1, 0, 0, 0, {}};
    default: return {1, 10, 0, 1, 10, 0, 0, "is not mappable"};
    }
}

}  // namespace

std::string BlendModeName(int32_t mode)
{
    static const char* const kNames[] = {"Normal", "Normal1",    "Layer", "Multiply", "Screen",  "Lighten",
                                         "Darken", "Difference", "Add",   "Subtract", "Invert",  "Alpha",
                                         "Erase",  "Overlay",    "HardLight", "Shader"};
    if (mode >= 0 && mode < 16) return kNames[mode];
    return std::to_string(mode);
}

std::string_view ApplyBlendProperties(Gfx::Material& material, int32_t mode)
{
    static const int32_t ids[] = {
        Gfx::Shader::PropertyToID("_SrcBlend"),    Gfx::Shader::PropertyToID("_DstBlend"),
        Gfx::Shader::PropertyToID("_BlendOp"),     Gfx::Shader::PropertyToID("_SrcBlendA"),
        Gfx::Shader::PropertyToID("_DstBlendA"),   Gfx::Shader::PropertyToID("_BlendOpA"),
        Gfx::Shader::PropertyToID("_InvertMode"),  Gfx::Shader::PropertyToID("_DiscardClear"),
    };
    const BlendRow row = RowOf(mode);
    const float values[] = {row.src, row.dst, row.op, row.srcA, row.dstA, 0.0f, row.invert, row.discardClear};
    for (size_t i = 0; i < std::size(ids); ++i) material.SetFloat(ids[i], values[i]);
    return row.reason;
}

}  // namespace Rendering
