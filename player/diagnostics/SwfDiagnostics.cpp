#include "player/diagnostics/SwfDiagnostics.h"

#include "base/text/Utf.h"
#include "host/log/Log.h"

namespace {

constexpr LogLevel kInfo = 0;
constexpr LogLevel kWarning = 1;
constexpr LogLevel kError = 2;

constexpr const char* kCategoryNames[SwfDiagnostics::CategoryCount] = {
    "Parser", "UnsupportedTag", "Avm1",    "Avm2",    "MissingClass", "Rendering",
    "Audio",  "Input",          "Network", "Stage3D", "Agal",
};

}  // namespace

const char* SwfDiagnostics::CategoryName(Category category) noexcept {
    const auto index = static_cast<int32_t>(category);
    return index >= 0 && index < CategoryCount ? kCategoryNames[index] : "Unknown";
}

uint64_t SwfDiagnostics::IssueKeyHash::operator()(const IssueKey& key) const noexcept {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : key.message) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h ^ (static_cast<uint64_t>(static_cast<int64_t>(key.category)) * 397u);
}

std::string SwfDiagnostics::LineOf(int32_t category, const std::string& message) {
    std::string line = CategoryName(static_cast<Category>(category));
    line += ": ";
    line += message;
    return line;
}

std::string SwfDiagnostics::Bracketed(Category category, const std::string& message) const {
    return "[" + tag + "/" + CategoryName(category) + "] " + message;
}

void SwfDiagnostics::AddIssue(IssueKey&& key) {
    issueLines_.push_back(LineOf(key.category, key.message));
    issueCounts_.Add(std::move(key), 1);
}

void SwfDiagnostics::RecordIssue(Category category, const std::string& message) {
    IssueKey key{static_cast<int32_t>(category), message};
    if (int32_t* count = issueCounts_.FindValue(key)) {
        ++*count;
        return;
    }
    if (issueCounts_.Count() < IssueCap) AddIssue(std::move(key));
}

bool SwfDiagnostics::TryAddIssue(Category category, const std::string& message, int32_t cap) {
    IssueKey key{static_cast<int32_t>(category), message};
    if (int32_t* count = issueCounts_.FindValue(key)) {
        ++*count;
        return false;
    }
    if (issueCounts_.Count() < cap) {
        AddIssue(std::move(key));
        return true;
    }
    if (!capNoticeGiven_) {
        capNoticeGiven_ = true;
        // The notice names the ordinary cap even when errors were allowed further.
        Log(kWarning, "[" + tag + "] Diagnostic message cap (" + std::to_string(IssueCap) +
                          ") reached; further distinct issues are suppressed.");
    }
    return false;
}

void SwfDiagnostics::ReportError(Category category, const std::string& message) {
    if (TryAddIssue(category, message, ErrorIssueCap)) Log(kError, Bracketed(category, message));
}

void SwfDiagnostics::ReportWarning(Category category, const std::string& message) {
    if (verbosity <= 0) {
        RecordIssue(category, message);
        return;
    }
    if (TryAddIssue(category, message, IssueCap)) Log(kWarning, Bracketed(category, message));
}

void SwfDiagnostics::ReportInfo(Category category, const std::string& message) {
    if (verbosity <= 1) return;
    if (TryAddIssue(category, message, IssueCap)) Log(kInfo, Bracketed(category, message));
}

int32_t SwfDiagnostics::IssueCount(Category category, const std::string& message) const {
    const int32_t* count = issueCounts_.FindValue(IssueKey{static_cast<int32_t>(category), message});
    return count ? *count : 0;
}

std::string SwfDiagnostics::BuildSummary() const {
    if (issueCounts_.Count() == 0) return "[" + tag + "] No compatibility issues recorded.";
    // Counts are found by line text; where two issues share a line (two categories
    // outside the table with one message), the first recorded one answers.
    Dictionary<std::string, int32_t> countsByLine;
    for (const auto& [key, count] : issueCounts_) {
        countsByLine.TryInsert(LineOf(key.category, key.message), count, InsertionBehavior::KeepExisting);
    }
    std::string text = "[" + tag + "] " + std::to_string(issueCounts_.Count()) + " distinct compatibility issue(s):\n";
    for (const std::string& line : issueLines_) {
        const int32_t* found = countsByLine.FindValue(line);
        const int32_t count = found ? *found : 1;
        text += "  ";
        text += line;
        if (count > 1) text += " (x" + std::to_string(count) + ")";
        text += '\n';
    }
    return text;
}

void SwfDiagnostics::LogSummary() const {
    if (issueCounts_.Count() > 0) Log(kInfo, BuildSummary());
}

void SwfDiagnostics::WriteTrace(const std::u16string& text) {
    if (traceCountSession_ >= traceLimitPerSession) {
        if (!sessionNoticeGiven_) {
            sessionNoticeGiven_ = true;
            Log(kWarning, "[" + tag + "] trace() output limit (" + std::to_string(traceLimitPerSession) +
                              ") reached; further traces are suppressed for this session.");
        }
        return;
    }
    if (traceCountThisFrame_ >= traceLimitPerFrame) {
        if (!frameNoticeGiven_) {
            frameNoticeGiven_ = true;
            Log(kWarning, "[" + tag + "] More than " + std::to_string(traceLimitPerFrame) +
                              " trace() calls in one frame; the rest of this frame's output is suppressed.");
        }
        return;
    }
    ++traceCountThisFrame_;
    ++traceCountSession_;

    std::u16string line = text;
    for (size_t i = 0; i < line.size(); ++i) {
        const char16_t unit = line[i];
        if (unit == u'\r') {
            line[i] = u'\n';
        } else if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 < line.size() && line[i + 1] >= 0xDC00 && line[i + 1] <= 0xDFFF) ++i;  // a pair stays
            else line[i] = 0xFFFD;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            line[i] = 0xFFFD;
        }
    }
    if (traceSink) {
        traceSink(line);
        return;
    }
    Log(kInfo, "[SWF trace] " + Utf16ToUtf8(line));
}

void SwfDiagnostics::ReportPlayerWarning(const std::u16string& text) {
    if (playerWarningCount_ > PlayerWarningLimit) return;
    ++playerWarningCount_;
    if (playerWarningCount_ <= PlayerWarningLimit) WriteTrace(text);
    else WriteTrace(u"Warning: Reached warning limit of 100");
}
