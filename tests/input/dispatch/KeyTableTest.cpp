// SDL key events, named by the window layer's own table, reach the movie as Flash key
// codes and characters.

#include <SDL.h>

#include "display/stage/Stage.h"
#include "host/linux/LinuxInput.h"
#include "tests/input/dispatch/MovieInputFixture.h"

namespace {

namespace Kind = Platform::EventKind;

// The key event the window layer makes of an SDL key (without a layout: positional).
Platform::Event SdlKey(bool down, SDL_Scancode scancode, SDL_Keycode sym, bool numLock = false) {
    const LinuxInput::KeyIdentity identity = LinuxInput::IdentifyKey(scancode, sym, numLock);
    const LinuxInput::KeyPlacement placement =
        LinuxInput::PlaceKey(identity.virtualKey, identity.extended, scancode == SDL_SCANCODE_RSHIFT);
    Platform::Event event;
    event.kind = down ? Kind::KeyDown : Kind::KeyUp;
    event.keyCode = placement.keyCode;
    event.keyLocation = placement.keyLocation;
    event.keyName = identity.name;
    return event;
}

Platform::Event Typed(uint32_t codePoint) {
    Platform::Event event;
    event.kind = Kind::Character;
    event.codePoint = codePoint;
    return event;
}

class MovieKeys : public MovieInput {
protected:
    void StartWithRecorder() {
        Start(MovieInputBytes([](TestSwf::TagStream&) {}));
        Input().KeyEvent.Add([this](const SwfKeyEventData& e) { keys.push_back(e); });
    }
    std::vector<SwfKeyEventData> keys;
};

TEST_F(MovieKeys, SdlKeysGiveFlashKeyCodesAndCharacters) {
    StartWithRecorder();
    struct Case {
        const char* what;
        SDL_Scancode scancode;
        SDL_Keycode sym;
        bool shift;
        uint32_t typed;  // the text event SDL sends after the key, 0 for none
        int32_t keyCode;
        int32_t charCode;
    };
    const Case cases[] = {
        {"a", SDL_SCANCODE_A, SDLK_a, false, 'a', 65, 97},
        {"shift a", SDL_SCANCODE_A, SDLK_a, true, 'A', 65, 65},
        {"z without text", SDL_SCANCODE_Z, SDLK_z, false, 0, 90, 122},
        {"1", SDL_SCANCODE_1, SDLK_1, false, '1', 49, 49},
        {"shift 1", SDL_SCANCODE_1, SDLK_1, true, '!', 49, 33},
        {"shift 1 without text", SDL_SCANCODE_1, SDLK_1, true, 0, 49, 33},
        {"0", SDL_SCANCODE_0, SDLK_0, false, '0', 48, 48},
        {"left", SDL_SCANCODE_LEFT, SDLK_LEFT, false, 0, 37, 0},
        {"up", SDL_SCANCODE_UP, SDLK_UP, false, 0, 38, 0},
        {"right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, false, 0, 39, 0},
        {"down", SDL_SCANCODE_DOWN, SDLK_DOWN, false, 0, 40, 0},
        {"F1", SDL_SCANCODE_F1, SDLK_F1, false, 0, 112, 0},
        {"F10", SDL_SCANCODE_F10, SDLK_F10, false, 0, 121, 0},
        {"F12", SDL_SCANCODE_F12, SDLK_F12, false, 0, 123, 0},
        {"left shift", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false, 0, 16, 0},
        {"right shift", SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, false, 0, 16, 0},
        {"left control", SDL_SCANCODE_LCTRL, SDLK_LCTRL, false, 0, 17, 0},
        {"left alt", SDL_SCANCODE_LALT, SDLK_LALT, false, 0, 18, 0},
        {"enter", SDL_SCANCODE_RETURN, SDLK_RETURN, false, 13, 13, 13},
        {"escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, false, 27, 27, 27},
        {"backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, false, 8, 8, 8},
        {"space", SDL_SCANCODE_SPACE, SDLK_SPACE, false, ' ', 32, 32},
        {"slash", SDL_SCANCODE_SLASH, SDLK_SLASH, false, '/', 191, 47},
        {"shift minus", SDL_SCANCODE_MINUS, SDLK_MINUS, true, '_', 189, 95},
        {"keypad 1", SDL_SCANCODE_KP_1, SDLK_KP_1, false, '1', 97, 49},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        keys.clear();
        std::vector<Platform::Event> down;
        if (c.shift) down.push_back(SdlKey(true, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT));
        down.push_back(SdlKey(true, c.scancode, c.sym));
        if (c.typed != 0) down.push_back(Typed(c.typed));
        Frame(down);
        std::vector<Platform::Event> up{SdlKey(false, c.scancode, c.sym)};
        if (c.shift) up.push_back(SdlKey(false, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT));
        Frame(up);

        // Shift's own records, when held, come in the keyboard's key order.
        std::vector<SwfKeyEventData> own;
        for (const SwfKeyEventData& e : keys)
            if (!c.shift || e.keyCode != 16) own.push_back(e);
        ASSERT_EQ(keys.size(), c.shift ? 4u : 2u);
        ASSERT_EQ(own.size(), 2u);
        const SwfKeyEventData& pressed = own[0];
        EXPECT_TRUE(pressed.down);
        EXPECT_EQ(pressed.keyCode, c.keyCode);
        EXPECT_EQ(pressed.charCode, c.charCode);
        EXPECT_TRUE(pressed.userInitiated);
        const SwfKeyEventData& released = own[1];
        EXPECT_FALSE(released.down);
        EXPECT_EQ(released.keyCode, c.keyCode);
        EXPECT_FALSE(Input().IsKeyDown(c.keyCode));
    }
}

TEST_F(MovieKeys, BothShiftKeysHoldCodeSixteenUntilTheLastGoesUp) {
    StartWithRecorder();
    Frame({SdlKey(true, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT), SdlKey(true, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT)});
    Frame({SdlKey(false, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT)});
    EXPECT_TRUE(Input().IsKeyDown(16));
    Frame({SdlKey(false, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT)});
    EXPECT_FALSE(Input().IsKeyDown(16));
    std::vector<std::pair<int32_t, bool>> seen;
    for (const SwfKeyEventData& e : keys) seen.emplace_back(e.keyCode, e.down);
    // The second Shift repeats nothing new for the movie but is still a key-down.
    const std::vector<std::pair<int32_t, bool>> expected = {{16, true}, {16, true}, {16, false}};
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(keys[0].repeat);
}

TEST_F(MovieKeys, AKeyPressedAndReleasedInOneFrameGivesDownThenUp) {
    StartWithRecorder();
    Frame({SdlKey(true, SDL_SCANCODE_Q, SDLK_q), Typed('q'), SdlKey(false, SDL_SCANCODE_Q, SDLK_q)});
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_TRUE(keys[0].down);
    EXPECT_EQ(keys[0].charCode, 'q');
    EXPECT_FALSE(keys[1].down);
    EXPECT_EQ(Input().lastKeyCode, 81);
}

TEST_F(MovieKeys, AHeldKeyRepeatsAfterTheDelayAndFocusLossReleasesIt) {
    StartWithRecorder();
    Frame({SdlKey(true, SDL_SCANCODE_RIGHT, SDLK_RIGHT)});
    for (int i = 0; i < 40; ++i) Frame({});  // 40 frames of 1/60 s: past the half-second delay
    size_t repeats = 0;
    for (const SwfKeyEventData& e : keys) repeats += e.down && e.repeat ? 1 : 0;
    EXPECT_GE(repeats, 3u);
    EXPECT_LE(repeats, 8u);

    keys.clear();
    Platform::Event lost;
    lost.kind = Kind::FocusLost;
    Frame({lost});
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_FALSE(keys[0].down);
    EXPECT_EQ(keys[0].keyCode, 39);
    EXPECT_FALSE(Input().IsKeyDown(39));
}

TEST_F(MovieKeys, ABlockedCodeIsReleasedAndStaysSilentUntilPressedAgain) {
    StartWithRecorder();
    Frame({SdlKey(true, SDL_SCANCODE_A, SDLK_a)});
    Input().SetKeyBlocked(65, true);
    Frame({});
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_FALSE(keys[1].down);
    Input().SetKeyBlocked(65, false);
    Frame({});
    EXPECT_EQ(keys.size(), 2u) << "still held since the block";
    Frame({SdlKey(false, SDL_SCANCODE_A, SDLK_a)});
    Frame({SdlKey(true, SDL_SCANCODE_A, SDLK_a)});
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_TRUE(keys[2].down);
}

TEST_F(MovieKeys, KeyDownsReachButtonKeyConditions) {
    Start(MovieInputBytes([](TestSwf::TagStream& tags) {
        tags.DefineShape(1, {0, Px(10), 0, Px(10)}, {255, 0, 0, 255});
        TestSwf::Button2 button;
        button.id = 10;
        button.records = {TestSwf::ButtonRecord{.states = 0xF, .characterId = 1, .depth = 1}};
        // Key condition 1 is the left arrow; 'x' is its own character.
        button.actions = {TestSwf::ButtonCondAction{.keyCode = 1, .actions = TraceActions("left")},
                          TestSwf::ButtonCondAction{.keyCode = 'x', .actions = TraceActions("x")}};
        tags.Add(TestSwf::TagCode::DefineButton2, TestSwf::DefineButton2Body(button));
        tags.PlaceObject2(TestSwf::Place{.depth = 1, .characterId = 10});
    }));
    Frame({SdlKey(true, SDL_SCANCODE_LEFT, SDLK_LEFT)});
    Frame({SdlKey(false, SDL_SCANCODE_LEFT, SDLK_LEFT)});
    Frame({SdlKey(true, SDL_SCANCODE_X, SDLK_x), Typed('x')});
    Frame({SdlKey(false, SDL_SCANCODE_X, SDLK_x)});
    Frame({SdlKey(true, SDL_SCANCODE_Y, SDLK_y), Typed('y')});
    EXPECT_EQ(traces, (std::vector<std::string>{"left", "x"}));
}

TEST_F(MovieKeys, TabMovesTheFocusThroughTheButtonsAndShiftTabBack) {
    Start(MovieInputBytes([](TestSwf::TagStream& tags) {
        tags.DefineShape(1, {0, Px(10), 0, Px(10)}, {255, 0, 0, 255});
        TestSwf::Button2 button;
        button.id = 10;
        button.records = {TestSwf::ButtonRecord{.states = 0xF, .characterId = 1, .depth = 1}};
        tags.Add(TestSwf::TagCode::DefineButton2, TestSwf::DefineButton2Body(button));
        tags.PlaceObject2(TestSwf::Place{.depth = 1, .characterId = 10, .name = "first"});
        tags.PlaceObject2(TestSwf::Place{.depth = 2, .characterId = 10,
                                         .matrix = TestSwf::Matrix{.translateX = Px(50)}, .name = "second"});
    }));
    Stage* stage = Runtime().stage;
    auto press = [&](bool shift) {
        std::vector<Platform::Event> down;
        if (shift) down.push_back(SdlKey(true, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT));
        down.push_back(SdlKey(true, SDL_SCANCODE_TAB, SDLK_TAB));
        down.push_back(Typed(9));
        Frame(down);
        std::vector<Platform::Event> up{SdlKey(false, SDL_SCANCODE_TAB, SDLK_TAB)};
        if (shift) up.push_back(SdlKey(false, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT));
        Frame(up);
        DisplayObject* focus = stage->GetFocus();
        return focus && focus->name ? std::string(focus->name->begin(), focus->name->end()) : std::string();
    };
    EXPECT_EQ(press(false), "first");
    EXPECT_EQ(press(false), "second");
    EXPECT_EQ(press(true), "first");
}

}  // namespace
