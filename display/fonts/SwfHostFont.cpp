#include "display/fonts/SwfHostFont.h"

#include <cmath>
#include <cstdio>

#include "app/crash/MonotonicClock.h"
#include "base/io/SystemFontFiles.h"
#include "display/fonts/DeviceFontNames.h"
#include "display/fonts/SwfOpenTypeFont.h"
#include "display/fonts/SystemFontCatalog.h"
#include "gfx/Texture.h"
#include "host/log/Log.h"
#include "player/diagnostics/SwfLoadTiming.h"

namespace Rendering {

namespace {

constexpr uint32_t kBoldBit = 0x20;
constexpr uint32_t kItalicBit = 0x1;
constexpr uint32_t kObliqueBit = 0x200;

std::shared_ptr<SwfHostFont>& BuiltinHolder() {
    static std::shared_ptr<SwfHostFont> holder;
    return holder;
}

// Keyed by path, "#" and directory offset: two fonts of one face share the loaded file.
Dictionary<std::string, std::weak_ptr<SwfOpenTypeFont>>& FontFileCache() {
    static Dictionary<std::string, std::weak_ptr<SwfOpenTypeFont>> cache;
    return cache;
}

std::string LowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
    return text;
}

void LogLoadTime(const char* what, int64_t start) {
    char line[160];
    std::snprintf(line, sizeof line, "[Vorbelin load] %s %.1f ms", what, double(MonotonicNanoseconds() - start) / 1e6);
    Log(0, line);
}

}  // namespace

std::shared_ptr<SwfOpenTypeFont> LoadHostFontFile(const std::string& path, int64_t directoryOffset) {
    const std::string key = path + "#" + std::to_string(directoryOffset);
    auto& cache = FontFileCache();
    if (const std::weak_ptr<SwfOpenTypeFont>* held = cache.FindValue(key)) {
        if (std::shared_ptr<SwfOpenTypeFont> live = held->lock()) return live;
    }
    const bool timing = SwfLoadTiming::IsLoadTimingEnabled();
    const int64_t start = timing ? MonotonicNanoseconds() : 0;
    std::shared_ptr<SwfOpenTypeFont> font = SwfOpenTypeFont::LoadFile(path, directoryOffset);
    if (font) cache.Set(key, std::weak_ptr<SwfOpenTypeFont>(font));
    if (timing) LogLoadTime("host font file", start);
    return font;
}

const std::vector<std::u16string>& FallbackFamilyList() {
    static const std::vector<std::u16string> list = [] {
        std::vector<std::u16string> names = {
            u"Segoe UI",         u"Microsoft YaHei",   u"Microsoft JhengHei", u"Yu Gothic",
            u"Meiryo",           u"MS Gothic",         u"Malgun Gothic",      u"SimSun",
            u"Nirmala UI",       u"Leelawadee UI",     u"Ebrima",             u"Gadugi",
            u"Segoe UI Historic", u"Segoe UI Symbol",  u"Segoe UI Emoji",     u"Noto Sans CJK SC",
            u"Noto Sans CJK JP", u"Noto Sans CJK KR",  u"Noto Sans SC",       u"Droid Sans Fallback",
            u"Noto Sans Symbols", u"Noto Sans Symbols 2"};
        for (int i = 0; i < 160; ++i) {
            const std::string number = std::to_string(i);
            names.push_back(u"@fallback" + std::u16string(number.begin(), number.end()));
        }
        return names;
    }();
    return list;
}

void SwfHostFont::CreateAtlas(const char* name) {
    atlas = std::make_shared<Gfx::Texture2D>(atlasWidth, atlasHeight, Gfx::TextureFormat::A8, false, false);
    atlas->SetName(name);
    atlas->SetWrapMode(Gfx::WrapMode::Clamp);
}

std::shared_ptr<SwfHostFont> SwfHostFont::Create(const std::vector<std::u16string>& familyList, int32_t sizePixels) {
    auto font = std::make_shared<SwfHostFont>();
    font->families = familyList;
    font->pixelSize = sizePixels < 2 ? 1 : sizePixels;
    if (!font->GetFace(0).font) return nullptr;
    font->UpdateMetrics();
    font->CreateAtlas("VorbelinHostFont");
    return font;
}

std::shared_ptr<SwfHostFont> SwfHostFont::GetBuiltin() {
    std::shared_ptr<SwfHostFont>& holder = BuiltinHolder();
    if (holder) return holder;
    auto font = std::make_shared<SwfHostFont>();
    font->isBuiltin = true;
    font->fallbackFiles = Platform::ListFallbackFontFiles();
    font->pixelSize = 16;
    font->UpdateMetrics();
    font->CreateAtlas("VorbelinBuiltinFont");
    holder = font;
    return holder;
}

