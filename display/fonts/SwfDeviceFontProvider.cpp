#include "display/fonts/SwfDeviceFontProvider.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "base/core/Dictionary.h"
#include "base/text/StringUtil.h"
#include "display/fonts/DeviceFontCache.h"
#include "display/fonts/DeviceFontNames.h"
#include "display/fonts/SwfOpenTypeFont.h"
#include "display/fonts/SystemFontCatalog.h"
#include "gfx/Mesh.h"
#include "gfx/Texture.h"

using Rendering::DeviceFontCache;
using Rendering::HostGlyph;
using Rendering::SwfHostFont;

namespace {

// Faces are rasterised from 1 to 512 pixels; scaled glyphs up to 1024.
constexpr int32_t kMaxFacePixels = 512;
constexpr int32_t kMaxScaledPixels = 1024;
// A cache is purged of dead fields when it has doubled since the last purge, and never
// below this many entries.
constexpr size_t kPurgeFloor = 64;

int32_t ClampPixels(double pixels, int32_t high)
{
    const double r = std::nearbyint(pixels);
    if (!(r >= 1.0)) return 1;
    return r > high ? high : static_cast<int32_t>(r);
}

bool IsLineBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

bool SameFloat(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

uint32_t FieldColour(const TextFieldObject& field) { return field.textColor; }

}  // namespace

// ---- measuring ----

float SwfDeviceFontProvider::MeasureGlyphAdvance(const std::u16string& name, bool bold, bool italic, float size,
                                                 int32_t ch, int32_t next)
{
    const float none = std::numeric_limits<float>::quiet_NaN();
    if (!(size > 0.0f)) return none;
    DeviceFontCache& cache = DeviceFontCache::Instance();
    std::lock_guard<std::recursive_mutex> guard(cache.lock);
    const std::shared_ptr<Rendering::SwfOpenTypeFont> font = cache.Lookup(name, bold, italic);
    if (!font || font->unitsPerEm <= 0) return none;
    const int32_t glyph = font->GetGlyphIndex(static_cast<uint32_t>(ch));
    if (glyph == 0 && ch > 32) {
        const std::shared_ptr<Rendering::SwfOpenTypeFont> sans = cache.Lookup(u"_sans", bold, italic);
        if (sans && sans != font && sans->unitsPerEm > 0) {
            const int32_t sansGlyph = sans->GetGlyphIndex(static_cast<uint32_t>(ch));
            if (sansGlyph != 0)
                return Rendering::AdvanceToPixels(sans->GetAdvanceWidth(sansGlyph), size, sans->unitsPerEm);
        }
    }
    int32_t advance = font->GetAdvanceWidth(glyph);
    if (next > 0 && next != 13 && next != 10 && glyph != 0 && font->kernPairs.has_value()) {
        const int32_t nextGlyph = font->GetGlyphIndex(static_cast<uint32_t>(next));
        if (nextGlyph != 0) advance += font->GetKernTablePair(glyph, nextGlyph);
    }
    return Rendering::AdvanceToPixels(advance, size, font->unitsPerEm);
}

// ---- what the fields see ----

std::shared_ptr<const void> SwfDeviceFontProvider::FieldFonts::LayoutTextField(TextFieldObject& field)
{
    // The field breaks its lines itself with this provider's measures; the glyphs are
    // placed over those lines when the field is drawn.
    (void)field;
    return nullptr;
}

float SwfDeviceFontProvider::FieldFonts::MeasureGlyphAdvance(std::u16string_view fontName, bool bold, bool italic,
                                                             float sizePixels, int32_t character, int32_t next)
{
    if (owner_ == nullptr || owner_->shutDown_) return std::numeric_limits<float>::quiet_NaN();
    return SwfDeviceFontProvider::MeasureGlyphAdvance(std::u16string(fontName), bold, italic, sizePixels, character,
                                                      next);
}

bool SwfDeviceFontProvider::FieldFonts::GetLineMetrics(const std::vector<std::u16string>& families, bool bold,
                                                       bool italic, float& ascent, float& descent)
{
    if (owner_ == nullptr || owner_->shutDown_) return false;
    try {
        return Rendering::SystemFontCatalog::GetFamilyMetrics(families, bold, italic, ascent, descent);
    } catch (...) {
        return false;
    }
}

SwfDeviceFontProvider* SwfDeviceFontProvider::FromField(const TextFieldObject& field) noexcept
{
    auto* fonts = dynamic_cast<FieldFonts*>(field.deviceFontProvider);
    return fonts != nullptr ? fonts->Owner() : nullptr;
}

// ---- life ----

SwfDeviceFontProvider::SwfDeviceFontProvider()
{
    // Kept for the life of the process: fields hold the adapter by plain pointer.
    static std::mutex poolLock;
    static auto* pool = new std::vector<std::unique_ptr<FieldFonts>>();
    {
        std::lock_guard<std::mutex> hold(poolLock);
        pool->push_back(std::make_unique<FieldFonts>(this));
        fieldFonts_ = pool->back().get();
    }
    atlasListenerId_ = SwfHostFont::AddAtlasListener([this](SwfHostFont& font) { OnAtlasChanged(font); });
}

SwfDeviceFontProvider::~SwfDeviceFontProvider()
{
    Shutdown();
    fieldFonts_->Detach();
}

void SwfDeviceFontProvider::Shutdown()
{
    if (shutDown_) return;
    shutDown_ = true;
    SwfHostFont::RemoveAtlasListener(atlasListenerId_);
    geometryCache_.clear();
    layoutCache_.clear();
    faceCache_.clear();
}

// ---- faces ----

size_t SwfDeviceFontProvider::FaceKeyHash::operator()(const FaceKey& key) const noexcept
{
    uint64_t h = Rendering::FontNameHash(key.family);
    h ^= static_cast<uint64_t>(static_cast<uint32_t>(key.size)) + 0x9E3779B9u + (h << 6) + (h >> 2);
    h ^= static_cast<uint64_t>(static_cast<uint32_t>(key.style)) + 0x9E3779B9u + (h << 6) + (h >> 2);
    return static_cast<size_t>(h);
}

bool SwfDeviceFontProvider::FaceKeyEqual::operator()(const FaceKey& a, const FaceKey& b) const noexcept
{
    return a.size == b.size && a.style == b.style && Rendering::FontNameEquals(a.family, b.family);
}

std::pair<float, float> SwfDeviceFontProvider::FontFace::GetAscentDescent(float size) const
{
    if (hasMetrics) {
        // Rounded down to whole twips.
        const float a = static_cast<float>(std::floor(static_cast<double>(size * ascentEm * 20.0f) + 0.001) / 20.0);
        const float d = static_cast<float>(std::floor(static_cast<double>(size * descentEm * 20.0f) + 0.001) / 20.0);
        return {a, d};
    }
    const float k = size / static_cast<float>(std::max(1, pixelSize));
    const float ascentPixels = hostFont && hostFont->ascentPixels > 0 ? static_cast<float>(hostFont->ascentPixels)
                                                                       : static_cast<float>(pixelSize);
    const float lineHeight = hostFont ? static_cast<float>(hostFont->lineHeightPixels) : 0.0f;
    const float ascent = ascentPixels * k;
    return {ascent, std::max(size, lineHeight * k) - ascent};
}

std::shared_ptr<SwfDeviceFontProvider::FontFace> SwfDeviceFontProvider::GetFontFace(TextFieldObject& field)
{
    if (shutDown_) return nullptr;
    const int32_t pixelSize = ClampPixels(static_cast<double>(field.fontSize) * 0.05, kMaxFacePixels);
    const int32_t style = (field.bold != 0 ? 1 : 0) | (field.italic != 0 ? 2 : 0);
    std::u16string family = StringUtil::Trim(field.fontName);
    if (family.empty()) family = u"_sans";
    FaceKey key{family, pixelSize, style};
    if (auto found = faceCache_.find(key); found != faceCache_.end()) return found->second;

    const std::vector<std::u16string> families = Rendering::DeviceFontNames::Resolve(family);
    auto face = std::make_shared<FontFace>();
    try {
        face->hostFont = SwfHostFont::Create(families, pixelSize);
    } catch (...) {
        face->hostFont = nullptr;
    }
    face->isHostFont = face->hostFont != nullptr;
    if (!face->hostFont) {
        try {
            face->hostFont = SwfHostFont::GetBuiltin();
        } catch (...) {
            face->hostFont = nullptr;
        }
    }
    face->pixelSize = pixelSize;
    face->style = static_cast<uint8_t>(style);
    if (face->isHostFont) {
        float ascent = 0, descent = 0;
        bool found = false;
        try {
            found = Rendering::SystemFontCatalog::GetFamilyMetrics(families, (style & 1) != 0, (style & 2) != 0,
                                                                   ascent, descent);
        } catch (...) {
            found = false;
        }
        if (found) {
            face->hasMetrics = true;
            face->ascentEm = ascent;
            face->descentEm = descent;
        }
    }
    faceCache_.emplace(std::move(key), face);
    return face;
}

// ---- keys ----

SwfDeviceFontProvider::DeviceLayoutKey SwfDeviceFontProvider::DeviceLayoutKey::FromField(TextFieldObject& field)
{
    DeviceLayoutKey key;
    key.text = field.GetText();
    key.fontName = field.fontName;
    key.autoSize = field.GetAutoSize();
    key.fontSize = field.fontSize;
    key.xMin = field.rect.xMin;
    key.xMax = field.rect.xMax;
    key.yMin = field.rect.yMin;
    key.yMax = field.rect.yMax;
    key.leftMargin = field.leftMargin;
    key.rightMargin = field.rightMargin;
    key.aspect = field.GetDeviceTextAspect();
    key.letterSpacing = field.letterSpacing;
    key.indent = field.indent;
    key.blockIndent = field.blockIndent;
    key.leading = field.leading;
    key.bold = field.bold != 0;
    key.italic = field.italic != 0;
    key.multiline = field.multiline != 0;
    key.wordWrap = field.wordWrap != 0;
    key.password = field.password != 0;
    key.input = field.input != 0;
    key.bullet = field.bullet != 0;
    key.tabStops = field.tabStops;
    if (field.SpansCurrent()) {
        key.formatGeneration = field.GetFormatGeneration();
        key.colour = field.textColor;
    }
    return key;
}

bool SwfDeviceFontProvider::DeviceLayoutKey::Equals(const DeviceLayoutKey& a, const DeviceLayoutKey& b)
{
    return a.text == b.text && Rendering::FontNameEquals(a.fontName, b.fontName) && a.autoSize == b.autoSize &&
           a.fontSize == b.fontSize && a.xMin == b.xMin && a.xMax == b.xMax && a.yMin == b.yMin && a.yMax == b.yMax &&
           a.leftMargin == b.leftMargin && a.rightMargin == b.rightMargin && a.aspect == b.aspect &&
           SameFloat(a.letterSpacing, b.letterSpacing) && a.indent == b.indent && a.blockIndent == b.blockIndent &&
           a.leading == b.leading && a.bold == b.bold && a.italic == b.italic && a.multiline == b.multiline &&
           a.wordWrap == b.wordWrap && a.password == b.password && a.input == b.input && a.bullet == b.bullet &&
           a.tabStops == b.tabStops && a.formatGeneration == b.formatGeneration && a.colour == b.colour;
}

SwfDeviceFontProvider::DeviceGeometryKey SwfDeviceFontProvider::DeviceGeometryKey::FromField(
    TextFieldObject& field, const DeviceLayoutKey& layoutKey, float drawScale)
{
    DeviceGeometryKey key;
    key.layoutKey = layoutKey;
    key.scrollV = field.scrollV;
    key.scrollH = field.scrollH;
    key.align = field.align;
    key.gridFitType = field.gridFitType;
    key.advancedAntiAlias = field.advancedAntiAlias != 0;
    key.colour = field.textColor;
    key.xScale = std::fabs(field.GetContentMatrix().a);
    key.drawScale = drawScale;
    return key;
}

bool SwfDeviceFontProvider::DeviceGeometryKey::Equals(const DeviceGeometryKey& a, const DeviceGeometryKey& b)
{
    return DeviceLayoutKey::Equals(a.layoutKey, b.layoutKey) && a.scrollV == b.scrollV && a.scrollH == b.scrollH &&
           a.align == b.align && a.gridFitType == b.gridFitType && a.advancedAntiAlias == b.advancedAntiAlias &&
           a.colour == b.colour && a.xScale == b.xScale && a.drawScale == b.drawScale;
}

// ---- caches ----

std::shared_ptr<SwfDeviceFontProvider::CachedLayout> SwfDeviceFontProvider::FindLayout(TextFieldObject& field)
{
    auto found = layoutCache_.find(&field);
    if (found == layoutCache_.end()) return nullptr;
    if (found->second->field.Get() == &field) return found->second;
    layoutCache_.erase(found);
    return nullptr;
}

void SwfDeviceFontProvider::DropGeometry(TextFieldObject& field) { geometryCache_.erase(&field); }

void SwfDeviceFontProvider::PurgeDeadEntries()
{
    std::erase_if(layoutCache_, [](const auto& entry) { return entry.second->field.Get() != entry.first; });
    std::erase_if(geometryCache_, [](const auto& entry) { return entry.second->field.Get() != entry.first; });
    layoutCountAtPurge_ = layoutCache_.size();
    geometryCountAtPurge_ = geometryCache_.size();
}

void SwfDeviceFontProvider::OnAtlasChanged(SwfHostFont& font)
{
    std::vector<const TextFieldObject*> fields;
    for (const auto& [field, entry] : geometryCache_)
        if (entry->hostFont.get() == &font) fields.push_back(field);
    for (const auto& [field, entry] : layoutCache_)
        if (entry->face && entry->face->hostFont.get() == &font) fields.push_back(field);
    for (const TextFieldObject* field : fields) {
        geometryCache_.erase(field);
        layoutCache_.erase(field);
    }
}

// ---- layout ----

SwfDeviceFontProvider::TextMetrics SwfDeviceFontProvider::LayoutTextField(TextFieldObject* field)
{
    if (shutDown_ || field == nullptr || field->useEmbeddedFonts != 0) return {};
    const std::shared_ptr<CachedLayout> entry = GetOrBuildLayout(*field, DeviceLayoutKey::FromField(*field));
    if (!entry) return {};
    return {entry->textWidth, entry->textHeight, entry->ascent, entry->descent};
}

std::shared_ptr<SwfDeviceFontProvider::CachedLayout> SwfDeviceFontProvider::GetOrBuildLayout(
    TextFieldObject& field, const DeviceLayoutKey& key)
{
    std::shared_ptr<CachedLayout> entry = FindLayout(field);
    if (entry && DeviceLayoutKey::Equals(entry->key, key)) return entry;
    DropGeometry(field);
    const std::shared_ptr<Layout> layout = BuildLayout(field);
    if (!layout) {
        layoutCache_.erase(&field);
        return nullptr;
    }
    StoreLayout(field, layout, key, entry);
    return entry;
}

void SwfDeviceFontProvider::StoreLayout(TextFieldObject& field, const std::shared_ptr<Layout>& layout,
                                        const DeviceLayoutKey& key, std::shared_ptr<CachedLayout>& out)
{
    out = std::make_shared<CachedLayout>();
    out->field.Reset(&field);
    out->key = key;
    out->face = layout->face;
    out->layout = layout;
    out->textWidth = std::max(0.0f, layout->aspect * layout->maxLineWidth);
    out->textHeight = std::max(0.0f, layout->totalHeight);
    out->ascent = std::max(0.0f, layout->ascent);
    out->descent = std::max(0.0f, layout->descent);
    out->lineHeight = layout->lineHeight;
    out->lineCount = static_cast<int32_t>(layout->lines.size());
    layoutCache_[&field] = out;
    if (layoutCache_.size() > std::max<size_t>(kPurgeFloor, 2 * layoutCountAtPurge_)) PurgeDeadEntries();
}

std::shared_ptr<SwfDeviceFontProvider::Layout> SwfDeviceFontProvider::BuildLayout(TextFieldObject& field)
{
    const std::shared_ptr<FontFace> face = GetFontFace(field);
    if (!face || !face->hostFont) return nullptr;
    SwfHostFont& host = *face->hostFont;
    const std::u16string shown = field.GetDisplayedText();
    const int32_t n = static_cast<int32_t>(shown.size());
    const float fieldPx = static_cast<float>(field.fontSize) * 0.05f;

    // Per-character sizes and colours of the formatted runs, when they cover the text.
    const std::optional<std::vector<float>> sizeTwips = field.GetCharacterSizes();
    const std::vector<float>* sizeList =
        sizeTwips && static_cast<int32_t>(sizeTwips->size()) == n ? &*sizeTwips : nullptr;
    const std::shared_ptr<const std::vector<uint32_t>> colourList = field.GetCharacterColors();
    const std::vector<uint32_t>* colours =
        colourList && static_cast<int32_t>(colourList->size()) == n ? colourList.get() : nullptr;
    const auto pixelSizeAt = [&](int32_t i) {
        return sizeList ? ClampPixels((*sizeList)[static_cast<size_t>(i)] * 0.05, kMaxFacePixels) : face->pixelSize;
    };

    // Glyphs are made resident in one batch per size before the loop reads them.
    const int32_t style = face->style;
    if (sizeList) {
        Dictionary<int32_t, std::u16string> groups;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t size = pixelSizeAt(i);
            std::u16string* text = groups.FindValue(size);
            if (text == nullptr) {
                groups.Add(size, std::u16string());
                text = groups.FindValue(size);
            }
            text->push_back(shown[static_cast<size_t>(i)]);
        }
        for (const auto& [size, text] : groups) host.EnsureGlyphs(text, size, style);
    } else {
        host.EnsureGlyphs(shown, face->pixelSize, style);
    }

