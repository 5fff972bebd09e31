#pragma once
// Payloads of the HTTP answer events that an input record carries: a kind byte, then
// the event's fields (LEB128 varints; signed values zig-zag coded; strings as a
// varint byte count and UTF-8 bytes).
//   1 head:     status, status text, final URL, header count, (name, value)..., content length
//   2 data:     byte count, bytes
//   3 progress: received, total
//   4 done:     outcome byte, message

#include <cstdint>
#include <string>
#include <vector>

#include "input/SwfRecordSession.h"
#include "net/Http.h"

namespace HttpEventCodec {

enum class Kind : uint8_t { Head = 1, Data = 2, Progress = 3, Done = 4 };

// A record must never claim more headers than could fit in what is left of it; this
// cap only keeps a damaged count from reserving memory before the reads fail.
inline constexpr uint64_t MaxHeaderReserve = 256;

void WriteVarint(std::vector<uint8_t>& out, uint64_t value);
void WriteZigZag(std::vector<uint8_t>& out, int64_t value);
void WriteString(std::vector<uint8_t>& out, const std::string& text);
int64_t ReadZigZag(SwfRecordSession::HttpEventReader& reader);

std::vector<uint8_t> EncodeHead(const HttpResponseHead& head);
std::vector<uint8_t> EncodeData(const uint8_t* bytes, int64_t count);
std::vector<uint8_t> EncodeProgress(int64_t received, int64_t total);
std::vector<uint8_t> EncodeDone(HttpOutcome outcome, const std::string& message);

// One decoded event (after its kind byte). Only the fields of its kind are set.
struct Event {
    Kind kind = Kind::Head;
    HttpResponseHead head;
    const uint8_t* bytes = nullptr;  // into the reader's block
    int64_t count = 0;
    int64_t first = 0;
    int64_t second = 0;
    HttpOutcome outcome = HttpOutcome::Completed;
    std::string message;
};

enum class DecodeResult { Ok, UnknownKind, Damaged };

// Reads one payload. Damaged when the reader ran short; UnknownKind for a kind byte
// outside 1..4 (the fields are then unknown, so nothing after it can be read).
DecodeResult Decode(SwfRecordSession::HttpEventReader& reader, Event& event);

}  // namespace HttpEventCodec
