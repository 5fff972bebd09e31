#include "storage/SharedObjectStore.h"

#include <utility>

SharedObjectStore& SharedObjectStore::Instance() {
    static SharedObjectStore store;
    return store;
}

SharedObjectStore::~SharedObjectStore() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        ending_ = true;
    }
    work_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void SharedObjectStore::SetWriter(FileWriter writer) {
    std::lock_guard<std::mutex> hold(mutex_);
    writer_ = std::move(writer);
}

void SharedObjectStore::QueueWrite(const std::string& path, std::vector<uint8_t> bytes) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        bool replaced = false;
        for (PendingFile& each : queue_) {
            if (each.path != path) continue;
            each.bytes = std::move(bytes);
            replaced = true;
            break;
        }
        if (!replaced) queue_.push_back(PendingFile{path, std::move(bytes)});
        if (!thread_.joinable()) thread_ = std::thread([this] { WriterLoop(); });
    }
    work_.notify_one();
}

void SharedObjectStore::WaitForPendingWrites() {
    std::unique_lock<std::mutex> hold(mutex_);
    idle_.wait(hold, [this] { return queue_.empty() && !writing_; });
}

size_t SharedObjectStore::PendingCount() {
    std::lock_guard<std::mutex> hold(mutex_);
    return queue_.size() + (writing_ ? 1 : 0);
}

uint64_t SharedObjectStore::FailedWriteCount() {
    std::lock_guard<std::mutex> hold(mutex_);
    return failed_;
}

void SharedObjectStore::WriterLoop() {
    std::unique_lock<std::mutex> hold(mutex_);
    while (true) {
        work_.wait(hold, [this] { return ending_ || !queue_.empty(); });
        // Queued files are written even when the store ends: a save the movie made
        // must not be lost at exit.
        if (queue_.empty()) return;
        PendingFile file = std::move(queue_.front());
        queue_.pop_front();
        writing_ = true;
        FileWriter writer = writer_;
        hold.unlock();
        const bool written = writer && writer(file.path, file.bytes);
        hold.lock();
        writing_ = false;
        if (!written) ++failed_;
        if (queue_.empty()) idle_.notify_all();
    }
}
