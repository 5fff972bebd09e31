#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/ui/core/FakeHost.h"
#include "tests/support/ui/Place.h"
#include "ui/UiToolkit.h"

using namespace UI;

namespace {

using UiTestSupport::Place;

using Log = std::vector<std::string>;

Platform::Event Pointer(uint8_t kind, float x, float y, uint8_t type = Platform::PointerType::Mouse) {
    Platform::Event e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.pointerType = type;
    return e;
}

// One panel (sort order `order`) whose document holds `box` at (x, y, 100, 100).
struct Screen {
    Screen(float order, float x, float y) {
        settings = PanelSettings::Create();
        settings->scaleMode = 0;
        settings->sortOrder = order;
        document.SetPanelSettings(settings);
        box = MakeVisualElement();
        box->SetName("box");
        Place(*box, x, y, 100, 100);
        document.RootVisualElement()->Add(box);
    }
    std::shared_ptr<PanelSettings> settings;
    UIDocument document;
    std::shared_ptr<VisualElement> box;
};

class PointerTest : public ::testing::Test {
protected:
    void SetUp() override { UiToolkit::Initialize(host); }
    void TearDown() override { UiToolkit::Shutdown(); }
    void Frame(double time) {
        host.time = time;
        UiToolkit::Layout();
    }
    UiTest::FakeHost host;
};

}  // namespace

TEST_F(PointerTest, PressesCloseInTimeAndPlaceCountUpClicks) {
    Screen screen(0, 0, 0);
    std::vector<int32_t> counts;
    screen.box->RegisterCallback<ClickEvent>([&](ClickEvent& e) { counts.push_back(e.clickCount); });
    auto press = [&](double time, float x) {
        Frame(time);
        UiToolkit::DispatchEvent(Pointer(Platform::EventKind::PointerDown, x, 10));
        UiToolkit::DispatchEvent(Pointer(Platform::EventKind::PointerUp, x, 10));
    };
    press(0, 10);
    press(0.375, 15);  // 5 units away, within 0.5 s
    press(0.75, 15);
    press(1.25, 15);  // 0.5 s later: a new series
    press(1.5, 23);  // 8 units away: a new series
    EXPECT_EQ(counts, (std::vector<int32_t>{1, 2, 3, 1, 1}));
}

TEST_F(PointerTest, ATouchThatDragsNeitherClicksNorMovesTheFocus) {
    Screen screen(0, 0, 0);
    screen.box->focusable = true;
    Frame(0);
    int clicks = 0;
    screen.box->RegisterCallback<ClickEvent>([&](ClickEvent&) { ++clicks; });
    const auto touch = Platform::PointerType::Touch;
    UiToolkit::DispatchEvent(Pointer(Platform::EventKind::PointerDown, 10, 10, touch));
    UiToolkit::DispatchEvent(Pointer(Platform::EventKind::PointerMove, 21, 10, touch));
    UiToolkit::DispatchEvent(Pointer(Platform::EventKind::PointerUp, 21, 10, touch));
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(screen.settings->GetPanel()->GetFocusController()->FocusedElement(), nullptr);

    UiToolkit::DispatchEvent(Pointer(Platform::EventKind::PointerDown, 10, 10, touch));
    UiToolkit::DispatchEvent(Pointer(Platform::EventKind::PointerUp, 12, 10, touch));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(screen.settings->GetPanel()->GetFocusController()->FocusedElement(), screen.box.get());
    EXPECT_FALSE(screen.box->PseudoStateBits() & PseudoStates::Hover);  // a lifted touch leaves
}

TEST_F(PointerTest, CancellingACapturedPointerSendsCancelThenCaptureOutThenOutAndLeave) {
    Screen screen(0, 0, 0);
    Frame(0);
    Log seen;
    auto& box = *screen.box;
    box.RegisterCallback<PointerCancelEvent>([&](PointerCancelEvent&) { seen.push_back("cancel"); });
    box.RegisterCallback<PointerCaptureOutEvent>([&](PointerCaptureOutEvent&) { seen.push_back("captureOut"); });
    box.RegisterCallback<PointerOutEvent>([&](PointerOutEvent&) { seen.push_back("out"); });
    box.RegisterCallback<PointerLeaveEvent>([&](PointerLeaveEvent& e) {
        if (e.target == &box) seen.push_back("leave");
    });
    UiToolkit::DispatchEvent(Pointer(Platform::EventKind::PointerDown, 10, 10));
    box.CapturePointer(0);
    seen.clear();
    UiToolkit::DispatchEvent(Pointer(Platform::EventKind::PointerCancel, 10, 10));
    EXPECT_EQ(seen, (Log{"cancel", "captureOut", "out", "leave"}));
    EXPECT_FALSE(box.HasPointerCapture(0));
}

