// The start-up exchange: after the link is open and the loop runs, learn the camera's identity and fix its
// serial number, system type, name and model code.
#include "korvel/device/device_private.h"
#include "korvel/device/identity_queries.h"
#include "korvel/device/product_table.h"
#include "korvel/device/startup_requests.h"
#include "korvel/link/link_messages.h"
#include "korvel/log/log.h"

namespace korvel {

namespace {

// USB and MTP cameras other than product type 3 are named with this prefix followed by their
// serial.
constexpr const char* kUsbNamePrefix = "ZELVIX_Tarn_";

void logLinkInit(DevicePrivate& d) {
    switch (d.mode.load()) {
    case Device::DevModeUvc:
        KLOGD("uvc init %s", d.narrowDevPath().c_str());
        break;
    case Device::DevModeNet:
        KLOGD("net init %s", d.id.devName.c_str());
        break;
    case Device::DevModeMtp:
        KLOGD("mtp init %s", d.narrowDevPath().c_str());
        break;
    default:
        KLOGW("unknown device mode: %d", d.mode.load());
        break;
    }
}

// Product type 3 off the network link names itself and tells its Wi-Fi mode.
std::string askNameAndWifiMode(DevicePrivate& d) {
    // A missing answer gives an empty name; the Wi-Fi mode is stored only when the camera
    // answered.
    Engine& engine = d.conn->engine();
    std::string name = requestDeviceName(engine).value_or(std::string());
    if (const auto wifiMode = requestWifiMode(engine)) d.state.setWifiMode(*wifiMode);
    return name;
}

// Identity steps run in order and the first failure returns false: route registration (network
// only), uuid, version, then the device information.
bool identify(DevicePrivate& d) {
    Engine& engine = d.conn->engine();
    const int mode = d.mode;
    if (mode == Device::DevModeNet && routeSetRegisterClient(*d.conn) != 0) {
        KLOGE("failed to register route table");
        return false;
    }

    d.uuid = getDevUuidR(engine);
    // An all-zero uuid counts as no answer.
    if (isZeroUuid(d.uuid)) {
        KLOGW("failed to get device's uuid");
        return false;
    }
    const std::string uuidHex = uuidText(d.uuid);
    KLOGD("device uuid is: %s", uuidHex.c_str());

    d.version = getDevVersionR(engine);
    if (d.version.empty()) {
        KLOGW("failed to get device's version");
        return false;
    }
    KLOGI("device version is: %s", d.version.c_str());

    Device::DevInfo info = getDevInfoR(engine);
    KLOGD("device info is: %s %s %s %s %s %s %s %d %d", info.productName.c_str(), info.firmwareType.c_str(),
          info.platform.c_str(), info.buildType.c_str(), info.serialNumber.c_str(), info.infoText.c_str(),
          info.infoVersion.c_str(), info.socVersion, info.sysTypeByte);
    d.sysType = devSysTypeFor(info.sysTypeByte, mode);
    std::string serial = identitySerial(info, uuidHex);
    // The information may be what names the product; the link letter depends on it.
    d.setIdentity(info, serial);
    const int type = d.resolveProductType();
    markSerialWithLink(serial, type, mode);
    markSerialWithLink(info.serialNumber, type, mode);
    d.setIdentity(std::move(info), serial);

    // Network cameras keep the name they were found under; product type 3 on USB or MTP asks the
    // camera; all others are named from the prefix and serial.
    if (mode == Device::DevModeNet)
        d.devName = d.id.devName;
    else if (type == ZelvixKiteAir)
        d.devName = askNameAndWifiMode(d);
    else
        d.devName = kUsbNamePrefix + serial;
    KLOGD("device name is: %s", d.devName.c_str());

    d.modelCode = modelCodeOf(type);

    // Product type 3 gets its clock set from the host's, with the UTC offset in hours; on network
    // or MTP its image parameter ranges are also requested.
    if (type == ZelvixKiteAir) {
        const HostClock clock = hostClock();
        d.camera.cameraSetSystemTimeR(clock.seconds, clock.microseconds, clock.utcOffsetHours);
        if (mode == Device::DevModeNet || mode == Device::DevModeMtp) d.camera.cameraGetImageParamRange();
    }
    return true;
}

} // namespace

bool DevicePrivate::startup() {
    // inited is raised before identification and dropped again when it fails, so a failed start-up
    // leaves the device uninitialised.
    inited = true;
    logLinkInit(*this);
    if (!identify(*this)) {
        inited = false;
        return false;
    }
    return true;
}

} // namespace korvel
