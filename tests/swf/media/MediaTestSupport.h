#pragma once
// Fixtures of the media record tests: one-movie builders around the media tag bodies of
// the test writer, parsed with a diagnostics record that keeps every issue.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "player/diagnostics/SwfDiagnostics.h"
#include "swf/SwfParser.h"
#include "swf/SwfTags.h"
#include "tests/support/swfwriter/MediaWriter.h"
#include "tests/support/swfwriter/SwfBuilder.h"

namespace MediaTest {

struct Parsed {
    std::shared_ptr<SwfDiagnostics> diagnostics;
    std::shared_ptr<SwfMovie> movie;
    // Where the first tag's body starts in the movie body (a short record header).
    int32_t firstBodyOffset = 0;

    template <class T>
    std::shared_ptr<T> Get(uint16_t id) const {
        return std::dynamic_pointer_cast<T>(movie->GetCharacter(id));
    }
    const SwfFrame& Frame(size_t index) const { return *movie->mainTimeline->frames.at(index); }
    // Parser issue lines without the category prefix.
    std::vector<std::string> ParserIssues() const {
        const std::string prefix = std::string(SwfDiagnostics::CategoryName(SwfDiagnostics::Category::Parser)) + ": ";
        std::vector<std::string> out;
        for (const std::string& line : diagnostics->IssueLines()) {
            if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
        }
        return out;
    }
};

inline Parsed ParseTags(const TestSwf::TagStream& tags, uint8_t version = 10, uint32_t fileAttributes = 0) {
    TestSwf::SwfBuilder builder;
    builder.Version(version);
    if (fileAttributes != 0) builder.Tags().FileAttributes(fileAttributes);
    const size_t prefix = builder.Tags().Bytes().size();
    builder.Tags().AddRaw(tags.Bytes());
    builder.Tags().ShowFrame().End();

    Parsed parsed;
    parsed.diagnostics = std::make_shared<SwfDiagnostics>();
    parsed.diagnostics->verbosity = 2;
    const std::vector<uint8_t> body = builder.Body();
    parsed.firstBodyOffset = static_cast<int32_t>(body.size() - builder.Tags().Bytes().size() + prefix) + 2;
    SwfParser parser(parsed.diagnostics);
    testing::internal::CaptureStderr();
    parsed.movie = parser.Parse(builder.Build());
    testing::internal::GetCapturedStderr();
    return parsed;
}

// A movie of one tag.
inline Parsed ParseTag(uint16_t code, const std::vector<uint8_t>& body, uint8_t version = 10) {
    TestSwf::TagStream tags;
    tags.Add(code, body);
    return ParseTags(tags, version);
}

// The message the tag loop reports when a read of `count` bytes at body offset `at`
// passes the end of a tag body that ends at `end`.
inline std::string Overrun(uint16_t code, int32_t bodyStart, int32_t count, int32_t at, int32_t end) {
    return SwfTags::TagName(code) + " at offset " + std::to_string(bodyStart) + " is malformed: Read of " +
           std::to_string(count) + " byte(s) at " + std::to_string(at) + " exceeds window end " + std::to_string(end) +
           ".";
}

inline std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> bytes) {
    return bytes;
}

}  // namespace MediaTest
