#pragma once
// Fixtures of the parser tests: movies built with the test writer, parsed with a
// diagnostics record that keeps everything (verbosity 2), and helpers to read back what
// was reported.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "player/diagnostics/SwfDiagnostics.h"
#include "swf/SwfParser.h"
#include "tests/support/swfwriter/BitWriter.h"
#include "tests/support/swfwriter/SwfBuilder.h"

namespace ParserTest {

struct Parsed {
    std::shared_ptr<SwfDiagnostics> diagnostics;
    std::shared_ptr<SwfMovie> movie;

    SwfTimeline& Main() const { return *movie->mainTimeline; }
    // Issue lines of one category ("Parser: ..." without the prefix).
    std::vector<std::string> Issues(SwfDiagnostics::Category category) const {
        const std::string prefix = std::string(SwfDiagnostics::CategoryName(category)) + ": ";
        std::vector<std::string> out;
        for (const std::string& line : diagnostics->IssueLines()) {
            if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
        }
        return out;
    }
    std::vector<std::string> ParserIssues() const { return Issues(SwfDiagnostics::Category::Parser); }
};

inline std::shared_ptr<SwfDiagnostics> QuietDiagnostics() {
    auto diagnostics = std::make_shared<SwfDiagnostics>();
    // Verbosity 2 records information too; the log lines are not looked at.
    diagnostics->verbosity = 2;
    return diagnostics;
}

inline Parsed ParseBytes(const std::vector<uint8_t>& file) {
    Parsed parsed{QuietDiagnostics(), nullptr};
    SwfParser parser(parsed.diagnostics);
    testing::internal::CaptureStderr();
    try {
        parsed.movie = parser.Parse(file);
    } catch (...) {
        testing::internal::GetCapturedStderr();
        throw;
    }
    testing::internal::GetCapturedStderr();
    return parsed;
}

inline Parsed ParseBuilder(const TestSwf::SwfBuilder& builder, const TestSwf::OutputOptions& options = {}) {
    return ParseBytes(builder.Build(options));
}

// Movie of the given version whose tags are `tags`, parsed.
inline Parsed ParseTags(const TestSwf::TagStream& tags, uint8_t version = 10) {
    TestSwf::SwfBuilder builder;
    builder.Version(version);
    builder.Tags().AddRaw(tags.Bytes());
    return ParseBuilder(builder);
}

inline std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Body bytes built with a BitWriter.
template <class Fill>
std::vector<uint8_t> Body(Fill fill) {
    TestSwf::BitWriter w;
    fill(w);
    return w.Take();
}

// Offset in the decompressed body at which the tag stream starts.
inline int32_t TagStreamOffset(const TestSwf::SwfBuilder& builder) {
    return static_cast<int32_t>(builder.Body().size() - builder.Tags().Bytes().size());
}

inline std::u16string U16(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

}  // namespace ParserTest
