#pragma once
// The least immediate-mode drawing of the developer overlays: a per-frame list of
// tinted textured rectangles and labels at interface depths, recorded between
// BeginFrame and EndFrame and drawn on GL by RenderAll after the game view.
//
// Text: the program has no interface font yet, so text is measured with the style's
// nominal metrics (OverlayStyle::MeasureText) and labels record their rectangle and
// colour but draw no glyphs.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Gfx {
class Texture;
}

struct OverlayColor {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const OverlayColor&) const = default;
};

struct OverlayRect {
    float x = 0, y = 0, width = 0, height = 0;  // window pixels, y down from the top
    bool operator==(const OverlayRect&) const = default;
};

struct OverlaySize {
    float width = 0, height = 0;
};

struct OverlayStyleState {
    std::shared_ptr<Gfx::Texture> background;  // may be empty
    OverlayColor textColor{0, 0, 0, 1};
};

struct OverlayOffsets {
    int32_t left = 0, right = 0, top = 0, bottom = 0;
};

// The look of one kind of overlay control.
struct OverlayStyle {
    int32_t fontSize = 0;  // 0 or less means 13
    int32_t alignment = 0;
    bool wordWrap = false;
    int32_t clipping = 0;
    int32_t fontStyle = 0;
    OverlayOffsets padding;
    OverlayOffsets margin;
    OverlayOffsets border;
    OverlayStyleState normal, hover, active, focused;
    std::string name;
    float fixedWidth = 0;
    float fixedHeight = 0;
    bool stretchWidth = true;
    bool stretchHeight = false;

    static constexpr int32_t DefaultFontSize = 13;
    int32_t EffectiveFontSize() const noexcept { return fontSize > 0 ? fontSize : DefaultFontSize; }

    // Nominal metrics until an interface font exists: every code point advances
    // AdvancePerEm x size, a line is LineHeightPerEm x size tall. Lines split at
    // line feeds; the width is the widest line.
    static constexpr float AdvancePerEm = 0.55f;
    static constexpr float LineHeightPerEm = 1.2f;
    OverlaySize MeasureText(std::string_view utf8) const;

    // Single-line size plus padding.
    OverlaySize CalcSize(std::string_view utf8) const;
    float CalcHeight(std::string_view utf8, float width) const;

    static OverlayStyle MakeDefault() { return OverlayStyle{}; }
    // The developer skin's unnamed label style.
    static OverlayStyle MakeLabel();
};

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
    void Label(const OverlayRect& rect, std::string_view text, const OverlayStyle& style);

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
