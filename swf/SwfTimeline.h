#pragma once
// Timelines and frames of a parsed movie: the main timeline and every sprite's. A frame
// holds its records in per-kind vectors and, in `order`, the sequence in which the tags
// came; consumers replay a frame by walking `order`.
//
// Frame indices are 0-based indices into `frames`; the current frame index is
// frames.size() - 1, or 0 while there are no frames.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/core/DefaultHash.h"
#include "base/core/Dictionary.h"
#include "base/core/HashSet.h"
#include "swf/SwfByteBlock.h"

// Read by the display-list and sound readers; the frame only holds them.
struct SwfPlaceCommand;
struct SwfStartSoundCommand;
struct SwfSoundStreamHeader;

// DoInitAction. A hoisted block (first frame of the main timeline, sprite known) is also
// held by the movie.
struct SwfInitActionBlock {
    uint16_t spriteId = 0;
    SwfByteBlock actions;
    bool spriteKnown = true;
    int32_t frameIndex = -1;
    bool hoisted = false;
};

struct SwfFrameItem {
    enum Kind : uint8_t {
        PlaceCommand = 0,  // index into placeCommands
        Action = 1,        // index into actions
        StartSound = 2,    // index into startSounds
        SoundStream = 3,   // index always 0: soundStreamBlock
        InitAction = 4,    // index into initActions
    };
    uint8_t kind = 0;
    int32_t index = 0;

    bool operator==(const SwfFrameItem&) const = default;
};

class SwfFrame {
public:
    std::optional<std::u16string> label;
    bool isAnchor = false;
    std::vector<std::shared_ptr<SwfPlaceCommand>> placeCommands;
    std::vector<SwfByteBlock> actions;
    std::vector<std::shared_ptr<SwfInitActionBlock>> initActions;
    std::vector<std::shared_ptr<SwfStartSoundCommand>> startSounds;
    std::vector<SwfFrameItem> order;
    // The last SoundStreamBlock of the frame; every block still adds an order item.
    SwfByteBlock soundStreamBlock;

    void AddPlaceCommand(std::shared_ptr<SwfPlaceCommand> command);
    void AddAction(SwfByteBlock actionBytes);
    void AddInitAction(std::shared_ptr<SwfInitActionBlock> block);
    void AddStartSound(std::shared_ptr<SwfStartSoundCommand> command);
    void SetSoundStreamBlock(SwfByteBlock block);

    bool IsEmpty() const noexcept;

    // The one process-wide empty frame; never written. Timelines point empty frames at
    // it and copy on write (SwfTimeline::EditableFrameAt).
    static const std::shared_ptr<SwfFrame>& SharedEmpty();
};

// Frame-label names compare equal when they have the same length and the same units after
// folding 'A'-'Z' to 'a'-'z'; nothing else is folded.
struct SwfLabelEqual {
    static bool Equal(std::u16string_view a, std::u16string_view b) noexcept;
    bool operator()(const std::u16string& a, const std::u16string& b) const noexcept { return Equal(a, b); }
};
struct SwfLabelHash {
    // 17, then hash * 31 + folded unit for each unit, in 32-bit arithmetic.
    static uint32_t Hash(std::u16string_view text) noexcept;
    uint64_t operator()(const std::u16string& text) const noexcept { return Hash(text); }
};

class SwfTimeline {
public:
    std::vector<std::shared_ptr<SwfFrame>> frames;
    // Set by the runtime for clips that scripts create; the parser leaves it false.
    bool madeByScript = false;
    // A sprite's tag-stream length in bytes.
    int32_t bodyLength = 0;
    // The tag stream did not end properly (missing End in a sprite, records after the
    // last ShowFrame, or a file cut short).
    bool incomplete = false;
    // Set by the reader when it finishes some main timelines: a clip on the last frame
    // then stays there instead of looping.
    bool noLoop = false;
    // Header frame count (main timeline) or DefineSprite's; -1 until known.
    int32_t declaredFrameCount = -1;
    // The first frame given a name keeps it.
    Dictionary<std::u16string, int32_t, SwfLabelHash, SwfLabelEqual> labels;
    // Every distinct (name, frame) pair in order of appearance.
    std::vector<std::pair<std::u16string, int32_t>> labelList;
    // DefineSceneAndFrameLabelData scenes: (name, frame offset) in tag order.
    std::optional<std::vector<std::pair<std::u16string, int32_t>>> scenes;
    // The scene data replaced the FrameLabel labels (ActionScript 3 main timeline only).
    bool sceneLabelsApplied = false;
    std::optional<std::vector<std::pair<std::u16string, int32_t>>> sceneLabels;
    std::shared_ptr<SwfSoundStreamHeader> soundStreamHead;
    // The frame states that gotos of the display list accumulate for this timeline,
    // shared by every clip that plays it. Opaque here: only the movie clip reads and
    // replaces it, on the thread that owns the display list.
    std::shared_ptr<void> rewindStateCache;

    int32_t CurrentFrameIndex() const noexcept {
        return frames.empty() ? 0 : static_cast<int32_t>(frames.size()) - 1;
    }

    // Closes the open frame and opens a new, empty one.
    void ShowFrame();
    // The writable current frame (created when there is none).
    SwfFrame& CurrentFrame();
    // The writable frame at index (copying the shared empty frame first); index must be valid.
    SwfFrame& EditableFrameAt(int32_t index);
    void AddLabel(const std::u16string& name, int32_t frameIndex);
    // Empties labels and labelList (the scene data takes the labels over).
    void ClearLabels();
    // -1 for an empty or unknown name.
    int32_t FindLabelFrame(const std::u16string& name) const;
    // Drops an empty last frame when there are at least two; true when it did.
    bool TrimTrailingEmptyFrame();
    // Writes the scene-data labels into frames that have none.
    void ApplySceneLabels();

private:
    struct LabelPair {
        std::u16string name;
        int32_t frameIndex = 0;
        bool operator==(const LabelPair&) const = default;
    };
    struct LabelPairHash {
        uint64_t operator()(const LabelPair& pair) const noexcept;
    };
    // The pairs of labelList, so that a stream of many labels stays linear.
    HashSet<LabelPair, LabelPairHash> labelPairs_;
};
