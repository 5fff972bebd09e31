#include "display/text/HtmlStyle.h"

#include "base/text/SwfCaseMapping.h"
#include "display/text/HtmlTag.h"

namespace Display {

std::shared_ptr<FlashTextFormat> HtmlText::ApplyStyle(const HtmlStyleLookup& lookup, const std::u16string& selector,
                                                      const std::shared_ptr<FlashTextFormat>& format)
{
    if (!lookup) return format;
    const std::shared_ptr<const FlashTextFormat> style = lookup(selector);
    if (!style) return format;
    return FlashTextFormat::Merge(*style, format.get());
}

std::shared_ptr<FlashTextFormat> HtmlText::ApplyClassStyle(const HtmlStyleLookup& lookup, const HtmlTag& tag,
                                                           const std::shared_ptr<FlashTextFormat>& format)
{
    const std::optional<std::u16string> value = tag.GetAttribute(u"class");
    if (!value.has_value()) return format;
    return ApplyStyle(lookup, u"." + SwfCaseMapping::ConvertCase(*value, false), format);
}

}  // namespace Display
