#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/Application.h"
#include "host/Event.h"
#include "host/linux/LinuxHost.h"

namespace {

using namespace Platform;

class RecordingApplication final : public Application {
public:
    bool Initialize(Host&, const std::vector<std::string>&) override { return true; }
    void HandleEvent(const Event& event) override { events.push_back(event); }
    void Frame() override {}
    void AfterPresent() override {}
    void RenderAudio(float*, int) override {}
    void Shutdown() override {}
    std::vector<Event> events;
};

// An offscreen main window whose queue the tests fill with SDL events; the host pumps
// them and the recording application keeps what it is handed.
class EventTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        host_.SetModes(Modes());
        if (!host_.CreateMainWindow(320, 240)) GTEST_SKIP() << "no offscreen window: " << SDL_GetError();
        host_.SetApplication(&app_);
        host_.PumpEvents();  // whatever the window itself announced
        app_.events.clear();
        SDL_SetModState(KMOD_NONE);
    }
    void TearDown() override { SDL_SetModState(KMOD_NONE); }
    virtual HostModes Modes() { return {}; }

    std::vector<Event> Translate(SDL_Event event) {
        app_.events.clear();
        EXPECT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        host_.PumpEvents();
        return app_.events;
    }
    SDL_Event WindowEvent(SDL_WindowEventID id, int32_t data1 = 0, int32_t data2 = 0) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = host_.WindowId();
        event.window.event = static_cast<Uint8>(id);
        event.window.data1 = data1;
        event.window.data2 = data2;
        return event;
    }
    SDL_Event Key(bool down, SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod, bool repeat = false) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = host_.WindowId();
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat ? 1 : 0;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = sym;
        event.key.keysym.mod = mod;
        return event;
    }

    LinuxHost host_;
    RecordingApplication app_;
};

TEST_F(EventTest, KeysCarryTheirPhysicalNameCodeLocationAndModifiers) {
    struct Case {
        const char* what;
        bool down;
        SDL_Scancode scancode;
        SDL_Keycode sym;
        Uint16 mod;
        bool repeat;
        uint8_t kind;
        uint32_t keyCode;
        uint8_t location;
        const char* keyName;
        uint32_t modifiers;
        bool repeatFlag;
    } cases[] = {
        {"right Shift", true, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, KMOD_RSHIFT, false, EventKind::KeyDown, 16,
         KeyLocation::Right, "ShiftRight", ModifierFlags::Shift, false},
        {"keypad 7, Num Lock off", true, SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NONE, false, EventKind::KeyDown, 0x24,
         KeyLocation::Numpad, "Numpad7", 0, false},
        {"keypad 7, Num Lock on", true, SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NUM, false, EventKind::KeyDown, 0x67,
         KeyLocation::Numpad, "Numpad7", ModifierFlags::NumLock, false},
        {"Home", true, SDL_SCANCODE_HOME, SDLK_HOME, KMOD_NONE, false, EventKind::KeyDown, 0x24,
         KeyLocation::Standard, "Home", 0, false},
        {"held A repeats", true, SDL_SCANCODE_A, SDLK_a, KMOD_CAPS, true, EventKind::KeyDown, 'A',
         KeyLocation::Standard, "KeyA", ModifierFlags::CapsLock, true},
        {"AZERTY A key", false, SDL_SCANCODE_Q, SDLK_a, KMOD_NONE, false, EventKind::KeyUp, 'A',
         KeyLocation::Standard, "KeyQ", 0, false},
        {"left Windows key", true, SDL_SCANCODE_LGUI, SDLK_LGUI, KMOD_LGUI, false, EventKind::KeyDown, 15,
         KeyLocation::Left, "MetaLeft", ModifierFlags::Meta, false},
        {"right Alt up", false, SDL_SCANCODE_RALT, SDLK_RALT, KMOD_NONE, false, EventKind::KeyUp, 18,
         KeyLocation::Right, "AltRight", 0, false},
        {"right Control with Shift", true, SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_RCTRL | KMOD_LSHIFT, false,
         EventKind::KeyDown, 17, KeyLocation::Right, "ControlRight", ModifierFlags::Control | ModifierFlags::Shift,
         false},
        {"F13 has no name", true, SDL_SCANCODE_F13, SDLK_F13, KMOD_NONE, false, EventKind::KeyDown, 0x7C,
         KeyLocation::Standard, "", 0, false},
        {"a key up is never a repeat", false, SDL_SCANCODE_B, SDLK_b, KMOD_NONE, true, EventKind::KeyUp, 'B',
         KeyLocation::Standard, "KeyB", 0, false},
        {"Enter up with Alt", false, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, false, EventKind::KeyUp, 13,
         KeyLocation::Standard, "Enter", ModifierFlags::Alt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Event> events = Translate(Key(c.down, c.scancode, c.sym, c.mod, c.repeat));
        ASSERT_EQ(events.size(), 1u);
        const Event& e = events[0];
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.keyCode, c.keyCode);
        EXPECT_EQ(e.keyLocation, c.location);
        EXPECT_EQ(e.keyName, c.keyName);
        EXPECT_EQ(e.modifiers, c.modifiers);
        EXPECT_EQ(e.repeat != 0, c.repeatFlag);
        EXPECT_EQ(e.reservedKeyFlag, 0);
        EXPECT_EQ(e.keyText, "");
        EXPECT_EQ(e.codePoint, 0u);
    }
}

