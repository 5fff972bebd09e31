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
#include "tests/support/fixtures/ParsedTags.h"
#include "tests/support/swfwriter/SwfBuilder.h"

namespace ButtonTest {

struct Parsed : TestSwf::ParsedTags {
    std::shared_ptr<SwfButtonCharacter> Button(uint16_t id) const { return Character<SwfButtonCharacter>(id); }
};

using Tag = TestSwf::TagRecord;
using TestSwf::Malformed;
using TestSwf::Prefix;

inline Parsed ParseTags(const std::vector<Tag>& tags, uint8_t version = 10) {
    return Parsed{TestSwf::ParseTagRecords(tags, version)};
}

inline std::string ByteOverrun(int32_t count, int32_t at, int32_t end) {
    return "Read of " + std::to_string(count) + " byte(s) at " + std::to_string(at) + " exceeds window end " +
           std::to_string(end) + ".";
}

inline std::vector<uint8_t> Bytes(const SwfByteBlock& block) {
    return block ? *block : std::vector<uint8_t>{};
}

}  // namespace ButtonTest
