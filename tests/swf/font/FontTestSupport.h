#pragma once
// Fixtures shared by the font and text tests: movies built with the test writer and
// parsed with a diagnostics record that keeps everything, the characters looked up by
// kind, and the reader's failure messages spelt out.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "player/diagnostics/SwfDiagnostics.h"
#include "swf/SwfParser.h"
#include "tests/support/swfwriter/SwfBuilder.h"

namespace FontTest {

struct Parsed {
    std::shared_ptr<SwfDiagnostics> diagnostics;
    std::shared_ptr<SwfMovie> movie;

    // Null when the id holds no character of that kind.
    template <class T>
    std::shared_ptr<T> Get(uint16_t id) const {
        return std::dynamic_pointer_cast<T>(movie->GetCharacter(id));
    }
    // Issue lines of one category, without the "<Category>: " prefix.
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

// Offset in the decompressed body of the first tag's record header: the stage RECT of
// the builder's default frame size takes 9 bytes, then rate and count.
inline constexpr int32_t kFirstTagOffset = 9 + 2 + 2;

inline Parsed ParseBuilder(const TestSwf::SwfBuilder& builder) {
    Parsed parsed{std::make_shared<SwfDiagnostics>(), nullptr};
    parsed.diagnostics->verbosity = 0;  // record only; nothing is logged
    SwfParser parser(parsed.diagnostics);
    parsed.movie = parser.Parse(builder.Build());
    return parsed;
}

// A movie of the given version holding the tags in order; as3 adds FileAttributes first.
inline Parsed ParseTags(const std::vector<Tag>& tags, uint8_t version = 10, bool as3 = false) {
    TestSwf::SwfBuilder builder;
    builder.Version(version);
    if (as3) builder.Tags().FileAttributes(0x08);
    for (const Tag& tag : tags) builder.Tags().Add(tag.code, tag.body, {.forceLong = true});
    builder.Tags().ShowFrame().End();
    return ParseBuilder(builder);
}

// Where the body of the index-th tag starts in a ParseTags movie without FileAttributes
// (every tag has the 6-byte long header).
inline int32_t BodyOffset(const std::vector<Tag>& tags, size_t index) {
    int32_t at = kFirstTagOffset;
    for (size_t i = 0; i < index; ++i) at += 6 + static_cast<int32_t>(tags[i].body.size());
    return at + 6;
}

inline std::string ByteOverrun(int count, int64_t position, int64_t end) {
    return "Read of " + std::to_string(count) + " byte(s) at " + std::to_string(position) + " exceeds window end " +
           std::to_string(end) + ".";
}
inline std::string BitOverrun(int64_t position) {
    return "Bit read past end of window at " + std::to_string(position) + ".";
}
// The tag loop's report of a tag that failed to read.
inline std::string Malformed(std::string_view tagName, int32_t bodyOffset, const std::string& message) {
    return std::string(tagName) + " at offset " + std::to_string(bodyOffset) + " is malformed: " + message;
}

inline std::u16string U16(std::string_view ascii) {
    return {ascii.begin(), ascii.end()};
}

inline std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

inline std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace FontTest
