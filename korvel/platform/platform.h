#pragma once
// The operating-system seam. Everything the library needs from the video, audio and portable-device services
// of the host goes through these interfaces: a Linux backend (korvel/platform/linux/) and camsim's simulated
// backend implement them. The shapes follow what the link, command, registry and capture code expect.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvel::platform {

// ---- Devices as the host lists them ----------------------------------------------------------------------

struct VideoDeviceInfo {
    std::wstring friendlyName;
    // Stable per device; contains "VID_xxxx&PID_xxxx" (upper-case hex) where the host knows the USB ids.
    std::wstring devicePath;
};

struct AudioDeviceInfo {
    std::wstring friendlyName;
    std::wstring devicePath;
};

struct PortableDeviceInfo {
    std::wstring id; // the identifier the portable-device service reports; used as the device path
    std::wstring friendlyName;
};

// ---- One opened USB video camera --------------------------------------------------------------------------

constexpr size_t kXuBlockSize = 60;
using XuBlock = std::array<uint8_t, kXuBlockSize>;

// Results of extension-unit transfers and standard-control calls: 0 success, otherwise a failure code.
constexpr int kOk = 0;
constexpr int kErrFailed = -1;
// The device vanished under the call (the reopen rule counts these). Same value the host OS reports.
constexpr int kErrNotConnected = static_cast<int>(0x800701B1u);
constexpr int kErrNoInterface = -2; // the control or node does not exist on this device

// Standard control property numbers of the video-processing unit.
enum VideoProcAmpProperty : int {
    kProcAmpBrightness = 0,
    kProcAmpContrast = 1,
    kProcAmpHue = 2,
    kProcAmpSaturation = 3,
    kProcAmpSharpness = 4,
    kProcAmpGamma = 5,
    kProcAmpColorEnable = 6,
    kProcAmpWhiteBalance = 7,
    kProcAmpBacklightCompensation = 8,
    kProcAmpGain = 9,
};

// Standard control property numbers of the camera terminal.
enum CameraControlProperty : int {
    kCamCtrlPan = 0,
    kCamCtrlTilt = 1,
    kCamCtrlRoll = 2,
    kCamCtrlZoom = 3,
    kCamCtrlExposure = 4, // log2 seconds (e.g. -5 is 1/32 s)
    kCamCtrlIris = 5,
    kCamCtrlFocus = 6,
};

// Control flags: automatic or manual.
constexpr int32_t kControlFlagAuto = 1;
constexpr int32_t kControlFlagManual = 2;

struct ControlRange {
    int32_t min = 0;
    int32_t max = 0;
    int32_t step = 0;
    int32_t def = 0;
    int32_t flags = 0; // capability flags (kControlFlagAuto | kControlFlagManual)
};

struct VideoFormat {
    uint32_t fourcc = 0; // e.g. 'M','J','P','G'
    int32_t width = 0;
    int32_t height = 0;
    int64_t minFrameInterval = 0; // 100 ns units
    int64_t maxFrameInterval = 0; // 100 ns units
};

class UvcDevice {
public:
    virtual ~UvcDevice() = default;

    // Locates the vendor extension unit; false when the device has none (or it cannot be reached).
    virtual bool initExtensionUnit() = 0;
    // 60-byte read/write of one extension-unit control selector: kOk, kErrFailed or kErrNotConnected.
    virtual int xuGet(uint8_t selector, XuBlock& block) = 0;
    virtual int xuSet(uint8_t selector, const XuBlock& block) = 0;

    // Which standard control interfaces the device offers (the processing-unit and camera-terminal controls,
    // and the processing and camera-terminal nodes reached through the topology).
    virtual bool hasVideoProcAmp() = 0;
    virtual bool hasCameraControl() = 0;
    virtual bool hasVideoProcNode() = 0;
    virtual bool hasCameraTerminalNode() = 0;

    // Standard controls by property number. Get returns value and flags; set takes value and flags.
    virtual int procAmpGet(int property, int32_t& value, int32_t& flags) = 0;
    virtual int procAmpSet(int property, int32_t value, int32_t flags) = 0;
    virtual int procAmpRange(int property, ControlRange& range) = 0;
    virtual int cameraControlGet(int property, int32_t& value, int32_t& flags) = 0;
    virtual int cameraControlSet(int property, int32_t value, int32_t flags) = 0;
    virtual int cameraControlRange(int property, ControlRange& range) = 0;

