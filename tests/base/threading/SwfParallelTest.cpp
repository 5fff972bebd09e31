#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/core/Exception.h"
#include "base/threading/SwfParallel.h"
#include "base/threading/Threading.h"

namespace {

// A pool whose threads are real; leaked because its detached threads never end.
SwfThreadPool& LeakedPool(SwfThreadPool::ThreadStarter starter = SwfThreadPool::StartDetachedThread) {
    return *new SwfThreadPool(std::move(starter));
}

// Counts how often each index ran; safe to call from several threads.
struct RunCounts {
    explicit RunCounts(int count) : counts(static_cast<size_t>(count)) {}
    std::vector<std::atomic<int>> counts;
    void Note(int i) { counts[static_cast<size_t>(i)].fetch_add(1); }
    bool EachRanOnce() const {
        for (const auto& c : counts)
            if (c.load() != 1) return false;
        return true;
    }
};

uint64_t Mix(uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return x;
}

// Deadlock guard only: a test that needs two threads to meet fails instead of hanging.
constexpr auto kMeetingGuard = std::chrono::seconds(30);

}  // namespace

TEST(SwfParallel, HelperLoopComputesTheSameResultsAsASerialLoop) {
    constexpr int kCount = 20000;
    std::vector<uint64_t> serial(kCount), parallel(kCount);
    for (int i = 0; i < kCount; ++i) serial[i] = Mix(static_cast<uint64_t>(i) * 7919u);

    RunCounts runs(kCount);
    SwfParallel::Run(
        kCount, 8, true,
        [&](int i) {
            parallel[i] = Mix(static_cast<uint64_t>(i) * 7919u);
            runs.Note(i);
        },
        SwfThreadPool::Shared());

    EXPECT_EQ(parallel, serial);
    EXPECT_TRUE(runs.EachRanOnce());
}

TEST(SwfParallel, ForRunsEveryIndexOnceWhateverTheSwitchSays) {
    constexpr int kCount = 1000;
    RunCounts runs(kCount);
    SwfParallel::For(kCount, SwfParallel::RecommendedThreads(), [&](int i) { runs.Note(i); });
    EXPECT_TRUE(runs.EachRanOnce());
}

TEST(SwfParallel, HelperThreadsReallyRunIndicesAtTheSameTime) {
    // Index 0 and index 1 each wait for the other to start: only two threads can finish.
    std::mutex m;
    std::condition_variable cv;
    int started = 0;
    bool met = true;
    SwfParallel::Run(
        2, 2, true,
        [&](int) {
            std::unique_lock<std::mutex> lock(m);
            ++started;
            cv.notify_all();
            if (!cv.wait_for(lock, kMeetingGuard, [&] { return started == 2; })) met = false;
        },
        SwfThreadPool::Shared());
    EXPECT_TRUE(met);
}

TEST(SwfParallel, NothingRunsForAnEmptyRangeOrAnEmptyBody) {
    int calls = 0;
    for (int count : {0, -5}) {
        SwfParallel::Run(
            count, 8, true, [&](int) { ++calls; }, SwfThreadPool::Shared());
        SwfParallel::For(count, 8, [&](int) { ++calls; });
    }
    EXPECT_EQ(calls, 0);
    EXPECT_NO_THROW(SwfParallel::Run(10, 8, true, std::function<void(int)>(), SwfThreadPool::Shared()));
    EXPECT_NO_THROW(SwfParallel::For(10, 8, std::function<void(int)>()));
}

TEST(SwfParallel, OneIndexOrOneThreadRunsInOrderOnTheCallerWithoutThePool) {
    struct Case {
        int count;
        int maxThreads;
        bool allowHelpers;
    };
    const Case cases[] = {{1, 8, true}, {50, 1, true}, {50, 0, true}, {50, 8, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("count " + std::to_string(c.count) + " maxThreads " + std::to_string(c.maxThreads));
        int starts = 0;
        SwfThreadPool pool([&](std::function<void()>) { ++starts; });  // threads never run
        std::vector<int> order;
        std::set<std::thread::id> threads;
        SwfParallel::Run(
            c.count, c.maxThreads, c.allowHelpers,
            [&](int i) {
                order.push_back(i);
                threads.insert(std::this_thread::get_id());
            },
            pool);
        std::vector<int> expected(static_cast<size_t>(c.count));
        for (int i = 0; i < c.count; ++i) expected[i] = i;
        EXPECT_EQ(order, expected);
        EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
        EXPECT_EQ(starts, 0);
        EXPECT_EQ(pool.ThreadCount(), 0);
    }
}

TEST(SwfParallel, OnTheCallerAloneAnExceptionEndsTheLoopWhereItIsThrown) {
    std::vector<int> ran;
    try {
        SwfParallel::Run(
            10, 8, false,
            [&](int i) {
                ran.push_back(i);
                if (i == 3) throw std::runtime_error("index 3");
            },
            SwfThreadPool::Shared());
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "index 3");
    }
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));
}

TEST(SwfParallel, WithHelpersEveryOtherIndexStillRunsAndTheExceptionIsRethrownAfterwards) {
    constexpr int kCount = 500;
    RunCounts runs(kCount);
    try {
        SwfParallel::Run(
            kCount, 8, true,
            [&](int i) {
                runs.Note(i);
                if (i == 3) throw InvalidDataException("index 3");
            },
            SwfThreadPool::Shared());
        FAIL() << "no exception";
    } catch (const InvalidDataException& e) {
        EXPECT_STREQ(e.what(), "index 3");
    }
    EXPECT_TRUE(runs.EachRanOnce());
}

