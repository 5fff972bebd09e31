#pragma once
// Runtimes built around writer-made movies, and weak watches that tell which managed
// objects a collection left alive.

#include <memory>
#include <vector>

#include "avm2/Avm2ExecutionOptions.h"
#include "base/gc/GcHeap.h"
#include "base/gc/GcRoot.h"
#include "base/gc/GcWeak.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/runtime/SwfRuntime.h"
#include "swf/SwfMovie.h"
#include "swf/SwfParser.h"
#include "tests/support/swfwriter/SwfBuilder.h"

namespace RuntimeTest {

using TestSwf::Place;

constexpr uint16_t Square = 1;
constexpr uint16_t Disc = 2;
constexpr uint16_t Sprite = 10;

inline std::shared_ptr<SwfMovie> Parse(const TestSwf::SwfBuilder& builder) {
    SwfParser parser;
    const std::vector<uint8_t> bytes = builder.Build();
    return parser.Parse(bytes);
}

// Frame 0: a square at depth 1 and a two-frame sprite (holding a disc) at depth 2;
// frame 1 removes the square. 550x400 pixels at 24 frames per second.
inline std::shared_ptr<SwfMovie> TwoFrameMovie(uint8_t version = 8) {
    TestSwf::SwfBuilder builder;
    builder.Version(version).FrameSizePixels(550, 400).FrameRate(24);
    TestSwf::TagStream& tags = builder.Tags();
    tags.DefineShape(Square, {0, 200, 0, 200}, {255, 0, 0, 255});
    tags.DefineShape(Disc, {0, 100, 0, 100}, {0, 0, 255, 255});
    TestSwf::TagStream spriteBody;
    spriteBody.PlaceObject2(Place{.depth = 1, .characterId = Disc, .name = "disc"});
    spriteBody.ShowFrame().ShowFrame().End();
    tags.DefineSprite(Sprite, spriteBody);
    tags.PlaceObject2(Place{.depth = 1, .characterId = Square, .name = "square"});
    tags.PlaceObject2(Place{.depth = 2, .characterId = Sprite, .name = "sprite"});
    tags.ShowFrame();
    tags.RemoveObject2(1);
    tags.ShowFrame();
    tags.End();
    return Parse(builder);
}

inline std::shared_ptr<Avm2ExecutionOptions> Options() { return std::make_shared<Avm2ExecutionOptions>(); }

// A new runtime, pinned for as long as the root lives.
inline GcRoot<Core::SwfRuntime> NewRuntime(std::shared_ptr<SwfDiagnostics> diagnostics = nullptr) {
    return GcRoot<Core::SwfRuntime>(GcNew<Core::SwfRuntime>(std::move(diagnostics), Options()));
}

// Weak handles on a set of managed objects.
class Watch {
public:
    void Add(GcObject* object) { handles_.emplace_back(object); }
    size_t Size() const { return handles_.size(); }
    size_t Alive() const {
        size_t alive = 0;
        for (const auto& handle : handles_) alive += handle ? 1 : 0;
        return alive;
    }

private:
    std::vector<GcWeak<GcObject>> handles_;
};

inline uint64_t CollectAll() {
    GcHeap& heap = GcHeap::Instance();
    uint64_t freed = heap.Collect(false);
    // A destructor may have let go of the last references to others.
    while (uint64_t more = heap.Collect(false)) freed += more;
    return freed;
}

}  // namespace RuntimeTest
