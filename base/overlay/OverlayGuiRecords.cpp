#include "base/overlay/OverlayGuiRecords.h"

#include <utility>

const OverlayGuiStyleState& OverlayGuiStyle::DrawnState(bool pointerOver, bool otherPressed,
                                                        bool selfPressed) const noexcept
{
    if (!pointerOver || otherPressed || hover.background == nullptr) return normal;
    if (selfPressed && active.background != nullptr) return active;
    return hover;
}

void OverlayLayoutEntry::Reset() noexcept
{
    std::string keptText = std::move(text);
    std::vector<int32_t> keptChildren = std::move(children);
    keptText.clear();
    keptChildren.clear();
    *this = OverlayLayoutEntry();
    text = std::move(keptText);
    children = std::move(keptChildren);
}
