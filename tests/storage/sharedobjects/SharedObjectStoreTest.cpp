// The queue of shared-object files and its writer thread.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "storage/SharedObjectStore.h"

namespace {

// A writer that records what it writes and can be held at its first write until the
// test lets it go.
struct RecordingWriter {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> written;
    bool holdFirst = false;
    bool inFirst = false;
    bool release = false;
    std::string failPath;

    SharedObjectStore::FileWriter Function() {
        return [this](const std::string& path, const std::vector<uint8_t>& bytes) {
            std::unique_lock<std::mutex> lock(mutex);
            if (holdFirst && written.empty()) {
                inFirst = true;
                changed.notify_all();
                changed.wait(lock, [this] { return release; });
            }
            written.emplace_back(path, bytes);
            return path != failPath;
        };
    }
    void WaitUntilInFirst() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return inFirst; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
        changed.notify_all();
    }
};

TEST(SharedObjectStore, WritesEveryQueuedFileInOrderBeforeTheWaitReturns) {
    RecordingWriter writer;
    SharedObjectStore store;
    store.SetWriter(writer.Function());
    for (int i = 0; i < 20; ++i) store.QueueWrite("/s/" + std::to_string(i), {static_cast<uint8_t>(i)});
    store.WaitForPendingWrites();
    EXPECT_EQ(store.PendingCount(), 0u);
    ASSERT_EQ(writer.written.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(writer.written[static_cast<size_t>(i)].first, "/s/" + std::to_string(i));
        EXPECT_EQ(writer.written[static_cast<size_t>(i)].second, std::vector<uint8_t>{static_cast<uint8_t>(i)});
    }
    EXPECT_EQ(store.FailedWriteCount(), 0u);
}

TEST(SharedObjectStore, AFileStillQueuedTakesItsNewestBytesAtItsOldTurn) {
    RecordingWriter writer;
    writer.holdFirst = true;
    SharedObjectStore store;
    store.SetWriter(writer.Function());
    store.QueueWrite("/s/busy", {0});
    writer.WaitUntilInFirst();  // the writer thread holds "busy"; the rest waits
    store.QueueWrite("/s/a", {1});
    store.QueueWrite("/s/b", {2});
    store.QueueWrite("/s/a", {3});
    store.QueueWrite("/s/busy", {4});  // being written: queued again behind the rest
    EXPECT_EQ(store.PendingCount(), 4u);
    writer.Release();
    store.WaitForPendingWrites();
    ASSERT_EQ(writer.written.size(), 4u);
    EXPECT_EQ(writer.written[0].first, "/s/busy");
    EXPECT_EQ(writer.written[1], (std::pair<std::string, std::vector<uint8_t>>{"/s/a", {3}}));
    EXPECT_EQ(writer.written[2], (std::pair<std::string, std::vector<uint8_t>>{"/s/b", {2}}));
    EXPECT_EQ(writer.written[3], (std::pair<std::string, std::vector<uint8_t>>{"/s/busy", {4}}));
}

TEST(SharedObjectStore, FailedWritesAreCountedAndDoNotBlockTheWait) {
    RecordingWriter writer;
    writer.failPath = "/s/bad";
    SharedObjectStore store;
    store.QueueWrite("/s/none", {1});  // no writer yet: fails
    store.WaitForPendingWrites();
    store.SetWriter(writer.Function());
    store.QueueWrite("/s/bad", {2});
    store.QueueWrite("/s/good", {3});
    store.WaitForPendingWrites();
    EXPECT_EQ(store.FailedWriteCount(), 2u);
    EXPECT_EQ(writer.written.size(), 2u);
}

TEST(SharedObjectStore, DestroyingTheStoreStillWritesWhatIsQueued) {
    RecordingWriter writer;
    writer.holdFirst = true;
    {
        SharedObjectStore store;
        store.SetWriter(writer.Function());
        store.QueueWrite("/s/1", {1});
        writer.WaitUntilInFirst();
        store.QueueWrite("/s/2", {2});
        writer.Release();
    }
    EXPECT_EQ(writer.written.size(), 2u);
}

}  // namespace
