#pragma once
// The crash reporter's ring of recent log lines and its activation values. The process
// log hands every line to CrashReporter::RecordLogLine; once the reporter is installed
// a scrubbed, shortened copy is kept here, so that a crash report can end with the
// last lines the program logged.
//
// Everything here is static storage that exists from process start (constant
// initialisation, no constructor runs), because crash handlers read it from inside a
// broken process.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace CrashReporter {

// What the ring holds, oldest byte first, and the count of all bytes ever written. Once
// the ring has wrapped, its first entry is usually cut at the front.
struct RecentLinesSnapshot {
    uint64_t count = 0;
    std::string bytes;
};

// A fixed circular buffer of whole entries, each ending in "\n". The write position is
// count modulo kCapacity; count is never reset.
//
// The spin lock also guards the crash reporter's system-information block and
// current-game text. It is a spin lock, not a mutex, because crash-time readers must
// never block for good: they use TryLock with a bounded number of tries and read
// without the lock if it stays held.
struct RecentLinesRing {
    static constexpr size_t kCapacity = 24576;

    char bytes[kCapacity]{};
    std::atomic<uint64_t> count{0};         // written only under the spin lock
    std::atomic<uint32_t> spinLock{0};      // 0 free, 1 held

    // Spins without bound.
    void Lock() noexcept;
    // At most `tries` attempts; true when the lock was taken.
    bool TryLock(uint32_t tries) noexcept;
    void Unlock() noexcept;

    // Adds bytes at the write position under the lock; afterwards the ring holds the
    // last kCapacity bytes of everything ever appended.
    void Append(const char* data, size_t size) noexcept;

    // A copy taken under the lock, for tests and report writers outside a crash.
    RecentLinesSnapshot Snapshot();
};

// The process-wide ring.
RecentLinesRing& RecentLines() noexcept;

// Activation values. Until the reporter is installed no log line is kept, and the
// crash handlers do nothing.
bool IsInstalled() noexcept;
// Monotonic nanoseconds (MonotonicNanoseconds) at installation; 0 before.
int64_t InstallationTime() noexcept;
// Stores the installation time, then sets the installed flag, so a reader that sees
// the flag also sees the time. The installer calls it once, when everything else is
// ready; installation is never undone.
void MarkInstalled(int64_t installationTimeNanoseconds) noexcept;

// Limits of one ring entry: the scrubber sees about the first kScrubbedBytes of a
// message, and at most kKeptBytes of its result are kept (then "..." follows). A word
// (a run without white space) that the kScrubbedBytes mark would cut is scrubbed whole
// when it ends within kLongestScrubbedBytes, and left out otherwise: a cut-off part of
// an address is no longer recognised as one and would be kept in the clear.
constexpr size_t kScrubbedBytes = 800;
constexpr size_t kLongestScrubbedBytes = 4096;
constexpr size_t kKeptBytes = 400;

// Keeps one log line: "[%8.2f] L " (seconds since installation, level letter E, W or
// I), the scrubbed message on one line, "\n". `message` is what the log received,
// without prefix or newline. Called by the process log only, under its mutex, so at
// most one ring writer runs at a time.
void RecordLogLine(int level, std::string_view message);

}  // namespace CrashReporter
