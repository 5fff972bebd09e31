#pragma once
// Keeps the memory of bitmap surfaces in bounds: the list of surfaces that own
// graphics resources, the periodic upkeep (releases the textures of dead surfaces,
// frees idle render targets, moves large idle processor pixels to the GPU), the
// budget check that forces a heap collection, and the census of tracked surfaces.
//
// Process-wide, no lock: only the thread that currently runs a movie uses it (the
// main thread, or an AS3 worker's thread while it holds the turn). Times are
// steady-clock nanoseconds from NowNanoseconds, which tests may replace.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class SwfBitmapSurface;

class BitmapSurfaces {
public:
    // Render targets unused for at least this long are freed (3 s: more than 2,999,999,999 ns).
    static constexpr int64_t GpuIdleNanoseconds = 3000000000;
    // Large processor pixels untouched this long move to the GPU (10 s).
    static constexpr int64_t DemoteIdleNanoseconds = 10000000000;
    // Smallest surface whose pixels move to the GPU.
    static constexpr int64_t DemoteMinPixels = 65536;
    // Upkeep runs between the 32-frame beats once this much time passed (0.5 s: more
    // than 499,999,999 ns).
    static constexpr int64_t UpkeepSpacingNanoseconds = 500000000;
    static constexpr uint64_t UpkeepFrameInterval = 32;
    // Growth of processor plus GPU bitmap bytes over the baselines that forces a
    // collection (384 MiB).
    static constexpr int64_t MemoryBudgetBytes = 402653184;

    // Steady clock, or the test clock while one is set.
    static int64_t NowNanoseconds();
    // Null restores the steady clock.
    static void SetClockForTesting(int64_t (*clock)());

    static bool IsOverBudget();
    // More than 0.5 s since the last upkeep.
    static bool IsUpkeepDue();
    static void Upkeep();
    // The runtime's movie-frame hook: upkeep on every 32nd frame, else when over
    // budget or due.
    static void OnMovieFrame();
    // The last movie was torn down: every tracked surface gives up its graphics
    // resources (content only the GPU held is lost), and the pool is emptied.
    static void ReleaseAllGpu();
    // "N tracked, M idle: [key] count ..." for the soak report.
    static std::string DescribeTracked();

    // The noise generator registers how to empty its result cache (under its own
    // mutex); the upkeep runs it first.
    static void SetNoiseCacheClear(std::function<void()> clear);

    static size_t TrackedCount();
    static int64_t ForcedCollections();
    static int64_t GpuBaseline();
    static int64_t ProcessorBaseline();
};
