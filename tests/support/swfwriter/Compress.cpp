#include "tests/support/swfwriter/Compress.h"

#include <lzma.h>
#include <zlib.h>

#include <stdexcept>
#include <string>

namespace TestSwf {

std::vector<uint8_t> ZlibCompress(std::span<const uint8_t> data, int level) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<uint8_t> out(size);
    int rc = compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level);
    if (rc != Z_OK) throw std::runtime_error("compress2 failed: " + std::to_string(rc));
    out.resize(size);
    return out;
}

std::vector<uint8_t> ZlibDecompress(std::span<const uint8_t> stream) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw std::runtime_error("inflateInit failed");
    std::vector<uint8_t> out;
    uint8_t chunk[16384];
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("zlib stream is incomplete or corrupt: " + std::to_string(rc));
    return out;
}

namespace {

std::vector<uint8_t> RunLzma(lzma_stream& s, std::span<const uint8_t> input, size_t reserve) {
    std::vector<uint8_t> out(reserve > 0 ? reserve : 64);
    s.next_in = input.data();
    s.avail_in = input.size();
    size_t produced = 0;
    lzma_ret rc = LZMA_OK;
    while (rc == LZMA_OK) {
        if (produced == out.size()) out.resize(out.size() * 2);
        s.next_out = out.data() + produced;
        s.avail_out = out.size() - produced;
        rc = lzma_code(&s, LZMA_FINISH);
        produced = out.size() - s.avail_out;
    }
    lzma_end(&s);
    if (rc != LZMA_STREAM_END) throw std::runtime_error("liblzma failed: " + std::to_string(static_cast<int>(rc)));
    out.resize(produced);
    return out;
}

}  // namespace

LzmaStream LzmaCompressRaw(std::span<const uint8_t> data, bool endMarker, uint32_t preset) {
    lzma_options_lzma options{};
    if (lzma_lzma_preset(&options, preset)) throw std::runtime_error("unsupported LZMA preset");
    options.ext_flags = endMarker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

    LzmaStream result;
    result.properties[0] = static_cast<uint8_t>((options.pb * 5 + options.lp) * 9 + options.lc);
    for (int i = 0; i < 4; ++i) result.properties[1 + i] = static_cast<uint8_t>(options.dict_size >> (8 * i));

    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&s, filters) != LZMA_OK) throw std::runtime_error("lzma_raw_encoder failed");
    result.stream = RunLzma(s, data, data.size() / 2 + 64);
    return result;
}

std::vector<uint8_t> LzmaDecompressRaw(std::span<const uint8_t> properties, std::span<const uint8_t> stream,
                                       size_t outputSize) {
    if (properties.size() < 5 || properties[0] >= 225) throw std::runtime_error("bad LZMA properties");
    lzma_options_lzma options{};
    lzma_lzma_preset(&options, 6);
    options.lc = properties[0] % 9;
    options.lp = (properties[0] / 9) % 5;
    options.pb = properties[0] / 45;
    options.dict_size = static_cast<uint32_t>(properties[1]) | static_cast<uint32_t>(properties[2]) << 8 |
                        static_cast<uint32_t>(properties[3]) << 16 | static_cast<uint32_t>(properties[4]) << 24;
    if (options.dict_size < LZMA_DICT_SIZE_MIN) options.dict_size = LZMA_DICT_SIZE_MIN;
    options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    lzma_set_ext_size(options, outputSize);
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&s, filters) != LZMA_OK) throw std::runtime_error("lzma_raw_decoder failed");
    return RunLzma(s, stream, outputSize);
}

}  // namespace TestSwf
