#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "tests/ui/core/FakeHost.h"
#include "ui/UiToolkit.h"

using namespace UI;

namespace {

class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override { UiToolkit::Initialize(host); }
    void TearDown() override { UiToolkit::Shutdown(); }
    UiTest::FakeHost host;
};

std::shared_ptr<PanelSettings> SettingsWithOrder(float order) {
    auto settings = PanelSettings::Create();
    settings->sortOrder = order;
    return settings;
}

}  // namespace

TEST_F(DocumentTest, PanelSettingsStartWithTheirDefaultsAndOwnAPanel) {
    auto settings = PanelSettings::Create();
    EXPECT_EQ(settings->scaleMode, 1);
    EXPECT_EQ(settings->scale, 1.0f);
    EXPECT_EQ(settings->referenceDpi, 96.0f);
    EXPECT_EQ(settings->fallbackDpi, 96.0f);
    EXPECT_EQ(settings->referenceWidth, 1200);
    EXPECT_EQ(settings->referenceHeight, 800);
    EXPECT_EQ(settings->sortOrder, 0.0f);
    ASSERT_NE(settings->GetPanel(), nullptr);
    EXPECT_EQ(settings->GetPanel()->GetRoot()->Name(), "PanelRoot");
    auto& live = UiToolkit::LivePanels();
    EXPECT_NE(std::find(live.begin(), live.end(), settings->GetPanel()), live.end());
}

TEST_F(DocumentTest, DocumentRootJoinsThePanelOnceAndLeavesOnEmptySettings) {
    auto settings = PanelSettings::Create();
    UIDocument document;
    document.name = "Doc";
    document.SetPanelSettings(settings);
    auto root = document.RootVisualElement();
    EXPECT_EQ(root->Name(), "Doc-container");
    EXPECT_TRUE(root->HasClass("dodad-ui-document__root"));
    VisualElement* panelRoot = settings->GetPanel()->GetRoot();
    EXPECT_EQ(root->Parent(), panelRoot);

    document.SetPanelSettings(settings);
    EXPECT_EQ(panelRoot->ChildCount(), 1);

    document.SetPanelSettings(nullptr);
    EXPECT_EQ(panelRoot->ChildCount(), 0);
    EXPECT_EQ(root->GetPanel(), nullptr);
    EXPECT_TRUE(settings->GetPanel()->Documents().empty());
}

TEST_F(DocumentTest, DestroyingADocumentDetachesItsRoot) {
    auto settings = PanelSettings::Create();
    bool detached = false;
    {
        UIDocument document;
        document.SetPanelSettings(settings);
        document.RootVisualElement()->RegisterCallback<DetachFromPanelEvent>(
            [&](DetachFromPanelEvent&) { detached = true; });
    }
    EXPECT_TRUE(detached);
    EXPECT_EQ(settings->GetPanel()->GetRoot()->ChildCount(), 0);
    EXPECT_FALSE(settings->GetPanel()->IsActive());
}

TEST_F(DocumentTest, DestroyingPanelSettingsDetachesEveryElementOfTheTree) {
    auto settings = PanelSettings::Create();
    auto child = MakeVisualElement();
    int detaches = 0;
    child->RegisterCallback<DetachFromPanelEvent>([&](DetachFromPanelEvent&) { ++detaches; });
    settings->GetPanel()->GetRoot()->Add(child);
    Panel* panel = settings->GetPanel();
    settings.reset();
    EXPECT_EQ(detaches, 1);
    EXPECT_EQ(child->GetPanel(), nullptr);
    auto& live = UiToolkit::LivePanels();
    EXPECT_EQ(std::find(live.begin(), live.end(), panel), live.end());
}

