#pragma once
// Test images made with libjpeg-turbo, and libjpeg-turbo's own decode as the
// reference. Shared by the decoder tests and the benchmark.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace jpegfixtures {

struct EncodeOptions {
    int width = 64;
    int height = 48;
    J_COLOR_SPACE input = JCS_RGB;     // JCS_RGB, JCS_GRAYSCALE or JCS_CMYK
    J_COLOR_SPACE stored = JCS_YCbCr;  // colour space written to the file
    int h[4] = {1, 1, 1, 1};
    int v[4] = {1, 1, 1, 1};
    bool progressive = false;
    int restartInterval = 0;
    int quality = 85;
    // Abbreviated form: tables in one stream, image without tables in another.
    bool separateTables = false;
};

inline int InputComponents(J_COLOR_SPACE space) {
    return space == JCS_GRAYSCALE ? 1 : space == JCS_CMYK ? 4 : 3;
}

// Photo-like content: smooth gradients, a few hard edges and mild noise, deterministic.
inline std::vector<uint8_t> MakePicture(int width, int height, int components, uint32_t seed = 1) {
    std::vector<uint8_t> p(size_t(width) * height * components);
    uint32_t state = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            int noise = int(state >> 28) - 8;
            for (int c = 0; c < components; ++c) {
                int base = (x * (c + 1) * 255 / (width + 1) + y * (3 - c % 3) * 255 / (height + 1)) / 3;
                if (((x / 23) + (y / 17) + c) % 5 == 0) base = 255 - base;
                int v = base + noise + 40 * c;
                p[(size_t(y) * width + x) * components + c] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    }
    return p;
}

struct Encoded {
    std::vector<uint8_t> file;    // complete interchange stream
    std::vector<uint8_t> tables;  // with separateTables: the tables-only stream
    std::vector<uint8_t> image;   // with separateTables: the image without tables
};

inline std::vector<uint8_t> TakeBuffer(unsigned char*& buffer, unsigned long& size) {
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    buffer = nullptr;
    size = 0;
    return out;
}

inline void Compress(jpeg_compress_struct& ci, const EncodeOptions& o, const std::vector<uint8_t>& pixels,
                     bool writeAllTables) {
    jpeg_start_compress(&ci, writeAllTables ? TRUE : FALSE);
    int stride = o.width * InputComponents(o.input);
    while (ci.next_scanline < ci.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + size_t(ci.next_scanline) * stride);
        jpeg_write_scanlines(&ci, &row, 1);
    }
    jpeg_finish_compress(&ci);
}

inline void Configure(jpeg_compress_struct& ci, const EncodeOptions& o) {
    ci.image_width = JDIMENSION(o.width);
    ci.image_height = JDIMENSION(o.height);
    ci.input_components = InputComponents(o.input);
    ci.in_color_space = o.input;
    jpeg_set_defaults(&ci);
    jpeg_set_colorspace(&ci, o.stored);
    jpeg_set_quality(&ci, o.quality, TRUE);
    for (int i = 0; i < ci.num_components; ++i) {
        ci.comp_info[i].h_samp_factor = o.h[i];
        ci.comp_info[i].v_samp_factor = o.v[i];
    }
    if (o.progressive) jpeg_simple_progression(&ci);
    ci.restart_interval = unsigned(o.restartInterval);
}

inline Encoded Encode(const EncodeOptions& o, const std::vector<uint8_t>& pixels) {
    Encoded out;
    jpeg_compress_struct ci;
    jpeg_error_mgr err;
    ci.err = jpeg_std_error(&err);
    jpeg_create_compress(&ci);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;

    jpeg_mem_dest(&ci, &buffer, &size);
    Configure(ci, o);
    Compress(ci, o, pixels, true);
    out.file = TakeBuffer(buffer, size);

    if (o.separateTables) {
        // The Huffman tables exist only after a compression has run; reuse those.
        jpeg_mem_dest(&ci, &buffer, &size);
        jpeg_suppress_tables(&ci, FALSE);
        jpeg_write_tables(&ci);
        out.tables = TakeBuffer(buffer, size);
        jpeg_mem_dest(&ci, &buffer, &size);
        jpeg_suppress_tables(&ci, TRUE);
        Compress(ci, o, pixels, false);
        out.image = TakeBuffer(buffer, size);
    }
    jpeg_destroy_compress(&ci);
    return out;
}

struct Reference {
    int width = 0;
    int height = 0;
    int components = 0;
    std::vector<uint8_t> samples;
};

// libjpeg-turbo's decode with the accurate integer IDCT. `fancy` selects its
// triangle-filter upsampling; off it upsamples by repeating samples.
inline Reference Decode(const std::vector<uint8_t>& file, J_COLOR_SPACE output, bool fancy = true) {
    Reference r;
    jpeg_decompress_struct di;
    jpeg_error_mgr err;
    di.err = jpeg_std_error(&err);
    jpeg_create_decompress(&di);
    jpeg_mem_src(&di, file.data(), (unsigned long)file.size());
    jpeg_read_header(&di, TRUE);
    di.out_color_space = output;
    di.dct_method = JDCT_ISLOW;
    di.do_fancy_upsampling = fancy ? TRUE : FALSE;
    jpeg_start_decompress(&di);
    r.width = int(di.output_width);
    r.height = int(di.output_height);
    r.components = di.output_components;
    r.samples.resize(size_t(r.width) * r.height * r.components);
    while (di.output_scanline < di.output_height) {
        JSAMPROW row = r.samples.data() + size_t(di.output_scanline) * r.width * r.components;
        jpeg_read_scanlines(&di, &row, 1);
    }
    jpeg_finish_decompress(&di);
    jpeg_destroy_decompress(&di);
    return r;
}

}  // namespace jpegfixtures
