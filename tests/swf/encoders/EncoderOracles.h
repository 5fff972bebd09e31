#pragma once
// The system's zlib and liblzma as strict readers of what the encoders write: each
// throws std::runtime_error unless the stream is complete, its checks hold and no byte
// is left over. Tests only.

#include <lzma.h>
#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace EncoderOracle {

using Bytes = std::vector<uint8_t>;

// windowBits -15: a raw DEFLATE stream; 15: a zlib stream, header and Adler-32 checked.
inline Bytes ZlibInflate(const Bytes& stream, int windowBits, size_t sizeHint) {
    z_stream z{};
    if (inflateInit2(&z, windowBits) != Z_OK)
        throw std::runtime_error("inflateInit2 failed");
    Bytes out(sizeHint + 64);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        if (z.total_out == out.size())
            out.resize(out.size() * 2);
        z.next_out = out.data() + z.total_out;
        z.avail_out = static_cast<uInt>(out.size() - z.total_out);
        rc = inflate(&z, Z_FINISH);
        if (rc == Z_BUF_ERROR && z.avail_out == 0)
            rc = Z_OK;
    }
    const uInt left = z.avail_in;
    out.resize(z.total_out);
    inflateEnd(&z);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("zlib inflate result " + std::to_string(rc));
    if (left != 0)
        throw std::runtime_error(std::to_string(left) + " bytes after the end of the stream");
    return out;
}

inline Bytes ZlibInflateRaw(const Bytes& stream, size_t sizeHint) { return ZlibInflate(stream, -15, sizeHint); }

// The zlib container as ByteArray compress "zlib" writes it around a raw stream: 78 DA,
// the stream, the Adler-32 of the data, most significant byte first.
inline Bytes ZlibContainer(const Bytes& raw, const uint8_t* data, size_t size) {
    Bytes out = {0x78, 0xDA};
    out.insert(out.end(), raw.begin(), raw.end());
    const uLong adler = adler32(adler32(0, nullptr, 0), data, static_cast<uInt>(size));
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(adler >> shift));
    return out;
}

// The .lzma form (properties, dictionary size, uint64 size, stream) through liblzma's
// own reader of that form.
inline Bytes LiblzmaAlone(const Bytes& encoded) {
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_alone_decoder(&s, UINT64_MAX) != LZMA_OK)
        throw std::runtime_error("lzma_alone_decoder failed");
    Bytes out(encoded.size() * 4 + 64);
    s.next_in = encoded.data();
    s.avail_in = encoded.size();
    lzma_ret rc = LZMA_OK;
    while (rc == LZMA_OK) {
        if (s.total_out == out.size())
            out.resize(out.size() * 2);
        s.next_out = out.data() + s.total_out;
        s.avail_out = out.size() - s.total_out;
        rc = lzma_code(&s, LZMA_FINISH);
    }
    const size_t left = s.avail_in;
    out.resize(s.total_out);
    lzma_end(&s);
    if (rc != LZMA_STREAM_END)
        throw std::runtime_error("liblzma result " + std::to_string(static_cast<int>(rc)));
    if (left != 0)
        throw std::runtime_error(std::to_string(left) + " bytes after the end of the stream");
    return out;
}

}  // namespace EncoderOracle
