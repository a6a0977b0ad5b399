#pragma once
// What the typed operations need from their device. DevicePrivate implements it over the request engine and
// the links; tests implement it with fakes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "korvel/commands/command_cache.h"
#include "korvel/commands/command_row.h"

namespace korvel {

class UvcProtocol;

// Link modes as Device::DevMode numbers them.
constexpr int kModeUsb = 0;
constexpr int kModeNet = 1;
constexpr int kModeMtp = 2;

constexpr int kAnswerBufferSize = 1024;

class CommandTarget {
public:
    // Called on the loop thread with (context, block): block[0] is the result byte, the parsed record
    // follows.
    using UserCallback = std::function<void(void*, const void*)>;
    // Writes the record parsed from an answer payload of `result` bytes to `record` (unaligned memory).
    using ParseCallback = std::function<void(const uint8_t* payload, void* record, uint8_t result)>;

    virtual ~CommandTarget() = default;

    virtual int devMode() const = 0;
    virtual int productType() = 0;
    virtual int protoVer() const = 0;
    virtual bool upgradePaused() const = 0;

    // The engine's sends (results as the engine defines them).
    virtual int sendMsgAsync(const CommandRequest& request, bool needAck) = 0;
    // `answer` holds kAnswerBufferSize bytes.
    virtual uint8_t sendMsgSync(const CommandRequest& request, uint8_t* answer, int timeoutSec) = 0;
    virtual int sendMsgAsyncCallback(const CommandRequest& request, UserCallback callback, void* context,
                                     ParseCallback parse, size_t recordSize) = 0;
    virtual int sendMsgAsyncDirectly(const CommandRequest& request) = 0;

    // 60-byte extension-unit transfers; refused with "uvcExt... not in uvc mode: %d" off the USB link.
    virtual int uvcExtGet(int control, uint8_t* block, int length) = 0;
    virtual int uvcExtSet(int control, const uint8_t* block, int length) = 0;

    virtual UvcProtocol& uvc() = 0;
    // A snapshot of the cached values: the loop thread writes them while application threads read.
    virtual CommandCache commandCache() const = 0;
    // Changes the cached values under the same lock the loop thread writes them with.
    virtual void editCommandCache(const std::function<void(CommandCache&)>& edit) = 0;
    // A byte of the cached camera status block (0 past its end).
    virtual uint8_t cameraStatusByte(size_t index) const = 0;

    // Stores the path of a host file for the loop's network upload (replacing one still pending) and raises
    // the pending-upload flag that the upload clears.
    virtual void setPendingUpload(std::string path) = 0;
};

} // namespace korvel
