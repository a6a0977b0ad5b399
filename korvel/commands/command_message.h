#pragma once
// Turns an operation's request into the message record the engine encodes.
#include "korvel/commands/command_row.h"
#include "korvel/protocol/dev_msg.h"

namespace korvel {

// False when the payload does not fit the record.
bool fillDevMsg(const CommandRequest& request, uint32_t protoVer, uint32_t deviceLinkMode, DevMsg& msg);

} // namespace korvel
