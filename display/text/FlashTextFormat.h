#pragma once
// The two format records of text. FlashTextFormat is partial (every field set or unset):
// a field's default format, TextFormat objects of both machines, style-sheet styles and
// the HTML reader's stack use it. FlashRunFormat is complete, with defaults: every
// character of a field's text has one, shared along its run, and layout and the HTML
// writer read only these.
//
// Records are shared and never changed once handed on: an operation that derives a changed
// format builds a new one. So one record may back any number of runs and characters.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Display {

// Tab positions in pixels. A list is never changed once a format points at it; formats
// copy the pointer, not the list.
using TabStopList = std::vector<double>;
using TabStopsPtr = std::shared_ptr<const TabStopList>;

struct FlashTextFormat {
    std::optional<std::u16string> font;
    std::optional<double> size;
    std::optional<uint32_t> color;  // 0xRRGGBB
    std::optional<std::u16string> align;
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<bool> underline;
    std::optional<double> leftMargin;
    std::optional<double> rightMargin;
    std::optional<double> indent;
    std::optional<double> blockIndent;
    std::optional<bool> kerning;
    std::optional<double> leading;
    std::optional<double> letterSpacing;
    TabStopsPtr tabStops;  // null = unset
    std::optional<bool> bullet;
    std::optional<std::u16string> url;
    std::optional<std::u16string> target;
    // "block" or "none" are acted on; style sheets may give anything.
    std::optional<std::u16string> display;

    // Each field from primary when it sets it, else from fallback (set or not). An empty
    // primary font does not hide the fallback's. A null fallback gives a copy of primary.
    static std::shared_ptr<FlashTextFormat> Merge(const FlashTextFormat& primary, const FlashTextFormat* fallback);
    // The fields on which a and b agree (values from a); doubles by == only, so NaN never
    // survives.
    static std::shared_ptr<FlashTextFormat> Intersect(const FlashTextFormat& a, const FlashTextFormat& b);
};

struct FlashRunFormat {
    std::u16string font;
    double size = 12;
    uint32_t color = 0;  // 0xRRGGBB
    double letterSpacing = 0;
    bool kerning = false;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::u16string align = u"left";
    double leftMargin = 0;
    double rightMargin = 0;
    double indent = 0;
    double blockIndent = 0;
    double leading = 0;
    TabStopsPtr tabStops = EmptyTabStops();
    bool bullet = false;
    std::u16string url;
    std::u16string target;
    std::u16string display = u"block";

    // The one process-wide empty list that default run formats share.
    static const TabStopsPtr& EmptyTabStops();

    // Every field the format sets replaces the run's (an empty font does not; colour keeps
    // its low 24 bits). Changes `run`: only for a record not yet shared. Null: no effect.
    static void Apply(FlashRunFormat& run, const FlashTextFormat* format);
    // The same for the font group: font, size, colour, kerning, letter spacing.
    static void ApplyFont(FlashRunFormat& run, const FlashTextFormat& format);
    // Defaults, then the format; display is always "block" (it never reaches layout).
    static std::shared_ptr<FlashRunFormat> FromTextFormat(const FlashTextFormat* format);
    // Every field set to the run's values.
    static std::shared_ptr<FlashTextFormat> ToTextFormat(const FlashRunFormat& run);
    static std::shared_ptr<FlashRunFormat> Copy(const FlashRunFormat& run);

    // The font group alike: what decides whether the HTML writer needs a new FONT tag.
    static bool SameFont(const FlashRunFormat& a, const FlashRunFormat* b);
    // True at once for the same record, which producers of run lists rely on.
    static bool Equals(const FlashRunFormat& a, const FlashRunFormat* b);
    static bool SameTabStops(const TabStopList* x, const TabStopList* y);

    // "right" 1, "center" 2, "justify" 3, anything else (other cases included) 0.
    static int32_t AlignCode(std::u16string_view align);
};

using RunFormatPtr = std::shared_ptr<const FlashRunFormat>;
using TextFormatPtr = std::shared_ptr<const FlashTextFormat>;

// A stretch of characters with one format. A run list covers a text from its first
// character; well-formed counts add up to the text's length.
struct FlashTextRun {
    int32_t count = 0;
    RunFormatPtr format;
};

}  // namespace Display
