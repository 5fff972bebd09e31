#include <SDL.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host/Event.h"
#include "host/linux/LinuxInput.h"

namespace {

using namespace LinuxInput;
namespace KeyLocation = Platform::KeyLocation;

TEST(KeyNames, EveryPcScanCodeNameIsReachableExactlyOnceApartFromTheIsoTwin) {
    std::multiset<std::string> names;
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
        const char* name = IdentifyKey(scancode, 0, true).name;
        if (name[0] != '\0') names.insert(name);
    }
    std::set<std::string> distinct(names.begin(), names.end());
    EXPECT_EQ(distinct.size(), 105u);
    EXPECT_EQ(names.count("Backslash"), 2u);  // the US key and the ISO key beside Enter
    EXPECT_EQ(names.size(), 106u);
    for (const char* name : {"Pause", "NumLock", "IntlBackslash", "ContextMenu", "PrintScreen", "NumpadEnter"})
        EXPECT_EQ(distinct.count(name), 1u) << name;
}

TEST(KeyNames, UnknownScanCodesHaveNoNameAndNoCode) {
    for (int scancode : {0, -1, int{SDL_NUM_SCANCODES}, 100000}) {
        KeyIdentity key = IdentifyKey(scancode, 0, true);
        EXPECT_STREQ(key.name, "") << scancode;
        EXPECT_EQ(key.virtualKey, 0u) << scancode;
    }
}

TEST(KeyCodes, LettersFollowTheLayoutAndEverythingElseThePosition) {
    struct Case {
        SDL_Scancode scancode;
        int32_t layoutKey;
        bool numLock;
        const char* name;
        uint32_t virtualKey;
    } cases[] = {
        {SDL_SCANCODE_A, 'a', true, "KeyA", 'A'},
        {SDL_SCANCODE_Q, 'a', true, "KeyQ", 'A'},  // AZERTY: the A of the layout
        {SDL_SCANCODE_Q, 0x0439, true, "KeyQ", 'Q'},  // a Cyrillic layout keeps the position
        {SDL_SCANCODE_1, '&', true, "Digit1", '1'},  // digits are positional
        {SDL_SCANCODE_SEMICOLON, 'm', true, "Semicolon", 0xBA},
        {SDL_SCANCODE_KP_7, SDLK_KP_7, true, "Numpad7", 0x67},
        {SDL_SCANCODE_KP_7, SDLK_KP_7, false, "Numpad7", 0x24},  // Home with Num Lock off
        {SDL_SCANCODE_KP_5, SDLK_KP_5, false, "Numpad5", 0x0C},
        {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, false, "NumpadDecimal", 0x2E},
        {SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, false, "NumpadAdd", 0x6B},  // no navigation meaning
        {SDL_SCANCODE_F13, SDLK_F13, true, "", 0x7C},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " numLock " << c.numLock);
        KeyIdentity key = IdentifyKey(c.scancode, c.layoutKey, c.numLock);
        EXPECT_STREQ(key.name, c.name);
        EXPECT_EQ(key.virtualKey, c.virtualKey);
    }
}

