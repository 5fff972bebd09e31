#include "base/threading/LargeStackRunner.h"

#include <alloca.h>
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>

#include "base/core/Exception.h"

namespace {

constinit thread_local int32_t t_nestingLevel = 0;
// Low end of this thread's stack; 0 until resolved.
constinit thread_local uintptr_t t_lowLimit = 0;
constinit thread_local void* t_workerContext = nullptr;

std::atomic<bool> g_stackLimitsUnknown{false};
std::atomic<bool> g_failHelperStarts{false};

// One per level, never destroyed: its thread waits on these members for the rest of the
// process. The job pointer, exception and context are handed over under the request mutex
// and handed back under the completion mutex, so they need no lock of their own.
struct Helper {
    explicit Helper(int32_t level) : level(level) {}

    std::mutex requestMutex;
    std::condition_variable requestPosted;
    bool jobPosted = false;
    std::mutex completionMutex;
    std::condition_variable completionSignalled;
    bool jobDone = false;
    const int32_t level;
    std::function<void()>* job = nullptr;
    std::exception_ptr exception;
    void* callerContext = nullptr;
    std::atomic<int64_t> jobsServed{0};
};

struct HelperRegistry {
    std::mutex mutex;
    // Index L - 1 holds the helper of level L; filled on demand, never emptied.
    Helper* slots[LargeStackRunner::MaxLevels] = {};
};

HelperRegistry& Registry() {
    // Leaked with the helpers that point into it.
    static HelperRegistry* registry = new HelperRegistry();
    return *registry;
}

// Zeros a stretch of this thread's stack below the caller, where the finished job's frames
// were. alloca keeps the area on the real stack even when a sanitizer moves fixed-size
// locals elsewhere.
[[gnu::noinline]] void ScrubStack() {
    void* area = alloca(LargeStackRunner::ScrubBytes);
    explicit_bzero(area, LargeStackRunner::ScrubBytes);
}

void* HelperMain(void* argument) {
    Helper& helper = *static_cast<Helper*>(argument);
    t_nestingLevel = helper.level;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(helper.requestMutex);
            helper.requestPosted.wait(lock, [&] { return helper.jobPosted; });
            helper.jobPosted = false;
        }
        t_workerContext = helper.callerContext;
        try {
            (*helper.job)();
        } catch (...) {
            helper.exception = std::current_exception();
        }
        t_workerContext = nullptr;
        helper.jobsServed.fetch_add(1, std::memory_order_relaxed);
        {
            std::lock_guard<std::mutex> lock(helper.completionMutex);
            helper.jobDone = true;
        }
        helper.completionSignalled.notify_one();
        ScrubStack();
    }
}

Helper* StartHelper(int32_t level) {
    auto* helper = new Helper(level);
    pthread_t thread{};
    bool started = false;
    pthread_attr_t attributes;
    if (!g_failHelperStarts.load() && pthread_attr_init(&attributes) == 0) {
        if (pthread_attr_setstacksize(&attributes, LargeStackRunner::HelperStackBytes) == 0 &&
            pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0)
            started = pthread_create(&thread, &attributes, HelperMain, helper) == 0;
        pthread_attr_destroy(&attributes);
    }
    if (!started) {
        delete helper;
        throw OutOfMemoryException("The deep script stack thread could not be started.");
    }
    // Thread names hold at most 15 bytes here, so the level goes after a short prefix.
    char name[] = "Vorbelin deep 0";
    name[sizeof name - 2] = static_cast<char>('0' + level);
    pthread_setname_np(thread, name);
    return helper;
}

// The low end of the current thread's stack, learned once per thread; 0 when it cannot be
// learned, which switches the checks off for the whole process.
uintptr_t LowLimit() {
    if (t_lowLimit != 0 || g_stackLimitsUnknown.load(std::memory_order_relaxed)) return t_lowLimit;
    pthread_attr_t attributes;
    void* low = nullptr;
    size_t size = 0;
    bool known = false;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        known = pthread_attr_getstack(&attributes, &low, &size) == 0 && low != nullptr;
        pthread_attr_destroy(&attributes);
    }
    if (!known) {
        g_stackLimitsUnknown.store(true);
        return 0;
    }
    t_lowLimit = reinterpret_cast<uintptr_t>(low);
    return t_lowLimit;
}

