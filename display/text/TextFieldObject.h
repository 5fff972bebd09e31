#pragma once
// The display object behind every dynamic and input text field: DefineEditText instances,
// script-made TextFields and the hidden field a text-engine line draws through. It owns the
// text, the field's own format, the two forms of formatted text (the lazily built text
// model and the lighter HTML spans), the last layout with its line tables, auto-size and
// the scroll state.
//
// Lengths: bounds, margins, indents, leading, font size and tab stops are twips; measured
// widths and heights, line height and line tops are float pixels; scrollV is a 1-based
// line number and scrollH whole pixels.

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/gc/GcWeak.h"
#include "display/object/DisplayObject.h"
#include "display/text/FlashTextFormat.h"
#include "display/text/HtmlStyle.h"

class SwfFontCharacter;
class SwfEditTextCharacter;
class TextFieldObject;

namespace Display {
class FlashTextModel;
}

// The selection and caret a field shows, as the stage's text-selection provider answers
// them. Rectangles are x, y, width, height in pixels of the field's own space.
struct TextSelectionOverlay {
    std::vector<std::array<float, 4>> selectionRects;
    uint32_t selectionColor = 0xFF000000;  // red in the low byte
    // Selected characters [first, end); -1, -1 for none.
    int32_t selectedFirst = -1;
    int32_t selectedEnd = -1;
    bool caretVisible = false;
    std::array<float, 4> caretRect{0, 0, 0, 0};
    uint32_t caretColor = 0xFF000000;
};

// What a field asks of the host's device fonts. The font layer's device-font provider
// implements it; a field without one measures device text with its fallback advances.
class TextFieldFontProvider {
public:
    virtual ~TextFieldFontProvider() = default;
    // Lays the field out with the host's fonts and reports through
    // TextFieldObject::FinishLayoutFromProvider, or declines with null (embedded fonts, a
    // disabled provider).
    virtual std::shared_ptr<const void> LayoutTextField(TextFieldObject& field) = 0;
    // Pixels, kerned against next (-1 for none); NaN when nothing can be measured.
    virtual float MeasureGlyphAdvance(std::u16string_view fontName, bool bold, bool italic, float sizePixels,
                                      int32_t character, int32_t next) = 0;
    // Ascent and descent per pixel of font size of the first family that has metrics.
    virtual bool GetLineMetrics(const std::vector<std::u16string>& families, bool bold, bool italic, float& ascent,
                                float& descent) = 0;
};

// One laid-out line. Widths and offsets are twips.
struct TextLineBox {
    int32_t start = 0;
    int32_t nextStart = 0;  // past the CR or LF that ended a paragraph
    int32_t end = 0;        // the line's characters are [start, end)
    float width = 0;        // visible width plus the block offset
    float xOffset = 0;      // indent (first line of a paragraph) + block offset
    float fullWidth = 0;    // [start, end), trailing spaces included, no offsets
    float fontSize = 0;
    float ascent = 0;
    float descent = 0;
    float leading = 0;
    float justifyExtra = 0;  // after each space of a justified line
};

class TextFieldObject : public DisplayObject {
public:
    struct HtmlSpan {
        int32_t start = 0;
        int32_t end = 0;  // -1 while the span parser has the element open
        std::optional<std::u16string> face;
        int32_t color = -1;  // 0xRRGGBB, -1 for none
        float size = -1;     // pixels, negative for none
        float sizeDelta = 0;
        bool bold = false;
        bool italic = false;
        bool underline = false;
        std::optional<std::u16string> href;
        std::optional<std::u16string> target;
        // Bold, italic and underline replace the field's instead of adding to them.
        bool explicitStyle = false;
        uint8_t align = 0;
        bool hasAlign = false;
        float leading = std::numeric_limits<float>::quiet_NaN();  // twips
    };
    using SpanPtr = std::shared_ptr<HtmlSpan>;
    using FontPtr = std::shared_ptr<SwfFontCharacter>;
    // The runtime's resolver of embedded fonts by name: the font and the movie id of the
    // movie that defines it (-1 when none).
    using FontResolver =
        std::function<std::pair<FontPtr, int32_t>(TextFieldObject& field, const std::u16string& name, bool bold,
                                                  bool italic)>;

    ~TextFieldObject() override;

    void Trace(GcTracer& tracer) override;
    const char* TypeName() const override { return "TextFieldObject"; }
    bool AcceptsPointer() const override;
    DisplayRect GetBounds() override;

