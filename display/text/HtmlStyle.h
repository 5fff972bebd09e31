#pragma once
// Style sheets as HTML text sees them: one callback from a selector to a style. The sheets
// themselves, CSS reading and the translation of properties belong to the script machines;
// they hand the reader a lookup.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "display/text/FlashTextFormat.h"

namespace Display {

struct HtmlTag;

// Selector in ("p", "a", "li", any other tag name in lower case, or "." and a lower-cased
// class value), the style's set fields out, or null when the sheet has no such style. The
// reader never changes what it gets; a provider may return the same record every time.
// Empty when the field has no style sheet.
using HtmlStyleLookup = std::function<std::shared_ptr<const FlashTextFormat>(const std::u16string& selector)>;

namespace HtmlText {

// The style of the selector over format: what the style sets wins (a non-empty font only),
// format supplies the rest. Without a lookup or a style, format itself.
std::shared_ptr<FlashTextFormat> ApplyStyle(const HtmlStyleLookup& lookup, const std::u16string& selector,
                                            const std::shared_ptr<FlashTextFormat>& format);

// The style of the tag's class attribute, lower-cased, as one selector "." + value (a value
// naming several classes is still one selector). Without the attribute, format itself.
std::shared_ptr<FlashTextFormat> ApplyClassStyle(const HtmlStyleLookup& lookup, const HtmlTag& tag,
                                                 const std::shared_ptr<FlashTextFormat>& format);

}  // namespace HtmlText

}  // namespace Display
