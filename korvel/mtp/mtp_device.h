#pragma once
// One camera reached as a portable device: file access to its storages (listing, copies both ways, folders,
// delete, rename, a current directory) and its message channel (vendor operations out, vendor events in),
// on a PTP session of the platform. Shared by the device's MTP link and the file operations; file operations
// may run on any thread, events are read by a thread of its own.
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "korvel/Device.h"
#include "korvel/link/mtp_channel.h"
#include "korvel/mtp/message_assembly.h"
#include "korvel/mtp/ptp_dataset.h"
#include "korvel/platform/platform.h"

namespace korvel {

class MtpDevice final : public MtpEndpoint {
public:
    using Progress = std::function<void(const std::string&, int)>;

    explicit MtpDevice(std::wstring deviceId);
    ~MtpDevice() override;
    MtpDevice(const MtpDevice&) = delete;
    MtpDevice& operator=(const MtpDevice&) = delete;

    // Opens the session, starts reading events and finds the storages; true when the device is open.
    bool open();
    void close();
    bool isOpen() const { return open_.load(); }
    const std::wstring& deviceId() const { return deviceId_; }

    // ---- files (paths as described for the mtp operations of Device) ----
    int getDirFileInfo(const std::string& dir, std::list<MtpFileInfo>& files);
    int copyFileFromDir(const std::string& devicePath, const std::string& localPath,
                        const Progress& progress);
    int copyFileToDir(const std::string& localPath, const std::string& deviceDir, const Progress& progress);
    int createDir(const std::string& name, const std::string& parentDir);
    int deleteFile(const std::string& path);
    int renameFile(const std::string& path, const std::string& newName);
    int setCurrentDir(const std::string& path);
    int getCurrentDir(std::string& path);
    int getParentDir(std::string& name);
    int openSdWritePermission();

    // ---- message channel ----
    int sendMessage(const uint8_t* frame, size_t len) override;
    int receiveMessage(uint8_t* buffer, size_t capacity) override;
    int query(uint32_t parameter, std::vector<uint8_t>& data) override;
    // The query with the caller's buffer: `len` in is its size, out the answer's (0 when it did not fit).
    int vendorQuery(uint32_t parameter, uint8_t* buffer, uint32_t& len);
    // One vendor event, as the event thread hands it over (public for the tests of assembly).
    void onEvent(const platform::PtpEvent& event);
    size_t queuedMessages() const;

private:
    // A storage or an object of one.
    struct Ref {
        bool storage = false;
        uint32_t id = 0;
        bool operator==(const Ref&) const = default;
    };
    struct Child {
        Ref ref;
        mtp::ObjectInfo info;
    };

    std::shared_ptr<platform::PtpSession> session() const;
    bool transact(uint16_t opcode, const std::vector<uint32_t>& params, const std::vector<uint8_t>* out,
                  std::vector<uint8_t>* in, platform::PtpResponse& response);
    std::optional<std::vector<Child>> children(const Ref& parent, bool withInfo);
    std::optional<mtp::ObjectInfo> objectInfo(uint32_t handle);
    std::optional<Ref> childNamed(const Ref& parent, const std::string& name);
    std::optional<Ref> parentOf(const Ref& ref, std::string* parentName);
    std::optional<Ref> resolve(const std::string& path);
    bool isFolder(const Ref& ref);
    Ref currentDir() const;
    Ref root() const;
    static std::wstring idOf(const Ref& ref);
    static std::string narrowIdOf(const Ref& ref);
    void eventLoop();
    void findStorages();

    const std::wstring deviceId_;
    std::atomic<bool> open_{false};
    mutable std::mutex stateMutex_; // session, storages and the current directory
    std::shared_ptr<platform::PtpSession> session_;
    std::vector<uint32_t> storages_;
    Ref current_;
    std::atomic<bool> eventsRunning_{false};
    std::thread eventThread_;
    mutable std::mutex eventMutex_; // the assembler and the receive queue
    mtp::MessageAssembler assembler_;
    mtp::MessageQueue queue_;
};

} // namespace korvel
