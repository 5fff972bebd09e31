// The keyboard side of the movie input manager: physical keys become Flash key codes
// and characters, held and toggled codes, auto-repeat, typed text and composition.

#include <algorithm>
#include <cmath>
#include <exception>

#include "base/text/UnicodeTables.h"
#include "host/log/Log.h"
#include "input/SwfInputManager.h"

using InputSystem::Keyboard;
using InputSystem::KeyControl;

namespace {

template <class T>
bool Contains(const std::vector<T>& list, const T& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

template <class T>
bool AddTo(std::vector<T>& list, const T& value) {
    if (Contains(list, value)) return false;
    list.push_back(value);
    return true;
}

template <class T>
bool RemoveFrom(std::vector<T>& list, const T& value) {
    const auto at = std::find(list.begin(), list.end(), value);
    if (at == list.end()) return false;
    list.erase(at);
    return true;
}

bool IsPrintable(int32_t key) {
    return key == 1 || (key >= 4 && key <= 50) || (key >= 78 && key <= 93) || (key >= 106 && key <= 110);
}

bool IsLockCode(int32_t code) { return code == 20 || code == 144 || code == 145; }

// Modifiers and lock keys never repeat.
bool CodeRepeats(int32_t code) { return code != 0 && !(code >= 15 && code <= 20) && code != 144 && code != 145; }

bool IsDown(const KeyControl& control) { return control.value >= InputSystem::ButtonControl::PressPoint; }

// The key code a layout character stands for; 0 when it names none.
int32_t KeyCodeForCharacter(int32_t c) {
    if (c >= 'a' && c <= 'z') c -= 32;
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
    switch (c) {
        case 34: case 39: return 222;
        case 43: case 61: return 187;
        case 44: case 60: return 188;
        case 45: case 95: return 189;
        case 46: case 62: return 190;
        case 47: case 63: return 191;
        case 58: case 59: return 186;
        case 91: case 123: return 219;
        case 92: case 124: return 220;
        case 93: case 125: return 221;
        case 96: case 126: return 192;
        default: break;
    }
    return c > 127 ? c : 0;
}

int32_t ToUpperChar(int32_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c > 127 && c <= 0xFFFF) return Char::ToUpper(static_cast<char16_t>(c));
    return c;
}

int32_t ToLowerChar(int32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c > 127 && c <= 0xFFFF) return Char::ToLower(static_cast<char16_t>(c));
    return c;
}

}  // namespace

// ---- tables ----

int32_t SwfInputManager::FlashKeyCodeForKey(int32_t key) {
    static const int32_t first[] = {0, 32, 13, 9, 192, 222, 186, 188, 190, 191, 220, 219, 221, 189, 187};
    if (key >= 0 && key <= 14) return first[key];
    if (key >= 15 && key <= 40) return key + 50;
    if (key >= 41 && key <= 49) return key + 8;
    if (key >= 84 && key <= 93) return key + 12;
    if (key >= 94 && key <= 105) return key + 18;
    if (key >= 112 && key <= 123) return key + 12;
    switch (key) {
        case 50: return 48;
        case 51: case 52: return 16;
        case 53: case 54: return 18;
        case 55: case 56: return 17;
        case 57: case 58: return 15;
        case 60: return 27;
        case 61: return 37;
        case 62: return 39;
        case 63: return 38;
        case 64: return 40;
        case 65: return 8;
        case 66: return 34;
        case 67: return 33;
        case 68: return 36;
        case 69: return 35;
        case 70: return 45;
        case 71: return 46;
        case 72: return 20;
        case 73: return 144;
        case 75: return 145;
        case 76: return 19;
        case 77: return 108;
        case 78: return 111;
        case 79: return 106;
        case 80: return 107;
        case 81: return 109;
        case 82: return 110;
        case 83: return 187;
        default: return 0;
    }
}

int32_t SwfInputManager::FlashCharForKey(int32_t key, bool shift) {
    static const int32_t shiftedDigits[] = {33, 64, 35, 36, 37, 94, 38, 42, 40};
    if (key >= 41 && key <= 49) return shift ? shiftedDigits[key - 41] : key + 8;
    if (key >= 84 && key <= 93) return key - 36;
    struct Pair {
        int32_t key, plain, shifted;
    };
    static const Pair pairs[] = {{1, 32, 32},  {2, 13, 13},   {77, 13, 13},  {3, 9, 9},     {4, 96, 126},
                                 {5, 39, 34},  {6, 59, 58},   {7, 44, 60},   {8, 46, 62},   {9, 47, 63},
                                 {10, 92, 124}, {11, 91, 123}, {12, 93, 125}, {13, 45, 95},  {14, 61, 43},
                                 {50, 48, 41}, {60, 27, 27},  {65, 8, 8},    {71, 127, 127}, {78, 47, 47},
                                 {79, 42, 42}, {80, 43, 43},  {81, 45, 45},  {82, 46, 46},  {83, 61, 61}};
    for (const Pair& pair : pairs)
        if (pair.key == key) return shift ? pair.shifted : pair.plain;
    return 0;
}

