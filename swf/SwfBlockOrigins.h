#pragma once
// Process-wide registry: for a byte block that SwfBitReader::ReadBlock produced, which
// buffer it was copied from and where. Blocks are held weakly, their source buffers
// strongly, so an entry keeps a buffer alive only while its block lives (and until the
// next purge). One mutex guards every operation.

#include <cstddef>
#include <cstdint>

#include "swf/SwfByteBlock.h"

class SwfBlockOrigins {
public:
    static void Register(const SwfByteBlock& block, const SwfByteBlock& source, int32_t start);

    // True with the source buffer and start when the block is registered and still the same
    // object; a stale entry found on the way is erased. A null block gives false.
    static bool Find(const SwfByteBlock& block, SwfByteBlock& source, int32_t& start);

    // Erases every entry whose block is gone. The application calls it every 120 presented frames.
    static void PurgeExpired();

    // Entries held, live or stale (for diagnostics and tests).
    static size_t Count();
};
