#include "ui/core/InlineStyle.h"

#include "ui/core/Panel.h"
#include "ui/core/VisualElement.h"

namespace UI {

namespace {

constexpr std::string_view kPropertyNames[kStylePropertyCount] = {
    "align-content", "align-items", "align-self", "background-color", "background-image",
    "border-bottom-color", "border-bottom-left-radius", "border-bottom-right-radius", "border-bottom-width",
    "border-left-color", "border-left-width", "border-right-color", "border-right-width", "border-top-color",
    "border-top-left-radius", "border-top-right-radius", "border-top-width", "bottom", "color", "cursor",
    "display", "flex-basis", "flex-direction", "flex-grow", "flex-shrink", "flex-wrap", "font-size", "height",
    "justify-content", "left", "letter-spacing", "margin-bottom", "margin-left", "margin-right", "margin-top",
    "max-height", "max-width", "min-height", "min-width", "opacity", "overflow", "padding-bottom",
    "padding-left", "padding-right", "padding-top", "position", "right", "rotate", "scale", "text-overflow",
    "text-shadow", "top", "transform-origin", "transition-delay", "transition-duration", "transition-property",
    "transition-timing-function", "translate", "-unity-background-image-tint-color",
    "-unity-background-scale-mode", "-unity-font", "-unity-font-definition", "-unity-font-style",
    "-unity-overflow-clip-box", "-unity-paragraph-spacing", "-unity-slice-bottom", "-unity-slice-left",
    "-unity-slice-right", "-unity-slice-scale", "-unity-slice-top", "-unity-text-align",
    "-unity-text-outline-color", "-unity-text-outline-width", "-unity-text-overflow-position", "visibility",
    "white-space", "width", "word-spacing"};

// Stores and marks a property whose value changed.
void Commit(StyleProperty& record, uint32_t keyword, bool hasValue) {
    record.keyword = keyword;
    record.hasValue = hasValue;
    if (record.owner) {
        record.owner->MarkPropertySet(record.id, hasValue || keyword > 1);
        record.owner->MarkDirty(record.id);
    }
}

bool SameLength(const StyleLength& a, const StyleLength& b) {
    if (a.keyword != b.keyword) return false;
    return a.keyword != 0 || (a.value == b.value && a.unit == b.unit);
}

}  // namespace

std::string_view StylePropertyName(StylePropertyId id) {
    auto index = static_cast<size_t>(id);
    return index < static_cast<size_t>(kStylePropertyCount) ? kPropertyNames[index] : std::string_view();
}

StylePropertyId StylePropertyIdFromName(std::string_view name) {
    for (int i = 0; i < kStylePropertyCount; ++i)
        if (kPropertyNames[i] == name) return static_cast<StylePropertyId>(i);
    return StylePropertyId::Count;
}

bool StylePropertyEnum::Set(int32_t value) { return Assign(StyleEnum{value, 0, true}); }

bool StylePropertyEnum::Assign(const StyleEnum& value) {
    if (record.keyword == value.keyword && record.hasValue == value.hasValue &&
        (!value.hasValue || record.enumValue == value.value))
        return false;
    record.enumValue = value.value;
    Commit(record, value.keyword, value.hasValue);
    return true;
}

bool StylePropertyFloat::Set(const StyleFloat& value) {
    // Floats compare as numbers: a NaN is never equal, so it is stored again.
    if (record.keyword == value.keyword && record.hasValue == value.hasValue &&
        (!value.hasValue || record.floatValue == value.value))
        return false;
    record.floatValue = value.value;
    Commit(record, value.keyword, value.hasValue);
    return true;
}

bool StylePropertyLength::Set(const StyleLengthValue& value) {
    if (record.keyword == value.keyword && record.hasValue == value.hasValue &&
        (!value.hasValue || SameLength(record.lengthValue, value.length)))
        return false;
    record.lengthValue = value.length;
    Commit(record, value.keyword, value.hasValue);
    return true;
}

InlineStyle::InlineStyle(VisualElement* owner) : owner(owner) {
    for (int i = 0; i < kStylePropertyCount; ++i) {
        properties[static_cast<size_t>(i)].owner = this;
        properties[static_cast<size_t>(i)].id = static_cast<StylePropertyId>(i);
    }
}

bool InlineStyle::IsSet(StylePropertyId id) const {
    auto index = static_cast<size_t>(id);
    return (setMask[index / 64] >> (index % 64)) & 1u;
}

void InlineStyle::MarkPropertySet(StylePropertyId id, bool set) {
    auto index = static_cast<size_t>(id);
    uint64_t bit = uint64_t(1) << (index % 64);
    if (set)
        setMask[index / 64] |= bit;
    else
        setMask[index / 64] &= ~bit;
}

void InlineStyle::MarkDirty(StylePropertyId) {
    if (owner) owner->MarkStyleDirty(false);
}

}  // namespace UI
