#pragma once
// The upgrade's vocabulary towards a camera: the extension-unit requests of uploads, shell commands and
// upgrade commands, and the shell message the camera's main system runs. UgLink is the seam the upload and
// bootstrap steps talk through; ugLinkFor() gives one over an open device connection.
//
// Callers (the flows) use the free functions below: each takes a UgLink, logs its own failure text and
// returns whether the request went through.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace korvel {

class DeviceConnection;

using UgBlock = std::array<uint8_t, 60>;

// Numbered upgrade commands (byte 0 of ugUpCmd).
enum UgUpCmd : uint8_t {
    UG_UVC_UP_CMD_UBI_FORMAT = 1,
    UG_UVC_UP_CMD_ENTER_UPGRADE = 2,
    UG_UVC_UP_CMD_RENAME_FW = 3,
    UG_UVC_UP_CMD_FREE_SOURCE = 4,
    UG_UVC_UP_CMD_BSPATCH = 5,
    UG_UVC_UP_CMD_SYSCALL = 6,
    UG_UVC_UP_CMD_READ_FILE = 7,
    UG_UVC_UP_CMD_RESET_TRANS_STATE = 8,
    UG_UVC_UP_CMD_PACK_LOG = 9,
};

// State byte of the bspatch and syscall commands.
enum UgCmdRunState : uint8_t { kUgCmdIdle = 0, kUgCmdRunning = 1, kUgCmdDone = 2, kUgCmdFailed = 3 };

// Upload start/stop record, byte 0.
enum UgTransMode : uint8_t { kTransStart = 0, kTransStop = 1, kTransStartDecompress = 4 };

// Upload state record, byte 0.
enum UgTransState : uint8_t {
    kTransIdle = 0,
    kTransReceiving = 1,
    kTransComplete = 2,
    kTransWriteError = 3,
    kTransNoMemory = 4,
};

// Identification texts of transFileMagicGet.
inline constexpr char kMagicFerry[] = "010203.QN";
inline constexpr char kMagicUpdater[] = "010203.QN_upgrade";

inline constexpr size_t kUploadPacketData = 52;
inline constexpr size_t kUploadPathMax = 51;
inline constexpr size_t kShellTextMax = 46;

// The transport: raw 60-byte transfers by request (0 on success) and the shell message.
class UgLink {
public:
    virtual ~UgLink() = default;
    virtual int transFileStart(const UgBlock& block) = 0;   // set, selector 1
    virtual int transFileTransStateGet(UgBlock& block) = 0; // get, selector 1
    virtual int ugSyscall(const UgBlock& block) = 0;        // set, selector 3
    virtual int ugUpCmd(const UgBlock& block) = 0;          // set, selector 5
    virtual int ugUpCmdState(UgBlock& block) = 0;           // get, selector 5
    virtual int transFileMagicGet(UgBlock& block) = 0;      // get, selector 6
    virtual int transFileTrans(const UgBlock& block) = 0;   // set, selector 6
    virtual int ugGetProgramVer(UgBlock& block) = 0;        // get, selector 7
    // The shell message's 48-byte payload, sent at once; 0 on success.
    virtual int sendShellPayload(const uint8_t* payload48) = 0;
};

// Over an open device connection (the extension unit and sendMsgAsyncDirectly). The connection must outlive
// it.
std::unique_ptr<UgLink> ugLinkFor(DeviceConnection& conn);

// ---- records ----
// Start/stop record; false when the camera path is longer than 51 characters.
bool encodeTransStart(UgBlock& block, uint8_t mode, uint32_t fileLen, const std::string& cameraPath);
// Packet `seq` (1-based) with its data and CRC-16.
void encodeTransPacket(UgBlock& block, uint32_t seq, const uint8_t* data, size_t len);

struct TransState {
    uint8_t state = 0;
    uint32_t doneSeq = 0;
    uint32_t fileLen = 0;
    uint16_t packetLen = 0;
    std::string name;
};
TransState decodeTransState(const UgBlock& block);

// Shell message payload: byte 0 = 20, then the text NUL-padded; false when the text exceeds 46 characters.
bool encodeShellPayload(uint8_t* payload48, const std::string& text);

// ---- requests (each logs its own failure text) ----
bool transFileStart(UgLink& link, const UgBlock& block);
bool transFileTransStateGet(UgLink& link, TransState& out);
bool transFileTrans(UgLink& link, const UgBlock& block);
// Shell command text (at most 59 characters), NUL-terminated; the camera does not report its status.
bool ugSyscall(UgLink& link, const std::string& command);
// Upgrade command `code` with its arguments from byte 1.
bool ugUpCmd(UgLink& link, uint8_t code, const uint8_t* args = nullptr, size_t argsLen = 0);
// The state of the last command; false on a failed read or when byte 0 does not echo `code`. `state` gets the
// whole block (byte 1 on is the command's state).
bool ugUpCmdState(UgLink& link, uint8_t code, UgBlock& state);
// The NUL-terminated identification text; empty on failure.
std::string transFileMagicGet(UgLink& link);
// The upgrade program's version; 0 on failure.
uint32_t ugGetProgramVer(UgLink& link);
// Sends a shell command to the camera's main system (no answer); false on a send failure or a text over 46.
bool sendShellMessage(UgLink& link, const std::string& text);

} // namespace korvel
