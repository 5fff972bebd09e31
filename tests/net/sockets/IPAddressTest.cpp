#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/core/Exception.h"
#include "net/sockets/IPAddress.h"

namespace {

using Net::IPAddress;

TEST(IPAddressValues, FourBytesAreIPv4AndSixteenIPv6WithItsScope) {
    const IPAddress v4(std::vector<uint8_t>{10, 0, 0, 7}, 9);
    EXPECT_EQ(v4.Family(), 2);
    EXPECT_EQ(v4.ScopeId(), 0);  // only IPv6 addresses carry a scope
    EXPECT_EQ(v4.Bytes(), (std::vector<uint8_t>{10, 0, 0, 7}));

    std::vector<uint8_t> bytes(16, 0);
    bytes[0] = 0xFE;
    bytes[1] = 0x80;
    const IPAddress v6(bytes, 3);
    EXPECT_EQ(v6.Family(), 23);
    EXPECT_EQ(v6.ScopeId(), 3);
}

TEST(IPAddressValues, OtherLengthsAreRefusedWithTheFixedMessage) {
    for (const size_t length : {0u, 1u, 3u, 5u, 15u, 17u}) {
        try {
            IPAddress address(std::vector<uint8_t>(length, 1));
            ADD_FAILURE() << length;
        } catch (const ArgumentException& error) {
            EXPECT_EQ(std::string(error.what()), "An invalid IP address was specified.");
        }
    }
}

TEST(IPAddressValues, TheWellKnownAddresses) {
    EXPECT_EQ(IPAddress::Any().Bytes(), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(IPAddress::Loopback().Bytes(), (std::vector<uint8_t>{127, 0, 0, 1}));
    EXPECT_EQ(IPAddress::IPv6Any().Bytes(), std::vector<uint8_t>(16, 0));
    std::vector<uint8_t> loopback6(16, 0);
    loopback6[15] = 1;
    EXPECT_EQ(IPAddress::IPv6Loopback().Bytes(), loopback6);
    EXPECT_EQ(IPAddress::Any().Family(), 2);
    EXPECT_EQ(IPAddress::IPv6Loopback().Family(), 23);
    EXPECT_EQ(&IPAddress::Loopback(), &IPAddress::Loopback());
}

}  // namespace
