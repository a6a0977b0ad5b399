#pragma once
// Extension-unit transfers as other parts of the library call them: each checks that the device is on the USB
// video link first, and the named ones log their own failure text.
#include <cstdint>

namespace korvel {

class DeviceConnection;

// 60-byte transfer on a selector: 0, or -1 off the USB video link or on failure.
int uvcExtGet(DeviceConnection& conn, uint8_t selector, uint8_t* block60);
int uvcExtSet(DeviceConnection& conn, uint8_t selector, const uint8_t* block60);

// File transfer blocks.
bool transFileMagicGet(DeviceConnection& conn, uint8_t* block60);
bool transFileStart(DeviceConnection& conn, const uint8_t* block60);
int transFileTrans(DeviceConnection& conn, const uint8_t* block60);
int transFileTransStateGet(DeviceConnection& conn, uint8_t* block60);

// Upgrade blocks.
bool ugSyscall(DeviceConnection& conn, const uint8_t* block60);
bool ugUpCmd(DeviceConnection& conn, const uint8_t* block60);
bool ugUpCmdState(DeviceConnection& conn, uint8_t* block60);
// Video-frame download blocks (selector 4): the request and the sender's state.
bool fileDownloadReq(DeviceConnection& conn, const uint8_t* block60);
bool fileDownloadStateGet(DeviceConnection& conn, uint8_t* block60);
// The upgrade program's version; 0 when unknown (always on the network link).
uint32_t ugGetProgramVer(DeviceConnection& conn);

} // namespace korvel
