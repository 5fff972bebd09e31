#include "net/sockets/IPAddress.h"

#include "base/core/Exception.h"

namespace Net {

IPAddress::IPAddress(std::span<const uint8_t> bytes, int64_t scopeId)
    : bytes_(bytes.begin(), bytes.end()), family_(0), scopeId_(0) {
    if (bytes.size() == 4) {
        family_ = InterNetwork;
    } else if (bytes.size() == 16) {
        family_ = InterNetworkV6;
        scopeId_ = scopeId;
    } else {
        throw ArgumentException("An invalid IP address was specified.");
    }
}

const IPAddress& IPAddress::Any() {
    static const IPAddress* address = new IPAddress(std::vector<uint8_t>{0, 0, 0, 0});
    return *address;
}

const IPAddress& IPAddress::IPv6Any() {
    static const IPAddress* address = new IPAddress(std::vector<uint8_t>(16, 0));
    return *address;
}

const IPAddress& IPAddress::IPv6Loopback() {
    static const IPAddress* address = [] {
        std::vector<uint8_t> bytes(16, 0);
        bytes[15] = 1;
        return new IPAddress(bytes);
    }();
    return *address;
}

const IPAddress& IPAddress::Loopback() {
    static const IPAddress* address = new IPAddress(std::vector<uint8_t>{127, 0, 0, 1});
    return *address;
}

}  // namespace Net
