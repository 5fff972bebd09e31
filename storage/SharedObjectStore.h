#pragma once
// Shared-object files waiting to be written. A movie's flush hands the file's bytes
// here and goes on; one writer thread writes the queue in order through the file
// writer the application installs (the host's atomic write), so a slow disk never
// stalls a frame. Minimising the window and shutting down wait for the queue.
//
// Threads: any thread may queue and wait; the writer thread is started by the first
// queued file and lives until the store is destroyed.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class SharedObjectStore {
public:
    // Writes the whole file atomically; false when it could not.
    using FileWriter = std::function<bool(const std::string& path, const std::vector<uint8_t>& bytes)>;

    SharedObjectStore() = default;
    // Writes what is still queued, then ends the writer thread.
    ~SharedObjectStore();
    SharedObjectStore(const SharedObjectStore&) = delete;
    SharedObjectStore& operator=(const SharedObjectStore&) = delete;

    // The process's store.
    static SharedObjectStore& Instance();

    // An empty writer makes every later write fail.
    void SetWriter(FileWriter writer);

    // Queues the file. A file of the same path still waiting in the queue is replaced
    // in place: only its newest bytes are written, at its old turn.
    void QueueWrite(const std::string& path, std::vector<uint8_t> bytes);

    // Blocks until every file queued before the call has been written (or its write
    // has failed).
    void WaitForPendingWrites();

    // Files queued and not yet written; writes that failed since start.
    size_t PendingCount();
    uint64_t FailedWriteCount();

private:
    struct PendingFile {
        std::string path;
        std::vector<uint8_t> bytes;
    };

    void WriterLoop();

    std::mutex mutex_;
    std::condition_variable work_;  // the queue gained a file or the store ends
    std::condition_variable idle_;  // the queue is empty and no write is under way
    std::deque<PendingFile> queue_;
    FileWriter writer_;
    bool writing_ = false;
    bool ending_ = false;
    uint64_t failed_ = 0;
    std::thread thread_;
};
