#pragma once
// Every format fault found while reading a movie (reader window, header, LZMA body).
// The tag loop catches it per tag, so the message must name the position.

#include "base/core/Exception.h"

#include <string>

class SwfReadException : public Exception {
public:
    explicit SwfReadException(const std::string& message) : Exception(message) {}
    SwfReadException(const SwfReadException&) = default;
    const char* TypeName() const noexcept override { return "SwfReadException"; }
};
