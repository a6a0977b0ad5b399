#pragma once
// Everything one device needs to talk to its camera: the links, the request engine with its pending queue and
// the loop thread. The device object owns one and supplies the EngineHost.
#include <cstdint>

#include "korvel/link/file_requests.h"
#include "korvel/link/links.h"
#include "korvel/protocol/engine.h"
#include "korvel/protocol/engine_host.h"
#include "korvel/protocol/loop_thread.h"

namespace korvel {

class DeviceConnection {
public:
    DeviceConnection(EngineHost& host, const LinkTarget& target);
    // Closes. Must not run on the loop thread (see close()).
    ~DeviceConnection();
    DeviceConnection(const DeviceConnection&) = delete;
    DeviceConnection& operator=(const DeviceConnection&) = delete;

    // Opens the link of the host's mode and starts the loop thread: 0 or -1. The loop thread's start may
    // throw std::system_error.
    int open();
    int openUvc();
    int openNet();
    int openMtp();
    // The USB link's in-place reopen after repeated "device not connected" reads: under the queue mutex, like
    // the open, and followed by the host's usbReopened.
    int reopenUvc();
    // Stops and joins the loop thread and empties the pending queue. On the loop thread itself it throws
    // std::system_error (resource deadlock) and changes nothing.
    void close();

    uint32_t devMode() const { return host_.devMode(); }
    EngineHost& host() { return host_; }
    Links& links() { return links_; }
    Engine& engine() { return engine_; }
    LoopThread& loop() { return loop_; }
    TransferRequest& logDownload() { return fileRequests_.logDownload(); }
    // A host file for the camera's storage (uploadFileToAppSd).
    TransferRequest& appSdUpload() { return fileRequests_.appSdUpload(); }
    // Every pending file transfer, the resource requests included, under one lock.
    FileRequests& fileRequests() { return fileRequests_; }

private:
    EngineHost& host_;
    const LinkTarget target_;
    Links links_;
    Engine engine_;
    LoopThread loop_;
    FileRequests fileRequests_;
};

} // namespace korvel
