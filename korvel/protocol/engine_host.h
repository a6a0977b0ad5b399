#pragma once
// What the request engine and its loop thread need from the device they serve. The device object implements
// it; tests implement it with a few fields.
#include <cstdint>
#include <string>

#include "korvel/protocol/dev_msg.h"

namespace korvel {

// DevSysType values the loop cares about.
constexpr int kSysTypeMain = 1;

class EngineHost {
public:
    virtual ~EngineHost() = default;

    // The link mode (kLinkUsbVideo, kLinkNetwork, kLinkMtp) and the protocol version frames are built with.
    virtual uint32_t devMode() const = 0;
    virtual uint32_t protoVer() const = 0;

    // A decoded message of frame type 1, with the wire numbers it arrived with. Runs on the loop thread with
    // the queue mutex held.
    virtual void onUnsolicited(const DevMsg& msg) = 0;

    // Loop thread hooks. The status poll runs every 2 s while devSysType() is kSysTypeMain. The file-transfer
    // steps (extension unit, network) run before the receive step once per 20 ms at most: every 20 ms while
    // fileTransferPending() says a transfer has work to do, else when the loop wakes for other work; whoever
    // makes one pending wakes the loop (LoopThread::wake).
    virtual int devSysType() const { return 0; }
    virtual void fileTransferSteps() {}
    virtual bool fileTransferPending() const { return false; }
    virtual void statusPollStep() {}
    // The USB link was reopened in place: the device handle changed.
    virtual void usbReopened() {}

    // The serial number, for log lines.
    virtual std::string devSn() const { return {}; }
};

} // namespace korvel