// ---- hold counts ----

void SwfInputManager::PressCode(int32_t code) {
    if (code == 0) return;
    int32_t& count = holdCounts[code];
    if (count <= 0) AddTo(heldCodes, code);
    ++count;
}

void SwfInputManager::ReleaseCode(int32_t code) {
    const auto at = holdCounts.find(code);
    if (at == holdCounts.end()) return;
    if (at->second > 1) {
        --at->second;
        return;
    }
    holdCounts.erase(at);
    RemoveFrom(heldCodes, code);
}

void SwfInputManager::ToggleCode(int32_t code) {
    if (code == 0) return;
    if (!RemoveFrom(toggledCodes, code)) toggledCodes.push_back(code);
}

void SwfInputManager::SetCodeToggled(int32_t code, bool on) {
    if (code == 0) return;
    if (on) {
        AddTo(toggledCodes, code);
    } else {
        RemoveFrom(toggledCodes, code);
    }
}

bool SwfInputManager::IsKeyDown(int32_t code) const { return Contains(heldCodes, code); }

bool SwfInputManager::IsKeyToggled(int32_t code) const { return Contains(toggledCodes, code); }

// ---- subscription ----

void SwfInputManager::UnsubscribeKeyboard() {
    if (!subscribedKeyboard) return;
    // A replaced replay set took its keyboard with it.
    if (subscribedGeneration == 0 || subscribedGeneration == InputSystem::Generation) {
        subscribedKeyboard->OnCharacter.Remove(characterSubscription);
        subscribedKeyboard->OnComposition.Remove(compositionSubscription);
    }
    subscribedKeyboard = nullptr;
}

void SwfInputManager::UpdateKeyboardSubscription() {
    Keyboard* keyboard = Keyboard::Current();
    const int32_t generation = InputSystem::IsReplayLive() ? InputSystem::Generation : 0;
    if (keyboard == subscribedKeyboard && generation == subscribedGeneration) return;
    if (subscribedKeyboard) {
        UnsubscribeKeyboard();
        ReleaseAllKeys(true);
        waitForKeyRelease = true;
    }
    subscribedKeyboard = keyboard;
    subscribedGeneration = generation;
    if (keyboard) {
        characterSubscription = keyboard->OnCharacter.Add([this](char16_t unit) { OnTypedUnit(unit); });
        compositionSubscription = keyboard->OnComposition.Add(
            [this](const InputSystem::IMECompositionString& text) { OnCompositionChange(text); });
        if (imeEnabled) Keyboard::SetImeEnabled(keyboard, true);
    }
    ClearTypedCharacters();
}

// ---- the poll ----

void SwfInputManager::PollKeyboard() {
    if (!hasFocus) return;
    Keyboard* keyboard = subscribedKeyboard;
    if (!configuration->keyboardEnabled || keyboardBlocked || inputBlocked || !keyboard) {
        ReleaseAllKeys(true);
        return;
    }
    if (waitForKeyRelease) {
        for (const KeyControl* control : keyboard->allKeys)
            if (IsDown(*control)) return;
        waitForKeyRelease = false;
    }
    ResolveLockKey(72, 20);
    ResolveLockKey(73, 144);
    ResolveLockKey(75, 145);
    const bool f12Reserved = ReservesF12();
    for (const KeyControl* control : keyboard->allKeys) {
        if (f12Reserved && control->key == 105) continue;
        const bool held = Contains(heldKeys, control->key);
        if (IsKeySuppressed(*control)) {
            if (held) OnPhysicalKeyUp(*control);
            continue;
        }
        const bool pressed = IsDown(*control);
        const bool wentDown = control->WasPressedThisFrame() || (pressed && !held);
        const bool wentUp = control->WasReleasedThisFrame() || (!pressed && held);
        if (wentDown) OnPhysicalKeyDown(*control);
        if (wentUp) OnPhysicalKeyUp(*control);
    }
    RepeatHeldKeys();
}

