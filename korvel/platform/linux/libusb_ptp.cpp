/*
 * Finds USB cameras that speak PTP and opens a PTP session on one, through a single process-wide
 * libusb context. listUsbPortableDevices pre-filters devices by their interface descriptors and
 * opens each candidate only to read names. It returns an id that portableDeviceId builds from the
 * vendor and product ids and the bus location. openUsbPtp parses that id back to a location, finds
 * the device there, and claims the interface choosePtpInterface picks. It hands the handle to
 * LibusbPipes, which UsbPtpSession uses for its bulk and interrupt traffic.
 */
#include "korvel/platform/linux/libusb_ptp.h"

#include <libusb.h>

#include <mutex>

#include "korvel/base/wide_text.h"
#include "korvel/log/log.h"
#include "korvel/platform/linux/usb_ptp_interface.h"
#include "korvel/platform/ptp_usb_session.h"

namespace korvel::platform::linux_backend {

namespace {

constexpr const char* kUdevHint =
    "install packaging/udev/70-korvel-cameras.rules (see the comment at its top)";

// One libusb context for the process; it lives as long as the process does.
libusb_context* usbContext() {
    // call_once makes the first caller run libusb_init while any others wait. A failed init stays
    // null for the life of the process, and every later listing or open then finds no devices.
    static libusb_context* ctx = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        if (libusb_init(&ctx) != 0) {
            KLOGE("libusb_init failed");
            ctx = nullptr;
        }
    });
    return ctx;
}

struct HandleCloser {
    void operator()(libusb_device_handle* h) const { libusb_close(h); }
};
using Handle = std::unique_ptr<libusb_device_handle, HandleCloser>;

struct DeviceList {
    libusb_device** devices = nullptr;
    ssize_t count = 0;
    // A null context gives an empty list. On failure libusb_get_device_list returns a negative
    // count, which the callers' loops treat as no devices.
    explicit DeviceList(libusb_context* ctx) { count = ctx ? libusb_get_device_list(ctx, &devices) : 0; }
    ~DeviceList() {
        // The 1 unreferences each device as the list is freed, so devices taken from the list are
        // used only while it is alive.
        if (devices) libusb_free_device_list(devices, 1);
    }
};

UsbLocation locationOf(libusb_device* dev) {
    UsbLocation loc;
    loc.bus = libusb_get_bus_number(dev);
    uint8_t ports[8];
    // Reads up to 8 port numbers from the root hub down. A negative result leaves the port list
    // empty.
    const int n = libusb_get_port_numbers(dev, ports, sizeof ports);
    for (int i = 0; i < n; ++i)
        loc.ports.push_back(ports[i]);
    return loc;
}

std::string stringDescriptor(libusb_device_handle* h, uint8_t index) {
    // Index 0 means the descriptor has no string, and an unopened device can't be asked, so both
    // cases give an empty name.
    if (h == nullptr || index == 0) return {};
    unsigned char buf[256];
    const int n = libusb_get_string_descriptor_ascii(h, index, buf, sizeof buf);
    return n > 0 ? std::string(reinterpret_cast<char*>(buf), static_cast<size_t>(n)) : std::string();
}

// The interfaces of the active configuration; vendor interfaces get their names when the device can be
// opened.
std::vector<UsbInterfaceDesc> interfacesOf(libusb_device* dev, libusb_device_handle* h) {
    std::vector<UsbInterfaceDesc> out;
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(dev, &config) != 0 || config == nullptr) return out;
    for (int i = 0; i < config->bNumInterfaces; ++i) {
        const libusb_interface& itf = config->interface[i];
        // Each alternate setting becomes its own entry, so an interface with two alternate
        // settings appears twice with the same number.
        for (int a = 0; a < itf.num_altsetting; ++a) {
            const libusb_interface_descriptor& alt = itf.altsetting[a];
            UsbInterfaceDesc d;
            d.number = alt.bInterfaceNumber;
            d.altSetting = alt.bAlternateSetting;
            d.interfaceClass = alt.bInterfaceClass;
            d.interfaceSubClass = alt.bInterfaceSubClass;
            d.interfaceProtocol = alt.bInterfaceProtocol;
            for (int e = 0; e < alt.bNumEndpoints; ++e)
                d.endpoints.push_back({alt.endpoint[e].bEndpointAddress, alt.endpoint[e].bmAttributes,
                                       alt.endpoint[e].wMaxPacketSize});
            // Names are read only for interfaces that may be vendor MTP, and only when a handle
            // was given.
            if (mayBeVendorMtp(d)) d.name = stringDescriptor(h, alt.iInterface);
            out.push_back(std::move(d));
        }
    }
    // The descriptor is freed here; the early return above never received one.
    libusb_free_config_descriptor(config);
    return out;
}

// Needs no open handle, so devices without a still-image or possible vendor MTP interface are
// ruled out before any open.
bool hasCandidateInterface(const std::vector<UsbInterfaceDesc>& interfaces) {
    for (const UsbInterfaceDesc& i : interfaces) {
        if (i.interfaceClass == kStillImageClass || mayBeVendorMtp(i)) return true;
    }
    return false;
}

void logOpenFailure(int rc, const std::wstring& id) {
    const std::string path = wideToUtf8(id);
    // An access error gets the udev rules hint. Any other code is logged by its libusb name.
    if (rc == LIBUSB_ERROR_ACCESS)
        KLOGE("no access to the USB device %s: %s", path.c_str(), kUdevHint);
    else
        KLOGE("cannot open the USB device %s: %s", path.c_str(), libusb_error_name(rc));
}

class LibusbPipes final : public UsbPtpPipes {
public:
    LibusbPipes(Handle handle, PtpInterface itf) : handle_(std::move(handle)), itf_(itf) {}
    // The destructor body runs before handle_ is destroyed, so the interface is released before
    // HandleCloser closes the device.
    ~LibusbPipes() override { libusb_release_interface(handle_.get(), itf_.number); }

