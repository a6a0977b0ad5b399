#include "korvel/device/device_private.h"

#include "korvel/base/text.h"
#include "korvel/device/product_table.h"
#include "korvel/log/log.h"

namespace korvel {

DevicePrivate::DevicePrivate(Device* owner, const DeviceId& finderId)
    : q(owner), mode(finderId.mode), id(finderId),
      productType(productTypeFromPathOrCode(finderId.videoDevPath, finderId.productCode)) {
    protoVer = protocolVersionOf(productType);
}

DevicePrivate::~DevicePrivate() {
    close();
    KLOGD("delete device p successfully: %s %d", serial.c_str(), mode.load());
}

void DevicePrivate::close() {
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
    if (id.narrowDevPath.empty() && !id.videoDevPath.empty()) id.narrowDevPath = toNarrow(id.videoDevPath);
    return id.narrowDevPath;
}

} // namespace korvel
