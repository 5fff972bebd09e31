#include "base/threading/SwfParallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>

#include "base/core/Exception.h"
#include "base/core/ProcessorInfo.h"
#include "base/threading/Threading.h"

namespace {

// One loop, shared by the caller and its pool tasks. A task that starts after the loop has
// returned only finds the counter exhausted and never touches `body`, which may be gone.
struct LoopJob {
    LoopJob(int32_t count, const std::function<void(int)>& body) : count(count), body(body) {}

    const int32_t count;
    const std::function<void(int)>& body;
    std::mutex mutex;
    std::condition_variable done;
    // 64-bit: every claimer adds one past the end, which must not wrap for counts near INT32_MAX.
    std::atomic<int64_t> nextIndex{-1};
    std::atomic<int32_t> finished{0};
    std::atomic<int32_t> exceptionTaken{0};
    std::exception_ptr firstException;

    void ClaimLoop() {
        for (;;) {
            const int64_t i = nextIndex.fetch_add(1, std::memory_order_relaxed) + 1;
            if (i >= count) return;
            try {
                body(static_cast<int>(i));
            } catch (...) {
                int32_t expected = 0;
                // Written before the release increment below, read after the waiter sees
                // every index finished.
                if (exceptionTaken.compare_exchange_strong(expected, 1)) firstException = std::current_exception();
            }
            if (finished.fetch_add(1, std::memory_order_acq_rel) + 1 == count) {
                std::lock_guard<std::mutex> lock(mutex);
                done.notify_all();
            }
        }
    }
};

}  // namespace

SwfThreadPool::SwfThreadPool(ThreadStarter starter) : starter_(std::move(starter)) {}

SwfThreadPool& SwfThreadPool::Shared() {
    // Leaked: its detached threads wait on its members until the process ends.
    static SwfThreadPool* pool = new SwfThreadPool();
    return *pool;
}

void SwfThreadPool::StartDetachedThread(std::function<void()> body) {
    std::thread(std::move(body)).detach();
}

void SwfThreadPool::Post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        while (threadCount_ < MaxThreads) {
            try {
                starter_([this] { ThreadMain(); });
            } catch (...) {
                break;
            }
            ++threadCount_;
        }
        if (threadCount_ == 0) throw NotSupportedException("No helper threads can be started.");
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

int SwfThreadPool::ThreadCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threadCount_;
}

void SwfThreadPool::ThreadMain() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return !tasks_.empty(); });
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
        task = nullptr;
    }
}

void SwfParallel::For(int count, int maxThreads, const std::function<void(int)>& body) {
    if (count <= 0 || !body) return;
    const bool allowHelpers = !Threading::LimitHelperCores();
    Run(count, maxThreads, allowHelpers, body, SwfThreadPool::Shared());
}

void SwfParallel::Run(int count, int maxThreads, bool allowHelpers, const std::function<void(int)>& body,
                      SwfThreadPool& pool) {
    if (count <= 0 || !body) return;
    const int threads = std::min(count, maxThreads);
    if (!allowHelpers || threads < 2) {
        for (int i = 0; i < count; ++i) body(i);
        return;
    }

    auto job = std::make_shared<LoopJob>(count, body);
    const int helpers = std::min(threads - 1, MaxHelperTasks);
    for (int k = 0; k < helpers; ++k) {
        try {
            pool.Post([job] { job->ClaimLoop(); });
        } catch (const NotSupportedException&) {
            break;  // no helper thread at all: the calling thread does every index
        }
    }
    job->ClaimLoop();

    std::unique_lock<std::mutex> lock(job->mutex);
    job->done.wait(lock, [&] { return job->finished.load(std::memory_order_acquire) >= job->count; });
    lock.unlock();
    if (job->firstException) std::rethrow_exception(job->firstException);
}

int SwfParallel::RecommendedThreads() {
    return RecommendedThreads(Threading::LimitHelperCores(), static_cast<unsigned>(ProcessorCount()));
}

int SwfParallel::RecommendedThreads(bool limitHelperCores, unsigned hardwareThreads) noexcept {
    if (limitHelperCores) return 1;
    const int64_t others = static_cast<int64_t>(hardwareThreads) - 1;
    return static_cast<int>(std::clamp<int64_t>(others, 1, 8));
}
