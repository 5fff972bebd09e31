// Environment look-up, platform names and the profiler's memory figures on Linux.

#include "base/prefs/ProcessServices.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>

#include "base/gc/GcArena.h"
#include "base/gc/GcHeap.h"

namespace Environment {

std::string GetEnvironmentVariable(const std::string& name)
{
    if (name.empty() || name.find('=') != std::string::npos || name.find('\0') != std::string::npos) return {};
    const char* value = std::getenv(name.c_str());
    return value != nullptr ? std::string(value) : std::string();
}

}  // namespace Environment

namespace Application {

namespace {

struct QuitHookSlot {
    std::mutex lock;
    std::function<void()> hook;
};

QuitHookSlot& QuitSlot() {
    static QuitHookSlot* slot = new QuitHookSlot;  // never destroyed: a late Quit stays safe
    return *slot;
}

}  // namespace

void Quit() {
    std::function<void()> hook;
    {
        QuitHookSlot& slot = QuitSlot();
        std::lock_guard lock(slot.lock);
        hook = slot.hook;
    }
    // Called outside the lock: the hook may install or clear hooks itself.
    if (hook) hook();
}

void SetQuitHook(std::function<void()> hook) {
    std::function<void()> old;
    QuitHookSlot& slot = QuitSlot();
    std::lock_guard lock(slot.lock);
    old = std::exchange(slot.hook, std::move(hook));
}

bool HasQuitHook() {
    QuitHookSlot& slot = QuitSlot();
    std::lock_guard lock(slot.lock);
    return static_cast<bool>(slot.hook);
}

const char* PlatformName(int platform) noexcept
{
    switch (platform) {
    case 0: return "OSXEditor";
    case 1: return "OSXPlayer";
    case 2: return "WindowsPlayer";
    case 7: return "WindowsEditor";
    case 8: return "IPhonePlayer";
    case 11: return "Android";
    case 13: return "LinuxPlayer";
    case 16: return "LinuxEditor";
    case 17: return "WebGLPlayer";
    default: return "Unknown";
    }
}

}  // namespace Application

namespace {

// A /proc file is small; anything past this is not read.
constexpr size_t MaxProcFileBytes = 64 * 1024;

std::string ReadProcFile(const char* path)
{
    std::string text;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char piece[4096];
    while (text.size() < MaxProcFileBytes) {
        const ssize_t got = ::read(fd, piece, std::min(sizeof(piece), MaxProcFileBytes - text.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(piece, static_cast<size_t>(got));
    }
    ::close(fd);
    return text;
}

// The "kB" value of a "Name:   123 kB" line, in bytes; -1 when absent.
int64_t FieldBytes(std::string_view text, std::string_view name)
{
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line.size() <= name.size() || line.substr(0, name.size()) != name || line[name.size()] != ':') continue;
        int64_t kb = 0;
        bool digits = false;
        for (size_t i = name.size() + 1; i < line.size(); ++i) {
            const char c = line[i];
            if (c >= '0' && c <= '9') {
                if (kb > (INT64_MAX / 1024 - 9) / 10) return -1;
                kb = kb * 10 + (c - '0');
                digits = true;
            } else if (digits) {
                break;
            }
        }
        return digits ? kb * 1024 : -1;
    }
    return -1;
}

}  // namespace

namespace Profiler {

int64_t GetTotalAllocatedMemory()
{
    const struct mallinfo2 info = ::mallinfo2();
    const int64_t arena = static_cast<int64_t>(GcArena::Instance().BytesInUse());
    return static_cast<int64_t>(info.uordblks + info.hblkhd) + arena;
}

int64_t GetMonoHeapSizeLong()
{
    int64_t total = 0;
    GcHeap::Instance().ForEachObject([&total](const GcObject* object, bool) {
        total += static_cast<int64_t>(GcHeap::TypeSize(typeid(*object)));
    });
    return total;
}

int64_t GetPrivateBytes()
{
    // The status file is cheap to read, which matters: the heap's pacing asks every frame.
    const std::string text = ReadProcFile("/proc/self/status");
    const int64_t anonymous = FieldBytes(text, "RssAnon");
    if (anonymous < 0) return 0;
    const int64_t swapped = FieldBytes(text, "VmSwap");
    return anonymous + (swapped > 0 ? swapped : 0);
}

int64_t GetWorkingSet()
{
    const int64_t rss = FieldBytes(ReadProcFile("/proc/self/status"), "VmRSS");
    return rss < 0 ? 0 : rss;
}

}  // namespace Profiler
