#pragma once
// Style property ids and the inline style record of one element: one property
// record per id, each remembering whether code has set it. A setter stores only a
// value that differs, then marks the property set and the element's style dirty.

#include <array>
#include <cstdint>
#include <string_view>

namespace UI {

class VisualElement;

// Ids of the 78 style properties, in table order.
enum class StylePropertyId : uint16_t {
    AlignContent, AlignItems, AlignSelf, BackgroundColor, BackgroundImage, BorderBottomColor,
    BorderBottomLeftRadius, BorderBottomRightRadius, BorderBottomWidth, BorderLeftColor, BorderLeftWidth,
    BorderRightColor, BorderRightWidth, BorderTopColor, BorderTopLeftRadius, BorderTopRightRadius,
    BorderTopWidth, Bottom, Color, Cursor, Display, FlexBasis, FlexDirection, FlexGrow, FlexShrink, FlexWrap,
    FontSize, Height, JustifyContent, Left, LetterSpacing, MarginBottom, MarginLeft, MarginRight, MarginTop,
    MaxHeight, MaxWidth, MinHeight, MinWidth, Opacity, Overflow, PaddingBottom, PaddingLeft, PaddingRight,
    PaddingTop, Position, Right, Rotate, Scale, TextOverflow, TextShadow, Top, TransformOrigin, TransitionDelay,
    TransitionDuration, TransitionProperty, TransitionTimingFunction, Translate, UnityBackgroundImageTintColor,
    UnityBackgroundScaleMode, UnityFont, UnityFontDefinition, UnityFontStyle, UnityOverflowClipBox,
    UnityParagraphSpacing, UnitySliceBottom, UnitySliceLeft, UnitySliceRight, UnitySliceScale, UnitySliceTop,
    UnityTextAlign, UnityTextOutlineColor, UnityTextOutlineWidth, UnityTextOverflowPosition, Visibility,
    WhiteSpace, Width, WordSpacing,
    Count
};
constexpr int kStylePropertyCount = static_cast<int>(StylePropertyId::Count);
static_assert(kStylePropertyCount == 78);

// The property's CSS name ("flex-grow"); empty for an id out of range.
std::string_view StylePropertyName(StylePropertyId id);
// The id of the exactly equal name; StylePropertyId::Count (78) when none.
StylePropertyId StylePropertyIdFromName(std::string_view name);

// Codes of StyleEnum values used by the toolkit.
namespace DisplayStyle {
enum : int32_t { Flex = 0, None = 1 };
}
namespace VisibilityStyle {
enum : int32_t { Visible = 0, Hidden = 1 };
}
namespace OverflowStyle {
enum : int32_t { Visible = 0, Hidden = 1 };
}

// Units of StyleLength.
namespace LengthUnit {
enum : uint8_t { Pixel = 0, Percent = 1 };
}
// Keyword byte of StyleLength.
namespace LengthKeyword {
enum : uint8_t { None = 0, Auto = 1, NoneKeyword = 2 };
}

struct StyleLength {
    float value = 0;
    uint8_t unit = LengthUnit::Pixel;
    uint8_t keyword = LengthKeyword::None;
};

// Keyword codes 0 and 1 mean "no keyword"; codes above 1 are style keywords.
struct StyleFloat {
    float value = 0;
    uint32_t keyword = 0;
    bool hasValue = true;
};
struct StyleEnum {
    int32_t value = 0;
    uint32_t keyword = 0;
    bool hasValue = true;
};
struct StyleLengthValue {
    StyleLength length;
    uint32_t keyword = 0;
    bool hasValue = true;
};

class InlineStyle;

// One property record of an inline style.
struct StyleProperty {
    InlineStyle* owner = nullptr;
    StylePropertyId id = StylePropertyId::AlignContent;
    int32_t enumValue = 0;
    float floatValue = 0;
    StyleLength lengthValue;
    uint32_t keyword = 0;
    bool hasValue = false;
};

// Typed setters over one property record. Set answers whether anything changed.
class StylePropertyEnum {
public:
    explicit StylePropertyEnum(StyleProperty& record) : record(record) {}
    bool Set(int32_t value);  // value with keyword 0 and has-value true
    bool Assign(const StyleEnum& value);

private:
    StyleProperty& record;
};

class StylePropertyFloat {
public:
    explicit StylePropertyFloat(StyleProperty& record) : record(record) {}
    bool Set(const StyleFloat& value);
    bool Set(float value) { return Set(StyleFloat{value, 0, true}); }

private:
    StyleProperty& record;
};

class StylePropertyLength {
public:
    explicit StylePropertyLength(StyleProperty& record) : record(record) {}
    bool Set(const StyleLengthValue& value);
    bool Set(float pixels) { return Set(StyleLengthValue{StyleLength{pixels, LengthUnit::Pixel, 0}, 0, true}); }

private:
    StyleProperty& record;
};

class InlineStyle {
public:
    explicit InlineStyle(VisualElement* owner);
    InlineStyle(const InlineStyle&) = delete;
    InlineStyle& operator=(const InlineStyle&) = delete;

    StyleProperty& Property(StylePropertyId id) { return properties[static_cast<size_t>(id)]; }
    const StyleProperty& Property(StylePropertyId id) const { return properties[static_cast<size_t>(id)]; }
    bool IsSet(StylePropertyId id) const;

    StylePropertyEnum Enum(StylePropertyId id) { return StylePropertyEnum(Property(id)); }
    StylePropertyFloat Float(StylePropertyId id) { return StylePropertyFloat(Property(id)); }
    StylePropertyLength Length(StylePropertyId id) { return StylePropertyLength(Property(id)); }

    // The setters that program code uses.
    bool SetDisplay(int32_t display) { return Enum(StylePropertyId::Display).Set(display); }
    bool SetFlexGrow(float grow) { return Float(StylePropertyId::FlexGrow).Set(grow); }
    bool SetOpacity(float opacity) { return Float(StylePropertyId::Opacity).Set(opacity); }

    void MarkPropertySet(StylePropertyId id, bool set);
    void MarkDirty(StylePropertyId id);
    VisualElement* Owner() const { return owner; }

private:
    VisualElement* owner;
    std::array<StyleProperty, kStylePropertyCount> properties;
    std::array<uint64_t, (kStylePropertyCount + 63) / 64> setMask{};
};

}  // namespace UI