void SwfInputManager::OnPhysicalKeyDown(const KeyControl& control) {
    const int32_t key = control.key;
    const bool newly = AddTo(heldKeys, key);
    int32_t code = 0;
    const SwfKeyBinding* binding = nullptr;
    if (!KeyCodeFor(control, code, binding) || code == 0) return;
    if (newly) {
        codeOfKey[key] = code;
        PressCode(code);
        if (!(IsLockCode(code) && ResolveLockKey(key, code))) ToggleCode(code);
        if (CodeRepeats(code)) nextRepeatTime[key] = Now() + configuration->SanitizedRepeatDelay();
    }
    const int32_t charCode = CharCodeFor(&control, binding, true);
    pendingKeyDowns.push_back(KeyEventRecord{code, charCode, true, !newly, key, true});
}

void SwfInputManager::OnPhysicalKeyUp(const KeyControl& control) {
    const int32_t key = control.key;
    nextRepeatTime.erase(key);
    if (!RemoveFrom(heldKeys, key)) return;
    const auto at = codeOfKey.find(key);
    if (at == codeOfKey.end()) return;
    const int32_t code = at->second;
    codeOfKey.erase(at);
    if (code == 0) return;
    const int32_t charCode = CharCodeFor(&control, BindingOf(key), false);
    ReleaseCode(code);
    // Another holder of the code keeps it down: no key-up yet.
    if (!IsKeyDown(code)) pendingKeyUps.push_back(KeyEventRecord{code, charCode, false, false, key, false});
}

const SwfKeyBinding* SwfInputManager::BindingOf(int32_t key) const {
    const auto at = keyBindingTable.find(key);
    return at == keyBindingTable.end() ? nullptr : at->second.get();
}

bool SwfInputManager::KeyCodeFor(const KeyControl& control, int32_t& code, const SwfKeyBinding*& binding) const {
    binding = BindingOf(control.key);
    if (binding) {
        // A binding with key code 0 silences the key.
        code = binding->keyCode;
        return true;
    }
    if (configuration->keyCodeMode != 1 && IsPrintable(control.key) && control.displayName.size() == 1) {
        const int32_t fromLayout = KeyCodeForCharacter(control.displayName[0]);
        if (fromLayout != 0) {
            code = fromLayout;
            return true;
        }
    }
    code = FlashKeyCodeForKey(control.key);
    return code != 0;
}

int32_t SwfInputManager::CharCodeFor(const KeyControl* control, const SwfKeyBinding* binding, bool consume) {
    Keyboard* keyboard = subscribedKeyboard;
    const bool shift = keyboard && (IsDown(keyboard->keys[51]) || IsDown(keyboard->keys[52]));
    if (binding) {
        const int32_t bound = shift ? binding->shiftedCharCode : binding->charCode;
        if (bound >= 0) return bound;
    }
    if (CharacterProvider && control) return CharacterProvider(*control, keyboard, binding);
    if (consume && control && IsPrintable(control->key) && typedReadIndex < static_cast<int32_t>(typedChars.size()))
        return typedChars[static_cast<size_t>(typedReadIndex++)];
    const bool caps = IsKeyToggled(20);
    if (!control) return 0;
    const int32_t key = control->key;
    if (key < 15 || key > 40) return FlashCharForKey(key, shift);
    int32_t c = 'a' + (key - 15);
    if (control->displayName.size() == 1) {
        const char16_t unit = control->displayName[0];
        if (Char::IsLetterOrDigit(unit) && !Char::IsDigit(unit)) c = unit;
    }
    return shift == caps ? ToLowerChar(c) : ToUpperChar(c);
}

bool SwfInputManager::ResolveLockKey(int32_t key, int32_t code) {
    if (!IsLockCode(code) || code != FlashKeyCodeForKey(key) || !LockStateResolver) return false;
    std::optional<bool> state;
    try {
        state = LockStateResolver(key);
    } catch (const std::exception& error) {
        LockStateResolver = nullptr;
        LogWarning("Vorbelin disabled its physical lock-state resolver: %s", error.what());
        return false;
    }
    if (!state) return false;
    SetCodeToggled(code, *state);
    return true;
}

bool SwfInputManager::IsKeySuppressed(const KeyControl& control) {
    if (blockedCodes.empty() && suppressedKeys.empty()) return false;
    int32_t code = 0;
    const SwfKeyBinding* binding = nullptr;
    const bool blocked = KeyCodeFor(control, code, binding) && Contains(blockedCodes, code);
    const bool was = Contains(suppressedKeys, control.key);
    if (blocked && IsDown(control)) {
        AddTo(suppressedKeys, control.key);
        return true;
    }
    if (!IsDown(control)) RemoveFrom(suppressedKeys, control.key);
    return blocked || was;
}

