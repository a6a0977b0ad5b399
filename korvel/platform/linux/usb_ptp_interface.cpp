/*
 * Picks the PTP interface from a device's interface descriptors, and writes and reads back the
 * portable-device id. An interface qualifies by its class plus one endpoint test: it needs a
 * bulk-in, a bulk-out and an interrupt-in endpoint, told apart by the address direction bit and
 * the low two attribute bits. The bus and port path written into the id leads the open call back
 * to the same physical port.
 */
#include "korvel/platform/linux/usb_ptp_interface.h"

#include <cwchar>

namespace korvel::platform::linux_backend {

namespace {

constexpr uint8_t kTransferTypeMask = 3;
constexpr uint8_t kTransferBulk = 2;
constexpr uint8_t kTransferInterrupt = 3;
constexpr uint8_t kDirectionIn = 0x80;

bool hasPtpEndpoints(const UsbInterfaceDesc& interface) {
    bool in = false, out = false, event = false;
    for (const UsbEndpointDesc& e : interface.endpoints) {
        const uint8_t type = e.attributes & kTransferTypeMask;
        const bool isIn = (e.address & kDirectionIn) != 0;
        in |= type == kTransferBulk && isIn;
        out |= type == kTransferBulk && !isIn;
        event |= type == kTransferInterrupt && isIn;
    }
    return in && out && event;
}

} // namespace

bool mayBeVendorMtp(const UsbInterfaceDesc& interface) {
    // Only the class and endpoints are checked here; choosePtpInterface also requires a vendor
    // interface to be named "MTP".
    return interface.interfaceClass == kVendorClass && hasPtpEndpoints(interface);
}

std::optional<PtpInterface> choosePtpInterface(const std::vector<UsbInterfaceDesc>& interfaces) {
    for (const UsbInterfaceDesc& i : interfaces) {
        const bool stillImage = i.interfaceClass == kStillImageClass;
        const bool vendorMtp = i.interfaceClass == kVendorClass && i.name == "MTP";
        if ((!stillImage && !vendorMtp) || !hasPtpEndpoints(i)) continue;
        PtpInterface p;
        p.number = i.number;
        p.altSetting = i.altSetting;
        // The first endpoint of each kind, in descriptor order.
        for (const UsbEndpointDesc& e : i.endpoints) {
            const uint8_t type = e.attributes & kTransferTypeMask;
            const bool isIn = (e.address & kDirectionIn) != 0;
            // 0 stands for not found yet, so a later endpoint of the same kind does not replace
            // the first. The packet size is taken from the chosen bulk-out endpoint.
            if (type == kTransferBulk && isIn && p.bulkIn == 0) p.bulkIn = e.address;
            if (type == kTransferBulk && !isIn && p.bulkOut == 0) {
                p.bulkOut = e.address;
                p.packetSize = e.maxPacketSize;
            }
            if (type == kTransferInterrupt && isIn && p.interruptIn == 0) p.interruptIn = e.address;
        }
        return p;
    }
    return std::nullopt;
}

std::wstring portableDeviceId(uint16_t vendorId, uint16_t productId, const UsbLocation& location) {
    wchar_t head[64];
    // For vendor 0x1234, product 0xABCD, bus 3 and ports {1, 2} this writes
    // "usb#VID_1234&PID_ABCD#3-"; the loop then adds "1.2" and the return adds "#MTP".
    std::swprintf(head, sizeof head / sizeof head[0], L"usb#VID_%04X&PID_%04X#%u-", vendorId, productId,
                  static_cast<unsigned>(location.bus));
    std::wstring id = head;
    for (size_t i = 0; i < location.ports.size(); ++i) {
        if (i > 0) id += L'.';
        id += std::to_wstring(location.ports[i]);
    }
    return id + L"#MTP";
}

std::optional<UsbLocation> parsePortableDeviceId(const std::wstring& id) {
    // The location sits between the second and the third '#'.
    const size_t first = id.find(L'#');
    const size_t second = first == std::wstring::npos ? first : id.find(L'#', first + 1);
    const size_t third = second == std::wstring::npos ? second : id.find(L'#', second + 1);
    // The id must start with "usb#" and contain a third '#'; the vendor and product part is not
    // read back. For "usb#VID_1234&PID_ABCD#3-1.2#MTP", loc is "3-1.2".
    if (id.rfind(L"usb#", 0) != 0 || third == std::wstring::npos) return std::nullopt;
    const std::wstring loc = id.substr(second + 1, third - second - 1);

    UsbLocation out;
    unsigned value = 0;
    int digits = 0;
    bool busDone = false;
    // Closes one number: the first becomes the bus and each later one a port. An empty number, as
    // in "3-" or "3-1..2", fails, and so does one above 255.
    auto finish = [&]() {
        if (digits == 0 || value > 255) return false;
        if (!busDone)
            out.bus = static_cast<uint8_t>(value);
        else
            out.ports.push_back(static_cast<uint8_t>(value));
        value = 0;
        digits = 0;
        return true;
    };
    for (const wchar_t c : loc) {
        if (c >= L'0' && c <= L'9') {
            if (++digits > 3) return std::nullopt;
            value = value * 10 + static_cast<unsigned>(c - L'0');
        } else if (c == L'-' && !busDone) {
            if (!finish()) return std::nullopt;
            busDone = true;
        } else if (c == L'.' && busDone) {
            if (!finish()) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    // The last number is closed here. Without a '-' there is no bus, so "3" alone fails.
    if (!busDone || !finish()) return std::nullopt;
    // A USB topology is at most seven tiers deep.
    if (out.ports.size() > 7) return std::nullopt;
    return out;
}

} // namespace korvel::platform::linux_backend
