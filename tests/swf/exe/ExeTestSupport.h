#pragma once
// Fixtures of the executable tests: small movies in the three forms, and a finder that
// hands the scanner an allocation of exactly the file's size, so that any read past the
// end is caught by the address sanitizer.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

#include "swf/exe/SwfExecutable.h"
#include "tests/support/swfwriter/ExeWriter.h"
#include "tests/support/swfwriter/SwfBuilder.h"

namespace ExeTest {

using TestSwf::Compression;

// A one-frame movie whose binary payload sets its size; payload bytes never form "WS".
inline std::vector<uint8_t> Movie(Compression compression, size_t payload = 64, uint8_t version = 10) {
    std::vector<uint8_t> data(payload);
    for (size_t i = 0; i < payload; ++i) data[i] = static_cast<uint8_t>(i * 7);
    TestSwf::SwfBuilder builder;
    builder.Version(version);
    builder.Tags().SetBackgroundColor(1, 2, 3).DefineBinaryData(1, data).ShowFrame().End();
    return builder.Build({.compression = compression});
}

inline const char* Name(Compression compression) {
    switch (compression) {
        case Compression::None:
            return "FWS";
        case Compression::Zlib:
            return "CWS";
        case Compression::Lzma:
            return "ZWS";
    }
    return "?";
}

struct Found {
    bool found = false;
    size_t offset = 0;
    size_t length = 0;

    bool operator==(const Found&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Found& f) {
        if (!f.found) return out << "not found";
        return out << "found at " << f.offset << ", " << f.length << " bytes";
    }
};

inline Found At(size_t offset, size_t length) {
    return {true, offset, length};
}
inline Found NotFound() {
    return {};
}

inline Found Find(const std::vector<uint8_t>& file) {
    auto exact = std::make_unique<uint8_t[]>(file.size());
    if (!file.empty()) std::memcpy(exact.get(), file.data(), file.size());
    Found result;
    size_t offset = 0;
    size_t length = 0;
    result.found = SwfExecutable::FindEmbeddedSwf(exact.get(), file.size(), offset, length);
    if (result.found) {
        result.offset = offset;
        result.length = length;
    }
    return result;
}

inline void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes.at(at + static_cast<size_t>(k)) = static_cast<uint8_t>(value >> (8 * k));
}

}  // namespace ExeTest
