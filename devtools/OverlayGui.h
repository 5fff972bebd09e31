#pragma once
// The least immediate-mode drawing of the developer overlays: a per-frame list of
// tinted textured rectangles and labels at interface depths, recorded between
// BeginFrame and EndFrame and drawn on GL by RenderAll after the game view.
//
// Text: the program has no interface font yet, so text is measured with the style's
// nominal metrics (OverlayStyleMetrics::MeasureText) and labels record their rectangle and
// colour but draw no glyphs.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/overlay/OverlayGuiRecords.h"

namespace Gfx {
class Texture;
}

struct OverlaySize {
    float width = 0, height = 0;
};

// Text measuring with the styles' nominal metrics, until an interface font exists:
// every code point advances AdvancePerEm x size, a line is LineHeightPerEm x size tall.
// Lines split at line feeds; the width is the widest line.
namespace OverlayStyleMetrics {
inline constexpr float AdvancePerEm = 0.55f;
inline constexpr float LineHeightPerEm = 1.2f;
OverlaySize MeasureText(const OverlayGuiStyle& style, std::string_view utf8);
// Single-line size plus padding.
OverlaySize CalcSize(const OverlayGuiStyle& style, std::string_view utf8);
float CalcHeight(const OverlayGuiStyle& style, std::string_view utf8, float width);
// The developer skin's unnamed label style.
OverlayGuiStyle MakeLabel();
}  // namespace OverlayStyleMetrics

// What one frame of a context drew, in call order.
struct OverlayDrawItem {
    enum class Kind { Texture, Label };
    Kind kind = Kind::Texture;
    OverlayRect rect;
    float depth = 0;  // lower is in front
    OverlayColor tint;   // texture tint, or the label's text colour
    std::shared_ptr<Gfx::Texture> texture;
    std::string text;
    int32_t fontSize = 0;
};

class OverlayGui {
public:
    OverlayGui();
    ~OverlayGui();
    OverlayGui(const OverlayGui&) = delete;
    OverlayGui& operator=(const OverlayGui&) = delete;

    // Starts a frame: the draw list empties, the colour becomes white, the depth 0.
    void BeginFrame();
    // Ends it: the list becomes what RenderAll draws until the next EndFrame.
    void EndFrame();

    // Tint of what follows (copied into each draw call).
    OverlayColor color;
    // Interface depth of what follows; lower is in front.
    float depth = 0;

    // Stretches the texture over the rectangle, tinted by color. A null texture
    // draws nothing.
    void DrawTexture(const OverlayRect& rect, std::shared_ptr<Gfx::Texture> texture);
    // Text in the style's normal text colour times color. No glyphs yet (see above).
    void Label(const OverlayRect& rect, std::string_view text, const OverlayGuiStyle& style);

    bool InFrame() const noexcept { return inFrame_; }
    // The last ended frame's list.
    const std::vector<OverlayDrawItem>& Drawn() const noexcept { return drawn_; }

    // Draws the ended frames of every live context into the current render target,
    // back to front by depth (equal depths in call order), in window pixels of a
    // screenWidth x screenHeight target. Call after the game view (and interface)
    // is drawn. Needs the GL device; without it nothing is drawn.
    static void RenderAll(int32_t screenWidth, int32_t screenHeight);
    // Draws one list the same way.
    static void RenderItems(const std::vector<OverlayDrawItem>& items, int32_t screenWidth, int32_t screenHeight);

private:
    std::vector<OverlayDrawItem> recording_;
    std::vector<OverlayDrawItem> drawn_;
    bool inFrame_ = false;
};
