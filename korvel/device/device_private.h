#pragma once
// The state behind a Device: identity learnt at start-up, the finder's record, local resource paths, the
// caches and callbacks of DeviceState, and the connection (links, request engine, loop thread) it serves as
// the engine's host.
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "korvel/Device.h"
#include "korvel/commands/ai_commands.h"
#include "korvel/commands/camera_commands.h"
#include "korvel/commands/gimbal_commands.h"
#include "korvel/commands/system_commands.h"
#include "korvel/commands/uvc_protocol.h"
#include "korvel/device/device_command_target.h"
#include "korvel/device/device_state.h"
#include "korvel/device/identity.h"
#include "korvel/device/network_file_step.h"
#include "korvel/device/resource_transfer.h"
#include "korvel/device/status_dispatch.h"
#include "korvel/protocol/device_connection.h"
#include "korvel/protocol/engine_host.h"

namespace korvel {

class DevicePrivate : public EngineHost {
public:
    DevicePrivate(Device* q, const DeviceId& id);
    ~DevicePrivate() override;
    DevicePrivate(const DevicePrivate&) = delete;
    DevicePrivate& operator=(const DevicePrivate&) = delete;

    // Opens the link of the device's mode and starts the loop thread: 0 or -1.
    int open();
    // The start-up exchange (identity, serial number, name, model code): true on success; `inited` follows
    // it.
    bool startup();
    // Stops and joins the loop thread, empties the pending queue and clears `inited`. Refused with a
    // resource-deadlock system error on the loop thread itself.
    void close();

    // The stored product type, derived from the device information while it is unknown.
    int resolveProductType();
    // Identity the loop thread also reads (log lines, the product type), set and copied under one lock.
    void setIdentity(Device::DevInfo info, std::string serial);
    std::string serialNumber() const;
    // Name and finder's record as the network scan refreshes them while the device is in use.
    std::string nameCopy() const;
    void setName(std::string name);
    DeviceId idCopy() const;
    void updateId(const std::function<void(DeviceId&)>& update);
    Device::DevInfo devInfoCopy() const;
    // The device path as 8-bit text (filled on first use).
    const std::string& narrowDevPath();

    // The camera's status: the extension unit's block on the USB link, one message of the MTP channel
    // (handled like any received frame), the cache on the network link. 0 or -1.
    int readCameraStatus(CameraStatus& status);

    // ---- EngineHost ----
    uint32_t devMode() const override { return static_cast<uint32_t>(mode.load()); }
    uint32_t protoVer() const override { return static_cast<uint32_t>(protoVersion); }
    void onUnsolicited(const DevMsg& msg) override;
    int devSysType() const override { return sysType.load(); }
    void statusPollStep() override;
    void fileTransferSteps() override;
    bool fileTransferPending() const override;
    void usbReopened() override;
    std::string devSn() const override { return serialNumber(); }

    Device* const q;
    std::atomic<bool> inited{false};
    std::atomic<int> mode;

    // Identity, written by the start-up exchange before the device is listed. `info` and `serial` are also
    // read on the loop thread: use the locked functions above while the loop runs.
    mutable std::mutex identityMutex;
    std::string devName;
    Uuid uuid{};
    std::string version;
    std::string newFwVersion;
    std::string modelCode;
    Device::DevInfo info;
    std::string serial;
    std::atomic<int> sysType{Device::DevSysTypeUnknown};

    DeviceId id;

    int upgradeNeededState = -1;
    // Resource paths, file callbacks and the resource step (file_transfer_steps.cpp runs it).
    ResourceTransfer resources;
    // Loop thread only.
    NetworkFileStep networkFiles;

    std::atomic<int> productType;
    int protoVersion = 0;

    DeviceState state;
    std::unique_ptr<DeviceConnection> conn;
    // The command API over this device: the standard controls of the open USB camera (with the range table)
    // and the camera operations the start-up exchange uses.
    UvcProtocol uvc;
    DeviceCommandTarget commandTarget{*this};
    CameraCommands camera{commandTarget};
    AiCommands ai{commandTarget};
    GimbalCommands gimbal{commandTarget};
    SystemCommands system{commandTarget};

private:
    DispatchTarget dispatchTarget();
    // Points the standard controls at the link's open USB device.
    void attachStandardControls();
    // The USB camera the standard controls use; held so that it outlives a reopen of the link.
    std::shared_ptr<platform::UvcDevice> uvcDevice_;
    std::vector<std::shared_ptr<platform::UvcDevice>> retiredUvcDevices_;
};

// Internal access to a Device's private part (the registry and the upgrade flow use it).
struct DeviceInternals {
    static DevicePrivate* of(Device& device) { return device.d_func(); }
    static const DevicePrivate* of(const Device& device) { return device.d_func(); }
};

} // namespace korvel
