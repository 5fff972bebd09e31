// Styles' nominal text metrics and the per-frame draw lists of the immediate-mode
// contexts. The GL drawing of the lists is in OverlayGuiRender.cpp.

#include "devtools/OverlayGui.h"

#include <algorithm>
#include <cmath>

namespace {

// Live contexts, in creation order; RenderAll draws their ended frames.
std::vector<OverlayGui*>& LiveContexts()
{
    static auto* contexts = new std::vector<OverlayGui*>;
    return *contexts;
}

}  // namespace

namespace OverlayStyleMetrics {

OverlaySize MeasureText(const OverlayGuiStyle& style, std::string_view utf8)
{
    const float size = static_cast<float>(style.EffectiveFontSize());
    size_t widest = 0;
    size_t current = 0;
    size_t lines = 1;
    for (const char c : utf8) {
        if (c == '\n') {
            widest = std::max(widest, current);
            current = 0;
            ++lines;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++current;  // continuation bytes belong to the code point before
        }
    }
    widest = std::max(widest, current);
    return OverlaySize{static_cast<float>(widest) * AdvancePerEm * size,
                       static_cast<float>(lines) * LineHeightPerEm * size};
}

OverlaySize CalcSize(const OverlayGuiStyle& style, std::string_view utf8)
{
    const OverlaySize text = MeasureText(style, utf8);
    return OverlaySize{std::ceil(text.width) + static_cast<float>(style.padding.left + style.padding.right),
                       std::ceil(text.height) + static_cast<float>(style.padding.top + style.padding.bottom)};
}

float CalcHeight(const OverlayGuiStyle& style, std::string_view utf8, float width)
{
    if (style.fixedHeight != 0) return style.fixedHeight;
    // Nominal metrics wrap no text: the height is the single-layout height at any
    // width (the maximum width only matters once a font breaks lines).
    (void)width;
    return std::ceil(MeasureText(style, utf8).height) + static_cast<float>(style.padding.top + style.padding.bottom);
}

OverlayGuiStyle MakeLabel()
{
    OverlayGuiStyle style;
    style.alignment = 0;
    style.wordWrap = true;
    style.clipping = 0;
    style.padding = {2, 2, 1, 2};
    style.margin = {4, 4, 2, 2};
    style.normal.textColor = {0.9f, 0.9f, 0.9f, 1.0f};
    return style;
}

}  // namespace OverlayStyleMetrics

OverlayGui::OverlayGui() { LiveContexts().push_back(this); }

OverlayGui::~OverlayGui()
{
    auto& contexts = LiveContexts();
    contexts.erase(std::remove(contexts.begin(), contexts.end(), this), contexts.end());
}

void OverlayGui::BeginFrame()
{
    recording_.clear();
    color = OverlayColor{};
    depth = 0;
    inFrame_ = true;
}

void OverlayGui::EndFrame()
{
    if (!inFrame_) return;
    drawn_.swap(recording_);
    recording_.clear();
    inFrame_ = false;
}

void OverlayGui::DrawTexture(const OverlayRect& rect, std::shared_ptr<Gfx::Texture> texture)
{
    if (!inFrame_ || texture == nullptr) return;
    OverlayDrawItem item;
    item.kind = OverlayDrawItem::Kind::Texture;
    item.rect = rect;
    item.depth = depth;
    item.tint = color;
    item.texture = std::move(texture);
    recording_.push_back(std::move(item));
}

void OverlayGui::Label(const OverlayRect& rect, std::string_view text, const OverlayGuiStyle& style)
{
    if (!inFrame_) return;
    const OverlayColor& base = style.normal.textColor;
    OverlayDrawItem item;
    item.kind = OverlayDrawItem::Kind::Label;
    item.rect = rect;
    item.depth = depth;
    item.tint = OverlayColor{base.r * color.r, base.g * color.g, base.b * color.b, base.a * color.a};
    item.text = std::string(text);
    item.fontSize = style.EffectiveFontSize();
    recording_.push_back(std::move(item));
}

void OverlayGui::RenderAll(int32_t screenWidth, int32_t screenHeight)
{
    std::vector<OverlayDrawItem> items;
    for (const OverlayGui* gui : LiveContexts()) items.insert(items.end(), gui->drawn_.begin(), gui->drawn_.end());
    RenderItems(items, screenWidth, screenHeight);
}
