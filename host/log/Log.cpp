#include "host/log/Log.h"

#include <cstdio>
#include <mutex>

#include "app/crash/RecentLines.h"

namespace {

// Constant-initialised, so lines logged by static constructors and destructors of
// other files are serialised too. Not recursive: nothing under it logs.
constinit std::mutex logMutex;

const char* Prefix(LogLevel level) {
    if (level == 2) return "[Vorbelin] error: ";
    if (level == 1) return "[Vorbelin] warning: ";
    return "[Vorbelin] ";
}

}  // namespace

void Log(LogLevel level, const std::string& message) {
    std::lock_guard<std::mutex> lock(logMutex);
    std::string line = Prefix(level);
    line += message;
    line += '\n';
    // fwrite rather than fputs: a NUL byte in the message must not cut the line and
    // swallow its newline. A standard error that leads nowhere fails silently; the ring
    // still gets the line.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    CrashReporter::RecordLogLine(level, message);
}

std::string FormatV(const char* format, va_list args) {
    // The list is consumed twice: counting works on a copy.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatV(format, args);
    va_end(args);
    return text;
}

#define VORBELIN_LOG_FRONT_END(Name, Level)       \
    void Name(const char* format, ...) {          \
        va_list args;                             \
        va_start(args, format);                   \
        std::string text = FormatV(format, args); \
        va_end(args);                             \
        Log(Level, text);                         \
    }
VORBELIN_LOG_FRONT_END(LogInfo, 0)
VORBELIN_LOG_FRONT_END(LogWarning, 1)
VORBELIN_LOG_FRONT_END(LogError, 2)
#undef VORBELIN_LOG_FRONT_END