TEST_F(DocumentTest, DocumentsOfOnePanelStandInSortOrderWhicheverCameFirst) {
    for (bool highFirst : {false, true}) {
        auto settings = PanelSettings::Create();
        UIDocument low, high;
        UIDocument& first = highFirst ? high : low;
        UIDocument& second = highFirst ? low : high;
        first.SetPanelSettings(settings);
        first.SetSortingOrder(&first == &high ? 9800.0f : 9000.0f);
        first.RootVisualElement();
        second.SetPanelSettings(settings);
        second.SetSortingOrder(&second == &high ? 9800.0f : 9000.0f);
        second.RootVisualElement();
        VisualElement* panelRoot = settings->GetPanel()->GetRoot();
        EXPECT_EQ(panelRoot->IndexOf(low.RootVisualElement().get()), 0) << highFirst;
        EXPECT_EQ(panelRoot->IndexOf(high.RootVisualElement().get()), 1) << highFirst;

        low.SetSortingOrder(10000);
        EXPECT_EQ(panelRoot->IndexOf(high.RootVisualElement().get()), 0) << highFirst;
    }
}

TEST_F(DocumentTest, RenderVisitsActivePanelsInAscendingSortOrderKeepingCreationOrderForTies) {
    auto top = SettingsWithOrder(20000), bottom = SettingsWithOrder(-5), tieA = SettingsWithOrder(3),
         tieB = SettingsWithOrder(3), empty = SettingsWithOrder(1);
    for (auto* s : {&top, &bottom, &tieA, &tieB}) (*s)->GetPanel()->GetRoot()->Add(MakeVisualElement());
    UiToolkit::Render();
    std::vector<Panel*> expected{bottom->GetPanel(), tieA->GetPanel(), tieB->GetPanel(), top->GetPanel()};
    EXPECT_EQ(UiToolkit::LastRenderedPanels(), expected);
}

TEST_F(DocumentTest, LayoutUpdatesEveryLivePanelAndScalesByTheSettings) {
    host.width = 3840;
    host.height = 2160;
    host.displayScale = 1.5f;
    auto dpi = PanelSettings::Create();  // mode 1
    auto fit = PanelSettings::Create();
    fit->scaleMode = 2;
    fit->referenceWidth = 1920;
    fit->referenceHeight = 1080;
    fit->widthHeightBlend = 0.5f;
    auto fixed = PanelSettings::Create();
    fixed->scaleMode = 0;
    fixed->scale = 0;  // counts as 1
    UiToolkit::Layout();  // none of them is active: they are updated all the same
    EXPECT_FLOAT_EQ(dpi->GetPanel()->GetScale(), 1.5f);
    EXPECT_FLOAT_EQ(fit->GetPanel()->GetScale(), 2.0f);
    EXPECT_FLOAT_EQ(fixed->GetPanel()->GetScale(), 1.0f);
    EXPECT_FLOAT_EQ(fit->GetPanel()->logicalWidth, 1920.0f);

    host.width = 1920;
    host.height = 540;
    UiToolkit::Layout();
    EXPECT_NEAR(fit->GetPanel()->GetScale(), std::sqrt(0.5f), 1e-5);
}

TEST_F(DocumentTest, TextInputIsAskedOfTheHostOnlyWhenTheWishChanges) {
    UiToolkit::RequestTextInput(1, 2);  // not active: nothing
    UiToolkit::SetTextInputActive(true);
    UiToolkit::SetTextInputActive(true);
    UiToolkit::RequestTextInput(1, 2);  // active: asked again
    UiToolkit::SetTextInputActive(false);
    EXPECT_EQ(host.textInputCalls, (std::vector<bool>{true, true, false}));
}

TEST_F(DocumentTest, TheInterfaceClockStartsAtInitialize) {
    host.time = 7.5;
    UiToolkit::Initialize(host);
    host.time = 9.0;
    EXPECT_DOUBLE_EQ(UiToolkit::Time(), 1.5);
    UiToolkit::Shutdown();
    EXPECT_EQ(UiToolkit::Host(), nullptr);
    EXPECT_EQ(UiToolkit::Time(), 0.0);
}
