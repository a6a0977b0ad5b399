#pragma once
// How long each setter's payload is on this camera, by protocol version. A setter whose payload has another
// length is refused: the camera would read past it or ignore what it does not expect.
#include <cstddef>
#include <optional>

#include "sim/wire_commands.h"

namespace camsim {

// The payload length the camera takes for this setter; empty for commands whose length varies (texts,
// preset forms checked by their own readers) or that are not setters.
std::optional<size_t> setterPayloadLength(Command command, bool v3);

} // namespace camsim
