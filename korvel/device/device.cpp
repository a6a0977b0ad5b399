/*
 * Implements the public Device object over a DevicePrivate created in the constructor: most
 * methods reach it through d_func() and read its fields, its cached state, a copy of its identity,
 * or its connection's loop and USB link. The network and Wi-Fi getters turn the cached extended
 * status into text, choosing the station or access-point fields by the Wi-Fi mode byte. The
 * destructor takes one of two paths, depending on whether it runs inside one of the loop's own
 * callbacks. setNewFwVer must come before isUpgradeNeeded, because the latter compares the stored
 * version with the new version that was last set.
 */
#include "korvel/Device.h"

#include <cstdio>

#include "korvel/device/device_private.h"
#include "korvel/device/product_table.h"
#include "korvel/log/log.h"

using korvel::DevicePrivate;

namespace {

std::string dotted(const std::array<uint8_t, 4>& ip) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", ip[0], ip[1], ip[2], ip[3]);
    return text;
}

// Formats six bytes as lowercase colon-separated hex, for example "0a:1b:2c:3d:4e:5f". That is 17
// characters, so the buffer of 18 leaves room for the terminator.
std::string macText(const std::array<uint8_t, 6>& mac) {
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4],
                  mac[5]);
    return text;
}

// Values of the extended status's wifiMode byte. The getters below treat any other value as no
// Wi-Fi.
constexpr uint8_t kWifiStation = 1;
constexpr uint8_t kWifiAp = 2;

} // namespace

// A null id gives the private part a default-constructed DeviceId. The private part also gets a
// back-pointer to this object.
Device::Device(DeviceId* id) : d_ptr(new DevicePrivate(this, id ? *id : DeviceId{})) {}

Device::~Device() {
    DevicePrivate* d = d_ptr;
    // Released from one of its own callbacks: the loop thread cannot join itself, so it ends the loop after
    // the callback returns and then releases the private part, which it is still running in.
    if (d->conn->loop().finishOnItsOwn([d] { delete d; })) {
        d->inited = false;
        KLOGD("delete device successfully: %s %d", d->serialNumber().c_str(), d->mode.load());
        return;
    }
    // This is reached only when finishOnItsOwn declined. The private part is closed and then
    // deleted on this thread.
    d->close();
    // The log reads the serial number and mode before the delete on the next line.
    KLOGD("delete device successfully: %s %d", d->serialNumber().c_str(), d->mode.load());
    delete d;
}

bool Device::isInited() const {
    return d_func()->inited;
}

Device::DevMode Device::devMode() const {
    // mode is atomic and holds the enum's value; load() reads it once and the value is cast back.
    return static_cast<DevMode>(d_func()->mode.load());
}

void Device::setDevMode(DevMode mode) {
    d_func()->mode = mode;
}

Device::DevSysType Device::devSysType() const {
    return static_cast<DevSysType>(d_func()->sysType.load());
}

void Device::setDevSysType(DevSysType type) {
    d_func()->sysType = type;
}

ZelvixProductType Device::productType() const {
    // resolveProductType is not const, so this const getter casts the constness away before
    // calling it.
    return static_cast<ZelvixProductType>(const_cast<DevicePrivate*>(d_func())->resolveProductType());
}

std::array<unsigned char, 24> Device::uuid() const {
    return d_func()->uuid;
}

std::string Device::devSn() const {
    return d_func()->serialNumber();
}

std::string Device::devName() const {
    return d_func()->nameCopy();
}

std::string Device::devVersion() const {
    return d_func()->version;
}

std::string Device::devModelCode() const {
    return d_func()->modelCode;
}

Device::DevInfo Device::devInfo() const {
    return d_func()->devInfoCopy();
}

unsigned char Device::socVer() const {
    const int soc = d_func()->devInfoCopy().socVersion;
    // INT_MAX marks an unknown SoC version and becomes 0. Any other value is truncated to a byte,
    // so 300 would read as 44.
    return soc == INT_MAX ? 0 : static_cast<unsigned char>(soc);
}

std::string Device::devIp() const {
    const DeviceId id = d_func()->idCopy();
    // Checks the addresses in a fixed order and returns the first that is not empty: source, then
    // wired, then wireless. With only wirelessIp set, that address is returned; with none set, the
    // result is an empty string.
    for (const std::string* ip : {&id.sourceIp, &id.wiredIp, &id.wirelessIp}) {
        if (!ip->empty()) return *ip;
    }
    return {};
}

std::string Device::devWiredIp() const {
    return dotted(d_func()->state.extendedStatus().wiredIp);
}

std::string Device::devWirelessIp() const {
    // The status is copied once, so both mode checks and the address come from the same snapshot.
    const korvel::ExtendedStatus ext = d_func()->state.extendedStatus();
    if (ext.wifiMode == kWifiStation) return dotted(ext.stationIp);
    if (ext.wifiMode == kWifiAp) return dotted(ext.apIp);
    return "0.0.0.0";
}

