// The whole parser on arbitrary bytes: header, decompression, tag loop and every tag
// reader that the dispatch runs. Format faults must come back as SwfReadException or as
// reports; nothing may crash, hang or read out of bounds.

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>

#include "swf/SwfBlockOrigins.h"
#include "swf/SwfParser.h"
#include "swf/SwfReadException.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto diagnostics = std::make_shared<SwfDiagnostics>();
    diagnostics->verbosity = 0;  // record, do not log: keeps the run fast
    SwfParser parser(diagnostics);
    try {
        std::shared_ptr<SwfMovie> movie = parser.Parse(std::span<const uint8_t>(data, size));
        movie->ContentHash();
        movie->ComputeIdentity();
        uint16_t id = 0;
        std::shared_ptr<SwfCharacter> character;
        for (const auto& [name, exportedId] : movie->exportIds) movie->FindExportedCharacter(name, id, character);
    } catch (const SwfReadException&) {
    } catch (const std::bad_alloc&) {
    }
    // The registry of block origins is process-wide; the player purges it every 120 frames.
    SwfBlockOrigins::PurgeExpired();
    return 0;
}
