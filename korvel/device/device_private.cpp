#include "korvel/device/device_private.h"

#include "korvel/base/wide_text.h"
#include "korvel/device/product_table.h"
#include "korvel/device/status_dispatch.h"
#include "korvel/log/log.h"

namespace korvel {

namespace {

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

DevicePrivate::DevicePrivate(Device* owner, const DeviceId& finderId)
    : q(owner), mode(finderId.mode), id(finderId),
      productType(productTypeFromPathOrCode(finderId.videoDevPath, finderId.productCode)),
      protoVersion(protocolVersionOf(productType)),
      conn(std::make_unique<DeviceConnection>(*this, linkTargetOf(finderId))) {
    if (!id.audioDevPath.empty()) conn->links().usb.setPairedAudio({id.audioFriendlyName, id.audioDevPath});
}

DevicePrivate::~DevicePrivate() {
    close();
    KLOGD("delete device p successfully: %s %d", serial.c_str(), mode.load());
    uvc.attach(nullptr, {});
    conn.reset();
}

int DevicePrivate::open() {
    return conn->open();
}

void DevicePrivate::close() {
    conn->close();
    inited = false;
}

int DevicePrivate::resolveProductType() {
    int type = productType;
    if (type != ZelvixUnknown) return type;
    type = productTypeFromInfo(info.productName, info.platform);
    productType = type;
    return type;
}

const std::string& DevicePrivate::narrowDevPath() {
    if (id.narrowDevPath.empty() && !id.videoDevPath.empty()) id.narrowDevPath = wideToUtf8(id.videoDevPath);
    return id.narrowDevPath;
}

DispatchTarget DevicePrivate::dispatchTarget() {
    return DispatchTarget{state, resolveProductType(), serial,
                          [this](int ticks) { conn->loop().setHeartbeatTicks(ticks); }};
}

void DevicePrivate::onUnsolicited(const DevMsg& msg) {
    onUnsolicitedMessage(dispatchTarget(), msg);
}

} // namespace korvel
