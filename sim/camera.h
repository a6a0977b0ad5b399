#pragma once
// One simulated camera: its identity, what it stores and answers, the faults it plays, and the record of
// every frame and extension-unit block it received. Transports (UDP, the simulated USB device) feed it host
// frames and take the frames it sends from its outbox.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "korvel/base/clock.h"
#include "korvel/platform/platform.h"
#include "sim/ai_tracking.h"
#include "sim/camera_config.h"
#include "sim/event_query.h"
#include "sim/faults.h"
#include "sim/frame_builder.h"
#include "sim/preset_forms.h"
#include "sim/proto_messages.h"
#include "sim/received_frame.h"
#include "sim/resource_store.h"
#include "sim/settings_store.h"
#include "sim/uvc_controls.h"
#include "sim/wire_commands.h"

namespace camsim {

class FileService;
class UdpServer;
class UsbHelper;
struct HostFrame;

using StatusBlock = std::array<uint8_t, 60>;

// Where a host frame came from on the network (IPv4 address and port in host byte order).
struct HostEndpoint {
    uint32_t address = 0;
    uint16_t port = 0;
    bool operator==(const HostEndpoint&) const = default;
};

// A gimbal preset stored through the extension unit (positions in hundredths, as the blocks carry them).
struct XuPreset {
    uint8_t id = 0;
    std::array<int16_t, 4> pos{};
    std::string name;
};

class Camera : public std::enable_shared_from_this<Camera> {
public:
    explicit Camera(CameraConfig cfg = {});
    ~Camera(); // stops the UDP thread
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    const CameraConfig& config() const { return cfg_; }
    bool v3() const { return cfg_.v3(); }
    Link link() const;
    // Plugging into the simulated USB backend or serving UDP sets the link.
    void setLink(Link link);

    // ---- network personality ----
    // Serves a real UDP socket on ip:port (port 0: any free port) from its own thread.
    bool serveUdp(const std::string& ip, uint16_t port = 9999);
    void stopUdp();
    uint16_t udpPort() const;

    // ---- the core ----
    // Checks one host frame, records it and returns what the camera sends back (faults applied, except the
    // delay). `len` may exceed the frame: a USB block carries padding after it.
    std::vector<std::vector<uint8_t>> handleHostFrame(const uint8_t* data, size_t len);
    // For transports: as handleHostFrame, with the replies put into the outbox (after answerDelay).
    // arrivedAt: when the frame reached the camera, if the transport knows it better than the handling thread
    // (a datagram may wait in the socket while the machine is busy); stamps what received() reports.
    void receiveFromHost(const uint8_t* data, size_t len, std::optional<HostEndpoint> source = std::nullopt,
                         std::optional<korvel::Clock::time_point> arrivedAt = std::nullopt);
    // The oldest outbox frame whose time has come.
    std::optional<std::vector<uint8_t>> takeFrameForHost();
    // When the oldest waiting outbox frame becomes due (library time); empty when the outbox is empty.
    std::optional<korvel::Clock::time_point> nextFrameDue() const;
    // Called (without the camera's lock) whenever a frame enters the outbox.
    void setOutboxListener(std::function<void()> listener);
    // As above, on behalf of `owner`; clearOutboxListener(owner) removes it only while it is still that
    // owner's, so a transport that goes away after its successor took over leaves the successor's in place.
    void setOutboxListener(std::function<void()> listener, const void* owner);
    void clearOutboxListener(const void* owner);
    // Where the camera's frames go on the network: the last host that sent it a datagram.
    std::optional<HostEndpoint> hostEndpoint() const;
    // The token the camera accepts from the host (learned from its first frame or its registration).
    std::optional<FrameToken> hostToken() const;

    // ---- unsolicited messages (one-way frames into the outbox) ----
    void sendUnsolicited(int wireSet, int wireId, const std::vector<uint8_t>& payload);
    // False when this protocol version has no wire number for the command.
    bool sendUnsolicited(Command command, const std::vector<uint8_t>& payload);
    bool sendStatus(const std::vector<uint8_t>& statusMessage);
    // The one-way frame the camera would send for the command, without sending it (the MTP status query
    // answers with one); nullopt when this protocol version has no wire number for the command.
    std::optional<std::vector<uint8_t>> unsolicitedFrame(Command command,
                                                         const std::vector<uint8_t>& payload);
    bool sendEvent(uint32_t event, const std::vector<uint8_t>& data = {});
    bool sendWarning(uint32_t warning, const std::vector<uint8_t>& data = {});
    bool sendError(uint32_t error, const std::vector<uint8_t>& data = {});
    bool sendNewFile(const NewFileNotice& notice);
    bool sendLiveStreamReport(const std::vector<uint8_t>& reportMessage);
    bool sendAiStatus(const std::vector<uint8_t>& payload);
    bool sendAiReport(const std::vector<uint8_t>& payload);
    bool sendPositionChanged();
    bool sendApStatus(); // the configured access-point block
    bool sendApStatus(const ApStatus& ap);
    bool sendNetDisconnect();
    // A flood of `count` frames no camera should send, made from `seed`: random bytes, frames with a bad
    // check, a wrong start byte or a false length, cut short, far too long, and empty datagrams.
    void sendGarbage(int count, uint32_t seed);
    bool sendHeartbeatReply();
    bool sendConnEvent(uint8_t event);

