#include "swf/SwfParser.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "swf/SwfBitReader.h"
#include "swf/SwfReadException.h"
#include "swf/compress/Inflate.h"
#include "swf/compress/Lzma.h"

namespace {

constexpr size_t kFileHeaderSize = 8;
// A length field is believed only up to 512 MiB; beyond that it is more likely damage than
// a movie, and sizing an allocation from it would be reckless.
constexpr uint32_t kMaxBelievedLength = 0x20000000;
// Ceiling of the LZMA output when the length field is not believed.
constexpr int64_t kMaxGuessedBody = 0x1FFFFFF8;
constexpr int64_t kMinGuessedBody = 0x100000;
constexpr size_t kLzmaPropertiesOffset = 12;
constexpr size_t kLzmaStreamOffset = 17;
constexpr size_t kZlibPayloadOffset = 10;
// DEFLATE emits at most 258 bytes per 2 bits of input (a length code and a distance code
// of one bit each), so no stream yields more than 1032 bytes per input byte. Capping the
// first allocation there keeps a tiny file with a huge length field from reserving it.
constexpr int64_t kMaxDeflateRatio = 1032;
// LZMA has no such tight bound; the first decode is sized at this ratio of the stream and
// grows only while the output fills, so a lying length field costs memory only as far as
// the stream really decodes. Decoding is deterministic, so the result equals one decode
// at the full size.
constexpr int64_t kLzmaFirstRatio = 64;
// Every offset and window of the readers below this point is a 32-bit value.
constexpr size_t kMaxFileSize = static_cast<size_t>(std::numeric_limits<int32_t>::max());

uint32_t ReadU32Le(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

bool LengthBelieved(uint32_t declaredLength) {
    return declaredLength > kFileHeaderSize && declaredLength <= kMaxBelievedLength;
}

// Body size the length field promises, or 0 when it is not believed.
int64_t ExpectedBodySize(uint32_t declaredLength) {
    return LengthBelieved(declaredLength) ? static_cast<int64_t>(declaredLength) - kFileHeaderSize : 0;
}

std::vector<uint8_t> InflateBody(std::span<const uint8_t> bytes, int64_t expected) {
    if (bytes.size() <= kZlibPayloadOffset) throw SwfReadException("Compressed SWF has no payload after the zlib header.");
    int64_t count = static_cast<int64_t>(bytes.size() - kZlibPayloadOffset);
    int64_t hint = std::min(expected, count * kMaxDeflateRatio + 1024);
    int32_t status = Inflate::StatusComplete;
    std::vector<uint8_t> body =
        Inflate::Decompress(bytes, static_cast<int32_t>(kZlibPayloadOffset), static_cast<int32_t>(count),
                            static_cast<int32_t>(hint), static_cast<int32_t>(expected), status);
    // A cut or damaged stream keeps what it produced; only a stream that yields nothing
    // usable fails here (an empty body fails later, reading the frame size).
    if (status == Inflate::StatusCorrupt && body.empty()) throw SwfReadException("zlib payload is not readable.");
    return body;
}

// Trims "%.*f" output: zeros after a decimal point, then the point itself.
std::string FormatTrimmed(double value, int decimals) {
    char text[512];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s(text);
    if (s.find('.') != std::string::npos) {
        s.erase(s.find_last_not_of('0') + 1);
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    return s;
}

}  // namespace

SwfHeaderResult SwfParser::ReadHeader(std::span<const uint8_t> bytes) {
    if (bytes.size() < kFileHeaderSize) {
        throw SwfReadException("File is " + std::to_string(bytes.size()) + " bytes; a SWF needs at least 8.");
    }
    if (bytes[1] != 'W' || bytes[2] != 'S') {
        throw SwfReadException(std::string("Not a SWF file: signature '") + static_cast<char>(bytes[0]) +
                               static_cast<char>(bytes[1]) + static_cast<char>(bytes[2]) + "'.");
    }
    if (bytes[0] != 'F' && bytes[0] != 'C' && bytes[0] != 'Z') {
        throw SwfReadException(std::string("Unknown SWF compression signature '") + static_cast<char>(bytes[0]) +
                               "WS'.");
    }
    if (bytes.size() > kMaxFileSize) {
        throw SwfReadException("File is " + std::to_string(bytes.size()) + " bytes; a SWF can be at most " +
                               std::to_string(kMaxFileSize) + ".");
    }

    auto header = std::make_shared<SwfHeader>();
    header->compression = bytes[0] == 'F' ? SwfCompression::None
                          : bytes[0] == 'C' ? SwfCompression::Zlib
                                            : SwfCompression::Lzma;
    header->version = bytes[3];
    header->declaredLength = ReadU32Le(bytes, 4);
    header->fileLength = static_cast<int32_t>(bytes.size());
    const int64_t expected = ExpectedBodySize(header->declaredLength);

    std::vector<uint8_t> body;
    switch (header->compression) {
        case SwfCompression::None: {
            size_t count = bytes.size() - kFileHeaderSize;
            // Bytes past a believed length are not the movie's; a longer field than the file is ignored.
            if (expected > 0) count = std::min(count, static_cast<size_t>(expected));
            body.assign(bytes.begin() + kFileHeaderSize, bytes.begin() + static_cast<ptrdiff_t>(kFileHeaderSize + count));
            break;
        }
        case SwfCompression::Zlib:
            body = InflateBody(bytes, expected);
            break;
        default:
            body = DecompressLzmaBody(bytes, *header);
            break;
    }

    const uint32_t bodyFileLength = static_cast<uint32_t>(body.size() + kFileHeaderSize);
    const bool believed = LengthBelieved(header->declaredLength);
    if (header->declaredLength > kMaxBelievedLength) header->declaredLength = bodyFileLength;
    header->effectiveLength = static_cast<int32_t>(believed ? std::min(header->declaredLength, bodyFileLength)
                                                            : bodyFileLength);

    auto sharedBody = std::make_shared<const std::vector<uint8_t>>(std::move(body));
    ReadHeaderFields(*header, sharedBody);
    return SwfHeaderResult{std::move(header), std::move(sharedBody)};
}

std::vector<uint8_t> SwfParser::DecompressLzmaBody(std::span<const uint8_t> bytes, const SwfHeader& header) {
    if (bytes.size() <= 16) throw SwfReadException("LZMA SWF is truncated inside its property block.");
    const int64_t available = static_cast<int64_t>(bytes.size() - kLzmaStreamOffset);
    int64_t compressedLength = ReadU32Le(bytes, 8);
    if (compressedLength == 0 || compressedLength > available) compressedLength = available;

    const int64_t expected = ExpectedBodySize(header.declaredLength);
    int64_t size;
    int64_t ceiling;
    if (expected > 0) {
        ceiling = expected;
        size = std::min(expected, std::max(kMinGuessedBody, compressedLength * kLzmaFirstRatio));
    } else {
        ceiling = kMaxGuessedBody;
        size = std::clamp(compressedLength * 8, kMinGuessedBody, kMaxGuessedBody);
    }

    const uint8_t* properties = bytes.data() + kLzmaPropertiesOffset;
    for (;;) {
        std::vector<uint8_t> body = Lzma::Decode(properties, 5, bytes.data(), static_cast<int32_t>(bytes.size()),
                                                 static_cast<int32_t>(kLzmaStreamOffset),
                                                 static_cast<int32_t>(compressedLength), static_cast<int32_t>(size));
        // A full output may mean the stream holds more: decode again, larger, from the start.
        if (static_cast<int64_t>(body.size()) < size || size >= ceiling) return body;
        size = std::min(size * 4, ceiling);
    }
}

void SwfParser::ReadHeaderFields(SwfHeader& header, const SwfByteBlock& body) {
    SwfBitReader reader(body);
    header.frameBounds = reader.ReadRect();
    const uint8_t fraction = reader.ReadU8();
    const uint8_t integer = reader.ReadU8();
    header.frameRateExact = integer + fraction / 256.0;
    const float rate = static_cast<float>(integer) + static_cast<float>(fraction) / 256.0f;
    // Rates of 0 to 2/256 are damage or placeholders; such movies play at the default 12.
    header.frameRate = rate > 0.01f ? rate : 12.0f;
    header.frameCount = reader.ReadU16();
}

std::string SwfParser::DescribeHeader(const SwfHeader& header) {
    const SwfRect& r = header.frameBounds;
    float width = 0.0f;
    float height = 0.0f;
    if (r.xMax >= r.xMin && r.yMax >= r.yMin) {
        width = static_cast<float>(static_cast<int64_t>(r.xMax) - r.xMin) * 0.05f;
        height = static_cast<float>(static_cast<int64_t>(r.yMax) - r.yMin) * 0.05f;
    }
    const char* compression = header.compression == SwfCompression::Zlib   ? "Zlib"
                              : header.compression == SwfCompression::Lzma ? "Lzma"
                                                                           : "None";
    return "SWF v" + std::to_string(static_cast<uint32_t>(header.version)) + " " + compression + " " +
           FormatTrimmed(width, 1) + "x" + FormatTrimmed(height, 1) + "px @" + FormatTrimmed(header.frameRate, 2) +
           "fps, " + std::to_string(static_cast<uint32_t>(header.frameCount)) + " frame(s), " +
           std::to_string(header.declaredLength) + " bytes";
}
