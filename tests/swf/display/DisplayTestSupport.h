#pragma once
// Fixtures of the display-list record tests: a reader over exactly the bytes of one tag
// body (so any read past the end is a sanitizer fault, not a quiet read of neighbours),
// and a diagnostics record whose warnings the tests read back.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "player/diagnostics/SwfDiagnostics.h"
#include "swf/SwfBitReader.h"
#include "swf/display/SwfPlaceCommand.h"

namespace DisplayTest {

inline SwfBitReader ReaderOver(const std::vector<uint8_t>& bytes) {
    return SwfBitReader(std::make_shared<const std::vector<uint8_t>>(bytes));
}

// Collects the Parser warnings of the readers.
class Warnings {
public:
    Warnings() {
        diagnostics_.verbosity = 0;  // record warnings without logging them
    }

    SwfPlaceContext Context(int32_t version, bool actionScript3 = false) {
        return SwfPlaceContext{version, actionScript3, &diagnostics_};
    }

    std::vector<std::string> Lines() const {
        const std::string prefix = std::string(SwfDiagnostics::CategoryName(SwfDiagnostics::Category::Parser)) + ": ";
        std::vector<std::string> out;
        for (const std::string& line : diagnostics_.IssueLines()) {
            if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
        }
        return out;
    }

private:
    SwfDiagnostics diagnostics_;
};

// Reads one display-list tag body whole; the reader must end at the window end.
inline std::shared_ptr<SwfPlaceCommand> ReadWhole(int32_t code, const std::vector<uint8_t>& body,
                                                  const SwfPlaceContext& context = {}) {
    SwfBitReader reader = ReaderOver(body);
    auto command = SwfPlaceReader::ReadDisplayListTag(code, reader, context);
    EXPECT_EQ(reader.Remaining(), 0) << "tag body not consumed whole";
    return command;
}

}  // namespace DisplayTest
