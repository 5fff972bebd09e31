// Sprite bodies and display-list tags through the whole parser. The input's first byte
// picks the SWF version (low 6 bits) and whether the movie declares ActionScript 3 (top
// bit); the rest is the main tag stream. Every sprite is then scanned twice and parsed
// from its lazy state: the scans must agree, and a lazy parse must hand out exactly the
// blocks its scan collected. Nothing may crash, hang or read out of bounds.

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "swf/SwfBlockOrigins.h"
#include "swf/SwfParser.h"
#include "swf/SwfReadException.h"
#include "swf/sprite/SwfSpriteCharacter.h"

namespace {

void PutU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

std::vector<uint8_t> MovieAround(const uint8_t* data, size_t size) {
    const uint8_t version = static_cast<uint8_t>(data[0] & 0x3F);
    const bool actionScript3 = (data[0] & 0x80) != 0;
    std::vector<uint8_t> file{'F', 'W', 'S', version, 0, 0, 0, 0};
    file.push_back(0x00);  // empty stage RECT (5 bits of 0)
    PutU16(file, 24 << 8);
    PutU16(file, 1);
    if (actionScript3) {
        PutU16(file, 69 << 6 | 4);  // FileAttributes
        PutU32(file, 0x08);
    }
    file.insert(file.end(), data + 1, data + size);
    const auto length = static_cast<uint32_t>(file.size());
    for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<uint8_t>(length >> (8 * i));
    return file;
}

// DoAction and clip-action blocks in tag order, the order a scan records them.
std::vector<SwfByteBlock> ActionBlocksOf(const SwfTimeline& timeline) {
    std::vector<SwfByteBlock> blocks;
    for (const auto& frame : timeline.frames) {
        for (const SwfFrameItem& item : frame->order) {
            const auto at = static_cast<size_t>(item.index);
            if (item.kind == SwfFrameItem::Action) blocks.push_back(frame->actions.at(at));
            if (item.kind != SwfFrameItem::PlaceCommand) continue;
            const SwfPlaceCommand& command = *frame->placeCommands.at(at);
            for (const auto& record : command.ExtensionOrDefault().clipActions) {
                if (record->actions) blocks.push_back(record->actions);
            }
        }
    }
    return blocks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    auto diagnostics = std::make_shared<SwfDiagnostics>();
    diagnostics->verbosity = 0;  // record, do not log
    SwfParser parser(diagnostics);
    try {
        std::shared_ptr<SwfMovie> movie = parser.Parse(MovieAround(data, size));
        for (const auto& [id, character] : movie->characters) {
            auto sprite = std::dynamic_pointer_cast<SwfSpriteCharacter>(character);
            if (!sprite) continue;
            std::vector<SwfByteBlock> first;
            std::vector<SwfByteBlock> second;
            const bool scanned = sprite->CollectActionBlocks(first);
            if (sprite->CollectActionBlocks(second) != scanned || first != second) __builtin_trap();
            const std::shared_ptr<SwfTimeline> timeline = sprite->GetTimeline();
            if (timeline->frames.empty() && timeline->bodyLength != 0) __builtin_trap();
            if (scanned && ActionBlocksOf(*timeline) != first) __builtin_trap();
            if (sprite->CollectActionBlocks(first) || !first.empty()) __builtin_trap();
        }
    } catch (const SwfReadException&) {
    } catch (const std::bad_alloc&) {
    }
    SwfBlockOrigins::PurgeExpired();
    return 0;
}
