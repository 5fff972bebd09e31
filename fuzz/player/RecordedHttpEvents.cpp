// One drain's block of recorded HTTP events, as replay reads it: a count, then per
// event an exchange id and its payload. Every event that decodes must encode back to
// the same bytes and decode again to the same fields.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "player/network/HttpEventCodec.h"

namespace {

std::vector<uint8_t> Encode(const HttpEventCodec::Event& event) {
    switch (event.kind) {
    case HttpEventCodec::Kind::Head: return HttpEventCodec::EncodeHead(event.head);
    case HttpEventCodec::Kind::Data: return HttpEventCodec::EncodeData(event.bytes, event.count);
    case HttpEventCodec::Kind::Progress: return HttpEventCodec::EncodeProgress(event.first, event.second);
    case HttpEventCodec::Kind::Done: return HttpEventCodec::EncodeDone(event.outcome, event.message);
    }
    return {};
}

bool Same(const HttpEventCodec::Event& a, const HttpEventCodec::Event& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
    case HttpEventCodec::Kind::Head:
        return a.head.status == b.head.status && a.head.statusText == b.head.statusText &&
               a.head.finalUrl == b.head.finalUrl && a.head.headers == b.head.headers &&
               a.head.contentLength == b.head.contentLength;
    case HttpEventCodec::Kind::Data:
        return a.count == b.count && (a.count == 0 || std::equal(a.bytes, a.bytes + a.count, b.bytes));
    case HttpEventCodec::Kind::Progress: return a.first == b.first && a.second == b.second;
    case HttpEventCodec::Kind::Done: return a.outcome == b.outcome && a.message == b.message;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SwfRecordSession::HttpEventReader reader(std::vector<uint8_t>(data, data + size));
    const uint64_t count = reader.ReadVarint();
    for (uint64_t i = 0; i < count && !reader.Failed(); ++i) {
        (void)reader.ReadVarint();  // exchange id
        HttpEventCodec::Event event;
        if (HttpEventCodec::Decode(reader, event) != HttpEventCodec::DecodeResult::Ok) break;
        SwfRecordSession::HttpEventReader again(Encode(event));
        HttpEventCodec::Event back;
        // Varints may be padded in the record, so compare fields, not the input bytes.
        if (HttpEventCodec::Decode(again, back) != HttpEventCodec::DecodeResult::Ok || !Same(event, back)) abort();
        if (again.ReadBytes(1) != nullptr) abort();  // the encoding holds nothing extra
    }
    return 0;
}