void SwfInputManager::RepeatHeldKeys() {
    if (!configuration->keyRepeat) {
        nextRepeatTime.clear();
        return;
    }
    const double now = Now();
    const double interval = configuration->SanitizedRepeatInterval();
    const int32_t limit = std::max(1, configuration->maxRepeatsPerFrame);
    Keyboard* keyboard = subscribedKeyboard;
    const std::vector<int32_t> snapshot = heldKeys;
    for (int32_t key : snapshot) {
        const auto next = nextRepeatTime.find(key);
        if (next == nextRepeatTime.end() || next->second > now) continue;
        const KeyControl* control = keyboard ? Keyboard::GetKey(keyboard, key) : nullptr;
        if (!control || !IsDown(*control) || control->WasPressedThisFrame()) continue;
        const auto code = codeOfKey.find(key);
        if (code == codeOfKey.end() || !CodeRepeats(code->second)) continue;
        const int32_t charCode = CharCodeFor(control, BindingOf(key), false);
        double t = next->second;
        int32_t count = 0;
        while (t <= now && count < limit) {
            pendingKeyDowns.push_back(KeyEventRecord{code->second, charCode, true, true, key, true});
            t += interval;
            ++count;
        }
        if (t <= now) {
            t += (std::floor((now - t) / interval) + 1) * interval;
            if (!std::isfinite(t)) t = now + interval;
        }
        nextRepeatTime[key] = t;
    }
}

void SwfInputManager::RestartKeyRepeat() {
    nextRepeatTime.clear();
    if (!configuration->keyRepeat) return;
    const double at = Now() + configuration->SanitizedRepeatDelay();
    for (int32_t key : heldKeys) {
        const auto code = codeOfKey.find(key);
        if (code != codeOfKey.end() && CodeRepeats(code->second)) nextRepeatTime[key] = at;
    }
}

void SwfInputManager::FlushKeyEvents() {
    auto deliver = [this](const KeyEventRecord& record) {
        lastKeyCode = record.keyCode;
        lastCharCode = record.charCode;
        lastUserInitiated = record.userInitiated;
        lastRepeat = record.repeat;
        lastFromDevice = !injecting;
        KeyEvent.Invoke(record);
        BroadcastClipEvent.Invoke(record.down ? KeyDownEvent : KeyUpEvent);
    };
    // Copies: a subscriber may inject keys, which empties the lists.
    const std::vector<KeyEventRecord> downs = pendingKeyDowns;
    const std::vector<KeyEventRecord> ups = pendingKeyUps;
    for (const KeyEventRecord& record : downs) deliver(record);
    for (const KeyEventRecord& record : ups) deliver(record);
}

void SwfInputManager::ReleaseAllKeys(bool withEvents) {
    nextRepeatTime.clear();
    if (heldKeys.empty()) return;
    for (int32_t key : heldKeys) {
        const auto code = codeOfKey.find(key);
        if (code == codeOfKey.end() || code->second == 0) continue;
        ReleaseCode(code->second);
        if (withEvents && !IsKeyDown(code->second))
            pendingKeyUps.push_back(KeyEventRecord{code->second, 0, false, false, key, false});
    }
    heldKeys.clear();
    codeOfKey.clear();
    if (withEvents) {
        FlushKeyEvents();
        pendingKeyUps.clear();
    }
}

// ---- typed text ----

void SwfInputManager::ClearTypedCharacters() {
    typedChars.clear();
    typedReadIndex = 0;
    pendingHighSurrogate = 0;
}

void SwfInputManager::OnTypedUnit(char16_t unit) {
    if (isDisposed || keyboardBlocked || inputBlocked) return;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        pendingHighSurrogate = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
        if (pendingHighSurrogate != 0)
            typedChars.push_back(int32_t(pendingHighSurrogate) * 1024 + int32_t(unit) - 0x35FDC00);
        pendingHighSurrogate = 0;
    } else {
        typedChars.push_back(unit);
        pendingHighSurrogate = 0;
    }
}

void SwfInputManager::OnCompositionChange(const InputSystem::IMECompositionString& text) {
    if (isDisposed || keyboardBlocked || inputBlocked) return;
    composition = text.text;
    compositionChanged = true;
}

void SwfInputManager::RaiseCharacter(int32_t codePoint, bool user) {
    struct Flag {
        bool& flag;
        ~Flag() { flag = false; }
    } reset{deliveringUserCharacter};
    deliveringUserCharacter = user;
    lastCharCode = codePoint;
    CharacterTyped.Invoke(codePoint);
}

