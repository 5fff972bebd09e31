#pragma once
// Tag bodies of the button tags for tests: DefineButton, DefineButton2 with its condition
// actions, DefineButtonCxform and DefineButtonSound. Values are given in their file
// encodings; sizes, offsets and terminators can be overridden to make malformed bodies.

#include <cstdint>
#include <optional>
#include <vector>

#include "tests/support/swfwriter/BitWriter.h"
#include "tests/support/swfwriter/MediaWriter.h"
#include "tests/support/swfwriter/PlaceWriter.h"
#include "tests/support/swfwriter/SwfBuilder.h"

namespace TestSwf {

namespace TagCode {
inline constexpr uint16_t DefineButtonSound = 17;
inline constexpr uint16_t DefineButtonCxform = 23;
}  // namespace TagCode

struct ButtonRecord {
    uint8_t states = 0x1;  // low four bits of the flags byte
    uint16_t characterId = 1;
    uint16_t depth = 1;
    Matrix matrix{};
    // DefineButton2 only; always written there.
    ColorTransform colorTransform{};
    // DefineButton2: each engaged field sets its flag (0x10, 0x20) and is written.
    std::optional<std::vector<Filter>> filters{};
    std::optional<uint8_t> blendMode{};
    // The flags byte as written, in place of states and the flags of the fields above
    // (the fields are still written as engaged).
    std::optional<uint8_t> flagsOverride{};
};

struct ButtonCondAction {
    uint16_t conditions = 0;  // the nine transition bits
    uint8_t keyCode = 0;      // bits 9 to 15 of the condition word
    std::vector<uint8_t> actions{};
    // CondActionSize in place of 4 + the action bytes (or 0 for the last record).
    std::optional<uint16_t> declaredSize{};
};

// DefineButton: id, records, the 0 byte (unless left out), then the action bytes.
std::vector<uint8_t> DefineButtonBody(uint16_t id, const std::vector<ButtonRecord>& records,
                                      const std::vector<uint8_t>& actions, bool recordTerminator = true);

struct Button2 {
    uint16_t id = 1;
    bool trackAsMenu = false;
    std::vector<ButtonRecord> records{};
    bool recordTerminator = true;
    // Each record's size is 4 + its action bytes, the last one's 0.
    std::vector<ButtonCondAction> actions{};
    // ActionOffset in place of the distance to the first condition action (0 when none).
    std::optional<uint16_t> actionOffset{};
    // Written between the record list and the condition actions.
    std::vector<uint8_t> gap{};
};
std::vector<uint8_t> DefineButton2Body(const Button2& button);
void WriteButtonRecord(BitWriter& w, const ButtonRecord& record, bool isButton2);

// ButtonId then one CXFORM per transform; `tail` is appended as it is (a cut transform).
std::vector<uint8_t> DefineButtonCxformBody(uint16_t buttonId, const std::vector<ColorTransform>& transforms,
                                            const std::vector<uint8_t>& tail = {});

struct ButtonSoundSlot {
    uint16_t soundId = 0;
    SoundInfo info{};  // written only when soundId is not 0
};
// ButtonId then the slots given (four in a whole tag).
std::vector<uint8_t> DefineButtonSoundBody(uint16_t buttonId, const std::vector<ButtonSoundSlot>& slots);

}  // namespace TestSwf
