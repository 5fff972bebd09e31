#pragma once
// Test doubles for child placement: an owner that creates objects for the characters of a
// parsed movie (sprites become clips, every other character a leaf) and logs every host
// call, and helpers that play a timeline's place commands frame by frame.

#include <memory>
#include <string>
#include <vector>

#include "base/gc/GcHeap.h"
#include "display/movieclip/IMovieClipHost.h"
#include "display/movieclip/MovieClip.h"
#include "swf/SwfCharacter.h"
#include "swf/SwfMovie.h"
#include "swf/SwfParser.h"
#include "swf/display/SwfPlaceCommand.h"
#include "tests/support/swfwriter/SwfBuilder.h"

namespace PlacementTest {

class Leaf : public DisplayObject {
public:
    const char* TypeName() const override { return "Leaf"; }
    DisplayRect GetBounds() override { return {0, 20, 0, 20}; }
    void OnRemoved() override {
        ++removedCount;
        if (log) log->push_back("Leaf.OnRemoved keep=" + std::to_string(DisplayObjectContainer::KeepSubtreeFlag()));
    }
    void NoteDrawn() override { ratiosSeen.push_back(ratio); }
    int removedCount = 0;
    std::vector<uint16_t> ratiosSeen;
    std::vector<std::string>* log = nullptr;
};

inline std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// Implements only the owner interface.
class PlainHost : public GcObject, public Display::IMovieClipHost {
public:
    explicit PlainHost(std::shared_ptr<SwfMovie> source = nullptr) : movie(std::move(source)) {}

    DisplayObject* InstantiateFrom(uint16_t characterId, MovieClip*, const std::shared_ptr<SwfPlaceCommand>&) override {
        log.push_back("InstantiateFrom " + std::to_string(characterId));
        std::shared_ptr<SwfCharacter> character = movie ? movie->GetCharacter(characterId) : nullptr;
        if (!character && !anyCharacter) return nullptr;
        if (!character) character = std::make_shared<SwfCharacter>(characterId);
        DisplayObject* object;
        if (auto sprite = std::dynamic_pointer_cast<SwfSpriteCharacter>(character)) {
            object = GcNew<MovieClip>(this, sprite->GetTimeline());
        } else {
            Leaf* leaf = GcNew<Leaf>();
            leaf->log = &log;
            object = leaf;
        }
        object->characterRef = character;
        object->characterId = characterId;
        return object;
    }
    DisplayObject* InstantiateExportedSymbol(const std::u16string& className, MovieClip*,
                                             const std::shared_ptr<SwfPlaceCommand>&) override {
        log.push_back("InstantiateExportedSymbol " + Narrow(className));
        if (!exportsClasses) return nullptr;
        Leaf* leaf = GcNew<Leaf>();
        leaf->log = &log;
        return leaf;
    }
    void QueueFrameActions(MovieClip*, const std::vector<SwfByteBlock>&) override { log.push_back("QueueFrameActions"); }
    void RaiseClipEvent(MovieClip*, uint32_t eventFlag) override {
        log.push_back("RaiseClipEvent " + std::to_string(eventFlag));
    }
    void StartTimelineSound(const std::shared_ptr<SwfStartSoundCommand>&) override {}
    void OnSoundStreamBlock(MovieClip*, const SwfByteBlock&, int) override {}

