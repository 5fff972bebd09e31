#include "ui/UiToolkit.h"

#include <algorithm>
#include <array>

#include "host/Host.h"

namespace UI {

namespace {

// Process-wide runtime state; main thread only.
struct Runtime {
    Platform::Host* host = nullptr;
    double startTime = -1;
    bool textInputActive = false;
    std::vector<Panel*> livePanels;
    // The panel that owns each pointer during a press or a capture.
    std::array<Panel*, kPointerCount> pointerOwners{};
    int32_t pressedButtonMask = 0;
    std::vector<Panel*> lastRendered;
    // Gamepad navigation: the held direction, when it repeats, and last frame's buttons.
    int32_t padDirection = NavigationDirection::None;
    double padNextRepeat = 0;
    bool padSubmitWasDown = false;
    bool padCancelWasDown = false;
};

Runtime& State() {
    static Runtime runtime;
    return runtime;
}

bool IsLive(Panel* panel) {
    auto& live = State().livePanels;
    return panel && std::find(live.begin(), live.end(), panel) != live.end();
}

int32_t PointerIdOf(const Platform::Event& event) {
    switch (event.pointerType) {
        case Platform::PointerType::Touch:
            return 1 + std::clamp(event.pointerId, 0, 19);
        case Platform::PointerType::Pen:
            return 21 + std::clamp(event.pointerId, 0, 1);
        default:
            return kMousePointerId;
    }
}

const char* PointerTypeText(uint8_t type) {
    switch (type) {
        case Platform::PointerType::Touch:
            return "touch";
        case Platform::PointerType::Pen:
            return "pen";
        default:
            return "mouse";
    }
}

int32_t ButtonBit(int32_t button) { return button == 1 ? 2 : button == 2 ? 4 : 1; }

bool RoutePointer(const Platform::Event& event) {
    Runtime& rt = State();
    const int32_t id = PointerIdOf(event);
    const uint8_t kind = event.kind;
    if (kind == Platform::EventKind::PointerDown)
        rt.pressedButtonMask |= ButtonBit(event.button);
    else if (kind == Platform::EventKind::PointerUp)
        rt.pressedButtonMask &= ~ButtonBit(event.button);
    else if (kind == Platform::EventKind::PointerCancel)
        rt.pressedButtonMask = 0;

    const std::vector<Panel*> active = UiToolkit::ActivePanelsInOrder();
    Panel* target = IsLive(rt.pointerOwners[static_cast<size_t>(id)]) ? rt.pointerOwners[static_cast<size_t>(id)]
                                                                      : nullptr;
    if (!target) {
        for (size_t i = active.size(); i-- > 0;)
            if (active[i]->GetCapturingElement(id)) {
                target = active[i];
                break;
            }
    }
    if (!target) target = UiToolkit::PanelAt(event.x, event.y);

    for (Panel* other : active) {
        if (other == target || !IsLive(other)) continue;
        auto over = other->GetPointerState(id).over.lock();
        if (over) other->PointerLeave(id);
    }
    if (!target || !IsLive(target)) return false;

    PointerData data;
    data.pointerId = id;
    data.pointerType = PointerTypeText(event.pointerType);
    data.isPrimary = event.pointerType == Platform::PointerType::Mouse || event.pointerId == 0;
    const bool downOrUp = kind == Platform::EventKind::PointerDown || kind == Platform::EventKind::PointerUp;
    data.button = downOrUp ? event.button : -1;
    if (event.pointerType == Platform::PointerType::Mouse)
        data.pressedButtons = rt.pressedButtonMask;
    else
        data.pressedButtons =
            (kind == Platform::EventKind::PointerMove || kind == Platform::EventKind::PointerDown) ? 1 : 0;
    const float scale = target->GetScale();
    data.position = Vector3{event.x / scale, event.y / scale, 0};
    data.pressure = event.pressure;
    data.modifiers = MapHostModifiers(event.modifiers);

    int32_t pointerKind = PointerKind::Move;
    if (kind == Platform::EventKind::PointerDown) pointerKind = PointerKind::Down;
    if (kind == Platform::EventKind::PointerUp) pointerKind = PointerKind::Up;
    if (kind == Platform::EventKind::PointerCancel) pointerKind = PointerKind::Cancel;
    const bool result = target->HandlePointer(pointerKind, data);

    if (IsLive(target)) {
        Panel*& owner = rt.pointerOwners[static_cast<size_t>(id)];
        if (pointerKind == PointerKind::Down && result) {
            owner = target;
        } else if (pointerKind == PointerKind::Up || pointerKind == PointerKind::Cancel) {
            const bool held = target->GetCapturingElement(id) != nullptr ||
                              (id == kMousePointerId && rt.pressedButtonMask != 0 && owner == target);
            if (!held && owner == target) owner = nullptr;
        }
    }
    return result;
}

bool RouteWheel(const Platform::Event& event) {
    Panel* panel = UiToolkit::PanelAt(event.x, event.y);
    if (!panel) return false;
    const Vector2 pos{event.x / panel->GetScale(), event.y / panel->GetScale()};
    VisualElement* hit = panel->Pick(pos);
    if (!hit) return false;
    WheelEvent wheel;
    wheel.delta = Vector3{event.wheelX, -event.wheelY, 0};
    wheel.mousePosition = pos;
    wheel.modifiers = MapHostModifiers(event.modifiers);
    hit->shared_from_this()->SendEvent(wheel);
    return true;
}

bool RouteCharacter(uint32_t cp) {
    Panel* panel = UiToolkit::KeyboardPanel();
    // Control characters carry no text; values past U+10FFFF are no characters at all.
    if (!panel || cp <= 31 || cp == 127 || cp > 0x10FFFF) return false;
    const bool focused = panel->GetFocusController()->FocusedElement() != nullptr;
    if (cp > 0xFFFF) {
        panel->SendCharacter(static_cast<char16_t>(((cp - 0x10000) >> 10) + 0xD800));
        panel->SendCharacter(static_cast<char16_t>((cp & 0x3FF) | 0xDC00));
    } else {
        panel->SendCharacter(static_cast<char16_t>(cp));
    }
    return focused;
}

// Positions in Platform::GamepadState::values: four stick axes, two trigger axes,
// then the standard buttons from index 6.
constexpr int kPadStickX = 0, kPadStickY = 1, kPadSouth = 6, kPadEast = 7, kPadUp = 18, kPadDown = 19,
              kPadLeft = 20, kPadRight = 21;

// A held direction moves once at once, again after 0.5 s and then every 0.1 s.
void GamepadNavigation(double time) {
    Runtime& rt = State();
    int32_t direction = NavigationDirection::None;
    bool submit = false, cancel = false;
    if (rt.host) {
        for (int i = 0; i < rt.host->GetGamepadCount(); ++i) {
            Platform::GamepadState pad;
            if (!rt.host->GetGamepadState(i, pad) || !pad.connected) continue;
            const float* v = pad.values;
            if (v[kPadUp] > 0.5f || v[kPadStickY] < -0.6f)
                direction = NavigationDirection::Up;
            else if (v[kPadDown] > 0.5f || v[kPadStickY] > 0.6f)
                direction = NavigationDirection::Down;
            else if (v[kPadLeft] > 0.5f || v[kPadStickX] < -0.6f)
                direction = NavigationDirection::Left;
            else if (v[kPadRight] > 0.5f || v[kPadStickX] > 0.6f)
                direction = NavigationDirection::Right;
            submit = submit || v[kPadSouth] > 0.5f;
            cancel = cancel || v[kPadEast] > 0.5f;
        }
    }
    Panel* panel = UiToolkit::KeyboardPanel();
    if (direction != NavigationDirection::None) {
        if (direction != rt.padDirection || time >= rt.padNextRepeat) {
            if (panel) {
                static const Vector2 moves[] = {{0, 0}, {-1, 0}, {0, 1}, {1, 0}, {0, -1}};
                panel->SendNavigationMove(direction, moves[direction], NavigationDeviceType::Other, 0);
            }
            rt.padNextRepeat = time + (direction == rt.padDirection ? 0.1 : 0.5);
        }
    }
    rt.padDirection = direction;
    if (submit && !rt.padSubmitWasDown && panel) panel->SendNavigationSubmit(NavigationDeviceType::Other, 0);
    if (cancel && !rt.padCancelWasDown && panel) panel->SendNavigationCancel(NavigationDeviceType::Other, 0);
    rt.padSubmitWasDown = submit;
    rt.padCancelWasDown = cancel;
}

}  // namespace

// ---------------------------------------------------------------- life cycle

void UiToolkit::Initialize(Platform::Host& host) { Initialize(&host); }

void UiToolkit::Initialize(Platform::Host* host) {
    Runtime& rt = State();
    rt.host = host;
    rt.startTime = host ? host->GetTime() : -1;
}

void UiToolkit::Shutdown() {
    Runtime& rt = State();
    rt.host = nullptr;
    rt.startTime = -1;
    rt.lastRendered.clear();
    rt.pressedButtonMask = 0;
    rt.padDirection = NavigationDirection::None;
    rt.padNextRepeat = 0;
    rt.padSubmitWasDown = rt.padCancelWasDown = false;
}

Platform::Host* UiToolkit::Host() { return State().host; }

double UiToolkit::Time() {
    const Runtime& rt = State();
    return rt.host ? rt.host->GetTime() - rt.startTime : 0.0;
}

void UiToolkit::SetTextInputActive(bool active) {
    Runtime& rt = State();
    if (active == rt.textInputActive) return;
    rt.textInputActive = active;
    if (rt.host) rt.host->SetTextInput(active, 0, 0);
}

void UiToolkit::RequestTextInput(float x, float y) {
    Runtime& rt = State();
    if (rt.textInputActive && rt.host) rt.host->SetTextInput(true, x, y);
}

bool UiToolkit::TextInputActive() { return State().textInputActive; }

Vector2 UiToolkit::ScreenToPanel(IPanel* panel, Vector2 point) {
    auto* concrete = dynamic_cast<Panel*>(panel);
    if (!concrete) return point;
    const float scale = concrete->GetScale();
    return Vector2{point.x / scale, point.y / scale};
}

// ---------------------------------------------------------------- panels

const std::vector<Panel*>& UiToolkit::LivePanels() { return State().livePanels; }

void UiToolkit::RegisterPanel(Panel* panel) { State().livePanels.push_back(panel); }

void UiToolkit::UnregisterPanel(Panel* panel) {
    Runtime& rt = State();
    std::erase(rt.livePanels, panel);
    std::erase(rt.lastRendered, panel);
    for (auto& owner : rt.pointerOwners)
        if (owner == panel) owner = nullptr;
}

std::vector<Panel*> UiToolkit::ActivePanelsInOrder() {
    std::vector<Panel*> active;
    for (Panel* panel : State().livePanels)
        if (panel->IsActive()) active.push_back(panel);
    std::stable_sort(active.begin(), active.end(),
                     [](const Panel* a, const Panel* b) { return a->SortOrder() < b->SortOrder(); });
    return active;
}

Panel* UiToolkit::PanelAt(float x, float y) {
    const std::vector<Panel*> active = ActivePanelsInOrder();
    for (size_t i = active.size(); i-- > 0;) {
        Panel* panel = active[i];
        if (panel->Settings() && panel->Settings()->targetTexture) continue;
        if (panel->Pick(Vector2{x / panel->GetScale(), y / panel->GetScale()})) return panel;
    }
    return nullptr;
}

Panel* UiToolkit::KeyboardPanel() {
    const std::vector<Panel*> active = ActivePanelsInOrder();
    for (size_t i = active.size(); i-- > 0;)
        if (active[i]->GetFocusController()->FocusedElement()) return active[i];
    for (size_t i = active.size(); i-- > 0;)
        if (!active[i]->Settings() || !active[i]->Settings()->targetTexture) return active[i];
    return nullptr;
}

// ---------------------------------------------------------------- per-frame entry points

bool UiToolkit::DispatchEvent(const Platform::Event& event) {
    namespace K = Platform::EventKind;
    switch (event.kind) {
        case K::PointerMove:
        case K::PointerDown:
        case K::PointerUp:
        case K::PointerCancel:
            return RoutePointer(event);
        case K::Wheel:
            return RouteWheel(event);
        case K::PointerLeave: {
            const int32_t id = PointerIdOf(event);
            for (Panel* panel : ActivePanelsInOrder())
                if (IsLive(panel)) panel->PointerLeave(id);
            return false;
        }
        case K::KeyDown:
        case K::KeyUp: {
            Panel* panel = KeyboardPanel();
            if (!panel) return false;
            return panel->SendKey(event.kind == K::KeyDown, MapHostKeyCode(event.keyCode, event.keyLocation), 0,
                                  MapHostModifiers(event.modifiers));
        }
        case K::Character:
            return RouteCharacter(event.codePoint);
        case K::Back:
            if (Panel* panel = KeyboardPanel()) panel->SendNavigationCancel(NavigationDeviceType::Other, 0);
            return false;
        default:
            return false;
    }
}

void UiToolkit::Layout() {
    Runtime& rt = State();
    const double time = Time();
    int width = 1, height = 1;
    float dpi = 96;
    if (rt.host) {
        width = std::max(rt.host->GetWindowWidth(), 1);
        height = std::max(rt.host->GetWindowHeight(), 1);
        dpi = 96.0f * rt.host->GetDisplayScale();
    }
    // A copy: an update may create or destroy panels.
    const std::vector<Panel*> panels = rt.livePanels;
    for (Panel* panel : panels)
        if (IsLive(panel)) panel->Update(time, width, height, dpi);
    GamepadNavigation(time);
}

// Painting is not part of this build: the pass settles the paint order (the
// highest sort order last, on top) and clears the panels' repaint requests.
void UiToolkit::Render() {
    Runtime& rt = State();
    rt.lastRendered = ActivePanelsInOrder();
    for (Panel* panel : rt.lastRendered) panel->repaintDirty = false;
}

const std::vector<Panel*>& UiToolkit::LastRenderedPanels() { return State().lastRendered; }

// ---------------------------------------------------------------- key codes and modifiers

int32_t MapHostKeyCode(uint32_t key, uint8_t location) {
    if (key >= 65 && key <= 90) return static_cast<int32_t>(key) + 32;
    if (key >= 48 && key <= 57) return static_cast<int32_t>(key);
    if (key >= 96 && key <= 105) return static_cast<int32_t>(key) - 96 + 256;
    if (key >= 112 && key <= 126) return static_cast<int32_t>(key) - 112 + 282;
    const bool right = location == Platform::KeyLocation::Right;
    switch (key) {
        case 8: case 9: case 12: case 19: case 27: case 32:
            return static_cast<int32_t>(key);
        case 13: return location == Platform::KeyLocation::Numpad ? 271 : 13;
        case 16: return right ? 303 : 304;
        case 17: return right ? 305 : 306;
        case 18: return right ? 307 : 308;
        case 20: return 301;
        case 33: return 280;
        case 34: return 281;
        case 35: return 279;
        case 36: return 278;
        case 37: return 276;
        case 38: return 273;
        case 39: return 275;
        case 40: return 274;
        case 45: return 277;
        case 46: return 127;
        case 91: return 311;
        case 92: return 312;
        case 93: return 319;
        case 106: return 268;
        case 107: return 270;
        case 109: return 269;
        case 110: return 266;
        case 111: return 267;
        case 144: return 300;
        case 145: return 302;
        case 186: return 59;
        case 187: return 61;
        case 188: return 44;
        case 189: return 45;
        case 190: return 46;
        case 191: return 47;
        case 192: return 96;
        case 219: return 91;
        case 220: return 92;
        case 221: return 93;
        case 222: return 39;
        default: return 0;
    }
}

int32_t MapHostModifiers(uint32_t host) {
    int32_t bits = static_cast<int32_t>(host & 0xF);
    if (host & Platform::ModifierFlags::CapsLock) bits |= EventModifiers::CapsLock;
    return bits;
}

}  // namespace UI
