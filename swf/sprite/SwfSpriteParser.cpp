// DefineSprite: the choice between an eager and a lazy body parse, the nesting limit, the
// frame-count check, and the parser a lazy sprite runs on first use.

#include <string>

#include "swf/SwfParser.h"
#include "swf/SwfTags.h"
#include "swf/sprite/SwfSpriteCharacter.h"

namespace {

// Tags that may appear in a lazily parsed body (besides End): they only fill the sprite's
// own timeline, so parsing them later gives the same movie as parsing them now.
bool IsSimpleSpriteTag(int32_t code) {
    switch (code) {
        case SwfTags::ShowFrame:
        case SwfTags::PlaceObject:
        case SwfTags::RemoveObject:
        case SwfTags::DoAction:
        case SwfTags::StartSound:
        case SwfTags::SoundStreamHead:
        case SwfTags::SoundStreamBlock:
        case SwfTags::PlaceObject2:
        case SwfTags::RemoveObject2:
        case SwfTags::FrameLabel:
        case SwfTags::SoundStreamHead2:
        case SwfTags::PlaceObject3:
            return true;
        default:
            return false;
    }
}

// Highest code the body walk looks at; anything above is not a simple tag anyway.
constexpr int32_t kLastSimpleCandidate = 70;

uint32_t LittleEndianAt(const uint8_t* bytes, int64_t at, int count) {
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[at + i];
    return value;
}

// Walks the record headers from the reader's position without reading their bodies:
// true when only simple tags come before an End tag that lies inside the window.
bool IsSimpleSpriteBody(const SwfBitReader& reader) {
    const uint8_t* bytes = reader.Data();
    int64_t p = reader.Position();
    const int64_t end = reader.WindowEnd();
    while (end - p >= 2) {
        const uint32_t header = LittleEndianAt(bytes, p, 2);
        p += 2;
        const int32_t code = static_cast<int32_t>(header >> 6);
        int64_t length = header & 63;
        if (length == 63) {
            if (end - p < 4) return false;
            length = LittleEndianAt(bytes, p, 4);
            p += 4;
        }
        if (length > end - p || code > kLastSimpleCandidate) return false;
        if (code == SwfTags::End) return true;
        if (!IsSimpleSpriteTag(code)) return false;
        p += length;
    }
    return false;
}

// What a pending sprite needs to parse its body later, possibly after the movie and the
// parser that defined it are gone: it owns the body's buffer and only watches the movie.
struct LazySpriteBody {
    SwfByteBlock buffer;
    int32_t start = 0;
    int32_t length = 0;
    bool isActionScript3 = false;
    std::shared_ptr<SwfDiagnostics> diagnostics;
    std::weak_ptr<SwfMovie> movie;
    int32_t version = 0;
    uint16_t spriteId = 0;
    int32_t declaredFrameCount = 0;
    int32_t depth = 0;

    void operator()(SwfTimeline& timeline) const {
        SwfParser parser(diagnostics);
        std::shared_ptr<SwfMovie> owner = movie.lock();
        parser.movie = owner ? std::move(owner) : std::make_shared<SwfMovie>();
        parser.version = version;
        // DoAction is kept or dropped as it would have been at definition time.
        parser.skipDoActionOverride = isActionScript3;
        SwfBitReader reader(buffer, start, length);
        parser.ParseSpriteBody(reader, timeline, spriteId, declaredFrameCount, depth);
    }
};

}  // namespace

void SwfParser::DefineSprite(SwfBitReader& reader, int32_t depth) {
    const uint16_t id = reader.ReadU16();
    const uint16_t frameCount = reader.ReadU16();
    auto sprite = std::make_shared<SwfSpriteCharacter>(id);

    if (depth >= SpriteNestingLimit) {
        diagnostics->ReportWarning(SwfDiagnostics::Category::Parser,
                                   "DefineSprite " + std::to_string(id) + " exceeds the nesting limit of " +
                                       std::to_string(SpriteNestingLimit) + "; body skipped.");
        movie->AddCharacter(sprite);
        return;
    }

    SwfTimeline& timeline = *sprite->timeline;
    timeline.bodyLength = reader.Remaining();
    timeline.declaredFrameCount = frameCount;

    // A reader over borrowed bytes has no buffer the sprite could keep: parse it now.
    if (reader.Buffer() && IsSimpleSpriteBody(reader)) {
        LazySpriteBody body{.buffer = reader.Buffer(),
                            .start = reader.Position(),
                            .length = reader.Remaining(),
                            .isActionScript3 = movie->isActionScript3,
                            .diagnostics = diagnostics,
                            .movie = movie,
                            .version = version,
                            .spriteId = id,
                            .declaredFrameCount = frameCount,
                            .depth = depth};
        sprite->SetLazyParser(std::move(body), reader.Buffer().get());
    } else {
        ParseSpriteBody(reader, timeline, id, frameCount, depth);
    }
    movie->AddCharacter(sprite);
}

void SwfParser::ParseSpriteBody(SwfBitReader& reader, SwfTimeline& timeline, uint16_t spriteId,
                                int32_t declaredFrameCount, int32_t depth) {
    ReadTimeline(reader, timeline, depth + 1);

    // A scan only wants the recorded blocks; its timeline is thrown away.
    const SwfByteBlockCache* cache = SwfByteBlockCache::Current();
    if (cache != nullptr && cache->IsRecording()) return;

    const size_t framesRead = timeline.frames.size();
    const bool trimmed = timeline.TrimTrailingEmptyFrame();
    if (framesRead >= 2 && !trimmed) timeline.incomplete = true;
    // A sprite always has at least one frame.
    if (timeline.frames.empty()) timeline.CurrentFrame();

    const auto frames = static_cast<int32_t>(timeline.frames.size());
    if (declaredFrameCount > 0 && declaredFrameCount != frames) {
        diagnostics->ReportInfo(SwfDiagnostics::Category::Parser, "Sprite " + std::to_string(spriteId) + " declares " +
                                                                      std::to_string(declaredFrameCount) +
                                                                      " frames but contains " + std::to_string(frames) +
                                                                      ".");
    }
}
