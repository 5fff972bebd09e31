#pragma once
// Fuzz input read as a whole SWF movie: null when the reader refuses it, which is the
// expected answer for most inputs and not a finding.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "swf/SwfMovie.h"
#include "swf/SwfParser.h"

inline std::shared_ptr<SwfMovie> ParseFuzzMovie(const uint8_t* data, size_t size) {
    try {
        SwfParser parser;
        return parser.Parse(std::vector<uint8_t>(data, data + size));
    } catch (const std::exception&) {
        return nullptr;
    }
}