TEST_F(PointerTest, TheTopmostPanelGetsThePointerAndTheOtherSeesItLeave) {
    Screen below(10, 0, 0), above(20, 50, 0);
    Frame(0);
    Log seen;
    below.box->RegisterCallback<PointerLeaveEvent>([&](PointerLeaveEvent&) { seen.push_back("below:leave"); });
    above.box->RegisterCallback<PointerEnterEvent>([&](PointerEnterEvent&) { seen.push_back("above:enter"); });
    below.box->RegisterCallback<PointerMoveEvent>([&](PointerMoveEvent&) { seen.push_back("below:move"); });
    above.box->RegisterCallback<PointerMoveEvent>([&](PointerMoveEvent&) { seen.push_back("above:move"); });
    UiToolkit::DispatchEvent(Pointer(Platform::EventKind::PointerMove, 20, 10));
    UiToolkit::DispatchEvent(Pointer(Platform::EventKind::PointerMove, 60, 10));  // both boxes lie here
    EXPECT_EQ(seen, (Log{"below:move", "below:leave", "above:enter", "above:move"}));
}

TEST_F(PointerTest, APanelPaintedIntoATextureTakesNoScreenInput) {
    Screen screen(0, 0, 0);
    screen.settings->targetTexture = std::make_shared<int>(0);
    Frame(0);
    Platform::Event wheel = Pointer(Platform::EventKind::Wheel, 10, 10);
    wheel.wheelY = 1;
    EXPECT_FALSE(UiToolkit::DispatchEvent(wheel));
    EXPECT_FALSE(UiToolkit::DispatchEvent(Pointer(Platform::EventKind::PointerDown, 10, 10)));
}

TEST_F(PointerTest, TheWheelGoesToTheElementUnderThePointerWithItsVerticalAmountNegated) {
    Screen screen(0, 0, 0);
    Frame(0);
    Vector3 delta;
    screen.box->RegisterCallback<WheelEvent>([&](WheelEvent& e) { delta = e.delta; });
    Platform::Event wheel = Pointer(Platform::EventKind::Wheel, 10, 10);
    wheel.wheelX = 0.5f;
    wheel.wheelY = 2;
    EXPECT_TRUE(UiToolkit::DispatchEvent(wheel));
    EXPECT_FLOAT_EQ(delta.x, 0.5f);
    EXPECT_FLOAT_EQ(delta.y, -2);
}

TEST_F(PointerTest, DetachingTheHoveredElementStillLetsItsAncestorsLoseTheirHover) {
    Screen screen(0, 0, 0);
    auto child = MakeVisualElement();
    Place(*child, 0, 0, 50, 50);
    screen.box->Add(child);
    Frame(0);
    UiToolkit::DispatchEvent(Pointer(Platform::EventKind::PointerMove, 10, 10));
    ASSERT_TRUE(child->PseudoStateBits() & PseudoStates::Hover);
    ASSERT_TRUE(screen.box->PseudoStateBits() & PseudoStates::Hover);
    child->RemoveFromHierarchy();
    EXPECT_FALSE(child->PseudoStateBits() & PseudoStates::Hover);
    Frame(0.25);  // no rectangle changed: no hover refresh
    int enters = 0;
    screen.box->RegisterCallback<PointerEnterEvent>([&](PointerEnterEvent&) { ++enters; });
    UiToolkit::DispatchEvent(Pointer(Platform::EventKind::PointerMove, 60, 60));  // still over the box
    EXPECT_EQ(enters, 0);
    UiToolkit::DispatchEvent(Pointer(Platform::EventKind::PointerMove, 500, 500));
    EXPECT_FALSE(screen.box->PseudoStateBits() & PseudoStates::Hover);
}

TEST_F(PointerTest, AHeldGamepadDirectionMovesAtOnceAfterHalfASecondAndThenEveryTenth) {
    Screen screen(0, 0, 0);
    Platform::GamepadState pad;
    pad.connected = true;
    pad.values[21] = 1;  // d-pad right
    host.pads.push_back(pad);
    std::vector<double> moves;
    // Nothing is focused: navigation goes to the panel root.
    screen.settings->GetPanel()->GetRoot()->RegisterCallback<NavigationMoveEvent>([&](NavigationMoveEvent& e) {
        EXPECT_EQ(e.direction, NavigationDirection::Right);
        EXPECT_EQ(e.deviceType, NavigationDeviceType::Other);
        moves.push_back(host.time);
    });
    for (int frame = 0; frame <= 32; ++frame) Frame(frame / 32.0);  // every 31.25 ms, exact in binary
    EXPECT_EQ(moves, (std::vector<double>{0, 0.5, 0.625, 0.75, 0.875, 1.0}));

    int submits = 0;
    screen.settings->GetPanel()->GetRoot()->RegisterCallback<NavigationSubmitEvent>(
        [&](NavigationSubmitEvent&) { ++submits; });
    host.pads[0].values[21] = 0;
    host.pads[0].values[6] = 1;  // south button: one submit per press
    Frame(2);
    Frame(3);
    EXPECT_EQ(submits, 1);
}
