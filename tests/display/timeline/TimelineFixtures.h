#pragma once
// A host for timeline tests: the placement test host plus the audio, frame-order and
// init-action companions, logging clip events with the clip's instance name.

#include <string>

#include "tests/display/placement/PlacementFixtures.h"

namespace TimelineTest {

using namespace PlacementTest;

inline std::string NameOf(DisplayObject* object) {
    return object && object->GetName() ? Narrow(*object->GetName()) : std::string("?");
}

class TimelineHost : public FullHost,
                     public Display::IMovieClipAudioHost,
                     public Display::IMovieClipFrameOrderHost,
                     public Display::IMovieClipInitActionHost {
public:
    using FullHost::FullHost;

    void RaiseClipEvent(MovieClip* clip, uint32_t eventFlag) override {
        const char* event = eventFlag == Display::MovieClipEvent::EnterFrame ? "EnterFrame"
                            : eventFlag == Display::MovieClipEvent::Unload   ? "Unload"
                            : eventFlag == Display::MovieClipEvent::Load     ? "Load"
                            : eventFlag == Display::MovieClipEvent::Initialize ? "Initialize"
                            : eventFlag == Display::MovieClipEvent::Construct  ? "Construct"
                                                                               : "Other";
        log.push_back(std::string(event) + " " + NameOf(clip));
    }
    void QueueFrameActions(MovieClip* clip, const std::vector<SwfByteBlock>& blocks) override {
        log.push_back("Actions " + NameOf(clip) + " x" + std::to_string(blocks.size()));
    }
    void StartTimelineSound(const std::shared_ptr<SwfStartSoundCommand>&) override { log.push_back("Sound"); }
    void OnSoundStreamBlock(MovieClip*, const SwfByteBlock&, int index) override {
        log.push_back("StreamBlock " + std::to_string(index));
    }
    void AddToExecutionList(MovieClip* clip) override {
        log.push_back("AddToExecutionList " + NameOf(clip));
        clip->onExecutionList = 1;
    }
    void StopStreamSound(MovieClip* clip) override { log.push_back("StopStreamSound " + NameOf(clip)); }
    bool UsesAvm2FrameOrder() override { return avm2Order; }
    void RunInitActions(MovieClip*, const std::shared_ptr<SwfInitActionBlock>& block) override {
        log.push_back("InitActions " + std::to_string(block->spriteId));
    }
    void NoteFrameEntered(int frame) override { log.push_back("NoteFrameEntered " + std::to_string(frame)); }
    void NoteFrameTargeted(int frame) override { log.push_back("NoteFrameTargeted " + std::to_string(frame)); }

    // The entries that start with `prefix`, in order.
    std::vector<std::string> Only(const std::string& prefix) const {
        std::vector<std::string> picked;
        for (const std::string& entry : log)
            if (entry.rfind(prefix, 0) == 0) picked.push_back(entry);
        return picked;
    }

    bool avm2Order = false;
};

inline MovieClip* NamedClip(TimelineHost* host, const char* name, std::shared_ptr<SwfTimeline> timeline = nullptr) {
    auto* clip = GcNew<MovieClip>(host, std::move(timeline));
    clip->AssignName(std::u16string(name, name + std::char_traits<char>::length(name)));
    return clip;
}

// A timeline of `count` empty frames, each with one DoAction block and no ordered list.
inline std::shared_ptr<SwfTimeline> EmptyFrames(int count) {
    auto timeline = std::make_shared<SwfTimeline>();
    for (int i = 0; i < count; ++i) {
        auto frame = std::make_shared<SwfFrame>();
        frame->actions.push_back(std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{0x00}));
        timeline->frames.push_back(frame);
    }
    return timeline;
}

}  // namespace TimelineTest