void SwfHostFont::UpdateMetrics() {
    const HostFaceRef& face = GetFace(0);
    if (face.font && face.font->unitsPerEm > 0) {
        const double scale = double(pixelSize) / double(face.font->unitsPerEm);
        ascentPixels = static_cast<int32_t>(std::ceil(face.font->ascender * scale));
        lineHeightPixels = static_cast<int32_t>(
            std::floor(double(face.font->lineGap + face.font->ascender - face.font->descender) * scale + 0.5));
    } else {
        ascentPixels = 0;
        lineHeightPixels = 0;
    }
}

const HostFaceRef& SwfHostFont::GetFace(int32_t style) {
    const int32_t s = style & 3;
    if (!facesResolved[size_t(s)]) {
        const bool bold = (s & 1) != 0;
        const bool italic = (s & 2) != 0;
        HostFaceRef face = ResolveFace(families, isBuiltin, bold, italic);
        if (!face.font && !isBuiltin) face = ResolveFace(DeviceFontNames::Resolve(u"_sans"), false, bold, italic);
        faces[size_t(s)] = std::move(face);
        facesResolved[size_t(s)] = true;
    }
    return faces[size_t(s)];
}

const HostFaceRef& SwfHostFont::GetSansFace(int32_t style) {
    const int32_t s = style & 3;
    if (!sansResolved[size_t(s)]) {
        sansFaces[size_t(s)] = ResolveFace(DeviceFontNames::Resolve(u"_sans"), false, (s & 1) != 0, (s & 2) != 0);
        sansResolved[size_t(s)] = true;
    }
    return sansFaces[size_t(s)];
}

HostFaceRef SwfHostFont::ResolveFace(const std::vector<std::u16string>& familyList, bool useFiles, bool bold,
                                     bool italic) {
    HostFaceRef result;
    if (!useFiles) {
        for (const std::u16string& family : familyList) {
            std::string path;
            int64_t directory = 0;
            if (!SystemFontCatalog::FindFontFile({family}, bold, italic, path, directory)) continue;
            // Font files registered for movies' own glyph shapes would be checked here;
            // nothing registers any yet.
            std::shared_ptr<SwfOpenTypeFont> font = LoadHostFontFile(path, directory);
            if (!font) continue;
            result.font = std::move(font);
            break;
        }
        if (result.font) {
            result.syntheticBold = bold && (result.font->fsSelection & kBoldBit) == 0;
            result.syntheticItalic = italic && (result.font->fsSelection & (kItalicBit | kObliqueBit)) == 0;
        }
        return result;
    }

    std::shared_ptr<SwfOpenTypeFont> first, exact, regular;
    FaceStyle firstStyle, exactStyle, regularStyle;
    for (const std::string& path : fallbackFiles) {
        const std::string lower = LowerAscii(path);
        // Monospaced faces would make odd defaults for proportional text.
        if (lower.size() >= 4 && lower.find("mono") != std::string::npos) continue;
        std::shared_ptr<SwfOpenTypeFont> font = LoadHostFontFile(path, 0);
        if (!font) continue;
        const FaceStyle style = DetectFaceStyle(*font, path);
        if (!first) first = font, firstStyle = style;
        if (!exact && style.bold == bold && style.italic == italic) exact = font, exactStyle = style;
        if (!regular && !style.bold && !style.italic) regular = font, regularStyle = style;
    }
    FaceStyle chosen;
    if (exact) result.font = exact, chosen = exactStyle;
    else if (regular) result.font = regular, chosen = regularStyle;
    else if (first) result.font = first, chosen = firstStyle;
    if (result.font) {
        result.syntheticBold = bold && !chosen.bold;
        result.syntheticItalic = italic && !chosen.italic;
    }
    return result;
}

std::optional<std::pair<HostFaceRef, int32_t>> SwfHostFont::FindFallbackFace(int32_t style, char16_t unit) {
    const int32_t s = style & 3;
    std::vector<HostFaceRef>& chain = fallbackFaces[size_t(s)];
    const std::vector<std::u16string>& list = FallbackFamilyList();
    for (size_t i = 0; i < list.size(); ++i) {
        if (chain.size() == i) chain.push_back(ResolveFace({list[i]}, false, (s & 1) != 0, (s & 2) != 0));
        const HostFaceRef& face = chain[i];
        if (!face.font) continue;
        const int32_t glyph = face.font->GetGlyphIndex(unit);
        if (glyph != 0) return std::make_pair(face, glyph);
    }
    return std::nullopt;
}

}  // namespace Rendering