TEST_F(EventTest, ControlKeysAlsoTypeTheirCharacterAfterTheKeyDown) {
    struct Case {
        SDL_Scancode scancode;
        SDL_Keycode sym;
        Uint16 mod;
        uint32_t codePoint;  // 0: no character
    } cases[] = {
        {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_NONE, 0x08},
        {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_LCTRL, 0x7F},
        {SDL_SCANCODE_TAB, SDLK_TAB, KMOD_NONE, 0x09},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, 0x0D},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_RCTRL, 0x0A},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, 0x1B},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_LALT, 0},  // Alt: a shortcut, no text
        {SDL_SCANCODE_A, SDLK_a, KMOD_NONE, 0},  // printable keys type through text events
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scancode);
        std::vector<Event> events = Translate(Key(true, c.scancode, c.sym, c.mod));
        ASSERT_EQ(events.size(), c.codePoint ? 2u : 1u);
        EXPECT_EQ(events[0].kind, EventKind::KeyDown);
        if (c.codePoint) {
            EXPECT_EQ(events[1].kind, EventKind::Character);
            EXPECT_EQ(events[1].codePoint, c.codePoint);
            EXPECT_EQ(events[1].modifiers, events[0].modifiers);
        }
    }
    // Releasing types nothing.
    EXPECT_EQ(Translate(Key(false, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE)).size(), 1u);
}

TEST_F(EventTest, AltEnterAndAltF4AreWindowCommandsNotKeys) {
    EXPECT_TRUE(Translate(Key(true, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT)).empty());
    EXPECT_TRUE(Translate(Key(true, SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_RALT)).empty());
    EXPECT_FALSE(host_.QuitRequested());
    EXPECT_TRUE(Translate(Key(true, SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT)).empty());
    EXPECT_TRUE(host_.QuitRequested());
}

TEST_F(EventTest, TypedTextBecomesOneCharacterPerScalarValue) {
    SDL_SetModState(KMOD_LSHIFT);
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = host_.WindowId();
    std::strcpy(event.text.text, "\xC3\xA9\xF0\x9F\x98\x80z");  // é, U+1F600, z
    std::vector<Event> events = Translate(event);
    ASSERT_EQ(events.size(), 3u);
    const uint32_t expected[] = {0xE9, 0x1F600, 'z'};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(events[i].kind, EventKind::Character);
        EXPECT_EQ(events[i].codePoint, expected[i]);
        EXPECT_EQ(events[i].modifiers, uint32_t{ModifierFlags::Shift});
    }
    // A text buffer filled to the last byte without a terminator is read within bounds.
    std::memset(event.text.text, 'q', sizeof event.text.text);
    EXPECT_EQ(Translate(event).size(), sizeof event.text.text);
}