    // ---- events held for the host's event query ----
    // Holds an event and sets byte 42 of the status block; each event query answers with the oldest one and
    // clears the byte when none is left. A query with nothing held is answered with the error bit (V3).
    void holdEvent(HeldEvent event);
    size_t heldEventCount() const;

    // ---- what the camera saw ----
    std::vector<ReceivedFrame> received() const;
    // Waits (library time) until a recorded frame matches.
    bool waitForFrame(const std::function<bool(const ReceivedFrame&)>& pred,
                      std::chrono::milliseconds timeout) const;
    std::vector<XuTransfer> xuTransfers() const;
    void clearRecords();

    // ---- state tests may change ----
    // Copies are const so that a change made to one (which the camera would never see) does not compile;
    // change faults and the status block through the setters or the edit functions, which take the lock.
    const Faults faults() const;
    void setFaults(Faults faults);
    void editFaults(const std::function<void(Faults&)>& edit);
    SettingsStore& settings() { return settings_; }
    // The 60-byte status block read through extension-unit selector 6.
    const StatusBlock statusBlock() const;
    void setStatusBlock(const StatusBlock& block);
    void editStatusBlock(const std::function<void(StatusBlock&)>& edit);
    UvcControls& controls() { return controls_; }
    std::map<uint8_t, XuPreset> xuPresets() const;
    // Gimbal presets and the boot position taken over the protocol (product types 2, 3 and 7).
    std::map<int32_t, StoredPreset> gimbalPresets() const;
    std::optional<StoredPreset> bootPosition() const;
    bool buzzerEnabled() const;
    // What the host switched and moved in AI tracking and the gimbal.
    AiTrackingState aiTracking() const;
    // The last upgrade mode the host asked for.
    std::optional<uint8_t> requestedUpgradeMode() const;

    // ---- USB personality: the extension unit (60-byte blocks by selector) ----
    int xuGet(uint8_t selector, korvel::platform::XuBlock& block);
    int xuSet(uint8_t selector, const korvel::platform::XuBlock& block);

    // ---- the resource store (mask images and loop videos under "/app/private/") ----
    // Files go to the camera's own sandbox directory; status byte 26 follows the slots' contents.
    bool putResource(const std::string& cameraPath, const std::vector<uint8_t>& bytes);
    bool removeResource(const std::string& cameraPath);
    std::optional<std::vector<uint8_t>> resource(const std::string& cameraPath) const;
    std::string resourceSandbox() const;

    // ---- video frames for the simulated capture ----
    void queueVideoFrame(std::vector<uint8_t> frame);
    // Waits (library time) for the next queued frame.
    std::optional<std::vector<uint8_t>> waitVideoFrame(std::chrono::milliseconds timeout);
    size_t queuedVideoFrames() const;
    // The host's capture started or stopped (the simulated capture calls these).
    void videoStreamStarted();
    void videoStreamStopped();

    // ---- a helper program that took over the USB function (null: the camera's own firmware answers) ----
    void setUsbHelper(std::shared_ptr<UsbHelper> helper);
    std::shared_ptr<UsbHelper> usbHelper() const;

    // ---- the main system's shell ----
    // Receives the text of every shell message (payload byte 0 = 20) the main system takes; it runs after the
    // camera's lock is released. No hook: the texts are dropped, as nothing on this camera runs them.
    void setShellMessageHook(std::function<void(const std::string&)> hook);
    // Receives the link byte (0 USB video, 4 MTP) of every upgrade request the camera accepts (it reboots
    // into its upgrade system); it runs after the camera's lock is released.
    void setUpgradeModeHook(std::function<void(uint8_t)> hook);
    // The firmware part that acts on the log and file commands (null: they are only stored).
    void setFileService(std::shared_ptr<FileService> service);

    // ---- what the camera booted ----
    // The firmware version and system-type byte the identity answers carry (version and device information)
    // once the camera booted a program other than the configured one; nullopt keeps the configured value.
    void setRunningFirmware(std::optional<uint32_t> version, std::optional<uint8_t> sysTypeByte);

private:
    struct Outgoing {
        korvel::Clock::time_point due;
        std::vector<uint8_t> bytes;
        bool held = false; // a reply the next frame overtakes (Faults::reorderAnswers)
    };

