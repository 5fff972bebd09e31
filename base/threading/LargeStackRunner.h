#pragma once
// Deep script recursion: when an interpreter runs short of stack, it continues the call on
// a helper thread with a large stack while the calling thread waits. Up to four levels
// nest, each served by one helper that lives for the rest of the process.
//
// Interpreters ask HasStackRoom (or StackRemaining / IsStackBelow) first, and hand the call
// to Run only while CanGoDeeper allows it; otherwise they report their own recursion error.

#include <cstddef>
#include <cstdint>
#include <functional>

class LargeStackRunner {
public:
    static constexpr int32_t MaxLevels = 4;
    // Below this much stack left, HasStackRoom says no.
    static constexpr int64_t MinStackRoom = 131072;
    static constexpr size_t HelperStackBytes = 0x800000;
    // How much of its stack a helper overwrites with zeros after each job.
    static constexpr size_t ScrubBytes = 65536;

    // True while the current thread's nesting level is below MaxLevels.
    static bool CanGoDeeper();
    // True while more than MinStackRoom bytes of stack remain, or when the limit is unknown.
    static bool HasStackRoom();
    // Bytes between the stack pointer and the thread's low stack limit; -1 when unknown.
    static int64_t StackRemaining();
    // True only when the limit is already known and fewer than `bytes` remain. Never resolves
    // the limit, so it is cheap enough for hot paths that have asked before.
    static bool IsStackBelow(int64_t bytes);

    // Runs the job on the helper of the next level and returns when it has finished,
    // rethrowing here whatever it threw. Only one thread at a time may call it at a given
    // level: in this system, the one that holds the script turn.
    // Throws IndexOutOfRangeException at the deepest level, and OutOfMemoryException when
    // the helper thread cannot be started (a later call tries again).
    static void Run(std::function<void()>& job);

    // After a movie is unloaded: every existing helper runs one empty job, nested level in
    // level, so that each clears the stack the movie's scripts left behind. Does nothing on
    // a helper thread.
    static void ScrubIdleHelpers();
    // Runs n more nested empty jobs below the current level (stopping at the deepest).
    static void ScrubNested(int32_t n);

    // 0 on an ordinary thread, L on the helper of level L.
    static int32_t NestingLevel();
    // Helpers started so far, consecutive from level 1 (0 to MaxLevels).
    static int32_t HelperCount();
    // Jobs the helper of this level has finished, scrub jobs included; 0 for a level
    // without a helper or out of range.
    static int64_t JobsServed(int32_t level);

    // The current thread's script-worker context. A helper takes over its caller's for
    // the duration of a job, so code on the helper sees the worker it runs for.
    static void* CurrentWorkerContext();
    static void SetCurrentWorkerContext(void* context);

    // False once the stack limit of some thread could not be learned: from then on every
    // check reports enough room.
    static bool StackLimitsKnown();

    // Makes the next helper starts fail as if the system had no thread to give, for tests
    // of that path.
    static void FailHelperStartsForTesting(bool fail);
};
