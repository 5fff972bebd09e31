#pragma once
// Puts an element at a fixed rectangle through its inline style, in panel pixels: the
// tests and fuzz targets of the interface toolkit lay elements out this way.

#include "ui/core/VisualElement.h"

namespace UiTestSupport {

inline void Place(UI::VisualElement& e, float x, float y, float w, float h) {
    auto& style = e.InlineStyle();
    style.Length(UI::StylePropertyId::Left).Set(x);
    style.Length(UI::StylePropertyId::Top).Set(y);
    style.Length(UI::StylePropertyId::Width).Set(w);
    style.Length(UI::StylePropertyId::Height).Set(h);
}

}  // namespace UiTestSupport
