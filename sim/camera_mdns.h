#pragma once
// What a simulated network camera announces over mDNS, derived from its configuration.
#include <string>

#include "sim/camera_config.h"
#include "sim/mdns_responder.h"

namespace camsim {

// The camera's name; a BLE MAC and a Wi-Fi MAC from the bytes of its UUID that differ per camera; `address`,
// where it serves UDP, as its wired IP; announced product type 1 for a product-3 camera (the host then speaks
// V3 to it), 0 otherwise.
MdnsIdentity mdnsIdentityFor(const CameraConfig& config, const std::string& address);

} // namespace camsim