    // ---- character ----
    void SetCharacter(std::shared_ptr<SwfEditTextCharacter> definition);
    const std::shared_ptr<SwfEditTextCharacter>& GetCharacter() const noexcept { return character; }

    // ---- text and HTML ----
    const std::u16string& GetText() const noexcept { return text_; }
    int64_t GetTextGeneration() const noexcept { return textGeneration_; }
    void SetText(std::u16string_view value);
    void SetPlainText(std::u16string_view value);
    void SetTextOrHtml(std::u16string_view value, bool multilineBreaks);
    void SetHtmlSource(std::u16string_view value, bool isHtml, bool multilineBreaks);
    bool SetTextKeepingFormat(std::u16string_view value, int32_t version);
    bool SetHtmlText(std::u16string_view source, int32_t version);
    void RememberHtmlSource(std::u16string_view source, int32_t version);
    std::u16string GetHtmlText(int32_t version);
    Display::FlashTextModel& EnsureTextModel(int32_t version);
    const std::shared_ptr<Display::FlashTextModel>& GetTextModel() const noexcept { return textModel_; }
    const std::optional<std::u16string>& GetPendingHtmlSource() const noexcept { return pendingHtmlSource_; }
    void ReplaceText(int32_t begin, int32_t end, std::u16string_view value, int32_t version);
    void ReparseHtml(int32_t version);
    void RefreshFromModel();
    void ApplyRunFormat(const Display::FlashRunFormat& format);
    // AVM1 textColor: through the model so that every run takes the colour.
    void SetTextColorThroughModel(uint32_t rgb, int32_t version);

    // ---- property setters with effects ----
    void SetHtml(bool value);
    void SetMultiline(bool value);
    void SetWordWrap(bool value);
    void SetPassword(bool value);
    void SetEmbedFonts(bool value);
    void SetAutoSize(std::u16string_view value);
    const std::u16string& GetAutoSize() const noexcept { return autoSize_; }
    static std::u16string NormalizeAutoSize(std::u16string_view value);
    // A managed StyleSheet object (kept for the script getters) and its lookup; a null
    // lookup means no style sheet.
    void SetStyleSheet(GcObject* sheet, Display::HtmlStyleLookup lookup);
    GcObject* GetStyleSheet() const noexcept { return styleSheet_; }
    bool HasStyleSheet() const noexcept { return static_cast<bool>(styleLookup_); }

    // ---- layout state ----
    // Lays the text out when it changed; virtual so that tests of the renderer and the
    // runtime can count layouts.
    virtual void CommitLayout();
    virtual void InvalidateLayout();
    void ResetLayout(bool invalidate);
    void SetBounds(const DisplayRect& bounds);
    void SetBoundsKeepingLayout(const DisplayRect& bounds);
    void Layout();
    void ApplyPendingAutoSize();
    float GetDeviceTextAspect();
    bool IsDeviceTextAspectCurrent();
    void FinishLayout(float width, float lineHeightPixels, int32_t lines, float textHeightPixels);
    void FinishLayoutFromProvider(float width, float lineHeightPixels, int32_t lines);
    void UpdateScrollLimits();
    bool IsLayoutValid() const noexcept { return layoutValid_; }
    bool IsLayoutKept() const noexcept { return layoutKept_; }
    bool IsAutoSizePending() const noexcept { return autoSizePending_; }
    const DisplayRect& GetPendingRect() const noexcept { return pendingRect_; }

    // ---- queries (each lays out first when stale) ----
    float GetTextWidth();
    float GetTextHeight();
    int32_t GetLineCount();
    float GetLineHeight();
    int32_t GetScrollV();
    int32_t GetScrollH();
    void SetScrollV(int32_t value);
    void SetScrollH(int32_t value);
    int32_t GetMaxScrollV();
    int32_t GetMaxScrollH();
    int32_t GetBottomScrollV();
    float GetScrollOffsetY();
    const std::vector<float>& GetLineTops() const noexcept { return lineTops; }
    const std::vector<float>& GetLineBottoms() const noexcept { return lineBottoms; }

    // ---- layout queue ----
    // Fields whose auto-size must follow their text although nobody asks for metrics.
    void QueueForLayout();
    static void FlushLayoutQueue();
    bool IsQueued() const noexcept { return queued_; }

