#pragma once
// Link-management, upgrade and maintenance messages that every link shares: registration and keep-alive on
// the network link, the one-way upgrade helpers, the factory copy and FTP settings, and the log download
// request.
#include <cstdint>
#include <string>

namespace korvel {

class DeviceConnection;

// Shell command texts longer than this are refused.
constexpr size_t kMaxShellCommandLen = 256;
// Paths of the factory copy travel in fields of this size, terminating zero included.
constexpr size_t kCopyPathField = 64;

// Registers the host's address with the camera (network start-up): 0 or -1.
int routeSetRegisterClient(DeviceConnection& conn);
// Keeps the registration alive; `direct` writes at once instead of queueing: 0 or -1.
int routeSetKeepAlive(DeviceConnection& conn, bool direct);

// One-way upgrade helpers; written at once while the loop is paused for an upgrade: 0 or -1.
int ugRequirePrepareLog(DeviceConnection& conn);
int ugRunShellCmd(DeviceConnection& conn, const std::string& command);

int factorySetFtpCfg(DeviceConnection& conn, bool first, bool second, uint8_t value);
int factorySetCopyFile(DeviceConnection& conn, const std::string& src, const std::string& dst, uint8_t value);

// Records the request; the network file-transfer step downloads the log archive to `path`. Returns 0.
int downloadLogFromDevice(DeviceConnection& conn, const std::string& path);

} // namespace korvel
