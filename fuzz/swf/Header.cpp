// SwfParser::ReadHeader on the whole input as a movie file, then the summary line of
// what it read. Format faults must come out as SwfReadException; anything else escaping
// is a finding. Also checks the facts that later stages rely on.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "swf/SwfParser.h"
#include "swf/SwfReadException.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const SwfHeaderResult result = SwfParser::ReadHeader(std::span<const uint8_t>(data, size));
        const SwfHeader& h = *result.header;
        const int64_t bodyFileLength = static_cast<int64_t>(result.body->size()) + 8;
        Check(h.fileLength == static_cast<int32_t>(size));
        Check(h.declaredLength <= 0x20000000u);
        Check(h.effectiveLength <= bodyFileLength);
        Check(h.effectiveLength >= 9 || bodyFileLength < 9);
        Check(h.frameRate > 0.01f && h.frameCount >= 0 && h.frameCount <= 0xFFFF);
        Check(!SwfParser::DescribeHeader(h).empty());
    } catch (const SwfReadException&) {
    }
    return 0;
}
