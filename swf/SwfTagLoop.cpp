// The tag loop shared by the main timeline and every sprite body, and the process-wide
// per-tag load timing.

#include <algorithm>
#include <array>
#include <atomic>
#include <new>
#include <vector>

#include "host/log/Log.h"
#include "player/diagnostics/SwfLoadTiming.h"
#include "swf/SwfParser.h"
#include "swf/SwfTags.h"

namespace {

// Filled by every parse on any thread; meaningful only while one thread loads. Relaxed
// atomics keep concurrent parses well-defined without ordering anything.
std::array<std::atomic<int64_t>, SwfTags::CodeLimit> tagNanoseconds{};
std::array<std::atomic<int32_t>, SwfTags::CodeLimit> tagCounts{};

constexpr int kTimingLinesShown = 8;

bool IsOutOfMemory(const Exception& e) { return dynamic_cast<const OutOfMemoryException*>(&e) != nullptr; }

}  // namespace

void SwfParser::ReadTags(SwfBitReader& reader, SwfTimeline& timeline, int32_t depth, bool& endSeen) {
    using Category = SwfDiagnostics::Category;
    for (;;) {
        if (reader.Position() >= reader.WindowEnd()) return;
        reader.Align();
        // A record header cut off by the window end ends the stream quietly.
        if (reader.Remaining() < 2) return;
        const uint16_t recordHeader = reader.ReadU16();
        const int32_t code = recordHeader >> 6;
        int64_t length = recordHeader & 63;
        if (length == 63) {
            if (reader.Remaining() < 4) return;
            length = reader.ReadU32();
        }
        if (code == SwfTags::End) {
            endSeen = true;
            return;
        }

        const SwfByteBlockCache* cache = SwfByteBlockCache::Current();
        const bool recording = cache != nullptr && cache->IsRecording();
        const int64_t left = reader.Remaining();
        if (length > left) {
            if (!recording) {
                diagnostics->ReportWarning(Category::Parser, SwfTags::TagName(code) + " declares " +
                                                                 std::to_string(length) + " bytes but only " +
                                                                 std::to_string(left) + " remain; clamping.");
            }
            length = left;
        }
        const int32_t bodyStart = reader.Position();
        SwfBitReader tagReader = reader.Window(bodyStart, length);
        const bool timed = !recording && SwfLoadTiming::IsLoadTimingEnabled();
        const int64_t started = timed ? SwfLoadTiming::NowNanoseconds() : 0;

        auto where = [&] { return SwfTags::TagName(code) + " at offset " + std::to_string(bodyStart); };
        try {
            if (recording) {
                ScanTag(code, tagReader);
            } else {
                DispatchTag(code, tagReader, timeline, depth);
            }
        } catch (const SwfReadException& e) {
            if (!recording) diagnostics->ReportWarning(Category::Parser, where() + " is malformed: " + e.what());
        } catch (const Exception& e) {
            // Running out of memory is not the tag's fault: it ends the parse.
            if (IsOutOfMemory(e)) throw;
            if (!recording) {
                diagnostics->ReportError(Category::Parser,
                                         where() + " threw " + e.TypeName() + ": " + e.what());
            }
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            if (!recording) diagnostics->ReportError(Category::Parser, where() + " threw Exception: " + e.what());
        }

        if (timed) {
            tagNanoseconds[static_cast<size_t>(code)].fetch_add(SwfLoadTiming::NowNanoseconds() - started,
                                                                std::memory_order_relaxed);
            tagCounts[static_cast<size_t>(code)].fetch_add(1, std::memory_order_relaxed);
        }
        reader.Seek(bodyStart + length);
    }
}

void SwfParser::ReportTagTiming() {
    struct Total {
        int32_t code;
        int64_t nanoseconds;
        int32_t count;
    };
    std::vector<Total> totals;
    for (int32_t code = 0; code < SwfTags::CodeLimit; ++code) {
        const int32_t count = tagCounts[static_cast<size_t>(code)].load(std::memory_order_relaxed);
        if (count > 0) {
            totals.push_back({code, tagNanoseconds[static_cast<size_t>(code)].load(std::memory_order_relaxed), count});
        }
    }
    std::stable_sort(totals.begin(), totals.end(),
                     [](const Total& a, const Total& b) { return a.nanoseconds > b.nanoseconds; });
    const size_t shown = std::min(totals.size(), static_cast<size_t>(kTimingLinesShown));
    for (size_t i = 0; i < shown; ++i) {
        LogInfo("[Vorbelin load]   %s x%d %.1f ms", SwfTags::TagName(totals[i].code).c_str(), totals[i].count,
                static_cast<double>(totals[i].nanoseconds) * 1000.0 / 1e9);
    }
    for (const Total& total : totals) {
        tagNanoseconds[static_cast<size_t>(total.code)].store(0, std::memory_order_relaxed);
        tagCounts[static_cast<size_t>(total.code)].store(0, std::memory_order_relaxed);
    }
}
