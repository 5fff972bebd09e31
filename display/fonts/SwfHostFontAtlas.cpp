// The glyph cache of a host font and its atlas: glyphs are rasterised once per key,
// shelf-packed into one single-channel texture that grows by doubling one side at a time,
// and rebuilt from the kept bitmaps (never rasterised again) when it grows or, at full
// size, evicts what the current text does not use.

#include <algorithm>

#include "display/fonts/SwfHostFont.h"
#include "gfx/Texture.h"

namespace Rendering {

namespace {

struct AtlasListenerEntry {
    int32_t id = 0;
    SwfHostFont::AtlasListener callback;
};

struct AtlasListeners {
    std::vector<AtlasListenerEntry> entries;
    int32_t nextId = 1;
};

AtlasListeners& Listeners() {
    static AtlasListeners listeners;
    return listeners;
}

}  // namespace

uint64_t SwfHostFont::GlyphKey(char16_t unit, int32_t sizePixels, int32_t style) noexcept {
    const int32_t size = sizePixels < 2 ? 1 : sizePixels;
    return (uint64_t(unit) << 32) + (uint64_t(uint32_t(size) & 0xFFFFFF) << 8) + uint64_t(uint32_t(style) & 0xFF);
}

void SwfHostFont::EnsureGlyphs(const std::u16string& text, int32_t sizePixels, int32_t style) {
    const int32_t size = sizePixels < 2 ? 1 : sizePixels;
    std::vector<uint64_t> used;
    used.reserve(text.size());
    bool changed = false;
    for (const char16_t unit : text) {
        const uint64_t key = GlyphKey(unit, size, style);
        used.push_back(key);
        HostGlyph* glyph = glyphs.FindValue(key);
        if (glyph != nullptr) {
            if (glyph->placed) continue;
        } else {
            if (missingKeys.Contains(key)) continue;
            HostGlyph fresh;
            if (!RasterizeGlyph(unit, size, style, fresh)) {
                missingKeys.Add(key);
                continue;
            }
            glyphs.Set(key, std::move(fresh));
            residentKeys.push_back(key);
            glyph = glyphs.FindValue(key);
        }
        if (PackGlyph(*glyph)) continue;

        while (atlasWidth < MaxAtlasSize || atlasHeight < MaxAtlasSize) {
            int32_t width = atlasWidth, height = atlasHeight;
            if (width <= height) width = std::min(width * 2, MaxAtlasSize);
            else height = std::min(height * 2, MaxAtlasSize);
            RebuildAtlas(width, height, used, true);
            changed = true;
            glyph = glyphs.FindValue(key);
            if (glyph != nullptr && glyph->placed) break;
        }
        glyph = glyphs.FindValue(key);
        if (glyph != nullptr && !glyph->placed) {
            // Full size and still no room: keep only what this text draws.
            RebuildAtlas(atlasWidth, atlasHeight, std::vector<uint64_t>(used), false);
            changed = true;
        }
    }
    if (changed) NotifyAtlasChanged();
}

std::optional<HostGlyph> SwfHostFont::GetGlyph(char16_t unit, int32_t sizePixels, int32_t style) const {
    const HostGlyph* glyph = glyphs.FindValue(GlyphKey(unit, sizePixels, style));
    if (glyph == nullptr || !glyph->placed) return std::nullopt;
    HostGlyph copy;
    copy.codeUnit = glyph->codeUnit;
    copy.size = glyph->size;
    copy.style = glyph->style;
    copy.advance = glyph->advance;
    copy.left = glyph->left;
    copy.right = glyph->right;
    copy.bottom = glyph->bottom;
    copy.top = glyph->top;
    copy.uv = glyph->uv;
    return copy;
}

bool SwfHostFont::PackGlyph(HostGlyph& glyph) {
    if (glyph.width < 1 || glyph.height < 1) {
        glyph.placed = true;
        SetGlyphUVs(glyph);
        return true;
    }
    if (packX + glyph.width + 1 > atlasWidth) {
        packX = 1;
        packY = packY + rowHeight + 1;
        rowHeight = 0;
    }
    if (packX + glyph.width + 1 > atlasWidth || packY + glyph.height + 1 > atlasHeight) return false;
    glyph.atlasX = packX;
    glyph.atlasY = packY;
    packX += glyph.width + 1;
    rowHeight = std::max(rowHeight, glyph.height);
    glyph.placed = true;
    SetGlyphUVs(glyph);
    if (atlas) {
        // Rows of the texture count from its bottom; the glyph's from its top.
        for (int32_t i = 0; i < glyph.height; ++i) {
            const int32_t row = atlasHeight - 1 - (glyph.atlasY + i);
            const uint8_t* source = glyph.bitmap.data() + size_t(i) * size_t(glyph.width);
            for (int32_t c = 0; c < glyph.width; ++c) {
                atlas->SetPixel32(glyph.atlasX + c, row, Color32{0, 0, 0, source[c]});
            }
        }
    }
    return true;
}

void SwfHostFont::SetGlyphUVs(HostGlyph& glyph) const {
    if (glyph.width > 0 && glyph.height > 0 && glyph.atlasX >= 0) {
        const float w = float(atlasWidth), h = float(atlasHeight);
        const float uLeft = float(glyph.atlasX) / w;
        const float uRight = float(glyph.atlasX + glyph.width) / w;
        const float vBottom = float(atlasHeight - glyph.atlasY - glyph.height) / h;
        const float vTop = float(atlasHeight - glyph.atlasY) / h;
        glyph.uv = {uLeft, vBottom, uRight, vBottom, uRight, vTop, uLeft, vTop};
    } else {
        glyph.uv = {};
    }
}

void SwfHostFont::RebuildAtlas(int32_t width, int32_t height, const std::vector<uint64_t>& keys, bool keepAll) {
    atlasWidth = width;
    atlasHeight = height;
    CreateAtlas(isBuiltin ? "VorbelinBuiltinFont" : "VorbelinHostFont");
    packX = 1;
    packY = 1;
    rowHeight = 0;
    HashSet<uint64_t> wanted;
    for (const uint64_t key : keys) wanted.Add(key);
    std::vector<uint64_t> kept;
    kept.reserve(residentKeys.size());
    for (const uint64_t key : residentKeys) {
        HostGlyph* glyph = glyphs.FindValue(key);
        if (glyph == nullptr) continue;
        if (!keepAll && !wanted.Contains(key)) {
            glyphs.Remove(key);
            continue;
        }
        glyph->atlasX = -1;
        glyph->atlasY = -1;
        glyph->placed = false;
        PackGlyph(*glyph);
        kept.push_back(key);
    }
    residentKeys = std::move(kept);
}

int32_t SwfHostFont::AddAtlasListener(AtlasListener callback) {
    AtlasListeners& listeners = Listeners();
    const int32_t id = listeners.nextId++;
    listeners.entries.push_back({id, std::move(callback)});
    return id;
}

void SwfHostFont::RemoveAtlasListener(int32_t id) {
    auto& entries = Listeners().entries;
    entries.erase(std::remove_if(entries.begin(), entries.end(), [id](const auto& e) { return e.id == id; }),
                  entries.end());
}

void SwfHostFont::NotifyAtlasChanged() {
    // A copy: callbacks may add or remove listeners.
    const std::vector<AtlasListenerEntry> entries = Listeners().entries;
    for (const AtlasListenerEntry& entry : entries) entry.callback(*this);
}

}  // namespace Rendering
