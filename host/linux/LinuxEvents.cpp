// Window and input events: SDL's event records become Platform::Event records,
// handed at once to the application on the main thread; the host keeps no queue.
// Implements: size, minimise and restore, focus, close and quit, keys (names and
// virtual-key codes, Alt+Enter and Alt+F4), typed text, mouse moves, buttons, wheels
// and leaving, touch contacts, dropped files.
// Not here: pen input (SDL 2 reports pens as mouse or touch), relative motion under
// pointer lock and the hand-over from a second start (later steps), gamepads.

#include <SDL.h>

#include <cmath>

#include "host/Application.h"
#include "host/Event.h"
#include "host/linux/LinuxHost.h"
#include "host/linux/LinuxInput.h"

namespace {

using namespace Platform;

int32_t ToPhysical(int32_t coordinate, float ratio) {
    return static_cast<int32_t>(std::lround(static_cast<double>(coordinate) * ratio));
}

uint32_t CurrentModifiers() { return LinuxInput::ModifierFlagsOf(SDL_GetModState()); }

// The characters a key makes that SDL's text events leave out: the control
// characters of Backspace, Tab, Enter and Escape (Control changes two of them).
uint32_t ControlCharacterOf(SDL_Scancode scancode, bool control) {
    switch (scancode) {
    case SDL_SCANCODE_BACKSPACE:
        return control ? 0x7F : 0x08;
    case SDL_SCANCODE_TAB:
        return 0x09;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
        return control ? 0x0A : 0x0D;
    case SDL_SCANCODE_ESCAPE:
        return 0x1B;
    default:
        return 0;
    }
}

}  // namespace

void LinuxHost::PumpEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        HandleSdlEvent(event);
        if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) SDL_free(event.drop.file);
    }
}

void LinuxHost::DispatchEvent(const Platform::Event& event) {
    if (app_ != nullptr) app_->HandleEvent(event);
}

void LinuxHost::HandleSdlEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        RequestQuit();
        break;
    case SDL_WINDOWEVENT:
        HandleWindowEvent(event);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        HandleKeyEvent(event, event.type == SDL_KEYDOWN);
        break;
    case SDL_TEXTINPUT:
        HandleTextEvent(event);
        break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
        HandlePointerEvent(event);
        break;
    case SDL_DROPFILE:
        if (event.drop.file != nullptr) {
            Event drop;
            drop.kind = EventKind::FileDrop;
            drop.path = event.drop.file;  // SDL gives UTF-8 paths with forward slashes
            DispatchEvent(drop);
        }
        break;
    default:
        break;
    }
}

void LinuxHost::HandleWindowEvent(const SDL_Event& sdl) {
    Event event;
    switch (sdl.window.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        float ratio = PixelRatio();
        clientWidth_ = ToPhysical(sdl.window.data1, ratio);
        clientHeight_ = ToPhysical(sdl.window.data2, ratio);
        event.kind = EventKind::Resize;
        event.width = clientWidth_;
        event.height = clientHeight_;
        DispatchEvent(event);
        break;
    }
    case SDL_WINDOWEVENT_MINIMIZED:
        minimized_ = true;
        clientWidth_ = 0;
        clientHeight_ = 0;
        event.kind = EventKind::Resize;
        DispatchEvent(event);
        event.kind = EventKind::Minimized;
        DispatchEvent(event);
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        if (!minimized_) break;
        minimized_ = false;
        if (window_ != nullptr) SDL_GL_GetDrawableSize(window_, &clientWidth_, &clientHeight_);
        event.kind = EventKind::Resize;
        event.width = clientWidth_;
        event.height = clientHeight_;
        DispatchEvent(event);
        event = Event();
        event.kind = EventKind::Restored;
        DispatchEvent(event);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        focused_ = true;
        event.kind = EventKind::FocusGained;
        DispatchEvent(event);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        focused_ = false;
        event.kind = EventKind::FocusLost;
        DispatchEvent(event);
        break;
    case SDL_WINDOWEVENT_LEAVE:
        trackingMouseLeave_ = false;
        event.kind = EventKind::PointerLeave;
        DispatchEvent(event);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        // Only the flag: the window stays until the entry tears it down.
        RequestQuit();
        break;
    default:
        break;
    }
}

