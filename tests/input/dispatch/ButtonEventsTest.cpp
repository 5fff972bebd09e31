// A DefineButton2 button under the pointer: its over and down states and its condition
// actions, from host pointer events through the application.

#include "display/stage/Stage.h"
#include "tests/input/dispatch/MovieInputFixture.h"

namespace {

namespace Kind = Platform::EventKind;

// Shapes 1 (up and hit), 2 (over) and 3 (down) over the top-left 100 x 100 pixels; the
// button traces "pressed" on its press and "released" on its release.
std::vector<uint8_t> ButtonMovie(bool trackAsMenu = false) {
    return MovieInputBytes([&](TestSwf::TagStream& tags) {
        tags.DefineShape(1, {0, Px(100), 0, Px(100)}, {255, 0, 0, 255});
        tags.DefineShape(2, {0, Px(100), 0, Px(100)}, {0, 255, 0, 255});
        tags.DefineShape(3, {0, Px(100), 0, Px(100)}, {0, 0, 255, 255});
        TestSwf::Button2 button;
        button.id = 10;
        button.trackAsMenu = trackAsMenu;
        button.records = {TestSwf::ButtonRecord{.states = 0x1, .characterId = 1, .depth = 1},
                          TestSwf::ButtonRecord{.states = 0x2, .characterId = 2, .depth = 2},
                          TestSwf::ButtonRecord{.states = 0x4, .characterId = 3, .depth = 3},
                          TestSwf::ButtonRecord{.states = 0x8, .characterId = 1, .depth = 4}};
        button.actions = {TestSwf::ButtonCondAction{.conditions = 0x004, .actions = TraceActions("pressed")},
                          TestSwf::ButtonCondAction{.conditions = 0x008, .actions = TraceActions("released")},
                          TestSwf::ButtonCondAction{.conditions = 0x040, .actions = TraceActions("outside")}};
        tags.Add(TestSwf::TagCode::DefineButton2, TestSwf::DefineButton2Body(button));
        tags.PlaceObject2(TestSwf::Place{.depth = 1, .characterId = 10, .name = "btn"});
    });
}

TEST_F(MovieInput, AButtonShowsOverAndDownAndRunsItsReleaseActions) {
    Start(ButtonMovie());
    ButtonObject* button = FirstButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->currentState, ButtonObject::StateUp);

    Frame({Mouse(Kind::PointerMove, 50, 50)});
    EXPECT_EQ(button->currentState, ButtonObject::StateOver);
    EXPECT_EQ(Input().hoverTarget, button);

    Frame({Mouse(Kind::PointerDown, 50, 50)});
    EXPECT_EQ(button->currentState, ButtonObject::StateDown);
    EXPECT_EQ(traces, std::vector<std::string>{"pressed"});

    Frame({Mouse(Kind::PointerUp, 50, 50)});
    EXPECT_EQ(button->currentState, ButtonObject::StateOver);
    EXPECT_EQ(traces, (std::vector<std::string>{"pressed", "released"}));

    Frame({Mouse(Kind::PointerMove, 150, 150)});
    EXPECT_EQ(button->currentState, ButtonObject::StateUp);
    EXPECT_EQ(Input().hoverTarget, Runtime().stage) << "nothing else lies there";
}

TEST_F(MovieInput, AClickWithinOneFrameStillPressesAndReleases) {
    Start(ButtonMovie());
    Frame({Mouse(Kind::PointerMove, 20, 20), Mouse(Kind::PointerDown, 20, 20), Mouse(Kind::PointerUp, 20, 20)});
    EXPECT_EQ(traces, (std::vector<std::string>{"pressed", "released"}));
    EXPECT_EQ(FirstButton()->currentState, ButtonObject::StateOver);
}

TEST_F(MovieInput, ReleasingOutsideTheButtonRunsItsOutsideActions) {
    Start(ButtonMovie());
    ButtonObject* button = FirstButton();
    Frame({Mouse(Kind::PointerMove, 50, 50), Mouse(Kind::PointerDown, 50, 50)});
    Frame({Mouse(Kind::PointerMove, 150, 150)});
    // Dragged out while pressed: the pressed button leaves its down state; an AVM1
    // button (it refills its states) shows over without the pointer over it.
    EXPECT_EQ(button->currentState, ButtonObject::StateOver);
    EXPECT_EQ(button->overFlag, 0);
    Frame({Mouse(Kind::PointerUp, 150, 150)});
    EXPECT_EQ(traces, (std::vector<std::string>{"pressed", "outside"}));
    EXPECT_EQ(button->currentState, ButtonObject::StateUp);
}

TEST_F(MovieInput, PressingBesideTheButtonRunsNothing) {
    Start(ButtonMovie());
    Frame({Mouse(Kind::PointerMove, 150, 50), Mouse(Kind::PointerDown, 150, 50)});
    Frame({Mouse(Kind::PointerUp, 150, 50)});
    EXPECT_TRUE(traces.empty());
    EXPECT_EQ(FirstButton()->currentState, ButtonObject::StateUp);
}

TEST_F(MovieInput, LosingTheWindowFocusLetsAPressedButtonGo) {
    Start(ButtonMovie());
    ButtonObject* button = FirstButton();
    Frame({Mouse(Kind::PointerMove, 50, 50), Mouse(Kind::PointerDown, 50, 50)});
    ASSERT_EQ(button->currentState, ButtonObject::StateDown);
    Platform::Event lost;
    lost.kind = Kind::FocusLost;
    Frame({lost});
    EXPECT_FALSE(Input().HasFocus());
    EXPECT_EQ(button->currentState, ButtonObject::StateUp);
    EXPECT_FALSE(Input().IsButtonDown());
    EXPECT_EQ(Input().pressTarget, nullptr);
}

TEST_F(MovieInput, TheWheelReachesTheMovieAsARoundedStep) {
    Start(ButtonMovie());
    std::vector<std::pair<std::u16string, double>> heard;
    Runtime().avm1ListenerBroadcast = [&](std::u16string_view object, std::u16string_view method,
                                          const std::vector<double>& args) {
        if (method == u"onMouseWheel") heard.emplace_back(std::u16string(object), args.empty() ? 0 : args[0]);
    };
    std::vector<float> wheels;
    Input().Wheel.Add([&](float amount) { wheels.push_back(amount); });
    Platform::Event wheel = Mouse(Kind::Wheel, 50, 50);
    for (float notches : {0.3f, -0.2f, 2.6f}) {
        wheel.wheelY = notches;
        Frame({Mouse(Kind::PointerMove, 50, 50), wheel});
    }
    wheel.wheelY = 0;
    Frame({wheel});
    EXPECT_EQ(wheels, (std::vector<float>{0.3f, -0.2f, 2.6f}));
    const std::vector<std::pair<std::u16string, double>> expected = {{u"Mouse", 1}, {u"Mouse", -1}, {u"Mouse", 3}};
    EXPECT_EQ(heard, expected);
}

TEST_F(MovieInput, MouseBroadcastsReachTheListenerHookInOrder) {
    Start(ButtonMovie());
    std::vector<std::u16string> methods;
    Runtime().avm1ListenerBroadcast = [&](std::u16string_view, std::u16string_view method, const std::vector<double>&) {
        methods.emplace_back(method);
    };
    Frame({Mouse(Kind::PointerMove, 150, 150)});
    Frame({Mouse(Kind::PointerDown, 150, 150), Mouse(Kind::PointerUp, 150, 150)});
    const std::vector<std::u16string> expected = {u"onMouseMove", u"onMouseDown", u"onMouseUp"};
    EXPECT_EQ(methods, expected);
}

}  // namespace
