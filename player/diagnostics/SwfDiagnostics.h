#pragma once
// The per-player issue collector: every compatibility problem a movie meets (parse
// faults, unsupported tags, script, rendering, sound, input, network problems) is
// reported here, logged once per distinct (category, message) and counted for the
// summary. It is also the sink of the movies' trace() output and of the player warnings
// that old content gets. Caps and notices hold for the life of the record (one movie
// start); only the per-frame trace state is cleared, by the runtime's frame loop.
// Used on the thread of the runtime that holds it; no locking.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/core/Dictionary.h"

class SwfDiagnostics {
public:
    enum class Category : int32_t {
        Parser = 0,
        UnsupportedTag = 1,
        Avm1 = 2,
        Avm2 = 3,
        MissingClass = 4,
        Rendering = 5,
        Audio = 6,
        Input = 7,
        Network = 8,
        Stage3D = 9,
        Agal = 10,
    };
    static constexpr int32_t CategoryCount = 11;

    // Distinct issues held; errors may take ErrorIssueCap - IssueCap more.
    static constexpr int32_t IssueCap = 512;
    static constexpr int32_t ErrorIssueCap = 576;

    // Errors are always recorded and logged; warnings are logged at 1 or more and only
    // recorded below 1; information issues are recorded and logged only at 2 or more.
    int32_t verbosity = 1;
    // The bracketed prefix of every line.
    std::string tag = "Vorbelin";
    // trace() lines written in one movie frame, and in the life of the record.
    int32_t traceLimitPerFrame = 32;
    int64_t traceLimitPerSession = 10000;
    // When set, receives trace lines instead of the log.
    std::function<void(const std::u16string&)> traceSink;

    static constexpr int32_t PlayerWarningLimit = 100;

    // "Unknown" for a number outside the table.
    static const char* CategoryName(Category category) noexcept;

    void ReportError(Category category, const std::string& message);
    void ReportWarning(Category category, const std::string& message);
    void ReportInfo(Category category, const std::string& message);

    // Counts a known issue, adds a new one while fewer than IssueCap are held, else
    // drops it silently.
    void RecordIssue(Category category, const std::string& message);
    // True when the issue is new and was added. Past the cap the first refusal logs the
    // cap notice once.
    bool TryAddIssue(Category category, const std::string& message, int32_t cap);

    std::string BuildSummary() const;
    // Logs BuildSummary at information level when any issue is held.
    void LogSummary() const;

    // One trace() line (also uncaught-exception reports of both script machines): within
    // the limits, carriage returns become line feeds and unpaired surrogates U+FFFD, then
    // the line goes to traceSink, or to the log with the prefix "[SWF trace] ". Past a
    // limit the line is dropped after one notice (per frame, or per session).
    void WriteTrace(const std::u16string& text);
    // The first PlayerWarningLimit warnings are traced, the next one is replaced by the
    // limit message, later ones are dropped.
    void ReportPlayerWarning(const std::u16string& text);
    // Start of every movie frame: the per-frame trace count and notice.
    void ResetFrameTraceState() noexcept {
        traceCountThisFrame_ = 0;
        frameNoticeGiven_ = false;
    }

    // Reading what was recorded.
    int32_t DistinctIssueCount() const noexcept { return issueCounts_.Count(); }
    // 0 for an issue never recorded.
    int32_t IssueCount(Category category, const std::string& message) const;
    // One line per distinct issue in order of first report: category name, ": ", message.
    const std::vector<std::string>& IssueLines() const noexcept { return issueLines_; }
    bool CapNoticeGiven() const noexcept { return capNoticeGiven_; }
    int32_t TraceCountThisFrame() const noexcept { return traceCountThisFrame_; }
    int64_t TraceCountSession() const noexcept { return traceCountSession_; }
    // Counts up to PlayerWarningLimit + 1, then stops.
    int32_t PlayerWarningCount() const noexcept { return playerWarningCount_; }

private:
    struct IssueKey {
        int32_t category = 0;
        std::string message;
        bool operator==(const IssueKey&) const = default;
    };
    struct IssueKeyHash {
        // FNV-1a over the message bytes, then XOR category * 397.
        uint64_t operator()(const IssueKey& key) const noexcept;
    };

    static std::string LineOf(int32_t category, const std::string& message);
    std::string Bracketed(Category category, const std::string& message) const;
    void AddIssue(IssueKey&& key);

    Dictionary<IssueKey, int32_t, IssueKeyHash> issueCounts_;
    std::vector<std::string> issueLines_;
    bool capNoticeGiven_ = false;
    int32_t traceCountThisFrame_ = 0;
    int64_t traceCountSession_ = 0;
    bool frameNoticeGiven_ = false;
    bool sessionNoticeGiven_ = false;
    int32_t playerWarningCount_ = 0;
};
