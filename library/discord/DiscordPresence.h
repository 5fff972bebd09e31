#pragma once
// The chat-app presence: the one background thread that would tell the local Discord
// client which game is playing. Nothing starts that thread in this build (there is no
// client protocol yet); the application's shut-down still stops it, so the day a
// publisher starts it the exit path already joins it.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class DiscordPresence {
public:
    // When the client thread runs: asks it to end, wakes it and joins it. Main thread
    // only (a call from the client thread itself would join itself).
    static void Stop();

    // Whether the client thread has been started and not yet stopped.
    static bool IsRunning() { return started.load(std::memory_order_acquire); }

private:
    static std::mutex mutex;
    static std::condition_variable changed;
    static std::thread thread;
    static bool quit;  // guarded by mutex
    static std::atomic<bool> started;
};
