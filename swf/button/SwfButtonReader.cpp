// Readers of DefineButton, DefineButton2, DefineButtonCxform and DefineButtonSound.

#include <algorithm>
#include <string>

#include "swf/SwfParser.h"
#include "swf/button/SwfButtonCharacter.h"
#include "swf/media/SwfSoundRecords.h"

namespace {

// BUTTONRECORD flags byte: the low four bits are the states; the two above announce a
// filter list and a blend mode, in DefineButton2 only.
constexpr uint8_t kStateBits = 0x0F;
constexpr uint8_t kHasFilterList = 0x10;
constexpr uint8_t kHasBlendMode = 0x20;

// CondActionSize and the condition word.
constexpr int64_t kCondActionHeaderBytes = 4;

// A slot is read only while a whole sound id is left; a lone trailing byte is ignored.
constexpr int32_t kSoundSlotMinBytes = 2;

// DefineButtonCxform and DefineButtonSound name their button with a signed 16-bit field;
// the dictionary key is the same 16 bits.
std::shared_ptr<SwfButtonCharacter> FindButton(const SwfMovie& movie, int16_t id) {
    return std::dynamic_pointer_cast<SwfButtonCharacter>(movie.GetCharacter(static_cast<uint16_t>(id)));
}

}  // namespace

void SwfParser::ReadButtonRecords(SwfBitReader& reader, SwfButtonCharacter& button, bool isButton2) {
    // A list that runs to the end of the tag without its 0 byte is accepted.
    while (reader.Remaining() > 0) {
        reader.Align();
        if (reader.Remaining() <= 0) break;
        const uint8_t flags = reader.ReadU8();
        if (flags == 0) break;
        auto record = std::make_shared<SwfButtonRecord>();
        record->stateFlags = flags & kStateBits;
        record->characterId = reader.ReadU16();
        record->depth = reader.ReadU16();
        record->matrix = reader.ReadMatrix();
        if (isButton2) {
            record->colorTransform = reader.ReadColorTransformWithAlpha();
            if ((flags & kHasFilterList) != 0) record->filters = ReadFilterList(reader);
            if ((flags & kHasBlendMode) != 0) record->blendMode = reader.ReadU8();
        }
        button.records.push_back(std::move(record));
    }
}

void SwfParser::DefineButton(SwfBitReader& reader) {
    auto button = std::make_shared<SwfButtonCharacter>(reader.ReadU16());
    ReadButtonRecords(reader, *button, false);
    // DefineButton has one action list, run on release.
    auto action = std::make_shared<SwfButtonAction>();
    action->conditions = SwfButtonCondition::OverDownToOverUp;
    reader.Align();
    action->actions = reader.ReadBlock(reader.Remaining());
    button->actions.push_back(std::move(action));
    movie->AddCharacter(button);
}

void SwfParser::DefineButton2(SwfBitReader& reader) {
    auto button = std::make_shared<SwfButtonCharacter>(reader.ReadU16());
    reader.ReadUB(7);  // reserved
    button->trackAsMenu = reader.ReadUB(1) != 0;
    reader.Align();
    const int64_t offsetPosition = reader.Position();
    const uint16_t actionOffset = reader.ReadU16();
    ReadButtonRecords(reader, *button, true);

    const int64_t tagEnd = reader.WindowEnd();
    const int64_t firstAction = offsetPosition + actionOffset;
    if (actionOffset != 0 && firstAction < tagEnd) {
        reader.Seek(firstAction);
        // Every round moves at least past its 4 header bytes, so the list always ends.
        while (reader.Remaining() >= kCondActionHeaderBytes) {
            const int64_t recordStart = reader.Position();
            const uint16_t size = reader.ReadU16();
            const uint16_t word = reader.ReadU16();
            auto action = std::make_shared<SwfButtonAction>();
            action->conditions = word & SwfButtonCondition::TransitionMask;
            action->keyCode = word >> SwfButtonCondition::KeyCodeShift;
            // Size 0 marks the last record, whose actions run to the end of the tag.
            const int64_t recordEnd = size != 0 ? std::min(recordStart + size, tagEnd) : tagEnd;
            const int64_t actionStart = recordStart + kCondActionHeaderBytes;
            action->actions = reader.ReadBlock(std::max<int64_t>(recordEnd - actionStart, 0));
            button->actions.push_back(std::move(action));
            if (size == 0) break;
            reader.Seek(std::max(recordEnd, actionStart));
        }
    }
    movie->AddCharacter(button);
}

void SwfParser::DefineButtonCxform(SwfBitReader& reader) {
    const auto id = static_cast<int16_t>(reader.ReadU16());
    const std::shared_ptr<SwfButtonCharacter> button = FindButton(*movie, id);
    // Every CXFORM takes at least one byte, so the loop ends with the tag.
    for (size_t i = 0; reader.Remaining() > 0; ++i) {
        SwfColorTransform transform;
        try {
            transform = reader.ReadColorTransform();
        } catch (const SwfReadException& e) {
            diagnostics->ReportWarning(SwfDiagnostics::Category::Parser,
                                       "DefineButtonCxform for button " + std::to_string(id) +
                                           " has a truncated transform: " + e.what());
            return;
        }
        if (!button) continue;
        button->colorTransforms.push_back(transform);
        if (i == 0) {
            button->colorTransform = transform;
            button->hasColorTransform = true;
        }
        if (i < button->records.size()) button->records[i]->colorTransform = transform;
    }
}

void SwfParser::DefineButtonSound(SwfBitReader& reader) {
    const auto id = static_cast<int16_t>(reader.ReadU16());
    std::vector<uint16_t> soundIds(SwfButtonCharacter::SoundSlotCount, 0);
    std::vector<std::shared_ptr<SwfSoundInfo>> soundInfos(SwfButtonCharacter::SoundSlotCount);
    for (int slot = 0; slot < SwfButtonCharacter::SoundSlotCount && reader.Remaining() >= kSoundSlotMinBytes; ++slot) {
        soundIds[slot] = reader.ReadU16();
        if (soundIds[slot] != 0) soundInfos[slot] = ReadSoundInfo(reader);
    }
    // Applied only once the whole tag has been read: a failing slot changes nothing.
    if (const std::shared_ptr<SwfButtonCharacter> button = FindButton(*movie, id)) {
        button->soundIds = std::move(soundIds);
        button->soundInfos = std::move(soundInfos);
    }
}
