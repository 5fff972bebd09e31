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

float SwfDeviceFontProvider::MeasureGlyphAdvance(const std::u16string& name, bool bold, bool italic, float size,
                                                 int32_t ch, int32_t next) {
    const float none = std::numeric_limits<float>::quiet_NaN();
    if (!(size > 0.0f)) return none;
    DeviceFontCache& cache = DeviceFontCache::Instance();
    std::lock_guard<std::recursive_mutex> guard(cache.lock);
    const std::shared_ptr<SwfOpenTypeFont> font = cache.Lookup(name, bold, italic);
    if (!font || font->unitsPerEm <= 0) return none;
    const int32_t glyph = font->GetGlyphIndex(static_cast<uint32_t>(ch));
    if (glyph == 0 && ch > 32) {
        const std::shared_ptr<SwfOpenTypeFont> sans = cache.Lookup(u"_sans", bold, italic);
        if (sans && sans != font && sans->unitsPerEm > 0) {
            const int32_t sansGlyph = sans->GetGlyphIndex(static_cast<uint32_t>(ch));
            if (sansGlyph != 0) return AdvanceToPixels(sans->GetAdvanceWidth(sansGlyph), size, sans->unitsPerEm);
        }
    }
    int32_t advance = font->GetAdvanceWidth(glyph);
    if (next > 0 && next != 13 && next != 10 && glyph != 0 && font->kernPairs.has_value()) {
        const int32_t nextGlyph = font->GetGlyphIndex(static_cast<uint32_t>(next));
        if (nextGlyph != 0) advance += font->GetKernTablePair(glyph, nextGlyph);
    }
    return AdvanceToPixels(advance, size, font->unitsPerEm);
}

}  // namespace Rendering
