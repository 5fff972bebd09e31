// Where a field's selection and caret are drawn: one rectangle per line the selection
// covers, and a one-pixel caret, in pixels of the field's own space.
#include <algorithm>
#include <cmath>

#include "display/text/TextFieldObject.h"

namespace {

constexpr float GutterTwips = 40.0f;

bool IsLineEnd(char16_t unit) { return unit == u'\r' || unit == u'\n'; }

}  // namespace

void TextFieldObject::ComputeSelectionOverlay(int32_t begin, int32_t end, bool withCaret, int32_t caret,
                                              TextSelectionOverlay& overlay)
{
    Layout();
    overlay.selectionRects.clear();
    overlay.caretVisible = false;
    const std::u16string shown = GetDisplayedText();
    const int32_t length = static_cast<int32_t>(shown.size());
    begin = std::clamp(begin, 0, length);
    end = std::clamp(end, begin, length);
    overlay.selectedFirst = begin < end ? begin : -1;
    overlay.selectedEnd = begin < end ? end : -1;

    const float width = rect.xMax < rect.xMin ? 0.0f : float(int64_t(rect.xMax) - int64_t(rect.xMin));
    const float available = std::max(0.0f, width - 2 * GutterTwips - float(leftMargin) - float(rightMargin));

    // Lines as the layout breaks them: wrapped, or at each paragraph end.
    std::vector<TextLineBox> lines;
    if (wordWrap != 0) {
        lines = BreakLines(shown, available);
    } else {
        int32_t start = 0;
        for (int32_t i = 0; i <= length; ++i) {
            if (i < length && !IsLineEnd(shown[size_t(i)])) continue;
            TextLineBox line;
            line.start = start;
            line.end = i;
            line.nextStart = std::min(i + 1, length + 1);
            line.xOffset = float(indent);
            lines.push_back(line);
            start = i + 1;
        }
    }
    if (lines.empty()) lines.push_back(TextLineBox{});

    const float scrollY = GetScrollOffsetY();
    const float left = float(rect.xMin) + GutterTwips + float(leftMargin);
    const float topOfText = float(rect.yMin) * 0.05f + GutterTwips * 0.05f;
    for (size_t i = 0; i < lines.size(); ++i) {
        const TextLineBox& line = lines[i];
        const int32_t lineEnd = std::min(line.end, length);
        // Twips from the line's start to each of its characters.
        std::vector<float> offsets(size_t(std::max(0, lineEnd - line.start)) + 1, 0.0f);
        for (int32_t k = line.start; k < lineEnd; ++k) {
            const int32_t next = k + 1 < length ? int32_t(shown[size_t(k) + 1]) : -1;
            offsets[size_t(k - line.start) + 1] = offsets[size_t(k - line.start)] + MeasureAdvance(shown[size_t(k)], next);
        }
        float x0 = left + line.xOffset;
        const float lineWidth = offsets.back();
        if (align == 1) x0 += std::max(0.0f, available - line.xOffset - lineWidth);
        if (align == 2) x0 += std::max(0.0f, available - line.xOffset - lineWidth) / 2;
        const auto xAt = [&](int32_t index) {
            return (x0 + offsets[size_t(std::clamp(index, line.start, lineEnd) - line.start)]) * 0.05f -
                   float(scrollH);
        };
        float top = (i < lineTops.size() ? lineTops[i] : float(i) * lineHeight) - scrollY + topOfText;
        float height = i < lineBottoms.size() ? lineBottoms[i] - lineTops[i] : lineHeight;
        if (!(height > 0)) height = lineHeight;

        const bool lastLine = i + 1 == lines.size();
        const int32_t covers = lastLine ? length + 1 : std::max(line.nextStart, line.end + 1);
        if (begin < end && begin < covers && end > line.start) {
            const float from = xAt(begin);
            // A selection that runs on past the line's end reaches one space further.
            const float to = end > lineEnd ? xAt(lineEnd) + float(fontSize) * 0.0125f : xAt(end);
            if (to > from) overlay.selectionRects.push_back({from, top, to - from, height});
        }
        if (withCaret && caret >= line.start && (caret < covers || lastLine)) {
            overlay.caretVisible = true;
            overlay.caretRect = {std::floor(xAt(caret)), top, 1.0f, height};
            withCaret = false;
        }
    }
}
