// The script names of the blend modes stored in display objects, both ways.

#include <array>
#include <cmath>
#include <string>

#include "avm1/builtins/Avm1DisplayBuiltins.h"

namespace Avm1DisplayBuiltins {

namespace {

// Indexed by the stored number. 1 has no name of its own (it reads as "normal" and is
// stored as 0), and 15 none at all.
constexpr std::array<const char16_t*, 16> ModeNames = {
    u"normal", u"normal",     u"layer", u"multiply", u"screen",  u"lighten",  u"darken",    u"difference",
    u"add",    u"subtract",   u"invert", u"alpha",   u"erase",   u"overlay",  u"hardlight", u""};

// Names accepted on assignment, searched in this order.
struct NamedMode {
    const char16_t* name;
    uint8_t mode;
};
constexpr std::array<NamedMode, 14> AssignableModes = {{{u"normal", 0},
                                                        {u"layer", 2},
                                                        {u"multiply", 3},
                                                        {u"screen", 4},
                                                        {u"lighten", 5},
                                                        {u"darken", 6},
                                                        {u"difference", 7},
                                                        {u"add", 8},
                                                        {u"subtract", 9},
                                                        {u"invert", 10},
                                                        {u"alpha", 11},
                                                        {u"erase", 12},
                                                        {u"overlay", 13},
                                                        {u"hardlight", 14}}};

}  // namespace

std::u16string BlendModeName(uint32_t mode) {
    return mode < ModeNames.size() ? ModeNames[mode] : u"normal";
}

BlendModeValue ParseBlendModeValue(const Avm1Value& value) {
    BlendModeValue result;
    if (value.IsUndefinedOrNull()) {
        result.accepted = true;
        return result;
    }
    if (value.IsString()) {
        const std::u16string& name = value.AsString();
        for (const NamedMode& entry : AssignableModes) {
            if (name == entry.name) {
                result.accepted = true;
                result.mode = entry.mode;
                break;
            }
        }
        return result;
    }
    if (!value.IsNumber()) return result;  // booleans and objects, never converted
    const double number = value.GetNumber();
    int64_t whole = 0;
    if (std::isfinite(number)) {
        // Outside the 64-bit range the smallest 64-bit integer stands in.
        whole = number >= -9223372036854775808.0 && number < 9223372036854775808.0 ? static_cast<int64_t>(number)
                                                                                  : INT64_MIN;
    }
    const auto low = static_cast<uint8_t>(static_cast<uint64_t>(whole) & 0xFF);
    if (low > 15) return result;
    result.accepted = true;
    result.special = low == 0 || low == 15;
    result.mode = low <= 1 ? 0 : low;
    return result;
}

bool TryParseBlendMode(const Avm1Value& value, uint8_t& mode) {
    const BlendModeValue parsed = ParseBlendModeValue(value);
    const bool accepted = parsed.accepted && !(parsed.special && parsed.mode == 15);
    mode = parsed.mode;
    return accepted;
}

}  // namespace Avm1DisplayBuiltins
