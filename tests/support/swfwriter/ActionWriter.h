#pragma once
// An assembler of AVM1 action bytes for test movies: each call appends one action record
// (code, and for codes from 0x80 a 16-bit length and the payload). End closes the block.
// Strings are written as given (UTF-8 from SWF 6 on); payload lengths can be forced to make
// malformed records.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TestSwf {

class ActionWriter {
public:
    // A record with a payload; `declaredLength` replaces the true payload length.
    ActionWriter& Record(uint8_t code, const std::vector<uint8_t>& payload = {},
                         std::optional<uint16_t> declaredLength = std::nullopt) {
        bytes_.push_back(code);
        if (code >= 0x80) {
            const uint16_t length = declaredLength ? *declaredLength : static_cast<uint16_t>(payload.size());
            bytes_.push_back(static_cast<uint8_t>(length));
            bytes_.push_back(static_cast<uint8_t>(length >> 8));
            bytes_.insert(bytes_.end(), payload.begin(), payload.end());
        }
        return *this;
    }
    // GetURL (0x83): the address and the window, each ended by a zero byte.
    ActionWriter& GetUrl(std::string_view url, std::string_view window) {
        std::vector<uint8_t> payload(url.begin(), url.end());
        payload.push_back(0);
        payload.insert(payload.end(), window.begin(), window.end());
        payload.push_back(0);
        return Record(0x83, payload);
    }
    // fscommand(command, arguments) as authoring tools write it: a GetURL of "FSCommand:".
    ActionWriter& FsCommand(std::string_view command, std::string_view arguments) {
        return GetUrl("FSCommand:" + std::string(command), arguments);
    }
    ActionWriter& Play() { return Record(0x06); }
    ActionWriter& Stop() { return Record(0x07); }
    ActionWriter& End() { return Record(0x00); }

    const std::vector<uint8_t>& Bytes() const noexcept { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace TestSwf
