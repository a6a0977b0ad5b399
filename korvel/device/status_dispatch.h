#pragma once
// Routes the camera's unsolicited messages (frame type 1), in logical command set and id, to their handlers,
// and handles the answer to the event query.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "korvel/device/device_state.h"
#include "korvel/protocol/dev_msg.h"
#include "korvel/protocol/loop_thread.h"

namespace korvel {

// Logical (set, id) pairs of the messages handled here.
namespace unsolicited {
constexpr int kSetCamera = 1;
constexpr int kApStatus = 11;
constexpr int kNewFile = 13;
constexpr int kLiveStream = 39;
constexpr int kStatus = 120;
constexpr int kEvent = 121;
constexpr int kWarning = 122;
constexpr int kError = 123;
constexpr int kEventQuery = 124;
constexpr int kSetAi = 3;
constexpr int kAiReport = 2;
constexpr int kAiStatus = 16;
constexpr int kPositionChanged = 84;
constexpr int kPositionChangedToo = 96;
constexpr int kSetRoute = 6;
constexpr int kDisconnect = 1;
constexpr int kHeartbeatReply = 3;
constexpr int kConnectionEvent = 6;
} // namespace unsolicited

// What the handlers need to know of the device besides its state.
struct DispatchTarget {
    DeviceState& state;
    int productType;
    std::string serialNumber;                   // for the disconnect log line
    std::function<void(int)> setHeartbeatTicks; // the loop counts them; may be empty
};

// The unsolicited message entry: translates the decoded message's wire set and id to logical values by its
// protocol version and dispatches it.
void onUnsolicitedMessage(const DispatchTarget& target, const DevMsg& msg);

// `payload` is the message's payload after the result byte. Unknown pairs are ignored.
void dispatchUnsolicited(const DispatchTarget& target, int logicalSet, int logicalId, const uint8_t* payload,
                         size_t len);

// The event query's callback block: [result][payload]; the result is the payload length or a failure code.
void handleEventQueryAnswer(DeviceState& state, const uint8_t* block);

} // namespace korvel
