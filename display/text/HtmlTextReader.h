#pragma once
// The steps of the HTML text reader (TextFieldObject::ParseHtmlText), and the run builder
// that the text model shares with it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "display/text/FlashTextFormat.h"

namespace Display {

struct HtmlTag;

namespace HtmlText {

// Open elements deeper than this still pair with their closing tags but take their
// parent's format unchanged, so the stack holds at most this many format records however
// the HTML nests.
inline constexpr size_t MaxFormattedDepth = 1024;
// HTML beyond this many code units is not read (as if the text ended there): a field's
// text never usefully gets near it, and the reader's memory stays proportional to it.
inline constexpr size_t MaxHtmlLength = size_t{1} << 24;

// Every maximal run of tab, LF, CR and space becomes one space, at the ends too.
std::u16string CondenseWhite(std::u16string_view text);
// After reading with condenseWhite: spaces at the start, after a CR and after another kept
// space are removed with their formats.
void TrimCondensedSpaces(std::u16string& text, std::vector<RunFormatPtr>& formats);

// The attributes of a FONT tag (face, size, color, letterspacing, kerning) onto format.
void ApplyFontTag(const HtmlTag& tag, FlashTextFormat& format, int32_t swfVersion);
// The attributes of a TEXTFORMAT tag (margins, indents, leading, tab stops) onto format.
void ApplyTextFormatTag(const HtmlTag& tag, FlashTextFormat& format);

// One CR with the given format.
void AppendBreak(std::u16string& text, std::vector<RunFormatPtr>& formats, RunFormatPtr format);

// Runs over `length` characters with one format each: neighbours with the same record or an
// equal format form one run; characters without a format take base's run format. Length 0
// gives one empty run in base's run format.
std::vector<FlashTextRun> BuildRuns(const std::vector<RunFormatPtr>& formats, size_t length,
                                    const FlashTextFormat* base);

}  // namespace HtmlText

}  // namespace Display
