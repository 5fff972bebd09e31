#pragma once
// The process log. Every area writes through it, from any thread. Each line goes to
// standard error, and a scrubbed, shortened copy fills the crash reporter's ring of
// recent lines. Nothing is written to a log file. This platform has no debugger output
// channel, so that destination of the line is left out.

#include <cstdarg>
#include <string>

using LogLevel = int;  // 0 information, 1 warning, 2 error; anything else counts as information

// Writes prefix + message + "\n" and flushes standard error. The message is not
// examined: embedded line breaks, NUL bytes and any length pass unchanged. One
// process-wide mutex is held for the whole call, so lines of different threads never
// interleave and the ring receives them in the same order as standard error.
void Log(LogLevel level, const std::string& message);

// Exactly the formatted text, of any length; empty on a format error.
std::string FormatV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

void LogInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
