// Socket-table cases that open no socket; the ones that do run in a private network (registry_mdns_netns).
#include <gtest/gtest.h>

#include "korvel/registry/mdns_sockets.h"
#include "support/log_capture.h"

namespace korvel {
namespace {

TEST(MdnsSocketTable, ListingFailureLeavesTheTableAsItIs) {
    test::LogCapture log;
    MdnsSocketTable table;
    EXPECT_EQ(table.refresh(std::nullopt), 0);
    EXPECT_TRUE(log.contains("Failed to get network adapter addresses", 100));
}

TEST(MdnsSocketTable, LoopbackAddressGetsNoSocket) {
    test::LogCapture log;
    MdnsSocketTable table;
    LocalIpv4Address loopback;
    loopback.text = "127.0.0.1";
    loopback.address.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(table.refresh(std::vector<LocalIpv4Address>{loopback}), 0);
    EXPECT_TRUE(log.contains("Failed to open any client sockets", 100));
    EXPECT_FALSE(log.containsFragment("Local IPv4 address"));
    log.clear();
    table.closeAll();
    EXPECT_TRUE(log.contains("Closed socket", 400));
}

} // namespace
} // namespace korvel
