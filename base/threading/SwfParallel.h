#pragma once
// Parallel loops over 0..count-1 on the calling thread plus a small process-wide pool of
// detached helper threads. Off unless VORBELIN_ALL_CORES is exactly "1": then every loop
// runs in order on the calling thread.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

// A fixed set of detached threads that run posted tasks in order of posting. Threads are
// started on the first post and never end, so a pool that has started one must never be
// destroyed (the shared pool is deliberately leaked).
class SwfThreadPool {
public:
    // Starts a detached thread running the given function; throws when it cannot.
    using ThreadStarter = std::function<void(std::function<void()>)>;

    static constexpr int MaxThreads = 7;

    explicit SwfThreadPool(ThreadStarter starter = StartDetachedThread);
    SwfThreadPool(const SwfThreadPool&) = delete;
    SwfThreadPool& operator=(const SwfThreadPool&) = delete;

    // The process-wide pool, created on first use.
    static SwfThreadPool& Shared();
    static void StartDetachedThread(std::function<void()> body);

    // Starts threads until MaxThreads exist (going on with fewer when a start fails), then
    // queues the task. Throws NotSupportedException "No helper threads can be started."
    // when no thread exists at all; the task is then not queued.
    void Post(std::function<void()> task);
    int ThreadCount();

private:
    void ThreadMain();

    ThreadStarter starter_;
    std::mutex mutex_;
    std::condition_variable wake_;
    int threadCount_ = 0;
    std::deque<std::function<void()>> tasks_;
};

class SwfParallel {
public:
    // body(i) once for every i in 0..count-1; returns when all have finished. With helper
    // threads, an exception does not stop the other indices and the first one taken is
    // rethrown at the end; on the calling thread alone, it ends the loop where it is thrown.
    // The body must be safe to run for different indices at once.
    static void For(int count, int maxThreads, const std::function<void(int)>& body);

    // For with the switch and the pool given, instead of VORBELIN_ALL_CORES and the shared pool.
    static void Run(int count, int maxThreads, bool allowHelpers, const std::function<void(int)>& body,
                    SwfThreadPool& pool);

    // The maxThreads that callers pass: 1 when helper cores are off, else hardware threads
    // minus 1 clamped to 1..8.
    static int RecommendedThreads();
    static int RecommendedThreads(bool limitHelperCores, unsigned hardwareThreads) noexcept;

    // Helper tasks of one loop beyond the calling thread.
    static constexpr int MaxHelperTasks = 7;
};
