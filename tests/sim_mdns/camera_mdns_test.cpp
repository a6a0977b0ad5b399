/*
 * Checks the mDNS identity derived from a camera config. It covers the name, the serving address
 * as the wired IP, a zero wireless IP, a BLE MAC made from uuid bytes 18 to 23, and an announced
 * product type of 1 only for product 3.
 */
#include <gtest/gtest.h>

#include "sim/camera_mdns.h"

namespace camsim {
namespace {

TEST(CameraMdns, AnnouncesTheCameraWhereItServes) {
    const CameraConfig config = makeCameraConfig(3, 1);
    const MdnsIdentity id = mdnsIdentityFor(config, "127.0.0.10");
    EXPECT_EQ(id.deviceName, config.deviceName);
    EXPECT_EQ(id.wiredIp, "127.0.0.10");
    EXPECT_EQ(id.wirelessIp, "0.0.0.0");
    EXPECT_EQ(id.productType, 1);
    const auto& u = config.uuid;
    char expected[18];
    std::snprintf(expected, sizeof expected, "%02x:%02x:%02x:%02x:%02x:%02x", u[18], u[19], u[20], u[21],
                  u[22], u[23]);
    EXPECT_EQ(id.bleMac, expected);
    EXPECT_FALSE(encodeAnnouncement(id).empty());
}

TEST(CameraMdns, CamerasAreToldApartAndOnlyProductThreeIsAnnouncedAsType1) {
    // Two cameras of the same product with different indexes must get different MACs.
    EXPECT_NE(mdnsIdentityFor(makeCameraConfig(3, 1), "127.0.0.10").bleMac,
              mdnsIdentityFor(makeCameraConfig(3, 2), "127.0.0.11").bleMac);
    // Every other product tried is announced as type 0.
    for (int product : {0, 1, 2, 4, 5, 6, 7, 8})
        EXPECT_EQ(mdnsIdentityFor(makeCameraConfig(product, 1), "127.0.0.10").productType, 0) << product;
}

} // namespace
} // namespace camsim