    auto layout = std::make_shared<Layout>();
    layout->face = face;
    layout->perCharFormats = sizeList != nullptr || colours != nullptr;
    layout->aspect = field.GetDeviceTextAspect();

    // The field's own line breaker, at the width its own layout used.
    const float w = field.rect.xMax < field.rect.xMin || field.rect.yMax < field.rect.yMin
                        ? 0.0f
                        : static_cast<float>(int64_t(field.rect.xMax) - int64_t(field.rect.xMin));
    const float available =
        std::max(0.0f, (w - 80.0f) / layout->aspect - float(field.leftMargin) - float(field.rightMargin));
    const std::vector<TextLineBox> boxes = field.BreakLines(shown, available);
    const std::vector<int32_t>* stops = field.tabStops.has_value() ? &*field.tabStops : nullptr;
    const float letterSpacing = std::isnan(field.letterSpacing) ? 0.0f : field.letterSpacing * 20.0f;
    const uint32_t fieldColour = FieldColour(field);

    float top = 0;
    for (size_t b = 0; b < boxes.size(); ++b) {
        const TextLineBox& box = boxes[b];
        // A text that ends with a line break shows no empty line after it unless it takes input.
        if (field.input == 0 && b + 1 == boxes.size() && b > 0 && box.start == box.end && box.start >= n) break;
        LayoutLine& line = layout->lines.emplace_back();
        line.firstChar = box.start;
        line.xOffset = box.xOffset * 0.05f;
        line.ascent = std::max(1.0f, box.ascent * 0.05f);
        line.descent = std::max(0.0f, box.descent * 0.05f);
        line.height = std::max(1.0f, line.ascent + line.descent + box.leading * 0.05f);
        line.top = top;
        top += line.height;
        float x = 0;  // twips
        const int32_t end = std::min(box.end, n);
        for (int32_t i = std::max(0, box.start); i < end; ++i) {
            const char16_t c = shown[static_cast<size_t>(i)];
            if (IsLineBreak(c)) continue;
            const uint32_t colour = colours ? (*colours)[static_cast<size_t>(i)] : fieldColour;
            float advance = 0;
            int32_t size = 0;
            HostGlyph glyph;
            if (c == u'\t') {
                advance = field.DistanceToNextTab(x, stops) + letterSpacing;
            } else {
                size = pixelSizeAt(i);
                advance = field.MeasureCharAt(shown, nullptr, sizeList, i, end);
                if (std::optional<HostGlyph> found = host.GetGlyph(c, size, style)) glyph = std::move(*found);
            }
            line.chars.push_back(c);
            line.glyphs.push_back(std::move(glyph));
            line.advances.push_back(advance * 0.05f);
            line.colours.push_back(colour);
            line.sizes.push_back(size);
            line.styles.push_back(static_cast<uint8_t>(style));
            x += advance;
            if (c != u' ') line.visible = x * 0.05f;
        }
        line.width = x * 0.05f;
    }
    if (layout->lines.empty()) {
        LayoutLine& line = layout->lines.emplace_back();
        const auto [a, d] = face->GetAscentDescent(fieldPx > 0 ? std::min(fieldPx, 512.0f) : 1.0f);
        line.ascent = std::max(1.0f, a);
        line.descent = std::max(0.0f, d);
        line.height = std::max(1.0f, line.ascent + line.descent + field.leading * 0.05f);
        top = line.height;
    }

