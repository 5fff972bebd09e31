#include "input/SwfRecordSession.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "host/log/Log.h"

namespace {

enum class Mode { Off, Recording, Replaying };

struct Session {
    std::mutex lock;  // guards pendingEvents and pendingCount; the rest is the owner's
    Mode mode = Mode::Off;
    std::thread::id owner;
    SwfRecord record;
    std::vector<uint8_t> pendingEvents;
    uint64_t pendingCount = 0;
    // Replay cursors.
    size_t nextStep = 0;
    size_t replyPosition = 0;
    size_t readyPosition = 0;
    SwfRecordSession::HttpEventReader reader;
    bool failed = false;
    std::string reason;
    int64_t step = 0;
    int32_t framesToRun = -1;
    // The date stream: the last milliseconds written or read, and the replay cursor.
    int64_t lastDateMs = 0;
    bool dateRead = false;
    size_t datePosition = 0;
};

Session& State() {
    static Session session;
    return session;
}

bool OnOwner(const Session& s) { return s.owner == std::this_thread::get_id(); }

void WriteVarint(std::vector<uint8_t>& out, uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<uint8_t>(value));
}

// False at the end of the stream or on a number longer than 64 bits.
bool ReadVarint(const std::vector<uint8_t>& in, size_t& position, uint64_t& value) {
    value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (position >= in.size()) return false;
        const uint8_t b = in[position++];
        value |= static_cast<uint64_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) return true;
    }
    return false;
}

}  // namespace

uint64_t SwfRecordSession::HttpEventReader::ReadVarint() {
    uint64_t value = 0;
    if (failed || !::ReadVarint(bytes, position, value)) {
        failed = true;
        return 0;
    }
    return value;
}

uint8_t SwfRecordSession::HttpEventReader::ReadByte() {
    if (failed || position >= bytes.size()) {
        failed = true;
        return 0;
    }
    return bytes[position++];
}

std::string SwfRecordSession::HttpEventReader::ReadString() {
    const uint64_t length = ReadVarint();
    const uint8_t* run = ReadBytes(length);
    if (!run) return std::string();
    return std::string(reinterpret_cast<const char*>(run), static_cast<size_t>(length));
}

const uint8_t* SwfRecordSession::HttpEventReader::ReadBytes(uint64_t count) {
    if (failed || count > bytes.size() - position) {
        failed = true;
        return nullptr;
    }
    const uint8_t* run = bytes.data() + position;
    position += static_cast<size_t>(count);
    return run;
}

void SwfRecordSession::StartRecording() {
    Session& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    s.mode = Mode::Recording;
    s.owner = std::this_thread::get_id();
    s.record = SwfRecord{};
    s.pendingEvents.clear();
    s.pendingCount = 0;
    s.nextStep = 0;
    s.replyPosition = 0;
    s.readyPosition = 0;
    s.reader = HttpEventReader();
    s.failed = false;
    s.reason.clear();
    s.step = 0;
    s.framesToRun = -1;
    s.lastDateMs = 0;
    s.dateRead = false;
    s.datePosition = 0;
}

void SwfRecordSession::StartReplay(SwfRecord record) {
    StartRecording();
    Session& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    s.mode = Mode::Replaying;
    s.record = std::move(record);
}

SwfRecord SwfRecordSession::Stop() {
    Session& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    SwfRecord out;
    if (s.mode == Mode::Recording) out = std::move(s.record);
    s.mode = Mode::Off;
    s.record = SwfRecord{};
    s.pendingEvents.clear();
    s.pendingCount = 0;
    s.reader = HttpEventReader();
    s.framesToRun = -1;
    return out;
}

bool SwfRecordSession::IsRecording() { return State().mode == Mode::Recording; }
int SwfRecordSession::GetMode() {
    switch (State().mode) {
        case Mode::Recording: return 1;
        case Mode::Replaying: return 2;
        default: return 0;
    }
}
bool SwfRecordSession::IsReplaying() { return State().mode == Mode::Replaying; }
bool SwfRecordSession::IsActiveOnThisThread() {
    const Session& s = State();
    return s.mode != Mode::Off && OnOwner(s);
}
bool SwfRecordSession::HasLeftRecording() { return State().failed; }
std::string SwfRecordSession::LeftRecordingReason() { return State().reason; }

void SwfRecordSession::AddHttpEvent(int64_t exchangeId, const std::vector<uint8_t>& payload) {
    Session& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.mode != Mode::Recording) return;
    WriteVarint(s.pendingEvents, static_cast<uint64_t>(exchangeId));
    s.pendingEvents.insert(s.pendingEvents.end(), payload.begin(), payload.end());
    ++s.pendingCount;
}

uint64_t SwfRecordSession::BeginHttpEvents() {
    Session& s = State();
    if (s.mode != Mode::Replaying || !OnOwner(s) || s.failed) return 0;
    if (s.nextStep >= s.record.httpSteps.size()) {
        ReportDivergence("the network was drained more often than when recorded");
        return 0;
    }
    s.step = static_cast<int64_t>(s.nextStep);
    s.reader = HttpEventReader(s.record.httpSteps[s.nextStep++]);
    return s.reader.ReadVarint();
}