    // All of these run with mutex_ held.
    std::vector<std::vector<uint8_t>> handleLocked(const uint8_t* data, size_t len);
    std::optional<std::string> checkFrame(const HostFrame& frame);
    std::vector<std::vector<uint8_t>> respond(const HostFrame& frame, const ReceivedFrame& record);
    struct Answer {
        std::vector<uint8_t> payload;
        bool error = false;
    };
    std::optional<Answer> answerRequest(const HostFrame& frame);
    std::optional<Answer> builtInAnswer(Command command, const HostFrame& frame);
    std::optional<Answer> registerRoute(const HostFrame& frame);
    int32_t currentZoom() const;
    bool payloadLengthFits(Command command, const std::vector<uint8_t>& payload) const;
    Answer answerEventQuery();
    void handleOneWay(const HostFrame& frame, std::vector<std::vector<uint8_t>>& replies);
    bool validKeepAlive(const HostFrame& frame) const;
    std::vector<uint8_t> buildFrame(CameraFrame frame) const;
    std::vector<uint8_t> oneWayFrame(WireKey key, uint8_t senderByte, const std::vector<uint8_t>& payload);
    void applyReplyFaults(const ReceivedFrame& record, std::vector<std::vector<uint8_t>>& replies);
    int hostNode() const;
    bool xuFailureDue(int& code);
    bool statusRefusalDue(uint8_t selector, int& code);
    bool resourceFailureDue(uint8_t selector, int& code);
    // Sleeps for the slow-camera fault on the resource selectors (takes and releases the lock itself).
    void resourceDelay(uint8_t selector);
    void recordXu(bool set, uint8_t selector, const korvel::platform::XuBlock& block, int result);
    // `replies`: answers to a host frame, which the reorder fault may hold back.
    void enqueue(std::vector<std::vector<uint8_t>> frames, korvel::Clock::duration delay,
                 bool replies = false);
    std::optional<std::vector<uint8_t>> takeDueLocked();
    void record(ReceivedFrame frame);
    void handlePresetBlock(const korvel::platform::XuBlock& block);
    // AI, gimbal, system-management and device requests (camera_ai_system.cpp). A setting the camera refuses
    // returns false and changes nothing.
    bool applyAiSystemSetting(Command command, const std::vector<uint8_t>& payload);
    static bool isAiSystemSetting(Command command);
    std::optional<Answer> aiSystemAnswer(Command command, const HostFrame& frame);
    korvel::platform::XuBlock presetAnswerLocked(uint8_t id) const;
    void turnGimbalTo(const StoredPreset& preset);

    const CameraConfig cfg_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    Link link_;
    Faults faults_;
    SettingsStore settings_;
    UvcControls controls_;
    StatusBlock status_{};
    std::optional<FrameToken> token_;
    std::optional<HostEndpoint> lastSource_;                  // sender of the last datagram
    std::optional<HostEndpoint> currentSource_;               // sender of the frame being handled
    std::optional<korvel::Clock::time_point> currentArrival_; // its arrival, when the transport knows it
    uint16_t nextSeq_ = 0;
    std::deque<ReceivedFrame> received_;
    std::deque<XuTransfer> xuTransfers_;
    std::deque<Outgoing> outbox_;
    std::mutex listenerMutex_; // held while the listener runs, so that clearing it waits for a call in flight
    std::function<void()> outboxListener_;
    const void* outboxListenerOwner_ = nullptr;
    std::map<uint8_t, XuPreset> presets_;
    std::deque<HeldEvent> heldEvents_;
    std::optional<uint8_t> presetQuery_;
    std::map<int32_t, StoredPreset> gimbalPresets_;
    std::optional<StoredPreset> bootPosition_;
    AiTracking ai_{cfg_};
    std::string refusal_; // why the frame being handled was refused (see ReceivedFrame::refusal)
    bool buzzerEnabled_ = cfg_.buzzerEnabled;
    std::optional<uint8_t> requestedUpgradeMode_;
    std::optional<uint32_t> runningVersion_;
    std::optional<uint8_t> runningSysType_;
    std::vector<uint8_t> devInfoAnswer() const;
    std::deque<std::vector<uint8_t>> videoFrames_;
    std::shared_ptr<UsbHelper> usbHelper_;
    std::function<void(const std::string&)> shellHook_;
    std::vector<std::string> pendingShell_;
    std::function<void(uint8_t)> upgradeModeHook_;
    std::optional<uint8_t> pendingUpgradeMode_;
    std::shared_ptr<FileService> fileService_;
    bool fileServiceTakes(Command command, const std::vector<uint8_t>& payload);
    void runHooksAfterUnlock(std::vector<std::string> shell,
                             std::function<void(const std::string&)> shellHook, std::optional<uint8_t> mode,
                             std::function<void(uint8_t)> modeHook);
    ResourceStore resources_{cfg_.productType};
    mutable std::mutex udpMutex_;
    std::unique_ptr<UdpServer> udp_;
};

} // namespace camsim