    // Relayouts asked for by other threads (a font the field waits for became available,
    // for one). Any thread may ask; a field asked for twice before the next apply is laid
    // out once. The apply runs on the runtime's thread at the start of each update and lays
    // out at most as many fields as were queued when it began, so a layout that asks again
    // waits for the next update.
    static void RequestRelayout(TextFieldObject* field);
    static void ApplyPendingRelayouts();

    // ---- content queries ----
    int32_t GetAlignmentAt(int32_t index) const;
    std::optional<std::u16string> GetLinkAt(int32_t index, std::optional<std::u16string>& targetOut) const;
    std::shared_ptr<const std::vector<uint32_t>> GetCharacterColors();
    std::optional<std::vector<float>> GetCharacterSizes() const;
    std::optional<std::vector<FontPtr>> GetCharacterFonts();
    std::optional<std::vector<float>> GetCharacterLeadings() const;
    std::optional<std::vector<bool>> GetUnderlineMask() const;
    bool HasUnderline() const;
    bool HasLinks() const;
    int32_t GetFontId(const SwfFontCharacter* font) const;
    // The embedded font when embed fonts is on, else NoEmbeddedFont().
    const FontPtr& GetFont() const noexcept { return GetFontReference(); }
    int32_t GetMovieVersion(int32_t fallback);

    // ---- spans ----
    static std::u16string ParseHtmlIntoSpans(std::u16string_view html, bool multilineBreaks,
                                             std::vector<SpanPtr>* spansOut);
    static void ParseSpans(std::u16string_view html, bool multilineBreaks, std::vector<SpanPtr>& spansOut);
    static std::vector<std::pair<std::u16string, std::u16string>> ParseTagAttributes(std::u16string_view text);
    static std::optional<std::u16string> FindAttribute(
        const std::vector<std::pair<std::u16string, std::u16string>>& pairs, std::u16string_view name);
    static void ApplyTagToSpan(std::u16string_view name, std::u16string_view attributes, HtmlSpan& span);
    static bool ParseHtmlColor(std::u16string_view text, int32_t& color);
    void SetSpansFromRuns(const std::vector<Display::FlashTextRun>* runs);
    void SetSpans(const std::vector<SpanPtr>* spans);
    bool SpansCurrent() const;
    const std::vector<SpanPtr>& GetSpans() const noexcept { return spans_; }
    int32_t GetFormatGeneration() const noexcept { return formatGeneration_; }

    // ---- line layout and measuring ----
    // The working tables of one BreakLines call, length + 1 entries each.
    struct BreakTables {
        std::vector<float> advance;
        std::vector<float> cumulative;
        std::vector<int32_t> contentEnd;
        std::vector<int32_t> nextBreak;
        bool hasTab = false;
        // What the slow walk of MeasureRange needs for texts with tabs.
        const std::vector<FontPtr>* fonts = nullptr;
        const std::vector<float>* sizes = nullptr;
        float letterSpacing = 0;  // twips
    };
    std::vector<TextLineBox> BreakLines(std::u16string_view shown, float availableWidth);
    static bool IsBreakAllowed(std::u16string_view text, int32_t index);
    static int32_t NextCharBoundary(std::u16string_view text, int32_t index);
    float MeasureAdvance(int32_t ch, int32_t next);
    float MeasureAdvanceIn(const SwfFontCharacter* font, int32_t ch, int32_t next, float size);
    float MeasureDeviceAdvance(int32_t ch, float size, int32_t next);
    float MeasureEmbeddedAdvance(const SwfFontCharacter& font, int32_t ch, int32_t next, float size) const;
    float MeasureEmbeddedAdvance(const SwfFontCharacter& font, int32_t ch, int32_t next) const
    {
        return MeasureEmbeddedAdvance(font, ch, next, float(fontSize));
    }
    float FallbackAdvance(int32_t ch);
    static int32_t GetKerningAdjust(const SwfFontCharacter& font, int32_t left, int32_t right);
    float MeasureCharAt(std::u16string_view shown, const std::vector<FontPtr>* fonts, const std::vector<float>* sizes,
                        int32_t index, int32_t limit);
    float MeasureRange(const BreakTables& tables, std::u16string_view shown, int32_t start, int32_t end);
    float DistanceToNextTab(float x, const std::vector<int32_t>* stops) const;
    void GetFontLineMetrics(const SwfFontCharacter* font, float size, float& ascent, float& descent);
    bool GetEmbeddedLineMetrics(float& ascent, float& descent) const;
    void GetRangeLineMetrics(std::u16string_view shown, const std::vector<FontPtr>* fonts,
                             const std::vector<float>* sizes, const std::vector<float>* leadings, int32_t begin,
                             int32_t end, float& ascent, float& descent, float& leadingOut,
                             int32_t paragraphStart = -1);
    float MeasureTextExtent(float availableWidth, const std::vector<float>& widths,
                            const std::vector<float>& offsets) const;
    float GetTextBlockHeight(const std::vector<TextLineBox>& lines, std::u16string_view shown) const;
    float ApplyDeviceLetterSpacing(float advance) const;
    static float SnapToPixel(float x, bool snap, float scale);
    // The displayed text: one "*" per character for password fields.
    std::u16string GetDisplayedText() const;
    // Present, carrying SWF glyphs (not DefineFont4) and with a positive em size.
    static bool IsLayoutFont(const SwfFontCharacter* font) noexcept;