    int bulkOut(const uint8_t* data, size_t size, int timeoutMs) override {
        int sent = 0;
        // libusb takes a non-const buffer for both directions; for an OUT endpoint the data is
        // only read.
        const int rc = libusb_bulk_transfer(handle_.get(), itf_.bulkOut, const_cast<uint8_t*>(data),
                                            static_cast<int>(size), &sent, static_cast<unsigned>(timeoutMs));
        // A short write counts as a failure, the same as an error code.
        if (rc != 0 || static_cast<size_t>(sent) != size) {
            KLOGE("ptp bulk write failed: %s (%d of %d bytes)", libusb_error_name(rc), sent,
                  static_cast<int>(size));
            return kErrFailed;
        }
        return kOk;
    }
    int bulkIn(uint8_t* data, size_t size, size_t& got, int timeoutMs) override {
        return read(itf_.bulkIn, data, size, got, timeoutMs, true);
    }
    int interruptIn(uint8_t* data, size_t size, size_t& got, int timeoutMs) override {
        int n = 0;
        const int rc =
            libusb_interrupt_transfer(handle_.get(), itf_.interruptIn, data, static_cast<int>(size), &n,
                                      static_cast<unsigned>(timeoutMs));
        // got is set even on failure, so the caller sees how many bytes arrived before a time-out.
        got = static_cast<size_t>(n);
        return rc == 0 ? kOk : kErrFailed; // time-outs are the quiet common case
    }
    // Falls back to 512 when the recorded maximum packet size is 0.
    size_t packetSize() const override { return itf_.packetSize ? itf_.packetSize : 512; }

private:
    int read(uint8_t endpoint, uint8_t* data, size_t size, size_t& got, int timeoutMs, bool logFailure) {
        int n = 0;
        const int rc = libusb_bulk_transfer(handle_.get(), endpoint, data, static_cast<int>(size), &n,
                                            static_cast<unsigned>(timeoutMs));
        got = static_cast<size_t>(n);
        if (rc != 0) {
            if (logFailure) KLOGE("ptp bulk read failed: %s", libusb_error_name(rc));
            // A vanished device maps to kErrNotConnected, so callers can tell an unplugged camera
            // from other read failures.
            return rc == LIBUSB_ERROR_NO_DEVICE ? kErrNotConnected : kErrFailed;
        }
        return kOk;
    }

    Handle handle_;
    const PtpInterface itf_;
};

} // namespace

std::vector<PortableDeviceInfo> listUsbPortableDevices() {
    std::vector<PortableDeviceInfo> out;
    DeviceList list(usbContext());
    for (ssize_t i = 0; i < list.count; ++i) {
        libusb_device* dev = list.devices[i];
        libusb_device_descriptor desc{};
        if (libusb_get_device_descriptor(dev, &desc) != 0) continue;
        std::vector<UsbInterfaceDesc> interfaces = interfacesOf(dev, nullptr);
        if (!hasCandidateInterface(interfaces)) continue;
        // Names need the device opened; without access the device is still listed by its ids.
        libusb_device_handle* raw = nullptr;
        // Opening may fail for lack of access. The handle is then null, and only the unnamed
        // interfaces and an empty product name are used. The handle closes when the iteration
        // ends.
        Handle h(libusb_open(dev, &raw) == 0 ? raw : nullptr);
        if (h) interfaces = interfacesOf(dev, h.get());
        // Devices without an interface that choosePtpInterface accepts are left out of the list.
        if (!choosePtpInterface(interfaces)) continue;
        std::string name = stringDescriptor(h.get(), desc.iProduct);
        const std::wstring id = portableDeviceId(desc.idVendor, desc.idProduct, locationOf(dev));
        out.push_back({id, utf8ToWide(name)});
    }
    return out;
}

std::unique_ptr<PtpSession> openUsbPtp(const std::wstring& id) {
    const std::optional<UsbLocation> wanted = parsePortableDeviceId(id);
    if (!wanted) return nullptr;
    DeviceList list(usbContext());
    for (ssize_t i = 0; i < list.count; ++i) {
        libusb_device* dev = list.devices[i];
        // Devices are matched by location alone. The first device at the wanted location is used,
        // and a failure on it ends the search.
        if (!(locationOf(dev) == *wanted)) continue;
        libusb_device_handle* raw = nullptr;
        if (const int rc = libusb_open(dev, &raw); rc != 0) {
            logOpenFailure(rc, id);
            return nullptr;
        }
        Handle h(raw);
        const std::optional<PtpInterface> itf = choosePtpInterface(interfacesOf(dev, h.get()));
        if (!itf) return nullptr;
        // Automatic detaching lets the claim succeed when a kernel driver holds the interface, so
        // a busy result then points to another program.
        libusb_set_auto_detach_kernel_driver(h.get(), 1);
        if (const int rc = libusb_claim_interface(h.get(), itf->number); rc != 0) {
            if (rc == LIBUSB_ERROR_BUSY)
                KLOGE("the PTP interface of %s is held by another program (a desktop MTP service?)",
                      wideToUtf8(id).c_str());
            else
                logOpenFailure(rc, id);
            return nullptr;
        }
        // The alternate setting is changed only when the chosen one is not the default 0.
        if (itf->altSetting != 0) libusb_set_interface_alt_setting(h.get(), itf->number, itf->altSetting);
        return std::make_unique<UsbPtpSession>(std::make_unique<LibusbPipes>(std::move(h), *itf));
    }
    KLOGE("portable device not found: %s", wideToUtf8(id).c_str());
    return nullptr;
}

} // namespace korvel::platform::linux_backend
