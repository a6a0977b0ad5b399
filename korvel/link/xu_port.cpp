/*
 * Adapts a DeviceConnection to the extension-unit port: get and set forward to its 60-byte
 * transfers, and stopping is true once the connection's loop stops running.
 */
#include "korvel/link/xu_file_transfer.h"
#include "korvel/link/xu_operations.h"
#include "korvel/protocol/device_connection.h"

namespace korvel {

int ConnectionXuPort::get(uint8_t selector, uint8_t* block60) {
    return uvcExtGet(conn_, selector, block60);
}

int ConnectionXuPort::set(uint8_t selector, const uint8_t* block60) {
    return uvcExtSet(conn_, selector, block60);
}

bool ConnectionXuPort::stopping() const {
    return !conn_.loop().isRunning();
}

} // namespace korvel
