#include "swf/SwfTimeline.h"

#include <cassert>

namespace {

char16_t FoldAscii(char16_t unit) noexcept { return unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit; }

int32_t NextIndex(size_t size) { return static_cast<int32_t>(size); }

}  // namespace

void SwfFrame::AddPlaceCommand(std::shared_ptr<SwfPlaceCommand> command) {
    order.push_back({SwfFrameItem::PlaceCommand, NextIndex(placeCommands.size())});
    placeCommands.push_back(std::move(command));
}

void SwfFrame::AddAction(SwfByteBlock actionBytes) {
    order.push_back({SwfFrameItem::Action, NextIndex(actions.size())});
    actions.push_back(std::move(actionBytes));
}

void SwfFrame::AddInitAction(std::shared_ptr<SwfInitActionBlock> block) {
    order.push_back({SwfFrameItem::InitAction, NextIndex(initActions.size())});
    initActions.push_back(std::move(block));
}

void SwfFrame::AddStartSound(std::shared_ptr<SwfStartSoundCommand> command) {
    order.push_back({SwfFrameItem::StartSound, NextIndex(startSounds.size())});
    startSounds.push_back(std::move(command));
}

void SwfFrame::SetSoundStreamBlock(SwfByteBlock block) {
    soundStreamBlock = std::move(block);
    order.push_back({SwfFrameItem::SoundStream, 0});
}

bool SwfFrame::IsEmpty() const noexcept {
    return !label && !isAnchor && placeCommands.empty() && actions.empty() && initActions.empty() &&
           startSounds.empty() && !soundStreamBlock && order.empty();
}

const std::shared_ptr<SwfFrame>& SwfFrame::SharedEmpty() {
    static const std::shared_ptr<SwfFrame> empty = std::make_shared<SwfFrame>();
    return empty;
}

bool SwfLabelEqual::Equal(std::u16string_view a, std::u16string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    }
    return true;
}

uint32_t SwfLabelHash::Hash(std::u16string_view text) noexcept {
    uint32_t h = 17;
    for (char16_t unit : text) h = h * 31u + FoldAscii(unit);
    return h;
}

uint64_t SwfTimeline::LabelPairHash::operator()(const LabelPair& pair) const noexcept {
    return HashUtf16(pair.name) ^ (static_cast<uint64_t>(static_cast<uint32_t>(pair.frameIndex)) * 0x9E3779B97F4A7C15ull);
}

void SwfTimeline::ShowFrame() {
    const auto& empty = SwfFrame::SharedEmpty();
    if (frames.empty()) {
        frames.push_back(empty);  // the first frame had no records
    } else if (frames.back() != empty && frames.back()->IsEmpty()) {
        frames.back() = empty;  // release the storage of an empty frame
    }
    frames.push_back(empty);
}

SwfFrame& SwfTimeline::CurrentFrame() {
    if (frames.empty()) frames.push_back(std::make_shared<SwfFrame>());
    return EditableFrameAt(static_cast<int32_t>(frames.size()) - 1);
}

SwfFrame& SwfTimeline::EditableFrameAt(int32_t index) {
    assert(index >= 0 && static_cast<size_t>(index) < frames.size() && "frame index out of range");
    std::shared_ptr<SwfFrame>& slot = frames[static_cast<size_t>(index)];
    if (slot == SwfFrame::SharedEmpty()) slot = std::make_shared<SwfFrame>();
    return *slot;
}

void SwfTimeline::AddLabel(const std::u16string& name, int32_t frameIndex) {
    if (name.empty()) return;
    labels.TryInsert(name, frameIndex, InsertionBehavior::KeepExisting);
    if (labelPairs_.Add(LabelPair{name, frameIndex})) labelList.emplace_back(name, frameIndex);
}

void SwfTimeline::ClearLabels() {
    labels.Clear();
    labelList.clear();
    labelPairs_.Clear();
}

int32_t SwfTimeline::FindLabelFrame(const std::u16string& name) const {
    if (name.empty()) return -1;
    const int32_t* index = labels.FindValue(name);
    return index ? *index : -1;
}

bool SwfTimeline::TrimTrailingEmptyFrame() {
    if (frames.size() < 2 || !frames.back()->IsEmpty()) return false;
    frames.pop_back();
    return true;
}

void SwfTimeline::ApplySceneLabels() {
    if (!sceneLabelsApplied || !sceneLabels) return;
    const auto frameCount = static_cast<int64_t>(frames.size());
    for (const auto& [name, index] : *sceneLabels) {
        if (index < 0 || index >= frameCount || frames[static_cast<size_t>(index)]->label) continue;
        EditableFrameAt(index).label = name;
    }
}
