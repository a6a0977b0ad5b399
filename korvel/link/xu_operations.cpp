/*
 * Routes extension-unit transfers of a device connection to its USB video link under named
 * selectors. uvcExtGet and uvcExtSet refuse with -1 unless the connection is in USB video mode,
 * then pass to the link's xuGet and xuSet. The named wrappers log any failure under their own name
 * and either turn the result into a bool or return the int as it is. ugGetProgramVer reads the
 * program version over the video link or the MTP link, giving 0 on any failure.
 */
#include "korvel/link/xu_operations.h"

#include <vector>

#include "korvel/base/bytes.h"
#include "korvel/log/log.h"
#include "korvel/protocol/device_connection.h"

namespace korvel {
namespace {

// The named transfer's result, logging its failure under its name.
int named(const char* name, int ret) {
    // The result passes through unchanged, so callers can still compare it with 0.
    if (ret != 0) KLOGE("%s failed", name);
    return ret;
}

} // namespace

int uvcExtGet(DeviceConnection& conn, uint8_t selector, uint8_t* block60) {
    // The mode is checked on every call, so a connection that leaves USB video mode fails from its
    // next transfer on.
    if (conn.devMode() != kLinkUsbVideo) {
        KLOGE("uvcExtGet not in uvc mode: %d", conn.devMode());
        return -1;
    }
    return conn.links().usb.xuGet(selector, block60);
}

int uvcExtSet(DeviceConnection& conn, uint8_t selector, const uint8_t* block60) {
    if (conn.devMode() != kLinkUsbVideo) {
        KLOGE("uvcExtSet not in uvc mode: %d", conn.devMode());
        return -1;
    }
    return conn.links().usb.xuSet(selector, block60);
}

bool transFileMagicGet(DeviceConnection& conn, uint8_t* block60) {
    // Magic reads and file-transfer writes share selector 6; the transfer state and transFileStart
    // use selector 1.
    return named("transFileMagicGet", uvcExtGet(conn, kXuControl, block60)) == 0;
}

bool transFileStart(DeviceConnection& conn, const uint8_t* block60) {
    return named("transFileStart", uvcExtSet(conn, kXuFileTransState, block60)) == 0;
}

int transFileTrans(DeviceConnection& conn, const uint8_t* block60) {
    return named("transFileTrans", uvcExtSet(conn, kXuControl, block60));
}

int transFileTransStateGet(DeviceConnection& conn, uint8_t* block60) {
    return named("transFileTransStateGet", uvcExtGet(conn, kXuFileTransState, block60));
}

bool ugSyscall(DeviceConnection& conn, const uint8_t* block60) {
    return named("ugSyscall", uvcExtSet(conn, kXuUpload, block60)) == 0;
}

bool ugUpCmd(DeviceConnection& conn, const uint8_t* block60) {
    return named("ugUpCmd", uvcExtSet(conn, kXuUpgradeCmd, block60)) == 0;
}

bool ugUpCmdState(DeviceConnection& conn, uint8_t* block60) {
    return named("ugUpCmdState", uvcExtGet(conn, kXuUpgradeCmd, block60)) == 0;
}

bool fileDownloadReq(DeviceConnection& conn, const uint8_t* block60) {
    return named("fileDownloadReq", uvcExtSet(conn, kXuDownload, block60)) == 0;
}

bool fileDownloadStateGet(DeviceConnection& conn, uint8_t* block60) {
    return named("fileDownloadStateGet", uvcExtGet(conn, kXuDownload, block60)) == 0;
}

uint32_t ugGetProgramVer(DeviceConnection& conn) {
    switch (conn.devMode()) {
    case kLinkUsbVideo: {
        uint8_t block[kUsbMaxFrame] = {};
        if (named("ugGetProgramVer", uvcExtGet(conn, kXuPreset, block)) != 0) return 0;
        // The version is the little-endian value in bytes 0-3; a version of 0 cannot be told from
        // a failure.
        return getLe32(block);
    }
    case kLinkMtp: {
        std::vector<uint8_t> answer;
        // An answer shorter than 4 bytes counts as a failure.
        if (conn.links().mtp.query(kMtpQueryUpgradeProgramVersion, answer) != 0 || answer.size() < 4) {
            KLOGE("ugGetProgramVer failed");
            return 0;
        }
        return getLe32(answer.data());
    }
    default:
        // Any other mode gives 0 without logging.
        return 0;
    }
}

} // namespace korvel
