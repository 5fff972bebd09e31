#pragma once
// Fixtures of the sprite and display-list wiring tests: movies made with the test writer
// and parsed whole (ParserTestSupport.h), a text description of a timeline that two
// parses can be compared by, and the action blocks of a timeline in body order.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/text/Utf.h"
#include "swf/SwfParser.h"
#include "swf/display/SwfPlaceCommand.h"
#include "swf/sprite/SwfSpriteCharacter.h"
#include "tests/swf/parser/ParserTestSupport.h"

namespace SpriteTest {

using namespace ParserTest;

inline std::shared_ptr<SwfSpriteCharacter> SpriteOf(const SwfMovie& movie, uint16_t id) {
    return std::dynamic_pointer_cast<SwfSpriteCharacter>(movie.GetCharacter(id));
}

inline std::string HexBytes(const SwfByteBlock& block) {
    if (!block) return "none";
    std::string out;
    static const char* digits = "0123456789abcdef";
    for (uint8_t b : *block) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Every field the readers set, so that two parses of the same bytes compare equal exactly
// when they produced the same commands.
inline std::string DescribeCommand(const SwfPlaceCommand& c) {
    std::ostringstream out;
    out << "kind " << int(c.kind) << " depth " << c.depth << " char " << c.characterId << " ratio " << c.ratio
        << " clipDepth " << c.clipDepth << " blend " << int(c.blendMode) << " flags " << c.isRemove << c.hasCharacter
        << c.isMove << c.hasMatrix << c.hasColorTransform << c.hasRatio << c.hasName << c.hasClipDepth
        << c.hasClipActions << c.setsTabIndex << c.hasImage << c.hasFilterList << c.hasBlendMode << c.hasCacheAsBitmap
        << c.cacheAsBitmap << c.hasVisible << c.visible << c.hasBackgroundColor << c.hasClassName << " matrix "
        << c.matrix.a << "," << c.matrix.b << "," << c.matrix.c << "," << c.matrix.d << "," << c.matrix.tx << ","
        << c.matrix.ty;
    if (c.colorTransform) {
        const SwfColorTransform& t = *c.colorTransform;
        out << " cx " << t.redMultiplier << "," << t.greenMultiplier << "," << t.blueMultiplier << ","
            << t.alphaMultiplier << "," << t.redOffset << "," << t.greenOffset << "," << t.blueOffset << ","
            << t.alphaOffset;
    }
    if (c.extension) {
        const SwfPlaceCommand::Extension& e = *c.extension;
        out << " name '" << Utf16ToUtf8(e.placeName) << "' class '" << Utf16ToUtf8(e.placeClassName) << "' all "
            << e.allEventFlags << " tab " << e.tabIndex << " bg " << int(e.opaqueBackground[0]) << "."
            << int(e.opaqueBackground[1]) << "." << int(e.opaqueBackground[2]) << "." << int(e.opaqueBackground[3])
            << " po4 " << HexBytes(e.placeObject4Data);
        for (const auto& record : e.clipActions) {
            out << " on " << record->eventFlags << "/" << record->activeFlags << "/" << int(record->keyCode) << ":"
                << HexBytes(record->actions);
        }
        for (const auto& filter : e.filters) out << " filter " << int(filter->filterId);
    }
    return out.str();
}

inline std::string DescribeTimeline(const SwfTimeline& timeline) {
    std::ostringstream out;
    out << "frames " << timeline.frames.size() << " incomplete " << timeline.incomplete << " declared "
        << timeline.declaredFrameCount << " body " << timeline.bodyLength << "\n";
    for (const auto& [name, index] : timeline.labelList) out << "label " << Utf16ToUtf8(name) << "@" << index << "\n";
    for (size_t i = 0; i < timeline.frames.size(); ++i) {
        const SwfFrame& frame = *timeline.frames[i];
        out << "frame " << i << " label " << (frame.label ? Utf16ToUtf8(*frame.label) : "none") << " anchor "
            << frame.isAnchor << " stream " << HexBytes(frame.soundStreamBlock) << "\n";
        for (const SwfFrameItem& item : frame.order) {
            out << "  " << int(item.kind) << "/" << item.index << " ";
            const auto at = static_cast<size_t>(item.index);
            switch (item.kind) {
                case SwfFrameItem::PlaceCommand:
                    out << DescribeCommand(*frame.placeCommands.at(at));
                    break;
                case SwfFrameItem::Action:
                    out << HexBytes(frame.actions.at(at));
                    break;
                case SwfFrameItem::InitAction:
                    out << frame.initActions.at(at)->spriteId << ":" << HexBytes(frame.initActions.at(at)->actions);
                    break;
                default:
                    break;
            }
            out << "\n";
        }
    }
    return out.str();
}

// The DoAction and clip-action blocks of a timeline in the order of its tags: the order
// in which a scan of the same body records them.
inline std::vector<SwfByteBlock> ActionBlocksOf(const SwfTimeline& timeline) {
    std::vector<SwfByteBlock> blocks;
    for (const auto& frame : timeline.frames) {
        for (const SwfFrameItem& item : frame->order) {
            const auto at = static_cast<size_t>(item.index);
            if (item.kind == SwfFrameItem::Action) blocks.push_back(frame->actions.at(at));
            if (item.kind != SwfFrameItem::PlaceCommand) continue;
            const SwfPlaceCommand& command = *frame->placeCommands.at(at);
            if (!command.extension) continue;
            for (const auto& record : command.extension->clipActions) {
                if (record->actions) blocks.push_back(record->actions);
            }
        }
    }
    return blocks;
}

}  // namespace SpriteTest
