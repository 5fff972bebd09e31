#pragma once
// Device font names: a movie names device text's font by a family, a comma-separated list
// of families, or one of "_sans", "_serif" and "_typewriter". Resolve turns any of them
// into the ordered families that font lookups try against the installed fonts. Beside it:
// the style of a loaded face, and the case-insensitive identity of font names that every
// font cache keys by.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Rendering {

class SwfOpenTypeFont;

class DeviceFontNames {
public:
    // Never empty. Only the pieces of a comma-separated list are trimmed: callers trim
    // the whole name first.
    static std::vector<std::u16string> Resolve(std::u16string_view name);
};

struct FaceStyle {
    bool bold = false;
    bool italic = false;
};

// From the face's fsSelection bits, or failing those from words of the file name.
FaceStyle DetectFaceStyle(const SwfOpenTypeFont& face, std::string_view path);

// Same length and every unit equal after folding up (StringUtil::EqualsIgnoreCase).
bool FontNameEquals(std::u16string_view a, std::u16string_view b) noexcept;
// 64-bit FNV-1a over the folded units; names equal under FontNameEquals hash alike.
uint64_t FontNameHash(std::u16string_view name) noexcept;

// Functors for Dictionary and HashSet keys that are font names.
struct FontNameHasher {
    uint64_t operator()(const std::u16string& name) const noexcept { return FontNameHash(name); }
};
struct FontNameEqualTo {
    bool operator()(const std::u16string& a, const std::u16string& b) const noexcept { return FontNameEquals(a, b); }
};

}  // namespace Rendering
