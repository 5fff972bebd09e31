#pragma once
// The lexical layer of the HTML text reader: one construct at a "<" into a tag record,
// attributes, character references in text and numbers in attribute values. It knows
// nothing of formats; the reader decides what tags mean.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Display {

struct HtmlTag {
    std::u16string name;  // lower-cased
    bool closing = false;       // began with "/"
    bool selfClosing = false;   // ended with "/"
    // In the order written; names keep their case, values are as written (references in
    // them are not decoded).
    std::vector<std::pair<std::u16string, std::u16string>> attributes;

    // The first attribute of that name, ASCII letters and the player's case table folded.
    std::optional<std::u16string> GetAttribute(std::u16string_view name) const;
};

namespace HtmlTagReader {

// Reads the construct at html[position] (a "<"). On success `next` is behind it and `tag`
// holds the tag, or nothing for a comment, CDATA section, processing instruction or
// declaration. Fails on a "<" at the very end, a tag without its closing bracket outside
// quotes, an unterminated comment or section, and an unquoted non-empty attribute value
// (then `next` is the end of the html): the reader stops there.
bool ReadTag(std::u16string_view html, size_t position, size_t& next, std::optional<HtmlTag>& tag);

// The attributes of a tag's content from `start`. False (with what was read so far) for an
// unquoted non-empty value, which rejects the whole tag.
bool ReadAttributes(std::u16string_view content, size_t start,
                    std::vector<std::pair<std::u16string, std::u16string>>& attributes);

// Whether `terminator` occurs from `start` on; `next` is behind it, or the end of the html.
bool SkipTo(std::u16string_view html, size_t start, std::u16string_view terminator, size_t& next);

}  // namespace HtmlTagReader

namespace HtmlText {

// The base library's white space (TextUtil::IsWhiteSpace), as trimming and numbers use it.
bool IsWhiteSpace(char16_t unit) noexcept;
std::u16string_view Trim(std::u16string_view text) noexcept;

// Tab, LF, CR or space: what separates names and attributes inside tags.
inline bool IsTagSpace(char16_t unit) noexcept
{
    return unit == u'\t' || unit == u'\n' || unit == u'\r' || unit == u' ';
}

// Names of the table (any case) and numeric references; what is not recognised stays as
// written.
std::u16string DecodeEntities(std::u16string_view segment);
// The value of the name between "&" and ";", or nothing when it is not recognised. A
// numeric reference into the surrogate range is recognised with an empty value.
std::optional<std::u16string> DecodeEntity(std::u16string_view name);

// A number in an attribute value: the general reader, then "inf", "infinity" and "nan" in
// any case after one optional sign. "12px" and " 12" give nothing.
std::optional<double> ParseNumber(std::u16string_view value);

}  // namespace HtmlText

}  // namespace Display
