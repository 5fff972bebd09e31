// Movie clip timelines: advancing a tree of 10,000 timeline-placed objects by one frame,
// and gotos across 1,000 frames, forward and backward, with the frame states cached (the
// steady state: every clip of a sprite shares them) and cold (the first goto of a
// timeline). The "per_object" counter divides the time of one operation by the objects it
// touches.

#include <benchmark/benchmark.h>

#include <memory>
#include <unordered_map>

#include "base/gc/GcHeap.h"
#include "base/gc/GcRoot.h"
#include "display/movieclip/MovieClip.h"
#include "swf/SwfCharacter.h"

namespace {

constexpr uint16_t ShapeId = 1;
constexpr uint16_t SpriteId = 2;

class BenchShape : public DisplayObject {
public:
    const char* TypeName() const override { return "BenchShape"; }
    DisplayRect GetBounds() override { return {0, 20, 0, 20}; }
};

// Creates shapes, and clips for SpriteId; every other host call does nothing.
class BenchHost : public GcObject, public Display::IMovieClipHost {
public:
    DisplayObject* InstantiateFrom(uint16_t characterId, MovieClip*, const std::shared_ptr<SwfPlaceCommand>&) override {
        DisplayObject* object;
        if (characterId == SpriteId) object = GcNew<MovieClip>(this, spriteTimeline);
        else object = GcNew<BenchShape>();
        std::shared_ptr<SwfCharacter>& character = characters[characterId];
        if (!character) character = std::make_shared<SwfCharacter>(characterId);
        object->characterRef = character;
        return object;
    }
    DisplayObject* InstantiateExportedSymbol(const std::u16string&, MovieClip*,
                                             const std::shared_ptr<SwfPlaceCommand>&) override {
        return nullptr;
    }
    void QueueFrameActions(MovieClip*, const std::vector<SwfByteBlock>&) override {}
    void RaiseClipEvent(MovieClip*, uint32_t) override {}
    void StartTimelineSound(const std::shared_ptr<SwfStartSoundCommand>&) override {}
    void OnSoundStreamBlock(MovieClip*, const SwfByteBlock&, int) override {}

    std::shared_ptr<SwfTimeline> spriteTimeline;
    std::unordered_map<uint16_t, std::shared_ptr<SwfCharacter>> characters;
};

std::shared_ptr<SwfPlaceCommand> Command(int32_t depth, bool place, uint16_t characterId, float tx, float ty) {
    auto command = std::make_shared<SwfPlaceCommand>();
    command->kind = SwfPlaceCommand::KindPlaceObject2;
    command->depth = depth;
    command->hasCharacter = place;
    command->isMove = !place;
    command->characterId = place ? characterId : 0;
    command->hasMatrix = true;
    command->matrix.tx = tx;
    command->matrix.ty = ty;
    return command;
}

// Frame 0 places `objects` characters at depths 1..objects; every later frame moves each.
std::shared_ptr<SwfTimeline> MovingTimeline(int frames, int objects, uint16_t characterId) {
    auto timeline = std::make_shared<SwfTimeline>();
    for (int f = 0; f < frames; ++f) {
        auto frame = std::make_shared<SwfFrame>();
        for (int d = 1; d <= objects; ++d)
            frame->AddPlaceCommand(Command(d, f == 0, characterId, float(d * 20 + f), float(f * 3)));
        timeline->frames.push_back(frame);
    }
    return timeline;
}

struct Scene {
    GcRoot<BenchHost> host;
    GcRoot<MovieClip> clip;
};

// A root whose one frame places `clips` sprite clips, each playing `frames` frames that
// move `perClip` shapes.
Scene TreeScene(int clips, int perClip, int frames) {
    Scene scene{GcRoot<BenchHost>(GcNew<BenchHost>()), {}};
    scene.host->spriteTimeline = MovingTimeline(frames, perClip, ShapeId);
    scene.clip = GcRoot<MovieClip>(GcNew<MovieClip>(scene.host.Get(), MovingTimeline(1, clips, SpriteId)));
    scene.clip->AdvanceFrame();  // builds the root and, through it, every clip's frame 0
    return scene;
}

// Seconds per object and operation ("12.5n" reads 12.5 ns).
void SetPerObject(benchmark::State& state, int64_t objects) {
    state.counters["per_object"] = benchmark::Counter(
        double(objects), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// 100 clips of 100 shapes, 30-frame timelines: each advance moves every shape, and one
// advance in 30 is the loop back to frame 0 (a goto keeping every shape).
void BM_AdvanceTreeOf10000Objects(benchmark::State& state) {
    Scene scene = TreeScene(100, 100, 30);
    for (auto _ : state) scene.clip->AdvanceFrame();
    SetPerObject(state, 100 * 100);
    scene = Scene{};
    GcHeap::Instance().Collect(false);
}
BENCHMARK(BM_AdvanceTreeOf10000Objects)->Unit(benchmark::kMicrosecond);

// One clip, 1,000 frames, `objects` shapes moving every frame; the timed goto goes from
// `from` to `to`.
void GotoAcross(benchmark::State& state, int from, int to, bool cold) {
    const int objects = int(state.range(0));
    Scene scene{GcRoot<BenchHost>(GcNew<BenchHost>()), {}};
    scene.clip = GcRoot<MovieClip>(GcNew<MovieClip>(scene.host.Get(), MovingTimeline(1000, objects, ShapeId)));
    MovieClip* clip = scene.clip.Get();
    clip->GotoFrame(from, true);
    clip->GotoFrame(to, true);  // fills the caches for the warm runs
    for (auto _ : state) {
        state.PauseTiming();
        clip->GotoFrame(from, true);
        if (cold) clip->GetTimeline()->rewindStateCache.reset();
        state.ResumeTiming();
        clip->GotoFrame(to, true);
    }
    SetPerObject(state, objects);
    scene = Scene{};
    GcHeap::Instance().Collect(false);
}

void BM_GotoForward1000Frames(benchmark::State& state) { GotoAcross(state, 0, 999, false); }
void BM_GotoBackward1000Frames(benchmark::State& state) { GotoAcross(state, 999, 0, false); }
void BM_GotoForward1000FramesCold(benchmark::State& state) { GotoAcross(state, 0, 999, true); }
void BM_GotoBackward1000FramesCold(benchmark::State& state) { GotoAcross(state, 999, 0, true); }
// The rebuild folds all 998 frames before the target: the costliest state to build.
void BM_GotoBackOneFrameAtTheEndCold(benchmark::State& state) { GotoAcross(state, 999, 998, true); }
BENCHMARK(BM_GotoForward1000Frames)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GotoBackward1000Frames)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GotoForward1000FramesCold)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GotoBackward1000FramesCold)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GotoBackOneFrameAtTheEndCold)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