SwfRecordSession::HttpEventReader& SwfRecordSession::EventReader() { return State().reader; }

void SwfRecordSession::ReportDivergence(const std::string& reason) {
    Session& s = State();
    if (s.mode != Mode::Replaying || s.failed) return;
    s.failed = true;
    s.reason = reason;
    Log(1, "[Vorbelin record] Playback left the recording at step " + std::to_string(s.step) + ": " + reason);
}

void SwfRecordSession::SetFramesToRun(int32_t frames) { State().framesToRun = frames; }

int32_t SwfRecordSession::GetExpectedFrames() {
    const Session& s = State();
    if (s.mode != Mode::Replaying || !OnOwner(s) || s.failed) return -1;
    return s.framesToRun;
}

int64_t SwfRecordSession::RecordDateTicks(int64_t ticks) {
    Session& s = State();
    if (s.mode == Mode::Off || !OnOwner(s)) return ticks;
    if (s.mode == Mode::Recording) {
        const int64_t ms = ticks / 10000;
        const uint64_t difference = static_cast<uint64_t>(ms) - static_cast<uint64_t>(s.lastDateMs);
        const int64_t signedDifference = static_cast<int64_t>(difference);
        WriteVarint(s.record.dates, (difference << 1) ^ static_cast<uint64_t>(signedDifference >> 63));
        s.lastDateMs = ms;
        return ms * 10000;
    }
    // A damaged record may hold any number: wrap rather than overflow; the caller
    // bounds the result to the date range.
    const auto toTicks = [](int64_t ms) { return static_cast<int64_t>(static_cast<uint64_t>(ms) * 10000u); };
    uint64_t zigzag = 0;
    if (!ReadVarint(s.record.dates, s.datePosition, zigzag)) {
        ReportDivergence("the date was read more often than when recorded");
        return s.dateRead ? toTicks(s.lastDateMs) : ticks;
    }
    const uint64_t difference = (zigzag >> 1) ^ (~(zigzag & 1) + 1);
    s.lastDateMs = static_cast<int64_t>(static_cast<uint64_t>(s.lastDateMs) + difference);
    s.dateRead = true;
    return toTicks(s.lastDateMs);
}

bool SwfRecordSession::NextNetworkReply(int64_t& key, int64_t& sequence) {
    Session& s = State();
    key = 0;
    sequence = 0;
    if (s.mode != Mode::Replaying || !OnOwner(s) || s.failed) return false;
    uint64_t keyPlusOne = 0;
    if (!ReadVarint(s.record.networkReplies, s.replyPosition, keyPlusOne)) {
        ReportDivergence("network replies were taken more often than when recorded");
        return false;
    }
    if (keyPlusOne == 0) return false;  // the drain's list ends here
    uint64_t recordedSequence = 0;
    if (!ReadVarint(s.record.networkReplies, s.replyPosition, recordedSequence)) {
        ReportDivergence("network replies were taken more often than when recorded");
        return false;
    }
    key = static_cast<int64_t>(keyPlusOne - 1);
    sequence = static_cast<int64_t>(recordedSequence);
    return true;
}

void SwfRecordSession::RecordNetworkReply(int64_t key, int64_t sequence) {
    Session& s = State();
    if (s.mode != Mode::Recording || !OnOwner(s)) return;
    WriteVarint(s.record.networkReplies, key <= 0 ? 1 : static_cast<uint64_t>(key) + 1);
    WriteVarint(s.record.networkReplies, static_cast<uint64_t>(sequence));
}

void SwfRecordSession::EndNetworkReplies() {
    Session& s = State();
    if (s.mode != Mode::Recording || !OnOwner(s)) return;
    s.record.networkReplies.push_back(0);
}

void SwfRecordSession::FlushPendingStep() {
    Session& s = State();
    if (s.mode != Mode::Recording || !OnOwner(s)) return;
    std::lock_guard<std::mutex> hold(s.lock);
    std::vector<uint8_t> block;
    WriteVarint(block, s.pendingCount);
    block.insert(block.end(), s.pendingEvents.begin(), s.pendingEvents.end());
    s.record.httpSteps.push_back(std::move(block));
    s.pendingEvents.clear();
    s.pendingCount = 0;
}

int64_t SwfRecordSession::RecordReadyCount(const std::function<int64_t()>& provider) {
    Session& s = State();
    if (s.mode == Mode::Recording && OnOwner(s)) {
        const int64_t count = provider();
        s.record.readyCounts.push_back(count);
        return count;
    }
    if (s.mode != Mode::Replaying || !OnOwner(s) || s.failed) return provider();
    if (s.readyPosition >= s.record.readyCounts.size()) {
        ReportDivergence("background work was taken more often than when recorded");
        return provider();
    }
    const int64_t recorded = s.record.readyCounts[s.readyPosition++];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ReadyWaitMilliseconds);
    while (provider() < recorded) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ReportDivergence("a load never finished");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return recorded;
}
