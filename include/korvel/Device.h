#pragma once
// One camera reached over one link: its identity, its state and (in later headers' sections) its operations.
#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "korvel/DeviceRecords.h"
#include "korvel/Export.h"

namespace korvel {
class DevicePrivate;
struct DeviceInternals;
} // namespace korvel

// Product types; 2, 3 and 7 speak the V3 frame, the others the V2 frame.
enum ZelvixProductType : int {
    ZelvixWren2P = 0,
    ZelvixWren2P4K = 1,
    ZelvixWren2 = 2,
    ZelvixKiteAir = 3,
    ZelvixLark = 4,
    ZelvixLark4K = 5,
    ZelvixOx1P = 6,
    ZelvixLinkbox = 7,
    ZelvixUnknown = 8,
};

// What a finder knows of a camera before it is opened; copied whole into the device.
struct DeviceId {
    std::wstring videoFriendlyName;
    std::wstring videoDevPath; // empty for network cameras
    std::string narrowDevPath; // the device path as 8-bit text, filled on first use
    std::wstring audioFriendlyName;
    std::wstring audioDevPath;
    std::string wiredIp;
    std::string wirelessIp;
    std::string sourceIp; // where the announcement came from
    std::string devName;
    std::string wifiMode;
    std::string wifiMac;
    std::string wifiSsid;
    std::string bleMac;
    int productCode = ZelvixUnknown; // product type of cameras without a device path
    int mode = 0;                    // Device::DevMode of the link
};

// The camera's 61-byte status block. On the USB link the first 60 bytes are the camera's own block; on the
// network and MTP links the library fills it from status messages.
union CameraStatus {
    unsigned char data[61];
};
static_assert(sizeof(CameraStatus) == 61, "the status block is 61 bytes");

class KORVEL_EXPORT Device {
public:
    enum DevMode : int { DevModeUvc = 0, DevModeNet = 1, DevModeMtp = 2 };
    // Which system the camera runs: 1 its main system, 2 its upgrade system, 0 not known.
    enum DevSysType : int { DevSysTypeUnknown = 0, DevSysTypeMain = 1, DevSysTypeUpgrade = 2 };
    // Resource transfers, one bit each; slot k of a group is the group's lowest bit shifted by k.
    enum FileType : unsigned {
        FileDownloadThumb0 = 0x1,
        FileDownloadThumb1 = 0x2,
        FileDownloadThumb2 = 0x4,
        FileDownloadThumb3 = 0x8,
        FileDownloadImage0 = 0x10,
        FileDownloadImage1 = 0x20,
        FileDownloadImage2 = 0x40,
        FileDownloadImage3 = 0x80,
        FileUploadImage0 = 0x100,
        FileUploadImage1 = 0x200,
        FileUploadImage2 = 0x400,
        FileUploadImage3 = 0x800,
        FileDownloadVideo0 = 0x1000,
        FileDownloadVideo1 = 0x2000,
        FileDownloadVideo2 = 0x4000,
        FileDownloadVideo3 = 0x8000,
        FileUploadVideo0 = 0x10000,
        FileUploadVideo1 = 0x20000,
        FileUploadVideo2 = 0x40000,
        FileUploadVideo3 = 0x80000,
    };
    static constexpr unsigned kResMaxNum = 4;

    struct DevInfo {
        std::string productName;
        std::string firmwareType;
        std::string platform;
        std::string buildType;
        std::string infoVersion;
        std::string infoText;
        int sysTypeByte = 0;
        int socVersion = INT_MAX; // INT_MAX: not reported
        std::string serialNumber;
    };

    struct VideoFormatInfo {
        int width = 0;
        int height = 0;
        int maxFrameRate = 0;    // 10000000 / the format's shortest frame interval (100 ns units)
        int minFrameRate = 0;    // 10000000 / the format's longest frame interval
        unsigned formatCode = 0; // four-character code
    };

    using StatusCallback = std::function<void(void* user, const void* cameraStatus)>;
    using EventNotifyCallback = std::function<void(void* user, int code, const void* data)>;

    // Copies the finder's record and fixes product type and protocol version; opens nothing.
    explicit Device(DeviceId* id);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // ---- identity and state ----
    bool isInited() const;
    DevMode devMode() const;
    void setDevMode(DevMode mode);
    DevSysType devSysType() const;
    void setDevSysType(DevSysType type);
    // The stored type; when it is unknown, derived (and stored) from the device information.
    ZelvixProductType productType() const;
    std::array<unsigned char, 24> uuid() const;
    std::string devSn() const;
    std::string devName() const;
    std::string devVersion() const;
    std::string devModelCode() const;
    DevInfo devInfo() const;
    unsigned char socVer() const;
    std::string devIp() const;
    std::string devWiredIp() const;
    std::string devWirelessIp() const;
    std::string devWifiMode() const;
    std::string devWifiMac() const;
    std::string devWifiSsid() const;
    std::string devBleMac() const;
    int devRecordStatus() const;
    unsigned devRecordDuration() const;
    int devLiveStreamStatus() const;
    int devKcpConnectedCount() const;
    // Monotonic time (ns) at which the last status message was decoded.
    int64_t devCameraUpdateTime() const;
    // The cached status block (sends nothing).
    CameraStatus cameraStatus() const;
    // Reads the camera's status: the extension unit's block on the USB link, one message of the MTP channel,
    // the cache on the network link. 0, or -1 when the USB read failed.
    int cameraGetCameraStatusU(CameraStatus& status);
    bool getDevPosChangedFlag() const;
    void setDevPosChangedFlag(bool changed);
    std::wstring videoDevPath() const;
    std::wstring videoFriendlyName() const;
    std::wstring audioDevPath() const;
    std::wstring audioFriendlyName() const;
    // The capture formats of the USB camera, read on the first call; empty (logged) without an open camera.
    std::vector<VideoFormatInfo> videoFormatInfo();

    // ---- firmware version checks ----
    void setNewFwVer(std::string version);
    // 2 no new version set; 1 the camera's version is older than the new one; 0 otherwise.
    int isUpgradeNeeded();
    static bool isValidDevInfo(const std::string& name, const std::string& firmwareType,
                               const std::string& platform);
    bool is4K() const;

    // ---- loop counters ----
    int stateCnt() const;
    void nextRefreshDevStatus(int count);

    // ---- local resource paths (slots below kResMaxNum) ----
    void setLocalResourcePath(std::string thumbnailPath, std::string resourcePath, unsigned slot);
    std::string localFileMiniPath(int slot) const;
    std::string localFilePath(int slot) const;

    // ---- notifications ----
    // An empty function clears the callback. Set them before the device is in use.
    void setDevStatusCallbackFunc(StatusCallback fn, void* user);
    void setDevEventNotifyCallbackFunc(EventNotifyCallback fn, void* user);
    // Opens or closes the gate of the status callback and of most event notifications.
    void enableDevStatusCallback(bool enable);

private:
    friend class korvel::DevicePrivate;
    friend struct korvel::DeviceInternals;
    korvel::DevicePrivate* d_func() { return d_ptr; }
    const korvel::DevicePrivate* d_func() const { return d_ptr; }

    korvel::DevicePrivate* d_ptr;
};