TEST_F(EventTest, MouseButtonsMovesAndLeavingBecomePointerEvents) {
    SDL_SetModState(static_cast<SDL_Keymod>(KMOD_LCTRL | KMOD_CAPS));
    const uint32_t modifiers = ModifierFlags::Control | ModifierFlags::CapsLock;

    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.windowID = host_.WindowId();
    move.motion.x = 17;
    move.motion.y = -4;  // outside the window while captured
    std::vector<Event> events = Translate(move);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, EventKind::PointerMove);
    EXPECT_EQ(events[0].pointerType, PointerType::Mouse);
    EXPECT_EQ(events[0].pointerId, 0);
    EXPECT_FLOAT_EQ(events[0].x, 17.0f);
    EXPECT_FLOAT_EQ(events[0].y, -4.0f);
    EXPECT_EQ(events[0].button, 0);
    EXPECT_FLOAT_EQ(events[0].pressure, 1.0f);
    EXPECT_EQ(events[0].modifiers, modifiers);

    struct Case {
        bool down;
        Uint8 sdlButton;
        int32_t button;  // -1: no event
    } cases[] = {
        {true, SDL_BUTTON_LEFT, 0}, {false, SDL_BUTTON_LEFT, 0}, {true, SDL_BUTTON_RIGHT, 1},
        {false, SDL_BUTTON_MIDDLE, 2}, {true, SDL_BUTTON_X1, -1}, {false, SDL_BUTTON_X2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.sdlButton) << (c.down ? " down" : " up"));
        SDL_Event press{};
        press.type = c.down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        press.button.windowID = host_.WindowId();
        press.button.button = c.sdlButton;
        press.button.state = c.down ? SDL_PRESSED : SDL_RELEASED;
        press.button.clicks = 2;  // a double click is still one press
        press.button.x = 40;
        press.button.y = 30;
        events = Translate(press);
        if (c.button < 0) {
            EXPECT_TRUE(events.empty());
            continue;
        }
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, c.down ? EventKind::PointerDown : EventKind::PointerUp);
        EXPECT_EQ(events[0].button, c.button);
        EXPECT_FLOAT_EQ(events[0].x, 40.0f);
        EXPECT_FLOAT_EQ(events[0].y, 30.0f);
        EXPECT_EQ(events[0].pointerType, PointerType::Mouse);
        EXPECT_EQ(events[0].modifiers, modifiers);
    }

    events = Translate(WindowEvent(SDL_WINDOWEVENT_LEAVE));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, EventKind::PointerLeave);
}

TEST_F(EventTest, TouchContactsComeFromFingersNotFromTheirMouseCopies) {
    SDL_Event copy{};
    copy.type = SDL_MOUSEBUTTONDOWN;
    copy.button.which = SDL_TOUCH_MOUSEID;
    copy.button.button = SDL_BUTTON_LEFT;
    EXPECT_TRUE(Translate(copy).empty());
    copy.type = SDL_MOUSEMOTION;
    copy.motion.which = SDL_TOUCH_MOUSEID;
    EXPECT_TRUE(Translate(copy).empty());

    const float width = static_cast<float>(host_.GetWindowWidth());
    const float height = static_cast<float>(host_.GetWindowHeight());
    struct Case {
        Uint32 type;
        uint8_t kind;
    } cases[] = {{SDL_FINGERDOWN, EventKind::PointerDown},
                 {SDL_FINGERMOTION, EventKind::PointerMove},
                 {SDL_FINGERUP, EventKind::PointerUp}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        SDL_Event finger{};
        finger.type = c.type;
        finger.tfinger.touchId = 1;
        finger.tfinger.fingerId = 3;
        finger.tfinger.x = 0.5f;
        finger.tfinger.y = 0.25f;
        finger.tfinger.pressure = 0.75f;
        std::vector<Event> events = Translate(finger);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, c.kind);
        EXPECT_EQ(events[0].pointerType, PointerType::Touch);
        EXPECT_EQ(events[0].pointerId, 3);
        EXPECT_FLOAT_EQ(events[0].x, width * 0.5f);
        EXPECT_FLOAT_EQ(events[0].y, height * 0.25f);
        EXPECT_FLOAT_EQ(events[0].pressure, 0.75f);
        EXPECT_EQ(events[0].button, 0);
    }
}

TEST_F(EventTest, WheelsGiveNotchesPerDirectionAtThePointer) {
    struct Case {
        const char* what;
        float preciseX, preciseY;
        Uint32 direction;
        std::vector<std::pair<float, float>> expected;  // (wheelX, wheelY) per event
    } cases[] = {
        {"one notch away", 0, 1, SDL_MOUSEWHEEL_NORMAL, {{0, 1}}},
        {"half a notch toward", 0, -0.5f, SDL_MOUSEWHEEL_NORMAL, {{0, -0.5f}}},
        {"one notch right", 1, 0, SDL_MOUSEWHEEL_NORMAL, {{1, 0}}},
        {"both, vertical first", -2, 3, SDL_MOUSEWHEEL_NORMAL, {{0, 3}, {-2, 0}}},
        {"natural scrolling is undone", 0.25f, 1, SDL_MOUSEWHEEL_FLIPPED, {{0, -1}, {-0.25f, 0}}},
        {"nothing turned", 0, 0, SDL_MOUSEWHEEL_NORMAL, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SDL_Event wheel{};
        wheel.type = SDL_MOUSEWHEEL;
        wheel.wheel.windowID = host_.WindowId();
        wheel.wheel.preciseX = c.preciseX;
        wheel.wheel.preciseY = c.preciseY;
        wheel.wheel.x = static_cast<Sint32>(c.preciseX);
        wheel.wheel.y = static_cast<Sint32>(c.preciseY);
        wheel.wheel.direction = c.direction;
        wheel.wheel.mouseX = 12;
        wheel.wheel.mouseY = 34;
        std::vector<Event> events = Translate(wheel);
        ASSERT_EQ(events.size(), c.expected.size());
        for (size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].kind, EventKind::Wheel);
            EXPECT_FLOAT_EQ(events[i].wheelX, c.expected[i].first);
            EXPECT_FLOAT_EQ(events[i].wheelY, c.expected[i].second);
            EXPECT_FLOAT_EQ(events[i].x, 12.0f);
            EXPECT_FLOAT_EQ(events[i].y, 34.0f);
            EXPECT_EQ(events[i].pointerType, PointerType::Mouse);
        }
    }
}

