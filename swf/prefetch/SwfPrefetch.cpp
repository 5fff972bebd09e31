#include "swf/prefetch/SwfPrefetch.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "base/threading/Threading.h"
#include "base/io/File.h"
#include "swf/SwfParser.h"
#include "swf/exe/SwfExecutable.h"

namespace {

constexpr size_t FingerprintSize = 32;

// The header handed over by Take, valid until the next Start, Take, Cancel or
// TakeDecodedHeader. The storage address is compared, never dereferenced.
struct HandedOverHeader {
    const uint8_t* storage = nullptr;
    size_t size = 0;
    std::array<uint8_t, FingerprintSize> firstBytes{};
    SwfHeaderResult header;
    bool valid = false;
};

// The current job and the handed-over header. In practice only the main thread starts
// and takes read-aheads, but SwfParser::Parse (which asks for the header) also runs on
// script worker threads, so the state is locked. The lock is never held while waiting
// for a worker.
struct PrefetchState {
    std::mutex mutex;
    std::shared_ptr<SwfPrefetchJob> current;
    HandedOverHeader handedOver;
};

PrefetchState& State() {
    static PrefetchState state;
    return state;
}

// Caller holds the state lock.
void ResetHandedOver(PrefetchState& state) {
    state.handedOver = HandedOverHeader{};
}

size_t FingerprintLength(size_t size) {
    return std::min(size, FingerprintSize);
}

void RunJob(const std::shared_ptr<SwfPrefetchJob>& job) {
    std::vector<uint8_t> bytes;
    SwfHeaderResult decoded;
    bool readOk = false;
    bool decodedOk = false;
    // Whatever fails, the job must finish: Take waits for it.
    try {
        readOk = File::ReadAllBytes(job->jobPath, bytes, File::NoSizeLimit);
    } catch (...) {
        bytes = {};
    }
    if (readOk) {
        try {
            SwfExecutable::ExtractSwf(bytes);
            decoded = SwfParser::ReadHeader(bytes);
            decodedOk = true;
        } catch (...) {
            decoded = {};
        }
    }
    std::lock_guard lock(job->jobMutex);
    job->fileBytes = std::move(bytes);
    job->decoded = std::move(decoded);
    job->readOk = readOk;
    job->decodedOk = decodedOk;
    job->finished = true;
    job->jobDone.notify_all();
}

}  // namespace

void SwfPrefetch::Start(const std::string& path) {
    PrefetchState& state = State();
    std::lock_guard lock(state.mutex);
    state.current.reset();
    ResetHandedOver(state);
    if (Threading::LimitHelperCores()) return;

    auto job = std::make_shared<SwfPrefetchJob>();
    job->jobPath = path;
    try {
        std::thread(RunJob, job).detach();
    } catch (const std::system_error&) {
        return;  // no thread, no read-ahead: the loader reads the file itself
    }
    state.current = std::move(job);
}

bool SwfPrefetch::Take(const std::string& path, std::vector<uint8_t>& out) {
    PrefetchState& state = State();
    std::shared_ptr<SwfPrefetchJob> job;
    {
        std::lock_guard lock(state.mutex);
        job = std::move(state.current);
        state.current.reset();
        ResetHandedOver(state);
    }
    if (!job || job->jobPath != path) return false;

    std::unique_lock jobLock(job->jobMutex);
    job->jobDone.wait(jobLock, [&] { return job->finished; });
    if (!job->readOk) return false;
    out = std::move(job->fileBytes);
    if (!job->decodedOk) return true;

    HandedOverHeader record;
    record.storage = out.data();
    record.size = out.size();
    std::memcpy(record.firstBytes.data(), out.data(), FingerprintLength(out.size()));
    record.header = std::move(job->decoded);
    record.valid = true;
    jobLock.unlock();

    std::lock_guard lock(state.mutex);
    state.handedOver = std::move(record);
    return true;
}

bool SwfPrefetch::TakeDecodedHeader(std::span<const uint8_t> input, SwfHeaderResult& out) {
    PrefetchState& state = State();
    std::lock_guard lock(state.mutex);
    HandedOverHeader& record = state.handedOver;
    if (!record.valid) return false;
    const bool matches = input.data() == record.storage && input.size() == record.size &&
                         std::memcmp(input.data(), record.firstBytes.data(), FingerprintLength(input.size())) == 0;
    if (matches) out = std::move(record.header);
    ResetHandedOver(state);
    return matches;
}

void SwfPrefetch::Cancel() {
    PrefetchState& state = State();
    std::lock_guard lock(state.mutex);
    state.current.reset();
    ResetHandedOver(state);
}
