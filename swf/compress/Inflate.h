#pragma once
// The program's DEFLATE decoder (RFC 1951), used for every compressed byte stream:
// zlib movie bodies, ByteArray, PNG and lossless bitmaps, Screen Video, input
// records and zip entries.
//
// Contract: no entry point throws for bad data. Each reports a status and returns
// every byte produced before the stream ended, hit the limit or turned out to be
// damaged. Only allocation failure escapes (std::bad_alloc). Offsets and sizes that
// do not describe a valid window are programmer errors and throw
// ArgumentOutOfRangeException.
//
// The zlib wrapper (RFC 1950) is not interpreted: the two header bytes are skipped
// unexamined and the Adler-32 trailer is never read. Bytes after the final block
// are ignored.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class Inflate {
public:
    // Status values, the result of every entry point.
    static constexpr int32_t StatusComplete = 0;   // a block with BFINAL set was decoded completely
    static constexpr int32_t StatusLimit = 1;      // the output limit was reached
    static constexpr int32_t StatusTruncated = 2;  // the input ended first
    static constexpr int32_t StatusCorrupt = 3;    // invalid data, or the output cannot grow further

    // Decodes bytes[offset, offset + count) into a growing vector.
    // capacityHint <= 0: max(1024, 4 * count). limit <= 0: no limit (2^31 - 1).
    // The returned vector holds exactly the bytes produced, whatever the status.
    static std::vector<uint8_t> Decompress(std::span<const uint8_t> bytes, int32_t offset, int32_t count,
                                           int32_t capacityHint, int32_t limit, int32_t& status);

    // Skips a two-byte zlib header unexamined and decodes the rest with no limit.
    // Two bytes or fewer: status 2 and an empty vector.
    static std::vector<uint8_t> DecompressZlib(std::span<const uint8_t> bytes, int32_t capacityHint,
                                               int32_t& status);

    // Decodes into a caller's buffer that never grows; the effective limit is
    // min(destinationSize, limit), limit <= 0 meaning none. Returns the bytes written.
    // Bytes of the destination past the returned count may be overwritten (match
    // copies move 8 bytes at a time), but never past the effective limit.
    static int32_t DecompressInto(std::span<const uint8_t> bytes, int32_t offset, int32_t count,
                                  uint8_t* destination, int32_t destinationSize, int32_t limit,
                                  int32_t& status);

    // As DecompressInto, with `history` placed in front of the output so that
    // back-references may reach into it. Only the new bytes are written to the
    // destination; the limit on new bytes is min(destinationSize, limit).
    static int32_t DecompressWithHistory(std::span<const uint8_t> bytes, int32_t offset, int32_t count,
                                         std::span<const uint8_t> history, uint8_t* destination,
                                         int32_t destinationSize, int32_t limit, int32_t& status);
};

// Decodes a DEFLATE stream piece by piece into the caller's buffers, holding only the
// 32 KiB of history that back-references need plus a small decode window, so that a
// large output never has to exist whole. The bytes and the final status are exactly
// those of Inflate::Decompress over the same input with the same limit.
//
// The input is not copied: it must outlive the reader.
class InflateReader {
public:
    // Status() while the decoder may still produce bytes.
    static constexpr int32_t StatusRunning = -1;

    // limit <= 0: no limit (2^31 - 1). A window outside the bytes throws
    // ArgumentOutOfRangeException.
    InflateReader(std::span<const uint8_t> bytes, int32_t offset, int32_t count, int32_t limit);
    // The pieces one after the other as one stream, for data split over several
    // containers (PNG IDAT chunks); neither the list nor the bytes are copied.
    InflateReader(std::span<const std::span<const uint8_t>> pieces, int32_t limit);
    ~InflateReader();
    InflateReader(const InflateReader&) = delete;
    InflateReader& operator=(const InflateReader&) = delete;

    // Writes the next min(size, bytes left) bytes of output to destination and
    // returns their count; fewer than size only once the stream has ended. Never
    // writes past destination[size - 1].
    int32_t Read(uint8_t* destination, int32_t size);

    // StatusRunning, then the final Inflate status as soon as the decoder has
    // stopped (bytes it produced may still be waiting to be read).
    int32_t Status() const;

    // Bytes handed out by Read so far.
    int64_t Position() const;

    // The effective output limit: Position() never passes it.
    int64_t Limit() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};