TEST(SwfParallel, WhenSeveralIndicesThrowOneOfTheirExceptionsIsRethrown) {
    constexpr int kCount = 400;
    RunCounts runs(kCount);
    std::string caught;
    try {
        SwfParallel::Run(
            kCount, 8, true,
            [&](int i) {
                runs.Note(i);
                if (i % 100 == 7) throw std::runtime_error(std::to_string(i));
            },
            SwfThreadPool::Shared());
    } catch (const std::runtime_error& e) {
        caught = e.what();
    }
    EXPECT_TRUE(caught == "7" || caught == "107" || caught == "207" || caught == "307") << caught;
    EXPECT_TRUE(runs.EachRanOnce());
}

TEST(SwfParallel, APoolThatCannotStartAnyThreadLeavesTheWholeLoopToTheCaller) {
    int attempts = 0;
    SwfThreadPool pool([&](std::function<void()>) {
        ++attempts;
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    std::set<std::thread::id> threads;
    RunCounts runs(100);
    SwfParallel::Run(
        100, 8, true,
        [&](int i) {
            runs.Note(i);
            threads.insert(std::this_thread::get_id());
        },
        pool);
    EXPECT_TRUE(runs.EachRanOnce());
    EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
    EXPECT_GT(attempts, 0);
    EXPECT_EQ(pool.ThreadCount(), 0);
    try {
        pool.Post([] {});
        FAIL() << "no exception";
    } catch (const NotSupportedException& e) {
        EXPECT_STREQ(e.what(), "No helper threads can be started.");
    }
}

TEST(SwfThreadPool, StartsSevenThreadsAtTheFirstPostAndKeepsThem) {
    std::atomic<int> starts{0};
    SwfThreadPool& pool = LeakedPool([&](std::function<void()> body) {
        starts.fetch_add(1);
        SwfThreadPool::StartDetachedThread(std::move(body));
    });
    RunCounts runs(64);
    SwfParallel::Run(
        64, 8, true, [&](int i) { runs.Note(i); }, pool);
    SwfParallel::Run(
        64, 3, true, [&](int i) { runs.counts[i].fetch_sub(1); }, pool);
    EXPECT_EQ(pool.ThreadCount(), SwfThreadPool::MaxThreads);
    EXPECT_EQ(starts.load(), SwfThreadPool::MaxThreads);
    for (const auto& c : runs.counts) EXPECT_EQ(c.load(), 0);
}

TEST(SwfThreadPool, GoesOnWithTheThreadsItCouldStart) {
    std::atomic<int> starts{0};
    SwfThreadPool& pool = LeakedPool([&](std::function<void()> body) {
        if (starts.fetch_add(1) >= 2) throw std::system_error(std::make_error_code(std::errc::not_enough_memory));
        SwfThreadPool::StartDetachedThread(std::move(body));
    });
    RunCounts runs(300);
    SwfParallel::Run(
        300, 8, true, [&](int i) { runs.Note(i); }, pool);
    EXPECT_EQ(pool.ThreadCount(), 2);
    EXPECT_TRUE(runs.EachRanOnce());
}

TEST(SwfParallel, LoopsFromSeveralThreadsShareThePoolAndEachWaitsForItsOwnIndices) {
    constexpr int kLoops = 6;
    constexpr int kCount = 3000;
    std::vector<std::vector<int64_t>> results(kLoops, std::vector<int64_t>(kCount));
    std::vector<std::thread> callers;
    for (int loop = 0; loop < kLoops; ++loop) {
        callers.emplace_back([&, loop] {
            SwfParallel::Run(
                kCount, 8, true, [&](int i) { results[loop][i] = int64_t{i} * (loop + 1); }, SwfThreadPool::Shared());
        });
    }
    for (auto& t : callers) t.join();
    for (int loop = 0; loop < kLoops; ++loop)
        for (int i = 0; i < kCount; ++i) ASSERT_EQ(results[loop][i], int64_t{i} * (loop + 1));
}

TEST(SwfParallel, ALoopInsideALoopBodyFinishes) {
    constexpr int kOuter = 16, kInner = 200;
    std::vector<std::atomic<int>> sums(kOuter);
    SwfParallel::Run(
        kOuter, 8, true,
        [&](int o) {
            SwfParallel::Run(
                kInner, 8, true, [&](int i) { sums[o].fetch_add(i); }, SwfThreadPool::Shared());
        },
        SwfThreadPool::Shared());
    for (const auto& s : sums) EXPECT_EQ(s.load(), kInner * (kInner - 1) / 2);
}

TEST(SwfParallel, RecommendedThreadsFollowsTheSwitchAndTheCoreCount) {
    struct Case {
        bool limited;
        unsigned hardware;
        int expected;
    };
    const Case cases[] = {{true, 16, 1}, {true, 1, 1},  {false, 0, 1},  {false, 1, 1},  {false, 2, 1},
                          {false, 4, 3}, {false, 9, 8}, {false, 16, 8}, {false, 128, 8}};
    for (const Case& c : cases) {
        EXPECT_EQ(SwfParallel::RecommendedThreads(c.limited, c.hardware), c.expected)
            << "limited " << c.limited << " hardware " << c.hardware;
    }
}

TEST(Threading, OnlyTheExactTextOneTurnsHelperCoresOn) {
    struct Case {
        const char* value;
        bool enables;
    };
    const Case cases[] = {{"1", true},   {nullptr, false}, {"", false},  {"1 ", false},
                          {"11", false}, {" 1", false},    {"0", false}, {"true", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(Threading::AllCoresValueEnables(c.value), c.enables) << (c.value ? c.value : "(unset)");
    }
}