    // Lines stand where the field's own layout puts them, so that its scrolling (by line
    // tops) shows exactly the lines it counts.
    const float fieldLineHeight = field.GetLineHeight();
    const std::vector<float>& tops = field.GetLineTops();
    for (size_t k = 0; k < layout->lines.size(); ++k) {
        LayoutLine& line = layout->lines[k];
        line.top = tops.size() > layout->lines.size() ? tops[k] : float(k) * fieldLineHeight;
        top = std::max(top, line.top + line.height);
    }
    for (const LayoutLine& line : layout->lines)
        layout->maxLineWidth = std::max(layout->maxLineWidth, line.xOffset + line.width);
    layout->totalHeight = top;
    layout->lineHeight = top / static_cast<float>(layout->lines.size());
    layout->ascent = layout->lines.front().ascent;
    layout->descent = std::max(0.0f, layout->lines.front().height - layout->ascent);
    return layout;
}

void SwfDeviceFontProvider::PlaceGlyphs(TextFieldObject& field, const Layout& layout,
                                        std::vector<GlyphPlacement>& out)
{
    const float a = layout.aspect;
    const DisplayRect& r = field.rect;
    const bool empty = r.xMax < r.xMin || r.yMax < r.yMin;
    const float originX = float(r.xMin) * 0.05f + 2.0f - float(field.GetScrollH()) + float(field.leftMargin) * 0.05f * a;
    const float top = float(r.yMin) * 0.05f + 2.0f - field.GetScrollOffsetY();
    const float w = empty ? 0.0f : static_cast<float>(int64_t(r.xMax) - int64_t(r.xMin)) * 0.05f;
    const float avail = std::max(0.0f, (w - 4.0f) / a - float(field.leftMargin + field.rightMargin) * 0.05f);
    const float xScale = std::fabs(field.GetContentMatrix().a);

    const int32_t count = static_cast<int32_t>(layout.lines.size());
    const int32_t v = field.GetScrollV();
    const int32_t m = v < 1 ? 1 : std::min(v, count);
    const int32_t first = m - 1;
    const int32_t stop = std::min(std::max(field.GetBottomScrollV(), m), count);

    for (int32_t k = first; k < stop; ++k) {
        const LayoutLine& line = layout.lines[static_cast<size_t>(k)];
        float start = line.xOffset;
        const float used = field.wordWrap != 0 ? line.visible : line.width;
        const float free = avail - start - used;
        const int32_t alignment = field.GetAlignmentAt(line.firstChar);
        float shift = 0;
        if (alignment == 2) {
            start += std::max(0.0f, free * 0.5f);
        } else if (alignment == 1 && free * a > 0.05f) {
            start += free;
            const float h = start * a + originX;
            shift = TextFieldObject::SnapToPixel(h, true, xScale) - h;
        }
        const float y = top + line.top + line.ascent;
        for (size_t j = 0; j < line.chars.size(); ++j) {
            out.push_back({&line, static_cast<int32_t>(j), start * a + originX + shift, y});
            start += line.advances[j];
        }
    }
}

