#pragma once
// Goto test support: a host with switchable unload replay, a record of a clip's direct
// children to compare display lists, hand-built timelines, and a writer-made movie of
// many frames that places, moves, replaces and removes objects pseudo-randomly.

#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/display/timeline/TimelineFixtures.h"
#include "tests/support/swfwriter/PlaceWriter.h"

namespace GotoTest {

using namespace TimelineTest;

class GotoHost : public TimelineHost {
public:
    using TimelineHost::TimelineHost;

    // Characters of `spriteTimelines` become clips playing that timeline.
    DisplayObject* InstantiateFrom(uint16_t characterId, MovieClip* parent,
                                   const std::shared_ptr<SwfPlaceCommand>& command) override {
        auto sprite = spriteTimelines.find(characterId);
        if (sprite == spriteTimelines.end()) return TimelineHost::InstantiateFrom(characterId, parent, command);
        log.push_back("InstantiateFrom " + std::to_string(characterId));
        auto* clip = GcNew<MovieClip>(this, sprite->second);
        clip->characterRef = std::make_shared<SwfCharacter>(characterId);
        clip->characterId = characterId;
        return clip;
    }

    bool NeedsUnloadReplay(MovieClip*, const std::shared_ptr<SwfPlaceCommand>& command) override {
        log.push_back("NeedsUnloadReplay " + std::to_string(command->characterId));
        return unloadCharacters.count(command->characterId) != 0;
    }
    bool TakesInstanceName(MovieClip*, uint16_t characterId) override {
        return namedCharacters.count(characterId) != 0;
    }

    std::map<uint16_t, std::shared_ptr<SwfTimeline>> spriteTimelines;
    std::set<uint16_t> unloadCharacters;
    std::set<uint16_t> namedCharacters;
};

// What the tests compare of one child.
struct ChildRecord {
    int32_t depth = 0;
    int32_t character = -1;  // -1: no character record
    std::string type;
    SwfMatrix matrix;
    SwfColorTransform color;
    uint16_t ratio = 0;
    std::string name;
    int32_t clipDepth = 0;
    bool visible = true;
    uint8_t blendMode = 0;
    size_t filterCount = 0;