std::string Device::devWifiMode() const {
    const uint8_t mode = d_func()->state.extendedStatus().wifiMode;
    // Any mode other than station or access point is reported as the text "null".
    return mode == kWifiStation ? "station" : mode == kWifiAp ? "ap" : "null";
}

std::string Device::devWifiMac() const {
    const korvel::ExtendedStatus ext = d_func()->state.extendedStatus();
    if (ext.wifiMode == kWifiStation) return macText(ext.stationMac);
    if (ext.wifiMode == kWifiAp) return macText(ext.apMac);
    // The text "null" is returned for any mode other than station or access point.
    return "null";
}

std::string Device::devWifiSsid() const {
    return d_func()->idCopy().wifiSsid;
}

std::string Device::devBleMac() const {
    return d_func()->idCopy().bleMac;
}

int Device::devRecordStatus() const {
    return static_cast<int>(d_func()->state.extendedStatus().recordStatus);
}

unsigned Device::devRecordDuration() const {
    return d_func()->state.extendedStatus().recordDuration;
}

int Device::devLiveStreamStatus() const {
    return d_func()->state.liveStreamStatus();
}

int Device::devKcpConnectedCount() const {
    return static_cast<int>(d_func()->state.extendedStatus().kcpConnectedCount);
}

int64_t Device::devCameraUpdateTime() const {
    return d_func()->state.cameraUpdateTimeNs();
}

CameraStatus Device::cameraStatus() const {
    return d_func()->state.cameraStatus();
}

// Unlike cameraStatus(), which returns the cached state, this fills the caller's struct through
// readCameraStatus and returns its int result.
int Device::cameraGetCameraStatusU(CameraStatus& status) {
    return d_func()->readCameraStatus(status);
}

bool Device::getDevPosChangedFlag() const {
    return d_func()->state.posChanged;
}

// The flag is only changed when a caller calls this. Nothing here clears it after it is read.
void Device::setDevPosChangedFlag(bool changed) {
    d_func()->state.posChanged = changed;
}

std::wstring Device::videoDevPath() const {
    // Reads id directly, whereas devIp and devWifiSsid work on idCopy().
    return d_func()->id.videoDevPath;
}

std::wstring Device::videoFriendlyName() const {
    return d_func()->id.videoFriendlyName;
}
// The link's pairing result once it found the microphone, else what the finder knew.
std::wstring Device::audioDevPath() const {
    const auto audio = d_func()->conn->links().usb.pairedAudio();
    return audio ? audio->devicePath : d_func()->id.audioDevPath;
}

std::wstring Device::audioFriendlyName() const {
    const auto audio = d_func()->conn->links().usb.pairedAudio();
    return audio ? audio->friendlyName : d_func()->id.audioFriendlyName;
}

std::vector<Device::VideoFormatInfo> Device::videoFormatInfo() {
    std::vector<VideoFormatInfo> out;
    // Copies each internal format field by field, in the public struct's order: width, height,
    // maximum rate, minimum rate, code. No formats give an empty vector.
    for (const korvel::VideoFormatInfo& f : d_func()->conn->links().usb.videoFormatInfo())
        out.push_back({f.width, f.height, f.maxFrameRate, f.minFrameRate, f.formatCode});
    return out;
}

void Device::setNewFwVer(std::string version) {
    d_func()->newFwVersion = std::move(version);
}

int Device::isUpgradeNeeded() {
    DevicePrivate* d = d_func();
    // The result is kept in upgradeNeededState as well as returned.
    d->upgradeNeededState = korvel::upgradeNeeded(d->version, d->newFwVersion);
    return d->upgradeNeededState;
}

bool Device::isValidDevInfo(const std::string& name, const std::string& firmwareType,
                            const std::string& platform) {
    // Uses only its arguments, not this device's state.
    return korvel::isValidDevInfo(name, firmwareType, platform);
}

bool Device::is4K() const {
    const DevInfo info = d_func()->devInfoCopy();
    return korvel::is4K(info.productName, info.platform);
}

int Device::stateCnt() const {
    return d_func()->conn->loop().stateCnt();
}

void Device::nextRefreshDevStatus(int count) {
    d_func()->conn->loop().nextRefreshDevStatus(count);
}

void Device::setDevStatusCallbackFunc(StatusCallback fn, void* user) {
    // user is stored together with fn. enableDevStatusCallback gates whether the state passes
    // status on.
    d_func()->state.setStatusCallback(std::move(fn), user);
}

void Device::setDevEventNotifyCallbackFunc(EventNotifyCallback fn, void* user) {
    d_func()->state.setEventCallback(std::move(fn), user);
}

void Device::enableDevStatusCallback(bool enable) {
    d_func()->state.setGate(enable);
}