void LinuxHost::HandleKeyEvent(const SDL_Event& sdl, bool down) {
    const SDL_Keysym& keysym = sdl.key.keysym;
    bool alt = (keysym.mod & KMOD_ALT) != 0;
    if (down && alt) {
        if (keysym.scancode == SDL_SCANCODE_RETURN || keysym.scancode == SDL_SCANCODE_KP_ENTER) {
            SetFullScreen(!IsFullScreen());
            return;
        }
        if (keysym.scancode == SDL_SCANCODE_F4) {
            RequestQuit();
            return;
        }
    }
    LinuxInput::KeyIdentity identity =
        LinuxInput::IdentifyKey(keysym.scancode, keysym.sym, (keysym.mod & KMOD_NUM) != 0);
    LinuxInput::KeyPlacement placement =
        LinuxInput::PlaceKey(identity.virtualKey, identity.extended, keysym.scancode == SDL_SCANCODE_RSHIFT);
    Event event;
    event.kind = down ? EventKind::KeyDown : EventKind::KeyUp;
    event.keyCode = placement.keyCode;
    event.keyLocation = placement.keyLocation;
    event.repeat = down && sdl.key.repeat != 0;
    event.keyName = identity.name;
    event.modifiers = LinuxInput::ModifierFlagsOf(keysym.mod);
    DispatchEvent(event);

    // Characters typed while Alt is held are system shortcuts, not text.
    if (!down || alt) return;
    uint32_t control = ControlCharacterOf(keysym.scancode, (keysym.mod & KMOD_CTRL) != 0);
    if (control == 0) return;
    Event character;
    character.kind = EventKind::Character;
    character.codePoint = control;
    character.modifiers = event.modifiers;
    DispatchEvent(character);
}

void LinuxHost::HandleTextEvent(const SDL_Event& sdl) {
    uint32_t modifiers = CurrentModifiers();
    for (uint32_t codePoint : LinuxInput::DecodeTextCodePoints({sdl.text.text, sizeof sdl.text.text})) {
        Event event;
        event.kind = EventKind::Character;
        event.codePoint = codePoint;
        event.modifiers = modifiers;
        DispatchEvent(event);
    }
}

void LinuxHost::HandlePointerEvent(const SDL_Event& sdl) {
    Event event;
    event.modifiers = CurrentModifiers();
    float ratio = PixelRatio();
    switch (sdl.type) {
    case SDL_MOUSEMOTION:
        // Touch contacts arrive as finger events; SDL's mouse copies of them are dropped.
        if (sdl.motion.which == SDL_TOUCH_MOUSEID) return;
        trackingMouseLeave_ = true;
        event.kind = EventKind::PointerMove;
        event.x = static_cast<float>(ToPhysical(sdl.motion.x, ratio));
        event.y = static_cast<float>(ToPhysical(sdl.motion.y, ratio));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (sdl.button.which == SDL_TOUCH_MOUSEID) return;
        switch (sdl.button.button) {
        case SDL_BUTTON_LEFT:
            event.button = 0;
            break;
        case SDL_BUTTON_RIGHT:
            event.button = 1;
            break;
        case SDL_BUTTON_MIDDLE:
            event.button = 2;
            break;
        default:
            return;  // the side buttons have no meaning for movies
        }
        // Each press is a press: double clicks are not told apart.
        event.kind = sdl.type == SDL_MOUSEBUTTONDOWN ? EventKind::PointerDown : EventKind::PointerUp;
        event.x = static_cast<float>(ToPhysical(sdl.button.x, ratio));
        event.y = static_cast<float>(ToPhysical(sdl.button.y, ratio));
        break;
    case SDL_MOUSEWHEEL: {
        float sign = sdl.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
        event.kind = EventKind::Wheel;
        event.x = static_cast<float>(ToPhysical(sdl.wheel.mouseX, ratio));
        event.y = static_cast<float>(ToPhysical(sdl.wheel.mouseY, ratio));
        // One record per direction, vertical first, as the wheels report separately.
        if (sdl.wheel.preciseY != 0) {
            Event vertical = event;
            vertical.wheelY = sign * sdl.wheel.preciseY;
            DispatchEvent(vertical);
        }
        if (sdl.wheel.preciseX != 0) {
            Event horizontal = event;
            horizontal.wheelX = sign * sdl.wheel.preciseX;
            DispatchEvent(horizontal);
        }
        return;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
        event.kind = sdl.type == SDL_FINGERDOWN ? EventKind::PointerDown
                     : sdl.type == SDL_FINGERUP ? EventKind::PointerUp
                                                : EventKind::PointerMove;
        event.pointerType = PointerType::Touch;
        event.pointerId = static_cast<int32_t>(sdl.tfinger.fingerId);
        // Finger positions are fractions of the window.
        event.x = sdl.tfinger.x * static_cast<float>(clientWidth_);
        event.y = sdl.tfinger.y * static_cast<float>(clientHeight_);
        event.pressure = sdl.tfinger.pressure;
        break;
    default:
        return;
    }
    DispatchEvent(event);
}