void SwfInputManager::DeliverText() {
    bool ended = false;
    if (compositionChanged) {
        compositionChanged = false;
        const std::u16string text = composition.value_or(std::u16string());
        ended = compositionWasNonEmpty && text.empty();
        compositionWasNonEmpty = !text.empty();
        Composition.Invoke(text, -1, -1);
    }
    const std::vector<int32_t> typed = typedChars;
    {
        struct Flag {
            bool& flag;
            ~Flag() { flag = false; }
        } reset{deliveringUserCharacter};
        deliveringUserCharacter = true;
        for (int32_t codePoint : typed) CharacterTyped.Invoke(codePoint);
    }
    if (ended && !typed.empty() && TextCommitted.HasSubscribers()) {
        std::u16string text;
        for (int32_t c : typed) {
            if (c > 0xFFFF) {
                text.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
                text.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
            } else {
                text.push_back(static_cast<char16_t>(c));
            }
        }
        TextCommitted.Invoke(text);
    }
    typedChars.clear();
    typedReadIndex = 0;
}

// ---- injected input and settings ----

void SwfInputManager::InjectKey(int32_t code, int32_t charCode, bool down, int32_t key) {
    if (isDisposed || code == 0) return;
    pendingKeyDowns.clear();
    pendingKeyUps.clear();
    if (down) {
        const bool newly = AddTo(injectedHeldCodes, code);
        if (newly) {
            PressCode(code);
            ToggleCode(code);
        }
        pendingKeyDowns.push_back(KeyEventRecord{code, charCode, true, !newly, key, injectedInputIsUser});
    } else {
        if (!RemoveFrom(injectedHeldCodes, code)) return;
        ReleaseCode(code);
        if (!IsKeyDown(code)) pendingKeyUps.push_back(KeyEventRecord{code, charCode, false, false, key, false});
    }
    struct Flag {
        bool& flag;
        ~Flag() { flag = false; }
    } reset{injecting};
    injecting = true;
    FlushKeyEvents();
    pendingKeyDowns.clear();
    pendingKeyUps.clear();
}

bool SwfInputManager::InjectCharacter(int32_t codePoint) {
    if (isDisposed || codePoint < 0 || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return false;
    RaiseCharacter(codePoint, injectedInputIsUser);
    return true;
}

bool SwfInputManager::InjectText(const std::u16string& text) {
    if (isDisposed) return false;
    std::vector<int32_t> codePoints;
    codePoints.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
            codePoints.push_back(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        } else {
            codePoints.push_back(unit);
        }
    }
    for (int32_t codePoint : codePoints) RaiseCharacter(codePoint, injectedInputIsUser);
    return true;
}

void SwfInputManager::SetComposition(const std::u16string& text, int32_t start, int32_t end) {
    if (isDisposed) return;
    Composition.Invoke(text, start, end);
}

bool SwfInputManager::SetLockKeyState(int32_t code, bool on) {
    if (isDisposed || !IsLockCode(code)) return false;
    SetCodeToggled(code, on);
    return true;
}

void SwfInputManager::SetImeEnabled(bool on) {
    if (on == imeEnabled) return;
    imeEnabled = on;
    if (!subscribedKeyboard) return;
    try {
        Keyboard::SetImeEnabled(subscribedKeyboard, on);
    } catch (...) {
        // The host's switch is a courtesy; text still arrives without it.
    }
}

void SwfInputManager::RebuildBindingTable(const std::vector<std::shared_ptr<SwfKeyBinding>>& list) {
    keyBindingTable.clear();
    for (const std::shared_ptr<SwfKeyBinding>& binding : list)
        if (binding && binding->key != 0) keyBindingTable[binding->key] = binding;
}

void SwfInputManager::SetKeyBindings(const std::vector<std::shared_ptr<SwfKeyBinding>>& list) {
    ReleaseAllKeys(true);
    RebuildBindingTable(list);
}

void SwfInputManager::SetKeyBlocked(int32_t code, bool blocked) {
    if (code < 1 || code > 255) return;
    if (blocked) {
        AddTo(blockedCodes, code);
        return;
    }
    if (!RemoveFrom(blockedCodes, code) || !subscribedKeyboard) return;
    for (const KeyControl* control : subscribedKeyboard->allKeys) {
        if (!IsDown(*control) && !control->WasPressedThisFrame()) continue;
        int32_t keyCode = 0;
        const SwfKeyBinding* binding = nullptr;
        if (KeyCodeFor(*control, keyCode, binding) && keyCode == code) AddTo(suppressedKeys, control->key);
    }
}
