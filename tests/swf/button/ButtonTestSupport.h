#pragma once
// Fixtures of the button tests: movies of a few tags built with the test writer, parsed
// with a diagnostics record that keeps every issue, and the texts the parser reports.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "player/diagnostics/SwfDiagnostics.h"
#include "swf/SwfParser.h"
#include "swf/SwfTags.h"
#include "swf/button/SwfButtonCharacter.h"
#include "tests/support/swfwriter/ButtonWriter.h"
#include "tests/support/swfwriter/SwfBuilder.h"

namespace ButtonTest {

struct Parsed {
    std::shared_ptr<SwfDiagnostics> diagnostics;
    std::shared_ptr<SwfMovie> movie;
    // Body offset of each tag of the stream given to ParseTags, in order.
    std::vector<int32_t> bodyOffsets;

    std::shared_ptr<SwfButtonCharacter> Button(uint16_t id) const {
        return std::dynamic_pointer_cast<SwfButtonCharacter>(movie->GetCharacter(id));
    }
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

struct Tag {
    uint16_t code = 0;
    std::vector<uint8_t> body;
};

// A movie of these tags (long record headers, so every body starts 6 bytes after its
// tag), then ShowFrame and End.
inline Parsed ParseTags(const std::vector<Tag>& tags, uint8_t version = 10) {
    TestSwf::SwfBuilder builder;
    builder.Version(version);
    std::vector<int32_t> tagStarts;
    for (const Tag& tag : tags) {
        tagStarts.push_back(static_cast<int32_t>(builder.Tags().Bytes().size()));
        builder.Tags().Add(tag.code, tag.body, {.forceLong = true});
    }
    builder.Tags().ShowFrame().End();

    Parsed parsed;
    const int32_t streamStart = static_cast<int32_t>(builder.Body().size() - builder.Tags().Bytes().size());
    for (int32_t start : tagStarts) parsed.bodyOffsets.push_back(streamStart + start + 6);
    parsed.diagnostics = std::make_shared<SwfDiagnostics>();
    parsed.diagnostics->verbosity = 2;
    SwfParser parser(parsed.diagnostics);
    testing::internal::CaptureStderr();
    parsed.movie = parser.Parse(builder.Build());
    testing::internal::GetCapturedStderr();
    return parsed;
}

inline std::string Malformed(uint16_t code, int32_t bodyStart, const std::string& message) {
    return SwfTags::TagName(code) + " at offset " + std::to_string(bodyStart) + " is malformed: " + message;
}

inline std::string ByteOverrun(int32_t count, int32_t at, int32_t end) {
    return "Read of " + std::to_string(count) + " byte(s) at " + std::to_string(at) + " exceeds window end " +
           std::to_string(end) + ".";
}

// The first count bytes.
inline std::vector<uint8_t> Prefix(const std::vector<uint8_t>& bytes, size_t count) {
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(count, bytes.size()))};
}

inline std::vector<uint8_t> Bytes(const SwfByteBlock& block) {
    return block ? *block : std::vector<uint8_t>{};
}

}  // namespace ButtonTest
