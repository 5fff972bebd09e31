#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/ui/core/FakeHost.h"
#include "ui/UiToolkit.h"

using namespace UI;

TEST(StylePropertyNames, NamesAndIdsRoundTrip) {
    EXPECT_EQ(StylePropertyIdFromName("display"), StylePropertyId::Display);
    EXPECT_EQ(StylePropertyIdFromName("flex-grow"), StylePropertyId::FlexGrow);
    EXPECT_EQ(StylePropertyIdFromName("word-spacing"), StylePropertyId::WordSpacing);
    EXPECT_EQ(StylePropertyIdFromName("Display"), StylePropertyId::Count);
    for (int i = 0; i < kStylePropertyCount; ++i) {
        auto id = static_cast<StylePropertyId>(i);
        EXPECT_EQ(StylePropertyIdFromName(StylePropertyName(id)), id) << i;
    }
}

TEST(InlineStyleSetters, AValueIsStoredOnceAndMarksThePropertyAndTheElement) {
    auto settings = PanelSettings::Create();
    auto e = MakeVisualElement();
    settings->GetPanel()->GetRoot()->Add(e);
    settings->GetPanel()->UpdateStyles();
    ASSERT_FALSE(e->IsStyleDirty());
    ASSERT_FALSE(settings->GetPanel()->stylesDirty);

    InlineStyle& style = e->InlineStyle();
    EXPECT_FALSE(style.IsSet(StylePropertyId::Opacity));
    EXPECT_TRUE(style.SetOpacity(0.5f));
    EXPECT_TRUE(style.IsSet(StylePropertyId::Opacity));
    EXPECT_TRUE(e->IsStyleDirty());
    EXPECT_TRUE(settings->GetPanel()->stylesDirty);

    settings->GetPanel()->UpdateStyles();
    EXPECT_EQ(e->Resolved().opacity, 0.5f);
    EXPECT_FALSE(style.SetOpacity(0.5f));
    EXPECT_FALSE(e->IsStyleDirty());
    EXPECT_FALSE(settings->GetPanel()->stylesDirty);
}

TEST(InlineStyleSetters, EachSetterComparesItsOwnValueForm) {
    auto e = MakeVisualElement();
    InlineStyle& style = e->InlineStyle();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(style.SetDisplay(DisplayStyle::None));
    EXPECT_FALSE(style.SetDisplay(DisplayStyle::None));
    EXPECT_TRUE(style.SetDisplay(DisplayStyle::Flex));
    EXPECT_TRUE(style.SetFlexGrow(1));
    EXPECT_FALSE(style.SetFlexGrow(1));
    EXPECT_TRUE(style.SetFlexGrow(nan));
    EXPECT_TRUE(style.SetFlexGrow(nan));  // a NaN never equals the stored value

    auto width = style.Length(StylePropertyId::Width);
    EXPECT_TRUE(width.Set(StyleLengthValue{{50, LengthUnit::Percent, 0}, 0, true}));
    EXPECT_FALSE(width.Set(StyleLengthValue{{50, LengthUnit::Percent, 0}, 0, true}));
    EXPECT_TRUE(width.Set(StyleLengthValue{{50, LengthUnit::Pixel, 0}, 0, true}));
    // With a keyword byte the value and unit are not compared.
    EXPECT_TRUE(width.Set(StyleLengthValue{{1, LengthUnit::Pixel, LengthKeyword::Auto}, 0, true}));
    EXPECT_FALSE(width.Set(StyleLengthValue{{7, LengthUnit::Percent, LengthKeyword::Auto}, 0, true}));

    // Clearing the value (no value, no keyword) unmarks the property.
    EXPECT_TRUE(style.Float(StylePropertyId::FlexGrow).Set(StyleFloat{0, 0, false}));
    EXPECT_FALSE(style.IsSet(StylePropertyId::FlexGrow));
    EXPECT_TRUE(style.Float(StylePropertyId::FlexShrink).Set(StyleFloat{0, 2, false}));
    EXPECT_TRUE(style.IsSet(StylePropertyId::FlexShrink));  // a keyword counts as set
}

TEST(InlineStyleSetters, SetVisibleTwiceChangesTheStyleOnce) {
    auto e = MakeVisualElement();
    e->SetVisible(false);
    e->ClearStyleDirty();
    e->SetVisible(false);
    EXPECT_FALSE(e->IsStyleDirty());
    e->ResolveInlineStyle();
    EXPECT_EQ(e->Resolved().visibility, VisibilityStyle::Hidden);
}

TEST(InlineStyleLayout, DisplayNoneRemovesAnElementFromPickingAndLayout) {
    UiTest::FakeHost host;
    UiToolkit::Initialize(host);
    {
        auto settings = PanelSettings::Create();
        settings->scaleMode = 0;
        auto e = MakeVisualElement();
        e->InlineStyle().Length(StylePropertyId::Width).Set(StyleLengthValue{{50, LengthUnit::Percent, 0}, 0, true});
        settings->GetPanel()->GetRoot()->Add(e);
        UiToolkit::Layout();
        EXPECT_EQ(e->LayoutRect(), (Rect{0, 0, 400, 600}));
        EXPECT_EQ(settings->GetPanel()->Pick({399, 10}), e.get());
        EXPECT_EQ(settings->GetPanel()->Pick({401, 10}), nullptr);

        int geometryEvents = 0;
        e->RegisterCallback<GeometryChangedEvent>([&](GeometryChangedEvent&) { ++geometryEvents; });
        e->InlineStyle().SetDisplay(DisplayStyle::None);
        UiToolkit::Layout();
        EXPECT_EQ(geometryEvents, 1);
        EXPECT_EQ(settings->GetPanel()->Pick({10, 10}), nullptr);
        UiToolkit::Layout();
        EXPECT_EQ(geometryEvents, 1);  // nothing moved
    }
    UiToolkit::Shutdown();
}
