#pragma once
// An IPv4 or IPv6 address as the socket classes hold it. Immutable; any thread may
// read the shared well-known addresses.

#include <cstdint>
#include <span>
#include <vector>

namespace Net {

class IPAddress {
public:
    // Address families of the socket layer.
    static constexpr int32_t InterNetwork = 2;
    static constexpr int32_t InterNetworkV6 = 23;

    // 4 bytes make an IPv4 address, 16 an IPv6 one with the scope id; any other length
    // throws ArgumentException "An invalid IP address was specified.".
    explicit IPAddress(std::span<const uint8_t> bytes, int64_t scopeId = 0);

    int32_t Family() const noexcept { return family_; }
    const std::vector<uint8_t>& Bytes() const noexcept { return bytes_; }
    int64_t ScopeId() const noexcept { return scopeId_; }
    bool operator==(const IPAddress& other) const = default;

    // 0.0.0.0, ::, ::1 and 127.0.0.1, made once.
    static const IPAddress& Any();
    static const IPAddress& IPv6Any();
    static const IPAddress& IPv6Loopback();
    static const IPAddress& Loopback();

private:
    std::vector<uint8_t> bytes_;
    int32_t family_;
    int64_t scopeId_;
};

}  // namespace Net