    bool operator==(const ChildRecord&) const = default;
};

inline void PrintTo(const ChildRecord& r, std::ostream* out) {
    *out << "{d=" << r.depth << " ch=" << r.character << " " << r.type << " m=[" << r.matrix.a << "," << r.matrix.b
         << "," << r.matrix.c << "," << r.matrix.d << "," << r.matrix.tx << "," << r.matrix.ty << "] ct=["
         << r.color.redMultiplier << "," << r.color.alphaMultiplier << "," << r.color.redOffset << "] ratio=" << r.ratio
         << " name=" << r.name << " clip=" << r.clipDepth << " vis=" << r.visible << " blend=" << int(r.blendMode)
         << " filters=" << r.filterCount << "}";
}

inline std::vector<ChildRecord> Record(MovieClip* clip) {
    std::vector<ChildRecord> records;
    for (DisplayObject* child : clip->Children()) {
        ChildRecord r;
        r.depth = child->depth;
        uint16_t shown = 0;
        if (MovieClip::GetShownCharacter(child, shown)) r.character = shown;
        r.type = child->TypeName();
        r.matrix = child->GetMatrix();
        r.color = child->GetColorTransform();
        r.ratio = child->ratio;
        r.name = child->GetName() ? Narrow(*child->GetName()) : std::string();
        r.clipDepth = child->clipDepth;
        r.visible = child->IsVisible();
        r.blendMode = child->blendMode;
        r.filterCount = child->filters.size();
        records.push_back(r);
    }
    return records;
}

// ---- hand-built timelines ----

inline std::shared_ptr<SwfTimeline> Frames(int count) {
    auto timeline = std::make_shared<SwfTimeline>();
    for (int i = 0; i < count; ++i) timeline->frames.push_back(std::make_shared<SwfFrame>());
    return timeline;
}

inline SwfFrame& FrameOf(const std::shared_ptr<SwfTimeline>& timeline, int index) {
    return *timeline->frames.at(size_t(index));
}

inline std::shared_ptr<SwfPlaceCommand> Remove(int32_t depth) {
    auto command = std::make_shared<SwfPlaceCommand>();
    command->depth = depth;
    command->isRemove = true;
    return command;
}

inline std::shared_ptr<SwfPlaceCommand> PlaceAt(int32_t depth, uint16_t characterId, float tx = 0, float ty = 0) {
    auto command = Placement(depth, characterId);
    command->hasMatrix = true;
    command->matrix = Translation(tx, ty);
    return command;
}

inline std::shared_ptr<SwfPlaceCommand> MoveTo(int32_t depth, float tx, float ty) {
    auto command = Move(depth);
    command->hasMatrix = true;
    command->matrix = Translation(tx, ty);
    return command;
}

inline std::shared_ptr<SwfPlaceCommand> Named(std::shared_ptr<SwfPlaceCommand> command, const char* name) {
    command->hasName = true;
    command->EnsureExtension().placeName = std::u16string(name, name + std::char_traits<char>::length(name));
    return command;
}

inline std::vector<uint8_t> OneAction() { return {0x00}; }

// ---- the long writer-made movie ----

constexpr uint16_t ShapeA = 1;
constexpr uint16_t ShapeB = 2;
constexpr uint16_t ShapeC = 3;
constexpr uint16_t SpriteX = 10;
constexpr uint16_t SpriteY = 11;

struct Lcg {
    uint32_t state;
    uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    uint32_t Below(uint32_t n) { return Next() % n; }
    bool Chance(uint32_t percent) { return Below(100) < percent; }
};

// `frameCount` frames over depths 1..12: placements with matrices, colour transforms,
// ratios, names and clip depths; moves; character replacements by a move (shape to shape)
// and by removal and placement in one frame; removals; labels and actions. Never places
// onto an occupied depth, and never removes a depth in the frame that placed it (a goto
// under AVM1 rules runs a frame's removals before its placements).
inline TestSwf::SwfBuilder LongMovie(uint32_t seed, int frameCount) {
    TestSwf::SwfBuilder builder;
    builder.Version(8);
    TestSwf::TagStream& tags = builder.Tags();
    tags.DefineShape(ShapeA, {0, 200, 0, 200}, {255, 0, 0, 255});
    tags.DefineShape(ShapeB, {0, 100, 0, 100}, {0, 255, 0, 255});
    tags.DefineShape(ShapeC, {0, 300, 0, 50}, {0, 0, 255, 255});
    TestSwf::TagStream bodyX;
    bodyX.PlaceObject2(TestSwf::Place{.depth = 1, .characterId = ShapeA}).ShowFrame().ShowFrame().End();
    tags.DefineSprite(SpriteX, bodyX);
    TestSwf::TagStream bodyY;
    bodyY.PlaceObject2(TestSwf::Place{.depth = 1, .characterId = ShapeB}).ShowFrame();
    bodyY.RemoveObject2(1).ShowFrame().ShowFrame().End();
    tags.DefineSprite(SpriteY, bodyY);

    const uint16_t characters[] = {ShapeA, ShapeB, ShapeC, SpriteX, SpriteY};
    constexpr int DepthCount = 12;
    int occupant[DepthCount + 1] = {};  // character per depth, 0 when free
    Lcg random{seed};
    int nameCounter = 0;

    auto randomMatrix = [&] {
        TestSwf::Matrix m = TestSwf::Matrix::Translate(int32_t(random.Below(4000)) - 2000, int32_t(random.Below(4000)));
        if (random.Chance(30)) {
            m.hasScale = true;
            m.scaleX = 0x8000 + int32_t(random.Below(0x10000));
            m.scaleY = 0x8000 + int32_t(random.Below(0x10000));
        }
        return m;
    };
    auto randomColor = [&] {
        TestSwf::ColorTransform c;
        c.hasMult = true;
        for (int i = 0; i < 4; ++i) c.mult[i] = 64 + int32_t(random.Below(192));
        if (random.Chance(50)) {
            c.hasAdd = true;
            for (int i = 0; i < 4; ++i) c.add[i] = int32_t(random.Below(100)) - 50;
        }
        return c;
    };
    auto place = [&](int depth, bool inFrameReplace) {
        uint16_t character = characters[random.Below(5)];
        if (inFrameReplace && character == uint16_t(occupant[depth])) character = character == ShapeA ? ShapeB : ShapeA;
        TestSwf::Place p{.depth = uint16_t(depth), .characterId = character, .matrix = randomMatrix()};
        if (random.Chance(50)) p.colorTransform = randomColor();
        if (random.Chance(30)) p.ratio = uint16_t(random.Below(3) * 1000);
        if (random.Chance(40)) p.name = "n" + std::to_string(++nameCounter);
        if (random.Chance(15) && depth < DepthCount) p.clipDepth = uint16_t(depth + 1 + random.Below(3));
        tags.PlaceObject2(p);
        occupant[depth] = character;
    };

    for (int frame = 0; frame < frameCount; ++frame) {
        if (frame % 7 == 3) tags.FrameLabel("label" + std::to_string(frame));
        if (frame % 5 == 1) tags.DoAction(OneAction());
        const int operations = frame == 0 ? 6 : int(random.Below(4));
        bool placedHere[DepthCount + 1] = {};
        for (int op = 0; op < operations; ++op) {
            const int depth = 1 + int(random.Below(DepthCount));
            if (!occupant[depth]) {
                place(depth, false);
                placedHere[depth] = true;
                continue;
            }
            uint32_t kind = random.Below(10);
            if (placedHere[depth] && kind >= 5) kind = 0;
            if (kind < 4) {
                TestSwf::Place p{.depth = uint16_t(depth), .move = true};
                if (random.Chance(70)) p.matrix = randomMatrix();
                if (random.Chance(40)) p.colorTransform = randomColor();
                if (random.Chance(30)) p.ratio = uint16_t(random.Below(3) * 1000);
                tags.PlaceObject2(p);
            } else if (kind < 5 && occupant[depth] <= ShapeC) {
                const uint16_t other = uint16_t(1 + (occupant[depth] % 3));  // another shape
                tags.PlaceObject2(TestSwf::Place{.depth = uint16_t(depth), .move = true, .characterId = other});
                occupant[depth] = other;
            } else if (kind < 7) {
                tags.RemoveObject2(uint16_t(depth));
                place(depth, random.Chance(50));
                placedHere[depth] = true;
            } else {
                tags.RemoveObject2(uint16_t(depth));
                occupant[depth] = 0;
            }
        }
        tags.ShowFrame();
    }
    tags.End();
    return builder;
}

}  // namespace GotoTest