// ---- meshes ----

int32_t SwfDeviceFontProvider::ScaledGlyphSize(int32_t size, float scale)
{
    return ClampPixels(static_cast<double>(size) * static_cast<double>(scale), kMaxScaledPixels);
}

float SwfDeviceFontProvider::QuantizeDrawScale(float scale)
{
    if (!std::isfinite(scale) || !(scale > 0.0f)) return 1.0f;
    return std::clamp(std::nearbyint(scale * 4.0f) * 0.25f, 0.25f, 8.0f);
}

bool SwfDeviceFontProvider::GetTextGeometry(TextFieldObject* field, float scale, std::shared_ptr<Gfx::Mesh>& mesh,
                                            std::shared_ptr<Gfx::Texture2D>& atlas, TextMetrics& metrics)
{
    const float q = QuantizeDrawScale(scale);
    mesh.reset();
    atlas.reset();
    metrics = {};
    if (shutDown_ || field == nullptr || field->useEmbeddedFonts != 0) return false;
    const DeviceLayoutKey layoutKey = DeviceLayoutKey::FromField(*field);
    if (layoutKey.text.empty()) {
        DropGeometry(*field);
        return false;
    }
    const DeviceGeometryKey key = DeviceGeometryKey::FromField(*field, layoutKey, q);
    if (auto found = geometryCache_.find(field); found != geometryCache_.end()) {
        const std::shared_ptr<CachedGeometry> entry = found->second;
        if (entry->field.Get() != field) {
            geometryCache_.erase(found);
        } else if (DeviceGeometryKey::Equals(entry->key, key) && entry->atlas && entry->hostFont &&
                   entry->atlas == entry->hostFont->atlas) {
            mesh = entry->mesh;
            atlas = entry->atlas;
            metrics = {entry->textWidth, entry->textHeight, entry->ascent, entry->descent};
            return mesh != nullptr;
        }
    }

    DropGeometry(*field);
    const std::shared_ptr<CachedLayout> entry = GetOrBuildLayout(*field, layoutKey);
    if (!entry || !entry->layout->face || !entry->layout->face->hostFont) return false;
    const std::shared_ptr<SwfHostFont> host = entry->layout->face->hostFont;
    if (!host->atlas) return false;
    mesh = BuildTextMesh(*field, *entry->layout, q);
    // The build may have grown or rebuilt the atlas the mesh's coordinates refer to.
    atlas = host->atlas;
    if (!atlas) return false;

    auto stored = std::make_shared<CachedGeometry>();
    stored->field.Reset(field);
    stored->key = key;
    stored->hostFont = host;
    stored->atlas = atlas;
    stored->mesh = mesh;
    stored->textWidth = entry->textWidth;
    stored->textHeight = entry->textHeight;
    stored->ascent = entry->ascent;
    stored->descent = entry->descent;
    geometryCache_[field] = stored;
    if (geometryCache_.size() > std::max<size_t>(kPurgeFloor, 2 * geometryCountAtPurge_)) PurgeDeadEntries();
    metrics = {entry->textWidth, entry->textHeight, entry->ascent, entry->descent};
    return mesh != nullptr;
}

