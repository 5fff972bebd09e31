#include "player/controller/SwfRecordCallScope.h"

#include <utility>

#include "input/SwfRecordSession.h"

namespace {

thread_local int32_t scopeDepth = 0;
thread_local int32_t guardDepth = 0;
thread_local int32_t replayedCallDepth = 0;
thread_local std::vector<uint8_t> callStream;

}  // namespace

SwfRecordCallScope::SwfRecordCallScope(uint8_t category, uint8_t callId) {
    if (SwfRecordSession::IsReplaying()) {
        suppressed = replayedCallDepth == 0;
    } else if (SwfRecordSession::IsRecording() && scopeDepth == 0 && guardDepth == 0) {
        writing = true;
        callStream.push_back(category);
        callStream.push_back(callId);
    }
    ++scopeDepth;
}

SwfRecordCallScope::~SwfRecordCallScope() { --scopeDepth; }

void SwfRecordCallScope::WriteVarint(uint64_t value) {
    if (!writing) return;
    do {
        uint8_t byte = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
        if (value != 0) byte |= 0x80;
        callStream.push_back(byte);
    } while (value != 0);
}

void SwfRecordCallScope::PerformReplayed(const std::function<void()>& call) {
    if (!call) return;
    ++replayedCallDepth;
    try {
        call();
    } catch (...) {
        --replayedCallDepth;
        throw;
    }
    --replayedCallDepth;
}

std::vector<uint8_t> SwfRecordCallScope::TakeCallStream() { return std::exchange(callStream, {}); }

SwfRecordReentrancyGuard::SwfRecordReentrancyGuard() { ++guardDepth; }
SwfRecordReentrancyGuard::~SwfRecordReentrancyGuard() { --guardDepth; }
bool SwfRecordReentrancyGuard::IsInside() noexcept { return guardDepth > 0; }
