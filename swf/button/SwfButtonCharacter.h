#pragma once
// Buttons: DefineButton and DefineButton2 create them with their state records and
// transition actions; DefineButtonCxform and DefineButtonSound, which follow a button
// definition, add colour transforms and transition sounds. Read-only once the movie is
// parsed; button display objects and the AVM1 interpreter read them.
//
// Included by swf/SwfCharacter.h after the base class, so it must not include
// swf/media/SwfSoundRecords.h (which includes SwfCharacter.h): SwfSoundInfo is declared
// here only, and readers of soundInfos include that header themselves.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "swf/SwfByteBlock.h"
#include "swf/SwfCharacter.h"
#include "swf/SwfGeometry.h"
#include "swf/display/SwfFilter.h"

struct SwfSoundInfo;

// One BUTTONRECORD: a character shown in some of the button's states.
struct SwfButtonRecord {
    // stateFlags bits.
    static constexpr int32_t StateUp = 0x1;
    static constexpr int32_t StateOver = 0x2;
    static constexpr int32_t StateDown = 0x4;
    static constexpr int32_t StateHitTest = 0x8;

    int32_t stateFlags = 0;
    uint16_t characterId = 0;
    uint16_t depth = 0;
    SwfMatrix matrix;
    // DefineButton2's CXFORMWITHALPHA, or the matching DefineButtonCxform entry.
    SwfColorTransform colorTransform;
    SwfFilterList filters;  // DefineButton2 only
    uint8_t blendMode = 0;  // DefineButton2 only
};

// The transition bits of a condition word (BUTTONCONDACTION) and of `conditions`.
struct SwfButtonCondition {
    static constexpr int32_t IdleToOverUp = 0x001;
    static constexpr int32_t OverUpToIdle = 0x002;
    static constexpr int32_t OverUpToOverDown = 0x004;
    static constexpr int32_t OverDownToOverUp = 0x008;  // the release; DefineButton's only action
    static constexpr int32_t OverDownToOutDown = 0x010;
    static constexpr int32_t OutDownToOverDown = 0x020;
    static constexpr int32_t OutDownToIdle = 0x040;
    static constexpr int32_t IdleToOverDown = 0x080;
    static constexpr int32_t OverDownToIdle = 0x100;
    static constexpr int32_t TransitionMask = 0x1FF;
    // Bits 9 to 15 of the condition word: CondKeyPress.
    static constexpr int KeyCodeShift = 9;
};

struct SwfButtonAction {
    int32_t conditions = 0;  // SwfButtonCondition transition bits
    int32_t keyCode = 0;     // 0 to 127; 0 when the action answers no key
    SwfByteBlock actions;    // AVM1 action bytes
};

class SwfButtonCharacter : public SwfCharacter {
public:
    // Slots of soundIds and soundInfos, in their DefineButtonSound order.
    static constexpr int SoundOverUpToIdle = 0;
    static constexpr int SoundIdleToOverUp = 1;
    static constexpr int SoundOverUpToOverDown = 2;
    static constexpr int SoundOverDownToOverUp = 3;
    static constexpr int SoundSlotCount = 4;

    using SwfCharacter::SwfCharacter;

    std::optional<SwfRect> scalingGrid;  // DefineScalingGrid
    bool trackAsMenu = false;            // DefineButton2
    std::vector<std::shared_ptr<SwfButtonRecord>> records;
    std::vector<std::shared_ptr<SwfButtonAction>> actions;
    // Empty until a DefineButtonSound arrives, then four slots; id 0 = no sound, and its
    // info is then an empty reference.
    std::vector<uint16_t> soundIds;
    std::vector<std::shared_ptr<SwfSoundInfo>> soundInfos;
    // The first DefineButtonCxform transform; identity until one is read.
    SwfColorTransform colorTransform;
    bool hasColorTransform = false;
    // Every DefineButtonCxform transform in order.
    std::vector<SwfColorTransform> colorTransforms;
};
