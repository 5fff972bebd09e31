#include "display/fonts/DeviceFontCache.h"

#include <cmath>
#include <limits>

#include "base/text/StringUtil.h"
#include "base/text/Utf.h"
#include "display/fonts/SwfOpenTypeFont.h"
#include "display/fonts/SystemFontCatalog.h"

namespace Rendering {

DeviceFontCache& DeviceFontCache::Instance() {
    static DeviceFontCache* cache = new DeviceFontCache();  // used until the process ends
    return *cache;
}

std::shared_ptr<SwfOpenTypeFont> DeviceFontCache::Lookup(const std::u16string& name, bool bold, bool italic) {
    const int32_t style = (bold ? 1 : 0) | (italic ? 2 : 0);
    if (style == recentStyle && name == recentName) return recentFont;
    std::shared_ptr<SwfOpenTypeFont> font = Find(name, bold, italic);
    recentName = name;
    recentStyle = style;
    recentFont = font;
    return font;
}

std::shared_ptr<SwfOpenTypeFont> DeviceFontCache::Find(const std::u16string& name, bool bold, bool italic) {
    std::u16string trimmed = StringUtil::Trim(name);
    if (trimmed.empty()) trimmed = u"_sans";
    std::u16string key = trimmed + u"|";
    if (bold) key += u'b';
    if (italic) key += u'i';
    if (const std::shared_ptr<SwfOpenTypeFont>* known = byName.FindValue(key)) return *known;

    std::shared_ptr<SwfOpenTypeFont> font;
    try {
        std::string path;
        int64_t directory = 0;
        if (SystemFontCatalog::FindFontFile(DeviceFontNames::Resolve(trimmed), bold, italic, path, directory)) {
            const std::string digits = std::to_string(directory);
            const std::u16string fileKey = Utf8ToUtf16FromString(path) + u"#" + std::u16string(digits.begin(), digits.end());
            if (const std::shared_ptr<SwfOpenTypeFont>* opened = byFile.FindValue(fileKey)) {
                font = *opened;
            } else {
                font = SwfOpenTypeFont::LoadFile(path, directory);
                byFile.Set(fileKey, font);
            }
        }
    } catch (...) {
        font = nullptr;
    }
    byName.Set(key, font);
    return font;
}

float AdvanceToPixels(int32_t units, float size, int32_t unitsPerEm) {
    const float v = size * 20.0f / static_cast<float>(unitsPerEm) * static_cast<float>(units);
    int32_t twips = std::numeric_limits<int32_t>::min();
    if (!std::isnan(v) && v > -2147483649.0f && v < 2147483648.0f) twips = static_cast<int32_t>(v);
    return static_cast<float>(std::round(static_cast<double>(twips) / 20.0));
}

}  // namespace Rendering