    // The selection [begin, end) and, with withCaret, the caret before character `caret`,
    // as rectangles in pixels of the field's own space (TextFieldSelection.cpp). The colours
    // are left as they are.
    void ComputeSelectionOverlay(int32_t begin, int32_t end, bool withCaret, int32_t caret,
                                 TextSelectionOverlay& overlay);

    // An input field shows a caret while it has the focus.
    bool ShowsCaret() const noexcept { return input != 0; }

    // The shared empty reference of fields drawn with device fonts.
    static const FontPtr& NoEmbeddedFont() noexcept;
    // A font draws outlines only when it exists, has outlines and a positive em size.
    static bool IsUsableFont(const SwfFontCharacter* font) noexcept;
    const FontPtr& GetFontReference() const noexcept { return useEmbeddedFonts != 0 ? embeddedFont : NoEmbeddedFont(); }
    bool HasUnusableEmbeddedFont() const noexcept { return useEmbeddedFonts != 0 && !IsUsableFont(embeddedFont.get()); }

    // Whether any run of the text is underlined; the renderers ask.
    virtual bool HasUnderlines() const { return HasUnderline(); }
    // One rectangle (x, y, width in pixels of the field's space; the fourth value is
    // unused) and one packed colour per underlined run of the visible lines. Both vectors
    // are cleared first.
    virtual void GetUnderlineSegments(std::vector<std::array<float, 4>>& rects, std::vector<uint32_t>& colors)
    {
        rects.clear();
        colors.clear();
    }

    // HTML text into plain text (breaks are CR) and runs over it, every format derived from
    // base. Reads the tag set of Flash text fields and never fails: it stops at the first
    // construct it cannot read. Callers without a movie pass version 10.
    static void ParseHtmlText(std::u16string_view html, const Display::TextFormatPtr& base,
                              const Display::HtmlStyleLookup& styleLookup, bool multiline, bool condenseWhite,
                              int32_t swfVersion, std::u16string& outText, std::vector<Display::FlashTextRun>& outRuns);
    // Plain text and its runs as HTML with upper-case tags, every paragraph whole.
    static std::u16string WriteHtmlText(std::u16string_view text, const std::vector<Display::FlashTextRun>& runs);
    // The field's own format properties as a format with every field set: the base format
    // of its text model.
    static std::shared_ptr<Display::FlashTextFormat> GetFieldTextFormat(const TextFieldObject& field);

    // The calling thread's depth of script bounds queries: while above 0, GetBounds leaves
    // a pending auto-size alone.
    static int32_t& BoundsQueryDepth() noexcept;

