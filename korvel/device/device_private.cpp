/*
 * Builds and runs the private state behind a Device. The constructor derives the product type and
 * protocol version from the finder's record and creates the connection toward that record's paths
 * and addresses. open() starts the connection and, in UVC mode, points the standard controls at
 * the USB camera. The destructor closes first, then detaches the controls and releases the
 * connection. Identity shared with the loop thread is guarded by identityMutex, and unsolicited
 * messages are forwarded to status dispatch.
 */
#include "korvel/device/device_private.h"

#include "korvel/base/wide_text.h"
#include "korvel/device/product_table.h"
#include "korvel/device/status_dispatch.h"
#include "korvel/log/log.h"

namespace korvel {

namespace {

// Only the video path and name and the three IP addresses are copied. The audio device is paired
// separately by the constructor.
LinkTarget linkTargetOf(const DeviceId& id) {
    LinkTarget target;
    target.videoDevicePath = id.videoDevPath;
    target.videoFriendlyName = id.videoFriendlyName;
    target.sourceIp = id.sourceIp;
    target.wiredIp = id.wiredIp;
    target.wirelessIp = id.wirelessIp;
    return target;
}

} // namespace

// protoVersion is computed from productType, which is initialised first because it is declared
// earlier in the class.
DevicePrivate::DevicePrivate(Device* owner, const DeviceId& finderId)
    : q(owner), mode(finderId.mode), id(finderId),
      productType(productTypeFromPathOrCode(finderId.videoDevPath, finderId.productCode)),
      protoVersion(protocolVersionOf(productType)),
      conn(std::make_unique<DeviceConnection>(*this, linkTargetOf(finderId))) {
    // The audio device is paired only when the finder reported an audio path.
    if (!id.audioDevPath.empty()) conn->links().usb.setPairedAudio({id.audioFriendlyName, id.audioDevPath});
}

DevicePrivate::~DevicePrivate() {
    // Closing first stops the loop thread before the controls are detached. Resetting conn
    // explicitly destroys the connection while every other member still exists.
    close();
    KLOGD("delete device p successfully: %s %d", serialNumber().c_str(), mode.load());
    uvc.attach(nullptr, {});
    conn.reset();
}

int DevicePrivate::open() {
    const int ret = conn->open();
    // Controls are attached only after a successful open in UVC mode. Other modes leave uvc
    // unattached.
    if (ret == 0 && mode == Device::DevModeUvc) attachStandardControls();
    return ret;
}

void DevicePrivate::attachStandardControls() {
    // The link logged any control interface it could not reach; the command API takes what is there. A
    // control call may still be running on the handle it replaces: that one is kept alive.
    if (uvcDevice_) retiredUvcDevices_.push_back(std::move(uvcDevice_));
    uvcDevice_ = conn->links().usb.device();
    uvc.attach(uvcDevice_.get(), narrowDevPath());
    uvc.acquireVideoProcNode();
    uvc.acquireAmVideoProcAmp();
    uvc.acquireCameraTerminalNode();
    uvc.acquireAmCameraControl();
}

void DevicePrivate::usbReopened() {
    // The old handle belongs to the released device: the standard controls move to the new one.
    attachStandardControls();
}

void DevicePrivate::close() {
    conn->close();
    inited = false;
}

int DevicePrivate::resolveProductType() {
    int type = productType;
    // Once the type is known it is returned without taking identityMutex. Only the unknown case
    // locks to read info and then stores the result.
    if (type != ZelvixUnknown) return type;
    std::lock_guard<std::mutex> lock(identityMutex);
    type = productTypeFromInfo(info.productName, info.platform);
    productType = type;
    return type;
}

void DevicePrivate::setIdentity(Device::DevInfo newInfo, std::string newSerial) {
    std::lock_guard<std::mutex> lock(identityMutex);
    info = std::move(newInfo);
    serial = std::move(newSerial);
}

std::string DevicePrivate::serialNumber() const {
    std::lock_guard<std::mutex> lock(identityMutex);
    return serial;
}

std::string DevicePrivate::nameCopy() const {
    std::lock_guard<std::mutex> lock(identityMutex);
    return devName;
}

void DevicePrivate::setName(std::string name) {
    std::lock_guard<std::mutex> lock(identityMutex);
    devName = std::move(name);
}

DeviceId DevicePrivate::idCopy() const {
    std::lock_guard<std::mutex> lock(identityMutex);
    return id;
}

void DevicePrivate::updateId(const std::function<void(DeviceId&)>& update) {
    std::lock_guard<std::mutex> lock(identityMutex);
    update(id);
}

Device::DevInfo DevicePrivate::devInfoCopy() const {
    std::lock_guard<std::mutex> lock(identityMutex);
    return info;
}

const std::string& DevicePrivate::narrowDevPath() {
    // The conversion is cached in id on the first call. An empty video path leaves the result
    // empty.
    if (id.narrowDevPath.empty() && !id.videoDevPath.empty()) id.narrowDevPath = wideToUtf8(id.videoDevPath);
    return id.narrowDevPath;
}

DispatchTarget DevicePrivate::dispatchTarget() {
    // A fresh target is built per message, resolving the product type and copying the serial each
    // time. The heartbeat lambda captures this, so it must not run after this object is destroyed.
    return DispatchTarget{state, resolveProductType(), serialNumber(),
                          [this](int ticks) { conn->loop().setHeartbeatTicks(ticks); }};
}

bool DevicePrivate::fileTransferPending() const {
    return conn->fileRequests().anyPending();
}

void DevicePrivate::onUnsolicited(const DevMsg& msg) {
    onUnsolicitedMessage(dispatchTarget(), msg);
}

} // namespace korvel