// The frame address is the real stack even where a sanitizer keeps locals off it.
[[gnu::noinline]] uintptr_t StackPointer() {
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
}

}  // namespace

bool LargeStackRunner::CanGoDeeper() {
    return t_nestingLevel < MaxLevels;
}

int64_t LargeStackRunner::StackRemaining() {
    const uintptr_t low = LowLimit();
    if (low == 0 || g_stackLimitsUnknown.load(std::memory_order_relaxed)) return -1;
    return static_cast<int64_t>(StackPointer()) - static_cast<int64_t>(low);
}

bool LargeStackRunner::HasStackRoom() {
    const int64_t remaining = StackRemaining();
    return remaining < 0 || remaining > MinStackRoom;
}

bool LargeStackRunner::IsStackBelow(int64_t bytes) {
    if (t_lowLimit == 0 || g_stackLimitsUnknown.load(std::memory_order_relaxed)) return false;
    return static_cast<int64_t>(StackPointer()) - static_cast<int64_t>(t_lowLimit) < bytes;
}

void LargeStackRunner::Run(std::function<void()>& job) {
    const int32_t level = t_nestingLevel;
    if (level > MaxLevels - 1) throw IndexOutOfRangeException("No deeper script stack helper exists.");
    Helper* helper;
    {
        HelperRegistry& registry = Registry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        helper = registry.slots[level];
        if (!helper) {
            helper = StartHelper(level + 1);
            registry.slots[level] = helper;
        }
    }
    {
        std::lock_guard<std::mutex> lock(helper->requestMutex);
        helper->job = &job;
        helper->callerContext = t_workerContext;
        helper->jobPosted = true;
    }
    helper->requestPosted.notify_one();
    {
        std::unique_lock<std::mutex> lock(helper->completionMutex);
        helper->completionSignalled.wait(lock, [&] { return helper->jobDone; });
        helper->jobDone = false;
    }
    std::exception_ptr thrown = std::move(helper->exception);
    helper->exception = nullptr;
    helper->job = nullptr;
    helper->callerContext = nullptr;
    if (thrown) std::rethrow_exception(thrown);
}

void LargeStackRunner::ScrubIdleHelpers() {
    if (t_nestingLevel != 0) return;
    const int32_t count = HelperCount();
    if (count == 0) return;
    std::function<void()> job = [count] { ScrubNested(count - 1); };
    Run(job);
}

void LargeStackRunner::ScrubNested(int32_t n) {
    if (n <= 0 || t_nestingLevel >= MaxLevels) return;
    std::function<void()> job = [n] { ScrubNested(n - 1); };
    Run(job);
}

int32_t LargeStackRunner::NestingLevel() {
    return t_nestingLevel;
}

int32_t LargeStackRunner::HelperCount() {
    HelperRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    int32_t count = 0;
    while (count < MaxLevels && registry.slots[count]) ++count;
    return count;
}

int64_t LargeStackRunner::JobsServed(int32_t level) {
    if (level < 1 || level > MaxLevels) return 0;
    HelperRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    const Helper* helper = registry.slots[level - 1];
    return helper ? helper->jobsServed.load(std::memory_order_relaxed) : 0;
}

void* LargeStackRunner::CurrentWorkerContext() {
    return t_workerContext;
}

void LargeStackRunner::SetCurrentWorkerContext(void* context) {
    t_workerContext = context;
}

bool LargeStackRunner::StackLimitsKnown() {
    return !g_stackLimitsUnknown.load(std::memory_order_relaxed);
}

void LargeStackRunner::FailHelperStartsForTesting(bool fail) {
    g_failHelperStarts.store(fail);
}