TEST_F(EventTest, SizeFocusAndMinimisingKeepTheHostsViewUpToDate) {
    std::vector<Event> events = Translate(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 640, 480));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, EventKind::Resize);
    EXPECT_EQ(events[0].width, 640);
    EXPECT_EQ(events[0].height, 480);
    EXPECT_EQ(host_.GetWindowWidth(), 640);
    EXPECT_EQ(host_.GetWindowHeight(), 480);

    events = Translate(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, EventKind::FocusGained);
    EXPECT_TRUE(host_.Focused());
    events = Translate(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, EventKind::FocusLost);
    EXPECT_FALSE(host_.Focused());

    // Minimising reports an empty client area, then the minimise itself.
    events = Translate(WindowEvent(SDL_WINDOWEVENT_MINIMIZED));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, EventKind::Resize);
    EXPECT_EQ(events[0].width, 0);
    EXPECT_EQ(events[0].height, 0);
    EXPECT_EQ(events[1].kind, EventKind::Minimized);
    EXPECT_EQ(host_.GetWindowWidth(), 0);

    // Coming back reports the window's real size again, then the restore.
    SDL_Window* window = SDL_GetWindowFromID(host_.WindowId());
    int drawableWidth = 0, drawableHeight = 0;
    SDL_GL_GetDrawableSize(window, &drawableWidth, &drawableHeight);
    events = Translate(WindowEvent(SDL_WINDOWEVENT_RESTORED));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, EventKind::Resize);
    EXPECT_EQ(events[0].width, drawableWidth);
    EXPECT_EQ(events[0].height, drawableHeight);
    EXPECT_EQ(events[1].kind, EventKind::Restored);
    EXPECT_EQ(host_.GetWindowWidth(), drawableWidth);
    // Restoring a window that was not minimised (leaving maximised) says nothing.
    EXPECT_TRUE(Translate(WindowEvent(SDL_WINDOWEVENT_RESTORED)).empty());
}

TEST_F(EventTest, ClosingTheWindowOnlyAsksToQuit) {
    EXPECT_TRUE(Translate(WindowEvent(SDL_WINDOWEVENT_CLOSE)).empty());
    EXPECT_TRUE(host_.QuitRequested());
    EXPECT_TRUE(host_.HasWindow());
}

TEST_F(EventTest, TheSystemsQuitAsksToQuit) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_TRUE(Translate(quit).empty());
    EXPECT_TRUE(host_.QuitRequested());
}

TEST_F(EventTest, DroppedFilesArriveOneEventEachInDropOrder) {
    ASSERT_EQ(SDL_EventState(SDL_DROPFILE, SDL_QUERY), SDL_ENABLE);
    const char* paths[] = {"/home/user/a b.swf", "/tmp/\xC3\xA9t\xC3\xA9.swf", "/c.swf"};
    app_.events.clear();
    for (const char* path : paths) {
        SDL_Event drop{};
        drop.type = SDL_DROPFILE;
        drop.drop.windowID = host_.WindowId();
        drop.drop.file = SDL_strdup(path);  // the pump frees it, as it frees SDL's own
        ASSERT_EQ(SDL_PushEvent(&drop), 1);
    }
    host_.PumpEvents();
    ASSERT_EQ(app_.events.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(app_.events[i].kind, EventKind::FileDrop);
        EXPECT_EQ(app_.events[i].path, paths[i]);
    }
}

TEST_F(EventTest, EventsWithoutAnApplicationAreDropped) {
    host_.SetApplication(nullptr);
    EXPECT_TRUE(Translate(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 300, 200)).empty());
    // The host's own view still follows.
    EXPECT_EQ(host_.GetWindowWidth(), 300);
}

class StandaloneEventTest : public EventTest {
protected:
    HostModes Modes() override {
        HostModes modes;
        modes.embedded = true;
        return modes;
    }
};

TEST_F(StandaloneEventTest, OnlyTheLibraryWindowTakesDroppedFiles) {
    EXPECT_EQ(SDL_EventState(SDL_DROPFILE, SDL_QUERY), SDL_DISABLE);
}

}  // namespace
