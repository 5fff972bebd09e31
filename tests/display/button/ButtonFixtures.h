#pragma once
// Test doubles for buttons: a host that builds objects for the characters of a parsed
// movie (shapes as ShapeObjects, sprites as clips, buttons through ButtonBuilder) and
// logs what the button machinery asks of it; small display objects that count their
// frame advances and removals; and a writer-made movie with one DefineButton2.

#include <memory>
#include <string>
#include <vector>

#include "display/button/ButtonBuilder.h"
#include "display/button/ButtonObject.h"
#include "display/button/ButtonStateContainer.h"
#include "display/shape/ShapeObject.h"
#include "swf/SwfCharacter.h"
#include "swf/shape/SwfShapeCharacter.h"
#include "tests/display/placement/PlacementFixtures.h"
#include "tests/support/swfwriter/ButtonWriter.h"

namespace ButtonTest {

using namespace PlacementTest;

inline std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// A leaf with fixed bounds that logs its removal.
class Box : public DisplayObject {
public:
    Box(std::vector<std::string>* sink, std::string label, DisplayRect box = {0, 200, 0, 200})
        : log(sink), tag(std::move(label)), bounds(box) {}
    const char* TypeName() const override { return "Box"; }
    DisplayRect GetBounds() override { return bounds; }
    void OnRemoved() override {
        if (log) log->push_back("removed " + tag);
    }
    std::vector<std::string>* log;
    std::string tag;
    DisplayRect bounds;
};

// A container that logs its frame advances and removals.
class Probe : public DisplayObjectContainer {
public:
    Probe(std::vector<std::string>* sink, std::string label) : log(sink), tag(std::move(label)) {}
    const char* TypeName() const override { return "Probe"; }
    void AdvanceFrame() override {
        log->push_back("advance " + tag);
        DisplayObjectContainer::AdvanceFrame();
    }
    void OnRemoved() override {
        log->push_back("removed " + tag);
        DisplayObjectContainer::OnRemoved();
    }
    std::vector<std::string>* log;
    std::string tag;
};

class ButtonHost : public FullHost, public IButtonBuildHost {
public:
    explicit ButtonHost(std::shared_ptr<SwfMovie> source, bool avm1 = true) : FullHost(std::move(source)) {
        avm1Rules = avm1;
        anyCharacter = false;
    }

    DisplayObject* Make(uint16_t characterId) {
        std::shared_ptr<SwfCharacter> character = movie ? movie->GetCharacter(characterId) : nullptr;
        if (!character) return nullptr;
        DisplayObject* object = nullptr;
        if (auto shape = std::dynamic_pointer_cast<SwfShapeCharacter>(character)) {
            object = GcNew<ShapeObject>(shape->GetShapeData());
        } else if (auto sprite = std::dynamic_pointer_cast<SwfSpriteCharacter>(character)) {
            object = GcNew<MovieClip>(this, sprite->GetTimeline());
        } else if (auto button = std::dynamic_pointer_cast<SwfButtonCharacter>(character)) {
            return ButtonBuilder::Create(button, this, !avm1Rules, !nextNeedsNoName);
        } else {
            return nullptr;
        }
        object->characterRef = character;
        object->characterId = characterId;
        return object;
    }

    DisplayObject* InstantiateFrom(uint16_t characterId, MovieClip*,
                                   const std::shared_ptr<SwfPlaceCommand>& command) override {
        nextNeedsNoName = command && command->hasName;
        return Make(characterId);
    }
    DisplayObject* InstantiateRecord(ButtonObject*, const SwfButtonRecord& record) override {
        log.push_back("InstantiateRecord " + std::to_string(record.characterId));
        return Make(record.characterId);
    }
    std::u16string NextInstanceName() override { return Wide("instance" + std::to_string(++instanceCounter)); }
    void ReportRenderingWarning(const std::string& message) override { renderingWarnings.push_back(message); }
    void BindStateTextFields(ButtonObject*, DisplayObjectContainer* state) override {
        log.push_back("BindStateTextFields " + std::to_string(state->Children().size()));
    }

    int instanceCounter = 0;
    bool nextNeedsNoName = false;
    std::vector<std::string> renderingWarnings;
};

// Character ids of the button movie.
constexpr uint16_t UpShape = 1, OverShape = 2, DownShape = 3, HitShape = 4, ButtonId = 10;

inline TestSwf::Rect PixelBox(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return TestSwf::Rect{x0 * 20, x1 * 20, y0 * 20, y1 * 20};
}

// Stage transform of the placed button: scale 2, then moved by (100, 50) pixels.
inline TestSwf::Matrix ButtonPlacementMatrix() {
    TestSwf::Matrix m;
    m.hasScale = true;
    m.scaleX = 0x20000;
    m.scaleY = 0x20000;
    m.translateX = 100 * 20;
    m.translateY = 50 * 20;
    return m;
}

// Up: 100 x 40 pixels; over: 120 x 50; down: 80 x 30 from (10, 5); hit: 50 x 40. The
// button sits at depth 1 of the main timeline under ButtonPlacementMatrix.
inline TestSwf::SwfBuilder ButtonMovie(bool placeNamed = false) {
    TestSwf::SwfBuilder builder;
    TestSwf::TagStream& tags = builder.Tags();
    tags.DefineShape(UpShape, PixelBox(0, 0, 100, 40), {255, 0, 0, 255});
    tags.DefineShape(OverShape, PixelBox(0, 0, 120, 50), {0, 255, 0, 255});
    tags.DefineShape(DownShape, PixelBox(10, 5, 90, 35), {0, 0, 255, 255});
    tags.DefineShape(HitShape, PixelBox(0, 0, 50, 40), {0, 0, 0, 255});
    TestSwf::Button2 button;
    button.id = ButtonId;
    button.records = {
        {.states = 0x1, .characterId = UpShape, .depth = 1},
        {.states = 0x2, .characterId = OverShape, .depth = 1},
        {.states = 0x4, .characterId = DownShape, .depth = 2},
        {.states = 0x8, .characterId = HitShape, .depth = 1},
    };
    tags.Add(TestSwf::TagCode::DefineButton2, TestSwf::DefineButton2Body(button));
    TestSwf::Place place;
    place.depth = 1;
    place.characterId = ButtonId;
    place.matrix = ButtonPlacementMatrix();
    if (placeNamed) place.name = "play";
    tags.PlaceObject2(place);
    tags.ShowFrame();
    tags.End();
    return builder;
}

// The character shown by the only child of the button's current state; 0 when the state
// does not hold exactly one child.
inline uint16_t ShownCharacter(ButtonObject* button) {
    auto* state = static_cast<DisplayObjectContainer*>(button->GetButtonStateContainer());
    if (!state || state->Children().size() != 1) return 0;
    return state->Children()[0]->characterId;
}

}  // namespace ButtonTest
