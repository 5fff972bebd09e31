#include "app/crash/RecentLines.h"

#include <cstdio>
#include <cstring>

#include "app/crash/CrashScrub.h"
#include "app/crash/MonotonicClock.h"

namespace CrashReporter {
namespace {

constinit RecentLinesRing recentLines;
constinit std::atomic<bool> installed{false};
constinit std::atomic<int64_t> installationTime{0};

bool IsBlank(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The length of the message's start that is scrubbed: see kScrubbedBytes.
size_t ScrubbedLength(std::string_view message) noexcept {
    if (message.size() <= kScrubbedBytes) return message.size();
    if (IsBlank(message[kScrubbedBytes - 1]) || IsBlank(message[kScrubbedBytes])) return kScrubbedBytes;
    const size_t limit = message.size() < kLongestScrubbedBytes ? message.size() : kLongestScrubbedBytes;
    for (size_t end = kScrubbedBytes + 1; end < limit; ++end) {
        if (IsBlank(message[end])) return end;
    }
    if (limit == message.size()) return limit;
    size_t start = kScrubbedBytes - 1;
    while (start > 0 && !IsBlank(message[start - 1])) --start;
    return start;
}

void CpuRelax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

void RecentLinesRing::Lock() noexcept {
    while (spinLock.exchange(1, std::memory_order_acquire) != 0) {
        while (spinLock.load(std::memory_order_relaxed) != 0) CpuRelax();
    }
}

bool RecentLinesRing::TryLock(uint32_t tries) noexcept {
    for (uint32_t i = 0; i < tries; ++i) {
        if (spinLock.exchange(1, std::memory_order_acquire) == 0) return true;
        CpuRelax();
    }
    return false;
}

void RecentLinesRing::Unlock() noexcept { spinLock.store(0, std::memory_order_release); }

void RecentLinesRing::Append(const char* data, size_t size) noexcept {
    Lock();
    uint64_t total = count.load(std::memory_order_relaxed);
    // Only the last kCapacity bytes of a longer text would survive; they land where a
    // byte-by-byte copy of the whole text would have put them.
    size_t skip = size > kCapacity ? size - kCapacity : 0;
    size_t at = static_cast<size_t>((total + skip) % kCapacity);
    size_t left = size - skip;
    const char* from = data + skip;
    while (left > 0) {
        size_t piece = left < kCapacity - at ? left : kCapacity - at;
        std::memcpy(bytes + at, from, piece);
        from += piece;
        left -= piece;
        at = 0;
    }
    count.store(total + size, std::memory_order_relaxed);
    Unlock();
}

RecentLinesSnapshot RecentLinesRing::Snapshot() {
    RecentLinesSnapshot snapshot;
    // Reserved before locking: nothing under the spin lock may throw.
    snapshot.bytes.reserve(kCapacity);
    Lock();
    snapshot.count = count.load(std::memory_order_relaxed);
    if (snapshot.count <= kCapacity) {
        snapshot.bytes.append(bytes, static_cast<size_t>(snapshot.count));
    } else {
        size_t oldest = static_cast<size_t>(snapshot.count % kCapacity);
        snapshot.bytes.append(bytes + oldest, kCapacity - oldest);
        snapshot.bytes.append(bytes, oldest);
    }
    Unlock();
    return snapshot;
}

RecentLinesRing& RecentLines() noexcept { return recentLines; }

bool IsInstalled() noexcept { return installed.load(std::memory_order_acquire); }

int64_t InstallationTime() noexcept { return installationTime.load(std::memory_order_relaxed); }

void MarkInstalled(int64_t installationTimeNanoseconds) noexcept {
    installationTime.store(installationTimeNanoseconds, std::memory_order_relaxed);
    installed.store(true, std::memory_order_release);
}

void RecordLogLine(int level, std::string_view message) {
    if (!IsInstalled()) return;

    int64_t now = MonotonicNanoseconds();
    int64_t since = InstallationTime();
    int64_t elapsed = 0;
    double seconds = __builtin_sub_overflow(now, since, &elapsed)
                         ? static_cast<double>(now) - static_cast<double>(since)
                         : static_cast<double>(elapsed);
    seconds /= 1e9;
    char letter = level == 2 ? 'E' : level == 1 ? 'W' : 'I';
    char stamp[40];
    int stampLength = std::snprintf(stamp, sizeof stamp, "[%8.2f] %c ", seconds, letter);
    if (stampLength < 0) stampLength = 0;
    if (stampLength >= static_cast<int>(sizeof stamp)) stampLength = sizeof stamp - 1;

    std::string text = Scrub(message.substr(0, ScrubbedLength(message)));
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    if (text.size() > kKeptBytes) {
        text.resize(kKeptBytes);
        text += "...";
    }

    std::string entry;
    entry.reserve(static_cast<size_t>(stampLength) + text.size() + 1);
    entry.append(stamp, static_cast<size_t>(stampLength));
    entry += text;
    entry += '\n';
    RecentLines().Append(entry.data(), entry.size());
}

}  // namespace CrashReporter
