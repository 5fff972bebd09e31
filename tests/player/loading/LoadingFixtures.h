#pragma once
// Writer-made movies as file bytes, runtimes that load them, and a clock the test steps.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "avm2/Avm2ExecutionOptions.h"
#include "base/gc/GcHeap.h"
#include "base/gc/GcRoot.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/runtime/Stopwatch.h"
#include "player/runtime/SwfRuntime.h"
#include "tests/support/swfwriter/SwfBuilder.h"

namespace LoadingTest {

using TestSwf::Compression;
using TestSwf::OutputOptions;
using TestSwf::Place;

constexpr uint16_t Square = 1;
constexpr uint16_t Sprite = 10;

struct MovieSpec {
    bool as3 = false;
    uint8_t version = 10;
    double frameRate = 24;
    int32_t widthPixels = 550;
    int32_t heightPixels = 400;
    bool background = true;
};

// Frame 0 places a square and a two-frame sprite; frame 1 removes the square. An AS3
// movie carries FileAttributes with the ActionScript 3 flag and no code.
inline TestSwf::SwfBuilder Builder(const MovieSpec& spec = {}) {
    TestSwf::SwfBuilder builder;
    builder.Version(spec.version).FrameSizePixels(spec.widthPixels, spec.heightPixels).FrameRate(spec.frameRate);
    TestSwf::TagStream& tags = builder.Tags();
    tags.FileAttributes(spec.as3 ? TestSwf::FileAttributeFlags::ActionScript3 : 0);
    if (spec.background) tags.SetBackgroundColor(10, 20, 30);
    tags.DefineShape(Square, {0, 200, 0, 200}, {255, 0, 0, 255});
    TestSwf::TagStream spriteBody;
    spriteBody.PlaceObject2(Place{.depth = 1, .characterId = Square, .name = "inner"});
    spriteBody.ShowFrame().ShowFrame().End();
    tags.DefineSprite(Sprite, spriteBody);
    tags.PlaceObject2(Place{.depth = 1, .characterId = Square, .name = "square"});
    tags.PlaceObject2(Place{.depth = 2, .characterId = Sprite, .name = "sprite"});
    tags.ShowFrame();
    tags.RemoveObject2(1);
    tags.ShowFrame();
    tags.End();
    return builder;
}

inline std::vector<uint8_t> MovieBytes(const MovieSpec& spec = {}, const OutputOptions& options = {}) {
    return Builder(spec).Build(options);
}

// A new runtime with diagnostics that keep warnings, pinned for as long as the root lives.
inline GcRoot<Core::SwfRuntime> NewRuntime() {
    auto diagnostics = std::make_shared<SwfDiagnostics>();
    diagnostics->verbosity = 0;
    return GcRoot<Core::SwfRuntime>(GcNew<Core::SwfRuntime>(diagnostics, std::make_shared<Avm2ExecutionOptions>()));
}

inline void LoadBytes(Core::SwfRuntime& runtime, const std::vector<uint8_t>& bytes, bool withAudio = false,
                      bool withInput = false) {
    runtime.Load(bytes, Core::SwfQuality::High, withAudio, withInput);
}

// The calling thread's clock while the object lives, starting far from 0 (a time budget
// that starts at 0 is spent at once, as with the real monotonic clock).
class TestClock {
public:
    static constexpr int64_t Start = 1'000'000'000'000;
    TestClock() {
        Stopwatch::SetThreadClock([this] { return now_; });
    }
    ~TestClock() { Stopwatch::SetThreadClock(nullptr); }
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    int64_t Now() const { return now_; }
    void Advance(int64_t nanoseconds) { now_ += nanoseconds; }
    void AdvanceSeconds(double seconds) { now_ += static_cast<int64_t>(seconds * 1e9); }

private:
    int64_t now_ = Start;
};

inline uint64_t CollectAll() {
    GcHeap& heap = GcHeap::Instance();
    uint64_t freed = heap.Collect(false);
    while (uint64_t more = heap.Collect(false)) freed += more;
    return freed;
}

}  // namespace LoadingTest
