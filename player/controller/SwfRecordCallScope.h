#pragma once
// Recordable player calls. A call that changes the movie opens a scope first: while an
// input record is made, the scope writes the call's category and id (and whatever
// arguments the call adds) to the record's call stream; while a record replays, a live
// call is suppressed, because the replay performs the recorded one at its own time.
//
// The input recorder keeps only its network part so far (input/SwfRecordSession.h): the
// call stream is held here until the recorder takes the calls into its records. Main
// thread only; the stream and the nesting state are per thread.

#include <cstdint>
#include <functional>
#include <vector>

class SwfRecordCallScope {
public:
    // Category of the player's own calls.
    static constexpr uint8_t PlayerCategory = 8;

    SwfRecordCallScope(uint8_t category, uint8_t callId);
    ~SwfRecordCallScope();
    SwfRecordCallScope(const SwfRecordCallScope&) = delete;
    SwfRecordCallScope& operator=(const SwfRecordCallScope&) = delete;

    // The live call must do nothing: a record replays and this is not the replayed call.
    bool IsSuppressed() const noexcept { return suppressed; }
    // True when this scope writes the call (recording, outermost, not under a guard).
    bool IsWriting() const noexcept { return writing; }
    // Appends an argument (unsigned LEB128; zig-zag values come encoded) while writing.
    void WriteVarint(uint64_t value);

    static uint64_t ZigZag(int64_t value) noexcept {
        return (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
    }

    // Runs `call` as the replay of a recorded call: scopes opened inside are not suppressed.
    static void PerformReplayed(const std::function<void()>& call);
    // The calls written on this thread since the last take: per call its category, its
    // id and its argument bytes.
    static std::vector<uint8_t> TakeCallStream();

private:
    bool suppressed = false;
    bool writing = false;
};

// While one exists on a thread, calls made there are not recorded a second time (a load
// records the movie once, not every setter it runs).
class SwfRecordReentrancyGuard {
public:
    SwfRecordReentrancyGuard();
    ~SwfRecordReentrancyGuard();
    SwfRecordReentrancyGuard(const SwfRecordReentrancyGuard&) = delete;
    SwfRecordReentrancyGuard& operator=(const SwfRecordReentrancyGuard&) = delete;
    static bool IsInside() noexcept;
};