    // Node controls: power-line frequency, relative pan/tilt ranges and the combined pan/tilt move.
    virtual int powerLineFrequencyGet(int32_t& value) = 0;
    virtual int powerLineFrequencySet(int32_t value) = 0;
    virtual int powerLineFrequencyRange(ControlRange& range) = 0;
    virtual int panRelativeRange(ControlRange& range) = 0;
    virtual int tiltRelativeRange(ControlRange& range) = 0;
    virtual int putPanTilt(int32_t pan, int32_t tilt, int32_t flags) = 0;

    virtual std::vector<VideoFormat> videoFormats() = 0;

    // The camera's own microphone, when the host sees one on the same USB device.
    virtual std::optional<AudioDeviceInfo> pairedAudio() = 0;
};

// ---- Video capture ----------------------------------------------------------------------------------------

struct CaptureConfig {
    std::wstring deviceName;
    std::wstring devicePath;
    int32_t width = 1280;
    int32_t height = 720;
    int64_t frameInterval = 333333; // 100 ns units
    uint32_t fourcc = 0x47504A4D;   // "MJPG"
    // Called on the capture's own thread for each frame, in delivery order, with its exact byte count.
    std::function<void(const uint8_t* data, size_t size)> onFrame;
};

class VideoCapture {
public:
    virtual ~VideoCapture() = default;
    virtual bool configure(const CaptureConfig& config) = 0;
    virtual bool activate() = 0;
    virtual bool start() = 0;
    // Both are safe when nothing runs.
    virtual void stop() = 0;
    virtual void deactivate() = 0;
};

// ---- One opened MTP (PTP) session
// --------------------------------------------------------------------------

struct PtpResponse {
    uint16_t code = 0; // 0x2001 OK
    std::vector<uint32_t> params;
};

struct PtpEvent {
    uint16_t code = 0;
    std::array<uint32_t, 3> params{};
};

class PtpSession {
public:
    virtual ~PtpSession() = default;
    // One transaction: an operation with up to five parameters, an optional data phase out (dataOut non-null)
    // or in (dataIn non-null), and the response. Returns kOk when the transaction completed (whatever the
    // response code), a failure code when the transport failed.
    virtual int transact(uint16_t opcode, const std::vector<uint32_t>& params,
                         const std::vector<uint8_t>* dataOut, std::vector<uint8_t>* dataIn,
                         PtpResponse& response) = 0;
    // Waits up to timeoutMs (library time) for the next device event; false when none arrived.
    virtual bool readEvent(PtpEvent& event, int timeoutMs) = 0;

    // Whole-file data phases without holding the file in memory. The data-out phase pulls `size` bytes from
    // `fill` in pieces (fill returns false to abandon the transfer); the data-in phase hands each piece to
    // `sink` with the announced total (sink returns false to stop). The defaults go through transact.
    using DataSource = std::function<bool(uint8_t* buf, size_t len)>;
    using DataSink = std::function<bool(const uint8_t* data, size_t len, uint64_t total)>;
    virtual int transactOut(uint16_t opcode, const std::vector<uint32_t>& params, uint64_t size,
                            const DataSource& fill, PtpResponse& response);
    virtual int transactIn(uint16_t opcode, const std::vector<uint32_t>& params, const DataSink& sink,
                           PtpResponse& response);
};

// The piece size of the default streaming phases.
constexpr size_t kPtpStreamPiece = 256 * 1024;

// ---- The bundle -------------------------------------------------------------------------------------------

class Platform {
public:
    virtual ~Platform() = default;
    virtual std::vector<VideoDeviceInfo> videoDevices() = 0;
    // Opens the video device with this path; null when there is none.
    virtual std::unique_ptr<UvcDevice> openUvc(const std::wstring& devicePath) = 0;
    virtual std::unique_ptr<VideoCapture> createCapture() = 0;
    virtual std::vector<PortableDeviceInfo> portableDevices() = 0;
    // Opens a PTP session to the portable device with this identifier; null when it cannot.
    virtual std::unique_ptr<PtpSession> openPtp(const std::wstring& id) = 0;
};

// The process-wide platform: the Linux backend unless another was installed.
Platform& platform();
// Installs a backend (tests and the simulated cameras do this before the registry starts); null restores
// the Linux backend. The previous backend stays alive while anything still holds it.
void setPlatform(std::shared_ptr<Platform> backend);
// The current backend as a shared pointer, for holders that must outlive a later setPlatform.
std::shared_ptr<Platform> platformShared();

// The built-in Linux backend.
std::shared_ptr<Platform> makeLinuxPlatform();

} // namespace korvel::platform