TEST(KeyLocations, TwinKeysAreToldApartAsTheWindowsHostDoes) {
    struct Case {
        const char* what;
        uint32_t virtualKey;
        bool extended, rightShift;
        uint32_t keyCode;
        uint8_t location;
    } cases[] = {
        {"Enter", 0x0D, false, false, 0x0D, KeyLocation::Standard},
        {"keypad Enter", 0x0D, true, false, 0x0D, KeyLocation::Numpad},
        {"left Shift", 0x10, false, false, 0x10, KeyLocation::Left},
        {"right Shift", 0x10, false, true, 0x10, KeyLocation::Right},
        {"left Control", 0x11, false, false, 0x11, KeyLocation::Left},
        {"right Control", 0x11, true, false, 0x11, KeyLocation::Right},
        {"right Alt", 0x12, true, false, 0x12, KeyLocation::Right},
        {"left Windows", 0x5B, true, false, 15, KeyLocation::Left},
        {"right Windows", 0x5C, true, false, 15, KeyLocation::Right},
        {"keypad 5 without Num Lock", 0x0C, false, false, 0x0C, KeyLocation::Numpad},
        {"keypad 0", 0x60, false, false, 0x60, KeyLocation::Numpad},
        {"keypad divide", 0x6F, true, false, 0x6F, KeyLocation::Numpad},
        {"keypad Home", 0x24, false, false, 0x24, KeyLocation::Numpad},
        {"Home", 0x24, true, false, 0x24, KeyLocation::Standard},
        {"keypad Delete", 0x2E, false, false, 0x2E, KeyLocation::Numpad},
        {"Insert", 0x2D, true, false, 0x2D, KeyLocation::Standard},
        {"Print Screen", 0x2C, true, false, 0x2C, KeyLocation::Standard},
        {"F1", 0x70, false, false, 0x70, KeyLocation::Standard},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyPlacement placement = PlaceKey(c.virtualKey, c.extended, c.rightShift);
        EXPECT_EQ(placement.keyCode, c.keyCode);
        EXPECT_EQ(placement.keyLocation, c.location);
    }
}

TEST(Modifiers, EachSdlModifierMapsToItsFlag) {
    using Platform::ModifierFlags::Alt;
    using Platform::ModifierFlags::CapsLock;
    using Platform::ModifierFlags::Control;
    using Platform::ModifierFlags::Meta;
    using Platform::ModifierFlags::NumLock;
    using Platform::ModifierFlags::Shift;
    EXPECT_EQ(ModifierFlagsOf(KMOD_NONE), 0u);
    EXPECT_EQ(ModifierFlagsOf(KMOD_LSHIFT), uint32_t{Shift});
    EXPECT_EQ(ModifierFlagsOf(KMOD_RSHIFT), uint32_t{Shift});
    EXPECT_EQ(ModifierFlagsOf(KMOD_RCTRL), uint32_t{Control});
    EXPECT_EQ(ModifierFlagsOf(KMOD_LALT), uint32_t{Alt});
    EXPECT_EQ(ModifierFlagsOf(KMOD_RGUI), uint32_t{Meta});
    EXPECT_EQ(ModifierFlagsOf(KMOD_CAPS), uint32_t{CapsLock});
    EXPECT_EQ(ModifierFlagsOf(KMOD_NUM), uint32_t{NumLock});
    EXPECT_EQ(ModifierFlagsOf(KMOD_MODE | KMOD_SCROLL), 0u);
    EXPECT_EQ(ModifierFlagsOf(KMOD_LSHIFT | KMOD_LCTRL | KMOD_RALT | KMOD_LGUI | KMOD_CAPS | KMOD_NUM), 63u);
}

TEST(TypedText, DecodesUtf8AndSkipsWhatIsMalformed) {
    struct Case {
        std::string bytes;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"Ab", {'A', 'b'}},
        {"\xC3\xA9", {0xE9}},
        {"\xE2\x82\xAC", {0x20AC}},
        {"\xF0\x9F\x98\x80", {0x1F600}},
        {"\xF4\x8F\xBF\xBF", {0x10FFFF}},
        {"\xFF" "a", {'a'}},  // not a lead byte
        {"\x80" "a", {'a'}},  // stray continuation
        {"\xC0\xAF" "a", {'a'}},  // overlong slash: both bytes skipped
        {"\xE0\x80\xAF", {}},  // overlong three-byte form
        {"\xED\xA0\x80" "a", {'a'}},  // a surrogate half
        {"\xF4\x90\x80\x80", {}},  // above 0x10FFFF
        {"\xE2\x82", {}},  // cut short at the end
        {"\xE2" "a", {'a'}},  // cut short by an ASCII byte
        {std::string("a\0b", 3), {'a'}},  // stops at the terminator
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(DecodeTextCodePoints(c.bytes), c.expected);
    }
}

}  // namespace
