#pragma once
// A runtime around a writer-made AVM1 movie with an AVM1 interpreter, plus hand-made
// movies for import chains. The writer movie defines a square shape (1), an empty
// one-frame sprite (10) and whatever the test's frames place and export.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1Object.h"
#include "base/text/Utf.h"
#include "display/movieclip/MovieClip.h"
#include "display/stage/Stage.h"
#include "player/services/SwfMovieContext.h"
#include "tests/player/runtime/RuntimeFixtures.h"
#include "tests/support/fixtures/Avm1ClipScene.h"

namespace Avm1BindTest {

using RuntimeTest::Place;
using RuntimeTest::Sprite;
using RuntimeTest::Square;

inline std::string NameOf(const DisplayObject* object) {
    if (!object) return "null";
    return object->GetName() ? "'" + Utf16ToUtf8(*object->GetName()) + "'" : std::string("(none)");
}

struct MovieSpec {
    uint8_t version = 8;
    std::vector<TestSwf::Symbol> exports{};
    // Each inner list is one frame of the main timeline.
    std::vector<std::vector<Place>> frames{{}};
};

inline std::shared_ptr<SwfMovie> BuildMovie(const MovieSpec& spec) {
    TestSwf::SwfBuilder builder;
    builder.Version(spec.version).FrameSizePixels(100, 100).FrameRate(12);
    TestSwf::TagStream& tags = builder.Tags();
    tags.DefineShape(Square, {0, 200, 0, 200}, {255, 0, 0, 255});
    TestSwf::TagStream body;
    body.PlaceObject2(Place{.depth = 1, .characterId = Square});
    body.ShowFrame().End();
    tags.DefineSprite(Sprite, body);
    if (!spec.exports.empty()) tags.ExportAssets(spec.exports);
    for (const auto& frame : spec.frames) {
        for (const Place& place : frame) tags.PlaceObject2(place);
        tags.ShowFrame();
    }
    tags.End();
    return RuntimeTest::Parse(builder);
}

class Avm1BindFixture : public ::testing::Test {
protected:
    void Load(const MovieSpec& spec, bool withInterpreter = true) {
        movie = BuildMovie(spec);
        runtime->Load(movie);
        if (withInterpreter) runtime->avm1 = GcNew<Avm1Interpreter>();
    }

    Avm1Context* Context() { return runtime->avm1->GetContext(); }
    SwfMovieContext* RootContext() { return runtime->movies.front(); }
    // Runs the root timeline's next frame (the first call places frame 1).
    void Play() { runtime->rootClip->AdvanceFrame(); }
    DisplayObject* At(int32_t depth) { return runtime->rootClip->GetChildAtDepth(depth); }

    // A class whose constructor runs `body` (if any) and logs "ctor" with this' name.
    Avm1Function* Class(bool withPrototype = true, std::function<void(Avm1Object*)> body = {}) {
        auto call = [this, body](Avm1Context*, const Avm1Value& self, const std::vector<Avm1Value>&) {
            log.push_back("ctor " + NameOf(Avm1ClipScene::DisplayOf(self)));
            if (body) body(self.AsObject());
            return Avm1Value::Undefined();
        };
        return Avm1ClipScene::Function(call, withPrototype ? GcNew<Avm1Object>() : nullptr);
    }

    Avm1Object* PrototypeOf(Avm1Function* cls) { return cls->GetPrototypeObject(); }

    // Records of a queue for one clip, as kind numbers.
    static std::vector<int> KindsFor(const std::deque<Core::SwfQueuedAction>& queue, const DisplayObject* clip) {
        std::vector<int> kinds;
        for (const auto& record : queue)
            if (record.clip == clip) kinds.push_back(static_cast<int>(record.kind));
        return kinds;
    }

    GcRoot<Core::SwfRuntime> runtime = RuntimeTest::NewRuntime();
    std::shared_ptr<SwfMovie> movie;
    std::vector<std::string> log;
};

}  // namespace Avm1BindTest
