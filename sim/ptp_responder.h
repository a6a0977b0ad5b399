#pragma once
// The simulated camera's PTP responder: a virtual storage over a sandbox directory (folders and files, object
// handles handed out as the host lists them), the file operations, and the vendor operations and events that
// carry the camera's message frames. One responder per plugged portable device; its sessions come and go.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "korvel/platform/platform.h"

namespace camsim {

class Camera;

// An object the host created through SendObjectInfo, as the camera recorded it.
struct PtpUpload {
    std::string name;
    uint16_t format = 0;
    uint32_t parent = 0;
    uint32_t size = 0;
};

class PtpResponder {
public:
    // Serves `storageRoot` (a directory the test made) as the camera's only storage.
    PtpResponder(std::shared_ptr<Camera> camera, std::filesystem::path storageRoot);
    ~PtpResponder();
    PtpResponder(const PtpResponder&) = delete;
    PtpResponder& operator=(const PtpResponder&) = delete;

    // One transaction as the camera sees it: the host's operation, its data (when it sent some), and the
    // camera's response code, response parameters and data (filled for operations that return data).
    uint16_t handle(uint16_t opcode, const std::vector<uint32_t>& params, const std::vector<uint8_t>* dataOut,
                    std::vector<uint8_t>& dataIn, std::vector<uint32_t>& responseParams);
    // The next event for the host, waiting up to the (library-time) deadline.
    bool nextEvent(korvel::platform::PtpEvent& event, int timeoutMs);
    // The host went away: the session ends.
    void dropSession();

    // ---- test controls ----
    void setVendorQueriesFail(bool fail);
    void setSdWritable(bool writable);
    void setFileNamesWritable(bool writable);
    // The status message (a status report payload) answered to the status query; none: the query fails.
    void setStatusMessage(std::vector<uint8_t> message);
    // Told the storage path (below the root) of every file the host finished writing or renamed, so that the
    // camera's own programs can act on it. It runs under the responder's lock: it must not call back into it.
    void setFileWrittenHook(std::function<void(const std::string&)> hook);
    // Queues raw vendor events (for event-assembly tests).
    void pushEvent(const korvel::platform::PtpEvent& event);
    std::vector<PtpUpload> uploads() const;
    std::vector<uint16_t> operations() const;
    const std::filesystem::path& storageRoot() const { return root_; }
    std::shared_ptr<Camera> camera() const { return camera_; }

private:
    struct Object {
        std::filesystem::path rel; // below the storage root
        uint32_t parent = 0;       // 0: the storage root
    };
    struct PendingObject {
        std::filesystem::path rel;
        uint32_t parent = 0;
        uint32_t size = 0;
        uint32_t handle = 0;
    };
    using Params = std::vector<uint32_t>;

    // All of these run with mutex_ held.
    uint16_t dispatch(uint16_t opcode, const Params& p, const std::vector<uint8_t>* dataOut,
                      std::vector<uint8_t>& dataIn, Params& responseParams);
    std::optional<Object> object(uint32_t handle);
    uint32_t handleFor(const std::filesystem::path& rel, uint32_t parent);
    std::optional<std::filesystem::path> folderOf(uint32_t parent, uint16_t& refusal);
    uint16_t storageInfo(uint32_t storage, std::vector<uint8_t>& out);
    uint16_t objectHandles(const Params& p, std::vector<uint8_t>& out);
    uint16_t objectInfo(uint32_t handle, std::vector<uint8_t>& out);
    uint16_t getObject(uint32_t handle, std::vector<uint8_t>& out);
    uint16_t deleteObject(const Params& p);
    uint16_t sendObjectInfo(const Params& p, const std::vector<uint8_t>* data, Params& responseParams);
    uint16_t sendObject(const std::vector<uint8_t>* data);
    uint16_t propDesc(const Params& p, std::vector<uint8_t>& out);
    uint16_t setPropValue(const Params& p, const std::vector<uint8_t>* data);
    uint16_t frameIn(const std::vector<uint8_t>* data);
    uint16_t vendorQuery(const Params& p, std::vector<uint8_t>& out);
    void takeCameraFrames();

    const std::shared_ptr<Camera> camera_;
    const std::filesystem::path root_;
    mutable std::mutex mutex_;
    std::condition_variable eventsChanged_;
    uint32_t session_ = 0;
    uint32_t nextHandle_ = 1;
    std::map<uint32_t, Object> objects_;
    std::map<std::filesystem::path, uint32_t> handles_;
    std::optional<PendingObject> pending_;
    std::deque<korvel::platform::PtpEvent> events_;
    bool vendorQueriesFail_ = false;
    bool sdWritable_ = true;
    bool fileNamesWritable_ = true;
    std::optional<std::vector<uint8_t>> statusMessage_;
    std::vector<PtpUpload> uploads_;
    std::vector<uint16_t> operations_;
    std::function<void(const std::string&)> fileWritten_;
};

// The session the simulated platform hands the host: transactions go to the responder until the device is
// unplugged.
class SimPtpSession final : public korvel::platform::PtpSession {
public:
    SimPtpSession(std::shared_ptr<PtpResponder> responder, std::shared_ptr<std::atomic<bool>> connected);
    ~SimPtpSession() override;
    int transact(uint16_t opcode, const std::vector<uint32_t>& params, const std::vector<uint8_t>* dataOut,
                 std::vector<uint8_t>* dataIn, korvel::platform::PtpResponse& response) override;
    bool readEvent(korvel::platform::PtpEvent& event, int timeoutMs) override;

private:
    const std::shared_ptr<PtpResponder> responder_;
    const std::shared_ptr<std::atomic<bool>> connected_;
};

} // namespace camsim
