#pragma once
// The command API's view of a device: its sends go to the device's request engine, its extension-unit
// transfers to the USB link, its caches to the device state.
#include "korvel/commands/command_target.h"
#include "korvel/protocol/dev_msg.h"

namespace korvel {

class DevicePrivate;

class DeviceCommandTarget : public CommandTarget {
public:
    explicit DeviceCommandTarget(DevicePrivate& device) : d_(device) {}

    int devMode() const override;
    int productType() override;
    int protoVer() const override;
    bool upgradePaused() const override;

    int sendMsgAsync(const CommandRequest& request, bool needAck) override;
    uint8_t sendMsgSync(const CommandRequest& request, uint8_t* answer, int timeoutSec) override;
    int sendMsgAsyncCallback(const CommandRequest& request, UserCallback callback, void* context,
                             ParseCallback parse, size_t recordSize) override;
    int sendMsgAsyncDirectly(const CommandRequest& request) override;

    int uvcExtGet(int control, uint8_t* block, int length) override;
    int uvcExtSet(int control, const uint8_t* block, int length) override;

    UvcProtocol& uvc() override;
    CommandCache commandCache() const override;
    void editCommandCache(const std::function<void(CommandCache&)>& edit) override;
    uint8_t cameraStatusByte(size_t index) const override;
    void setPendingUpload(std::string path) override;

private:
    // The request as a message record; false (logged) when its payload does not fit.
    bool message(const CommandRequest& request, DevMsg& msg) const;

    DevicePrivate& d_;
};

} // namespace korvel
