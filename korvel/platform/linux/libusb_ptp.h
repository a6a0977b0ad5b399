#pragma once
// Portable devices on Linux: USB devices with a PTP interface, found and opened through libusb.
#include <memory>
#include <string>
#include <vector>

#include "korvel/platform/platform.h"

namespace korvel::platform::linux_backend {

std::vector<PortableDeviceInfo> listUsbPortableDevices();
// Claims the device's PTP interface (detaching a kernel driver that holds it); null when it cannot.
std::unique_ptr<PtpSession> openUsbPtp(const std::wstring& id);

} // namespace korvel::platform::linux_backend
