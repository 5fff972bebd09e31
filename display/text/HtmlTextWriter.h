#pragma once
// Formatted text written back as HTML: upper-case TEXTFORMAT, P, LI, FONT, A, B, I and U,
// every paragraph whole with all of its tags, in the form the HTML reader reads.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "display/text/FlashTextFormat.h"

namespace Display {

// The tags the writer opens, in nesting order from outermost to innermost.
enum class HtmlTagKind : uint8_t { TextFormat = 0, P = 1, Li = 2, Font = 3, A = 4, B = 5, I = 6, U = 7 };

// The state of one TextFieldObject::WriteHtmlText call.
class HtmlTextWriter {
public:
    HtmlTextWriter();

    // Closes what the new format no longer shares and opens what it needs.
    void BeginRun(const RunFormatPtr& format);
    // The text of the current run; each paragraph break closes every tag and reopens them.
    void WriteRunText(std::u16string_view text);
    // Pushes and writes the kind unless it is open already or something deeper is.
    void OpenTag(HtmlTagKind kind);
    void CloseTag(HtmlTagKind kind);
    // Pops and closes every open tag of this kind or deeper.
    void CloseDownTo(HtmlTagKind kind);
    void CloseAll() { CloseDownTo(HtmlTagKind::TextFormat); }
    // A FONT tag for the format: complete when none is open, else nested with only the
    // attributes that differ from the innermost open one.
    void WriteFont(const RunFormatPtr& format);
    // Closes nested FONT tags down to an open one of the same font, when there is one.
    void PopFontsTo(const FlashRunFormat& format);

    void AppendEscaped(std::u16string_view text);
    void AppendColor(uint32_t value);
    // No exponent ever: whole numbers in digits, others shortest or in full.
    static std::u16string FormatNumber(double x);

    std::u16string& Output() { return output_; }

private:
    bool IsOpen(HtmlTagKind kind) const;
    void AppendAttribute(std::u16string_view name, std::u16string_view value);
    void PushFont(const RunFormatPtr& format);
    void PopFont();

    // Equal under FlashRunFormat::SameFont gives equal hashes (NaNs alike, -0 as 0).
    struct FontGroupHash {
        size_t operator()(const FlashRunFormat* f) const noexcept;
    };
    struct FontGroupEqual {
        bool operator()(const FlashRunFormat* a, const FlashRunFormat* b) const noexcept
        {
            return FlashRunFormat::SameFont(*a, b);
        }
    };

    std::u16string output_;
    std::vector<RunFormatPtr> fontStack_;  // outermost first; one FONT entry on tagStack_
    // The fontStack_ positions of each font group, ascending, so that finding the outermost
    // open FONT of a font does not walk a stack that many-coloured text makes deep.
    std::unordered_map<const FlashRunFormat*, std::vector<size_t>, FontGroupHash, FontGroupEqual> fontPositions_;
    std::vector<HtmlTagKind> tagStack_;
    RunFormatPtr current_;
};

}  // namespace Display
