// Whole movies with many shapes: the parse with its deferred edge-count pass, then the
// decode of every registered shape. Beyond not crashing, a shape that was counted must
// decode, and to exactly the counted number of edges, since both walk the same records.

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
    std::shared_ptr<SwfMovie> movie;
    try {
        movie = parser.Parse(std::span<const uint8_t>(data, size));
    } catch (const SwfReadException&) {
    } catch (const std::bad_alloc&) {
    }
    if (movie) {
        for (const auto& [id, character] : movie->characters) {
            auto* shape = dynamic_cast<SwfShapeCharacter*>(character.get());
            if (!shape) continue;
            const int32_t counted = shape->GetEdgeCount();
            std::shared_ptr<SwfShapeData> decoded;
            try {
                decoded = shape->GetShapeData();
            } catch (const std::bad_alloc&) {
                continue;
            } catch (const SwfReadException&) {
                __builtin_trap();  // the count passed where the decode failed
            }
            if (!decoded || decoded->characterId != id || decoded->edges.size() != static_cast<size_t>(counted)) {
                __builtin_trap();
            }
            if (shape->GetShapeData() != decoded) __builtin_trap();
        }
    }
    // The registry of block origins is process-wide; the player purges it every 120 frames.
    SwfBlockOrigins::PurgeExpired();
    return 0;
}
