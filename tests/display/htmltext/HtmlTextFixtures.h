#pragma once
// Shared by the HTML text tests: reading with chosen settings, and the formats per
// character of the result.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display/text/FlashTextFormat.h"
#include "display/text/HtmlStyle.h"
#include "display/text/TextFieldObject.h"

namespace HtmlTextTest {

using Display::FlashRunFormat;
using Display::FlashTextFormat;
using Display::FlashTextRun;
using Display::RunFormatPtr;

struct ReadSettings {
    bool multiline = true;
    bool condenseWhite = false;
    int32_t swfVersion = 10;
    Display::TextFormatPtr base;
    Display::HtmlStyleLookup lookup;
};

struct ReadResult {
    std::u16string text;
    std::vector<FlashTextRun> runs;

    // The run format of character i (runs taken as written).
    const FlashRunFormat& At(size_t i) const
    {
        size_t start = 0;
        for (const FlashTextRun& run : runs) {
            if (i < start + size_t(run.count)) return *run.format;
            start += size_t(run.count);
        }
        static const FlashRunFormat none;
        ADD_FAILURE() << "character " << i << " is beyond the runs";
        return none;
    }
    size_t RunTotal() const
    {
        size_t total = 0;
        for (const FlashTextRun& run : runs) total += size_t(run.count);
        return total;
    }
};

inline ReadResult Read(std::u16string_view html, const ReadSettings& settings = {})
{
    ReadResult result;
    TextFieldObject::ParseHtmlText(html, settings.base, settings.lookup, settings.multiline, settings.condenseWhite,
                                   settings.swfVersion, result.text, result.runs);
    return result;
}

// A base as a field gives it: Arial 12 black; the rest unset.
inline Display::TextFormatPtr ArialBase()
{
    auto base = std::make_shared<FlashTextFormat>();
    base->font = u"Arial";
    base->size = 12;
    base->color = 0;
    base->display = u"block";
    return base;
}

// A style sheet of selector -> format.
inline Display::HtmlStyleLookup Sheet(std::vector<std::pair<std::u16string, Display::TextFormatPtr>> styles,
                                      std::vector<std::u16string>* asked = nullptr)
{
    return [styles = std::move(styles), asked](const std::u16string& selector) -> Display::TextFormatPtr {
        if (asked != nullptr) asked->push_back(selector);
        for (const auto& [name, format] : styles) {
            if (name == selector) return format;
        }
        return nullptr;
    };
}

}  // namespace HtmlTextTest
