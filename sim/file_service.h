#pragma once
// A part of the camera's firmware that acts on commands besides storing them: its log archive and FTP
// service. The camera hands it every command it accepted by length, with the camera's lock held, so a
// service must never call back into the camera.
#include <cstdint>
#include <vector>

#include "sim/wire_commands.h"

namespace camsim {

class FileService {
public:
    virtual ~FileService() = default;
    // False when the camera refuses the command (it is then neither answered as done nor stored); commands
    // the service does not know are true.
    virtual bool take(Command command, const std::vector<uint8_t>& payload) = 0;
};

} // namespace camsim