    // ---- the field's properties ----
    // Twips, in the field's own space.
    DisplayRect rect{0, 0, 0, 0};
    uint8_t mirrorX = 0;
    uint8_t mirrorY = 0;
    uint8_t advancedAntiAlias = 0;
    uint8_t gridFitType = 1;  // 0 none, 1 pixel, 2 subpixel
    float thickness = 0;
    float sharpness = 0;
    uint8_t html = 0;
    uint8_t plainTextOverride = 0;
    uint32_t textColor = 0xFF000000;  // red in the low byte
    int32_t fontSize = 240;
    int32_t align = 0;  // the codes of FlashRunFormat::AlignCode
    uint8_t multiline = 0;
    uint8_t wordWrap = 0;
    uint8_t password = 0;
    uint8_t selectable = 1;
    // Takes typed text (not a read-only dynamic field).
    uint8_t input = 0;
    uint8_t alwaysShowSelection = 0;
    uint8_t border = 0;
    uint32_t borderColor = 0xFF000000;
    uint8_t background = 0;
    uint32_t backgroundColor = 0xFFFFFFFF;
    FontPtr embeddedFont;
    std::u16string fontName = u"Times New Roman";
    uint8_t bold = 0;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t useEmbeddedFonts = 0;
    int32_t embeddedFontMovieId = -1;
    std::optional<std::u16string> variable;
    int32_t maxChars = 0;
    std::optional<std::u16string> restrict;
    int32_t caretIndex = 0;
    int32_t textHeightTwips = 0;
    int32_t leading = 0;
    int32_t leftMargin = 0;
    int32_t rightMargin = 0;
    int32_t indent = 0;
    float letterSpacing = 0;  // pixels
    uint8_t kerning = 0;
    std::u16string display = u"block";
    uint8_t bullet = 0;
    int32_t blockIndent = 0;
    std::optional<std::u16string> url;
    std::optional<std::u16string> target;
    std::optional<std::vector<int32_t>> tabStops;
    TextFieldFontProvider* deviceFontProvider = nullptr;
    FontResolver fontResolver;
    uint8_t condenseWhite = 0;
    uint8_t mouseWheelEnabled = 1;
    uint8_t redrawNeeded = 1;
    int32_t cachedLineIndex = -1;

    // AVM2: the layout is invalidated once before the first draw.
    uint8_t drawnOnce = 0;
    // Written by the renderer each draw: the field is set to embedded fonts but its font
    // cannot draw, so its content shows no text while its frame is still drawn.
    uint8_t embeddedFontUnusable = 0;
    int32_t GetTextLength() const noexcept { return static_cast<int32_t>(text_.size()); }

private:
    void InvalidateLayoutState();
    void ReadHtmlIntoModel(std::u16string_view source, int32_t version, bool keepSource);
    std::u16string CurrentHtmlText(int32_t version);
    bool NeedsLayout();
    void LayoutOwnLines();
    void StoreScroll();

    std::optional<std::u16string> pendingHtmlSource_;
    std::vector<SpanPtr> spans_;
    int32_t formatGeneration_ = 0;
    std::shared_ptr<Display::FlashTextModel> textModel_;
    GcObject* styleSheet_ = nullptr;
    Display::HtmlStyleLookup styleLookup_;
    std::u16string text_;
    int64_t textGeneration_ = 0;
    std::shared_ptr<SwfEditTextCharacter> character;
    bool layoutValid_ = false;
    std::u16string autoSize_ = u"none";

public:
    // Results of the last layout; the getters above lay out first.
    int32_t scrollV = 1;
    int32_t scrollH = 0;
    int32_t maxScrollV = 1;
    int32_t maxScrollH = 0;
    float textWidth = 0;
    float textHeight = 0;
    float lineHeight = 1.0f;
    int32_t lineCount = 1;
    std::vector<float> lineTops;
    std::vector<float> lineBottoms;

private:
    bool layoutKept_ = false;
    float aspectAtLayout_ = 1.0f;

    struct FontCache {
        std::optional<std::u16string> text;
        int64_t textGeneration = 0;
        int32_t formatGeneration = -1;
        FontPtr defaultFont;
        std::optional<std::vector<FontPtr>> result;
    };
    std::optional<FontCache> fontCache_;
    std::unique_ptr<std::unordered_map<const SwfFontCharacter*, std::pair<FontPtr, int32_t>>> resolvedFonts_;
    std::optional<std::u16string> spanText_;
    std::shared_ptr<const std::vector<uint32_t>> colorCache_;
    bool colorCacheValid_ = false;
    uint32_t colorCacheTextColor_ = 0;

    bool autoSizePending_ = false;
    bool queued_ = false;
    DisplayRect pendingRect_{0, 0, 0, 0};
    std::shared_ptr<GcWeak<TextFieldObject>> selfHandle_;

    struct HtmlMemo {
        std::optional<std::u16string> source;
        int64_t textGeneration = 0;
        bool valid = false;
        int32_t formatGeneration = -1;
        int32_t version = 0;
        bool multiline = false;
        bool condenseWhite = false;
    };
    HtmlMemo htmlMemo_;

    // In the relayout queue of other threads; guarded by that queue's lock.
    bool relayoutQueued_ = false;
};
