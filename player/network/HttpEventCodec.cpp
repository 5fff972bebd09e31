#include "player/network/HttpEventCodec.h"

namespace HttpEventCodec {

void WriteVarint(std::vector<uint8_t>& out, uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<uint8_t>(value));
}

void WriteZigZag(std::vector<uint8_t>& out, int64_t value) {
    WriteVarint(out, (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63));
}

void WriteString(std::vector<uint8_t>& out, const std::string& text) {
    WriteVarint(out, text.size());
    out.insert(out.end(), text.begin(), text.end());
}

int64_t ReadZigZag(SwfRecordSession::HttpEventReader& reader) {
    const uint64_t coded = reader.ReadVarint();
    return static_cast<int64_t>(coded >> 1) ^ -static_cast<int64_t>(coded & 1);
}

std::vector<uint8_t> EncodeHead(const HttpResponseHead& head) {
    std::vector<uint8_t> out{static_cast<uint8_t>(Kind::Head)};
    WriteZigZag(out, head.status);
    WriteString(out, head.statusText);
    WriteString(out, head.finalUrl);
    WriteVarint(out, head.headers.size());
    for (const auto& [name, value] : head.headers) {
        WriteString(out, name);
        WriteString(out, value);
    }
    WriteZigZag(out, head.contentLength);
    return out;
}

std::vector<uint8_t> EncodeData(const uint8_t* bytes, int64_t count) {
    std::vector<uint8_t> out{static_cast<uint8_t>(Kind::Data)};
    const uint64_t n = count > 0 ? static_cast<uint64_t>(count) : 0;
    WriteVarint(out, n);
    if (n) out.insert(out.end(), bytes, bytes + n);
    return out;
}

std::vector<uint8_t> EncodeProgress(int64_t received, int64_t total) {
    std::vector<uint8_t> out{static_cast<uint8_t>(Kind::Progress)};
    WriteZigZag(out, received);
    WriteZigZag(out, total);
    return out;
}

std::vector<uint8_t> EncodeDone(HttpOutcome outcome, const std::string& message) {
    std::vector<uint8_t> out{static_cast<uint8_t>(Kind::Done), static_cast<uint8_t>(outcome)};
    WriteString(out, message);
    return out;
}

DecodeResult Decode(SwfRecordSession::HttpEventReader& reader, Event& event) {
    const uint8_t kind = reader.ReadByte();
    if (reader.Failed()) return DecodeResult::Damaged;
    switch (kind) {
    case static_cast<uint8_t>(Kind::Head): {
        event.kind = Kind::Head;
        event.head = HttpResponseHead{};
        event.head.status = static_cast<int32_t>(ReadZigZag(reader));
        event.head.statusText = reader.ReadString();
        event.head.finalUrl = reader.ReadString();
        const uint64_t count = reader.ReadVarint();
        event.head.headers.reserve(static_cast<size_t>(count < MaxHeaderReserve ? count : MaxHeaderReserve));
        for (uint64_t i = 0; i < count && !reader.Failed(); ++i) {
            std::string name = reader.ReadString();
            std::string value = reader.ReadString();
            event.head.headers.emplace_back(std::move(name), std::move(value));
        }
        event.head.contentLength = -1;
        if (!reader.Failed()) event.head.contentLength = ReadZigZag(reader);
        break;
    }
    case static_cast<uint8_t>(Kind::Data): {
        event.kind = Kind::Data;
        const uint64_t count = reader.ReadVarint();
        event.bytes = reader.ReadBytes(count);
        event.count = event.bytes ? static_cast<int64_t>(count) : 0;
        break;
    }
    case static_cast<uint8_t>(Kind::Progress):
        event.kind = Kind::Progress;
        event.first = ReadZigZag(reader);
        event.second = ReadZigZag(reader);
        break;
    case static_cast<uint8_t>(Kind::Done):
        event.kind = Kind::Done;
        event.outcome = static_cast<HttpOutcome>(reader.ReadByte());
        event.message = reader.ReadString();
        break;
    default:
        return DecodeResult::UnknownKind;
    }
    return reader.Failed() ? DecodeResult::Damaged : DecodeResult::Ok;
}

}  // namespace HttpEventCodec