    std::shared_ptr<SwfMovie> movie;
    // Without a movie: make a leaf for any character id.
    bool anyCharacter = true;
    bool exportsClasses = true;
    std::vector<std::string> log;
};

// Every companion the placement step consults, with switchable answers.
class FullHost : public PlainHost,
                 public Display::IMovieClipTimelineBindingHost,
                 public Display::IMovieClipCharacterReplacementHost,
                 public Display::IMovieClipImmediateInitializationHost,
                 public Display::IMovieClipTimelineLifecycleHost,
                 public Display::IMovieClipRemovedSubtreeHost,
                 public Display::IMovieClipExecutionListHost,
                 public Display::IMovieClipPlayerWarningHost,
                 public Display::IMovieClipAvm1RemovalHost,
                 public Display::IMovieClipStackedPlacementHost,
                 public Display::IMovieClipRewindReplayHost {
public:
    using PlainHost::PlainHost;

    void BindTimelineChild(MovieClip*, DisplayObject* child) override {
        log.push_back(std::string("BindTimelineChild ") + child->TypeName());
    }
    void ReplaceCharacter(DisplayObject* existing, uint16_t characterId, MovieClip*,
                          const std::shared_ptr<SwfPlaceCommand>&) override {
        log.push_back("ReplaceCharacter " + std::to_string(characterId));
        existing->characterId = characterId;
    }
    void InitializeImmediately(MovieClip*, MovieClip*) override { log.push_back("InitializeImmediately"); }
    void OnTimelineChildAdded(MovieClip*, DisplayObject*) override { log.push_back("OnTimelineChildAdded"); }
    void OnTimelineChildRemoved(MovieClip* clip, DisplayObject* child) override {
        log.push_back("OnTimelineChildRemoved frame=" + std::to_string(clip->removalFrame));
        if (detachOnRemoval) clip->RemoveChild(child);
    }
    bool CapturesRemovedSubtree(MovieClip*) override { return capturesSubtree; }
    void AddToExecutionList(MovieClip*) override {}
    bool UsesExecutionList() override { return avm1Rules; }
    void ReportPlayerWarning(const std::u16string& text) override { warnings.push_back(Narrow(text)); }
    bool RemoveAvm1Clip(MovieClip*, bool flag) override {
        log.push_back(std::string("RemoveAvm1Clip ") + (flag ? "true" : "false"));
        return deferRemoval;
    }
    bool UsesStackedPlacement() override { return stacked; }
    bool NeedsUnloadReplay(MovieClip*, const std::shared_ptr<SwfPlaceCommand>&) override { return false; }
    bool TakesInstanceName(MovieClip*, uint16_t) override { return true; }
    void SkipInstanceNumber() override { ++skippedInstanceNumbers; }

    bool detachOnRemoval = false;
    bool capturesSubtree = false;
    bool avm1Rules = true;
    bool deferRemoval = false;
    bool stacked = false;
    int skippedInstanceNumbers = 0;
    std::vector<std::string> warnings;
};

inline std::shared_ptr<SwfMovie> ParseMovie(const TestSwf::SwfBuilder& builder) {
    SwfParser parser;
    const std::vector<uint8_t> bytes = builder.Build();
    return parser.Parse(bytes);
}

// What entering a frame does with its place commands, in file order.
inline void PlayPlaceCommands(MovieClip* clip, int frame) {
    for (const auto& command : clip->GetTimeline()->frames.at(size_t(frame))->placeCommands) {
        if (command->isRemove) clip->RemoveChildAtDepth(command->depth);
        else clip->ApplyPlaceCommand(command, false);
    }
}

inline std::shared_ptr<SwfPlaceCommand> Placement(int32_t depth, uint16_t characterId) {
    auto command = std::make_shared<SwfPlaceCommand>();
    command->kind = SwfPlaceCommand::KindPlaceObject2;
    command->depth = depth;
    command->hasCharacter = true;
    command->characterId = characterId;
    return command;
}

inline std::shared_ptr<SwfPlaceCommand> Move(int32_t depth) {
    auto command = std::make_shared<SwfPlaceCommand>();
    command->kind = SwfPlaceCommand::KindPlaceObject2;
    command->depth = depth;
    command->isMove = true;
    return command;
}

inline SwfMatrix Translation(float tx, float ty) {
    SwfMatrix m;
    m.tx = tx;
    m.ty = ty;
    return m;
}

inline std::vector<int32_t> DepthsOf(const DisplayObjectContainer& container) {
    std::vector<int32_t> depths;
    for (DisplayObject* child : container.Children()) depths.push_back(child->depth);
    return depths;
}

}  // namespace PlacementTest