std::shared_ptr<Gfx::Mesh> SwfDeviceFontProvider::BuildTextMesh(TextFieldObject& field, const Layout& layout,
                                                                 float scale)
{
    placements_.clear();
    PlaceGlyphs(field, layout, placements_);
    SwfHostFont* host = layout.face ? layout.face->hostFont.get() : nullptr;
    if (host == nullptr) return nullptr;
    const float a = layout.aspect;
    const bool scaled = scale != 1.0f;

    if (scaled) {
        Dictionary<int64_t, std::u16string> groups;
        for (const GlyphPlacement& p : placements_) {
            const int32_t size = p.line->sizes[static_cast<size_t>(p.index)];
            if (size <= 0) continue;
            const int64_t key = int64_t(ScaledGlyphSize(size, scale)) * 256 + p.line->styles[static_cast<size_t>(p.index)];
            std::u16string* text = groups.FindValue(key);
            if (text == nullptr) {
                groups.Add(key, std::u16string());
                text = groups.FindValue(key);
            }
            text->push_back(p.line->chars[static_cast<size_t>(p.index)]);
        }
        for (const auto& [key, text] : groups)
            host->EnsureGlyphs(text, static_cast<int32_t>(key / 256), static_cast<int32_t>(key & 255));
    }

    std::vector<Gfx::Vector3> vertices;
    std::vector<Gfx::Vector2> uvs;
    std::vector<Color32> vertexColours;
    std::vector<int32_t> indices;
    const bool gridFit = field.advancedAntiAlias != 0 && field.gridFitType != 0;
    const float thirds = field.gridFitType == 2 ? 3.0f : 1.0f;
    for (const GlyphPlacement& p : placements_) {
        const size_t j = static_cast<size_t>(p.index);
        HostGlyph g = p.line->glyphs[j];
        float s = 1.0f;
        if (scaled) {
            const int32_t size = p.line->sizes[j];
            if (size <= 0) continue;
            const int32_t n = ScaledGlyphSize(size, scale);
            std::optional<HostGlyph> found = host->GetGlyph(p.line->chars[j], n, p.line->styles[j]);
            if (!found) continue;
            g = std::move(*found);
            s = static_cast<float>(size) / static_cast<float>(n);
        }
        if (!(g.right - g.left > 0) || !(g.top - g.bottom > 0)) continue;
        float x = p.x, y = p.y;
        if (gridFit) {
            x = std::nearbyint(x * thirds) / thirds;
            y = std::nearbyint(y);
        }
        const float x0 = float(g.left) * s * a + x;
        const float x1 = float(g.right) * s * a + x;
        const float yTop = y - float(g.top) * s;
        const float yBottom = y - float(g.bottom) * s;
        const int32_t base = static_cast<int32_t>(vertices.size());
        vertices.push_back({x0, yTop, 0});
        vertices.push_back({x1, yTop, 0});
        vertices.push_back({x1, yBottom, 0});
        vertices.push_back({x0, yBottom, 0});
        // The glyph's corners are stored bottom-left, bottom-right, top-right, top-left.
        uvs.push_back({g.uv[6], g.uv[7]});
        uvs.push_back({g.uv[4], g.uv[5]});
        uvs.push_back({g.uv[2], g.uv[3]});
        uvs.push_back({g.uv[0], g.uv[1]});
        // A uniform layout is shared across colours; only run colours live in the layout.
        const uint32_t c = layout.perCharFormats ? p.line->colours[j] : FieldColour(field);
        const Color32 colour{static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16),
                             static_cast<uint8_t>(c >> 24)};
        for (int k = 0; k < 4; ++k) vertexColours.push_back(colour);
        indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    if (vertices.empty()) return nullptr;

    auto mesh = std::make_shared<Gfx::Mesh>();
    mesh->name = "VorbelinDeviceText";
    mesh->MarkDynamic();
    mesh->SetVertices(vertices);
    mesh->SetUVs(0, uvs);
    mesh->SetColors(vertexColours);
    mesh->SetIndices(indices, Gfx::MeshTopology::Triangles, 0, true, 0);
    mesh->RecalculateBounds();
    return mesh;
}
