#pragma once
// The text of a dynamic or input field with one run format per character, and the field's
// default format (base). Made by the field on first need, filled from plain or HTML text,
// edited as scripts and typing change the text, and read back as runs for layout and the
// HTML writer.
//
// Positions are character indices; ranges are begin (inclusive) to end (exclusive). Every
// operation that reads formats first brings their count to the text's length, so callers
// may change the text without keeping the two in step.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/text/FlashTextFormat.h"

namespace Display {

class FlashTextModel {
public:
    // Empty text; base is a format with only display "block", until the field gives its own.
    FlashTextModel();

    // Characters without a format of their own, and plain text, take base's run format.
    TextFormatPtr base;
    // One per character; neighbours of one run share one record.
    std::vector<RunFormatPtr> formats;
    std::u16string text;  // CR separates paragraphs
    // Set by the script layers when a script sets the field's new text format; cleared by
    // SetText and SetRuns.
    bool newFormatSet = false;
    // The HTML the field keeps to give back unchanged; every change of text or formats
    // unsets it (ApplyDefaultFormat does not).
    std::optional<std::u16string> htmlSource;

    // Formats cut to, or extended to, the text's length; new entries repeat the last one,
    // or are base's run format when there is none.
    void SyncFormats();
    // The fields on which every character of the range agrees; outside the text, a format
    // with only display set.
    std::shared_ptr<FlashTextFormat> GetTextFormat(int32_t begin, int32_t end);
    // The first character's format, or base's run format for an empty text.
    RunFormatPtr FirstRunFormat();
    // New characters take the format of the character after the range, or base's at the
    // end of the text. end < begin changes nothing (but still unsets htmlSource).
    void ReplaceText(int32_t begin, int32_t end, std::u16string_view newText);
    std::vector<FlashTextRun> GetRuns();
    // The fields that format sets replace base's; characters keep their formats.
    void ApplyDefaultFormat(const FlashTextFormat* format);
    // The fields that format sets replace those of every character in the range; characters
    // that shared a record before share one after.
    void SetTextFormat(int32_t begin, int32_t end, const FlashTextFormat* format);
    void SetText(std::u16string_view newText);
    // Counts that fall short of the text are filled with the last run's format.
    void SetRuns(std::u16string_view newText, const std::vector<FlashTextRun>& runs);
    // Follows a text changed outside the model: the common start and end keep their formats,
    // inserted characters take the format before them (or after, at the start).
    void UpdateText(std::u16string_view newText);

private:
    RunFormatPtr BaseRunFormat() const;
};

}  // namespace Display
