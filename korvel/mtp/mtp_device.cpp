// Opening and closing the session, the event thread, the message channel, and how paths find objects.
#include "korvel/mtp/mtp_device.h"

#include <algorithm>
#include <cstdio>

#include "korvel/base/bytes.h"
#include "korvel/base/clock.h"
#include "korvel/base/wide_text.h"
#include "korvel/log/log.h"
#include "korvel/mtp/ptp_codes.h"

namespace korvel {

using namespace mtp;

namespace {

// Timeout passed to each event read. The loop tests eventsRunning_ only between reads, so this
// also sets how soon close's join returns.
constexpr int kEventWaitMs = 100;
// A session that fails its event reads at once (an unplugged device) is not polled in a tight loop.
constexpr auto kEventRetryPause = std::chrono::milliseconds(50);
constexpr size_t kQueryBuffer = 1024;

} // namespace

MtpDevice::MtpDevice(std::wstring deviceId) : deviceId_(std::move(deviceId)) {}

// close also works after an earlier close: the thread is no longer joinable and the session is
// already taken, so it only resets open_.
MtpDevice::~MtpDevice() {
    close();
}

std::wstring MtpDevice::idOf(const Ref& ref) {
    return utf8ToWide(narrowIdOf(ref));
}

// 's' for a storage or 'o' for an object, then the id as eight upper-case hex digits. Storage
// 0x10001 gives "s00010001", nine characters.
std::string MtpDevice::narrowIdOf(const Ref& ref) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%c%08X", ref.storage ? 's' : 'o', static_cast<unsigned>(ref.id));
    return buf;
}

// Returns a copy taken under the lock, so a caller keeps the session alive through its transaction
// even if close takes it away meanwhile.
std::shared_ptr<platform::PtpSession> MtpDevice::session() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return session_;
}

// Returns false with no session, when the platform call fails (the code is then forced to 0), or
// when the device answers anything but OK.
bool MtpDevice::transact(uint16_t opcode, const std::vector<uint32_t>& params,
                         const std::vector<uint8_t>* out, std::vector<uint8_t>* in,
                         platform::PtpResponse& response) {
    const std::shared_ptr<platform::PtpSession> s = session();
    if (!s) return false;
    response = {};
    if (s->transact(opcode, params, out, in, response) != platform::kOk) {
        response.code = 0;
        return false;
    }
    return response.code == kRespOk;
}

bool MtpDevice::open() {
    if (open_) return true;
    std::shared_ptr<platform::PtpSession> s = platform::platform().openPtp(deviceId_);
    if (!s) {
        KLOGE("Failed to Open the device, hr = 0x%lx", 0x80004005ul);
        return false;
    }
    platform::PtpResponse resp;
    if (s->transact(kOpOpenSession, {kSessionId}, nullptr, nullptr, resp) != platform::kOk ||
        (resp.code != kRespOk && resp.code != kRespSessionAlreadyOpen)) {
        KLOGE("Failed to Open the device, hr = 0x%lx", static_cast<unsigned long>(resp.code));
        return false;
    }
    {
        // The session is published before the event thread starts, because eventLoop reads
        // session() once at its start and would end at once on a null one.
        std::lock_guard<std::mutex> lock(stateMutex_);
        session_ = std::move(s);
    }
    open_ = true;

    eventsRunning_ = true;
    eventThread_ = std::thread([this] { eventLoop(); });
    KLOGD("Registered event notifications successfully, cookie '%s'", wideToUtf8(deviceId_).c_str());

    findStorages();
    // Still true when no storage was found; resolve then fails because root() has id 0.
    return open_;
}

// Replaces storages_ with the device's list and points the current directory at the first storage;
// a failed id request leaves the list empty. Names are read only for the log.
void MtpDevice::findStorages() {
    platform::PtpResponse resp;
    std::vector<uint8_t> data;
    std::vector<uint32_t> ids;
    if (transact(kOpGetStorageIds, {}, nullptr, &data, resp))
        ids = readU32Array(data).value_or(ids);
    else
        KLOGE("Failed to get IEnumPortableDeviceObjectIDs, hr = 0x%lx",
              static_cast<unsigned long>(resp.code));
    KLOGD("num_fetched = %d", static_cast<int>(ids.size()));
    for (const uint32_t id : ids) {
        std::string name;
        if (transact(kOpGetStorageInfo, {id}, nullptr, &data, resp))
            name = storageDescription(data).value_or("");
        KLOGD("obj id = %s, storage name = %s", narrowIdOf({true, id}).c_str(), name.c_str());
    }
    std::lock_guard<std::mutex> lock(stateMutex_);
    storages_ = ids;
    if (storages_.empty()) {
        KLOGE("could not find storage id in device");
        return;
    }
    current_ = Ref{true, storages_.front()};
}

void MtpDevice::close() {
    // The event thread is joined before the session is taken, so no read is in flight when the
    // session closes.
    if (eventThread_.joinable()) {
        eventsRunning_ = false;
        eventThread_.join();
        KLOGD("unregister cookie '%s' successfully", wideToUtf8(deviceId_).c_str());
    }
    std::shared_ptr<platform::PtpSession> s;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        // The session is moved out under the lock, so later session() calls get null at once; the
        // close request below goes out on the kept pointer without holding the lock.
        s = std::move(session_);
        session_.reset();
        storages_.clear();
        current_ = {};
    }
    // CloseSession is sent only for a session this object opened; its answer is not checked.
    if (s && open_) {
        platform::PtpResponse resp;
        s->transact(kOpCloseSession, {}, nullptr, nullptr, resp);
    }
    open_ = false;
}

void MtpDevice::eventLoop() {
    const std::shared_ptr<platform::PtpSession> s = session();
    while (eventsRunning_ && s) {
        // Measured in library time, as the read's own wait is: under a scaled clock a read that waited its
        // full time is short in real time and must not be taken for one that failed at once.
        const auto started = Clock::now();
        platform::PtpEvent event;
        if (s->readEvent(event, kEventWaitMs)) {
            onEvent(event);
        } else if (Clock::now() - started < std::chrono::milliseconds(5)) {
            Clock::sleepFor(kEventRetryPause);
        }
    }
}

// Runs on the event thread; eventMutex_ keeps the assembler and the queue consistent with
// receiveMessage and queuedMessages on other threads.
void MtpDevice::onEvent(const platform::PtpEvent& event) {
    std::vector<uint8_t> message;
    std::lock_guard<std::mutex> lock(eventMutex_);
    if (assembler_.onEvent(event.code, event.params, message)) queue_.push(std::move(message));
}

size_t MtpDevice::queuedMessages() const {
    std::lock_guard<std::mutex> lock(eventMutex_);
    return queue_.size();
}

int MtpDevice::sendMessage(const uint8_t* frame, size_t len) {
    // Returns -1 when closed, for a null or empty frame, or when the send fails. The frame is
    // copied because transact takes a vector.
    if (!open_ || frame == nullptr || len == 0) return -1;
    const std::vector<uint8_t> data(frame, frame + len);
    platform::PtpResponse resp;
    return transact(kOpSendMessage, {}, &data, nullptr, resp) ? 0 : -1;
}

int MtpDevice::receiveMessage(uint8_t* buffer, size_t capacity) {
    std::lock_guard<std::mutex> lock(eventMutex_);
    return queue_.take(buffer, capacity);
}

// The answer is copied only when it fits: a 1500-byte answer with len 1024 sets len to 0, returns
// -1 and leaves buffer untouched.
int MtpDevice::vendorQuery(uint32_t parameter, uint8_t* buffer, uint32_t& len) {
    if (!open_) return -1;
    std::vector<uint8_t> data;
    platform::PtpResponse resp;
    if (!transact(kOpQuery, {parameter}, nullptr, &data, resp)) {
        KLOGE("mtp vendor query %u failed, response 0x%04x", parameter, resp.code);
        return -1;
    }
    if (data.size() > len) {
        len = 0;
        return -1;
    }
    std::copy(data.begin(), data.end(), buffer);
    len = static_cast<uint32_t>(data.size());
    return 0;
}

int MtpDevice::query(uint32_t parameter, std::vector<uint8_t>& data) {
    // Zero-filled to 1024 bytes for vendorQuery, then cut to the answer's length, or emptied on
    // failure.
    data.assign(kQueryBuffer, 0);
    uint32_t len = kQueryBuffer;
    if (vendorQuery(parameter, data.data(), len) != 0) {
        data.clear();
        return -1;
    }
    data.resize(len);
    return 0;
}

int MtpDevice::openSdWritePermission() {
    uint8_t buf[kQueryBuffer];
    uint32_t len = sizeof buf;
    // Returns 0 only when the answer has at least 4 bytes and the first 32-bit value read by
    // getLe32 is 1.
    if (vendorQuery(1, buf, len) != 0 || len < 4) return -1;
    return getLe32(buf) == 1 ? 0 : -1;
}

// ---- objects and paths ----

MtpDevice::Ref MtpDevice::currentDir() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return current_;
}

// The first storage, or a Ref with id 0 when none is known, which resolve treats as no storage.
MtpDevice::Ref MtpDevice::root() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return storages_.empty() ? Ref{} : Ref{true, storages_.front()};
}

std::optional<ObjectInfo> MtpDevice::objectInfo(uint32_t handle) {
    std::vector<uint8_t> data;
    platform::PtpResponse resp;
    if (!transact(kOpGetObjectInfo, {handle}, nullptr, &data, resp)) return std::nullopt;
    return decodeObjectInfo(data);
}

std::optional<std::vector<MtpDevice::Child>> MtpDevice::children(const Ref& parent, bool withInfo) {
    // A storage parent is queried by storage id with kRootObjects; an object parent is queried
    // with kAllStorages and its own handle.
    const std::vector<uint32_t> params = parent.storage ? std::vector<uint32_t>{parent.id, 0, kRootObjects}
                                                        : std::vector<uint32_t>{kAllStorages, 0, parent.id};
    std::vector<uint8_t> data;
    platform::PtpResponse resp;
    if (!transact(kOpGetObjectHandles, params, nullptr, &data, resp)) return std::nullopt;
    const std::optional<std::vector<uint32_t>> handles = readU32Array(data);
    if (!handles) return std::nullopt;
    std::vector<Child> out;
    for (const uint32_t h : *handles) {
        Child c{Ref{false, h}, {}};
        if (withInfo) {
            std::optional<ObjectInfo> info = objectInfo(h);
            // An object that vanished between the two questions is not listed.
            if (!info) continue;
            c.info = std::move(*info);
        }
        out.push_back(std::move(c));
    }
    return out;
}

// Names are compared exactly and case-sensitively; the first match in the device's order wins.
// Each call costs one info request per child.
std::optional<MtpDevice::Ref> MtpDevice::childNamed(const Ref& parent, const std::string& name) {
    const auto kids = children(parent, true);
    if (!kids) return std::nullopt;
    KLOGD("getChildObjectId num_fetched = %d", static_cast<int>(kids->size()));
    for (const Child& c : *kids) {
        KLOGD("getChildObjectId obj id = %s, name = %s", narrowIdOf(c.ref).c_str(), c.info.fileName.c_str());
        if (c.info.fileName == name) return c.ref;
    }
    return std::nullopt;
}

std::optional<MtpDevice::Ref> MtpDevice::parentOf(const Ref& ref, std::string* parentName) {
    if (ref.storage) return std::nullopt;
    const std::optional<ObjectInfo> info = objectInfo(ref.id);
    if (!info) {
        KLOGE("WPD_OBJECT_PARENT_ID Not Found");
        return std::nullopt;
    }
    // A parent handle of 0 is taken as the top of the storage, so the object's storage becomes the
    // parent.
    const Ref parent = info->parent == 0 ? Ref{true, info->storageId} : Ref{false, info->parent};
    KLOGD("WPD_OBJECT_PARENT_ID: %s", narrowIdOf(parent).c_str());
    if (parentName != nullptr) {
        if (parent.storage) {
            *parentName = "/";
        } else {
            const std::optional<ObjectInfo> p = objectInfo(parent.id);
            if (!p) return std::nullopt;
            *parentName = p->fileName;
        }
    }
    return parent;
}

// Backslashes count as separators; a leading '/' starts at the first storage. For "/DCIM/../a",
// DCIM is found under the storage, ".." returns to the storage through parentOf, and then "a" is
// looked up there.
std::optional<MtpDevice::Ref> MtpDevice::resolve(const std::string& path) {
    if (!open_ || path.empty()) return std::nullopt;
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    Ref at = p.front() == '/' ? root() : currentDir();
    if (at.id == 0) return std::nullopt; // no storage
    size_t start = 0;
    // The <= lets the part after the final '/' be taken; a trailing '/' yields an empty part,
    // which is skipped.
    while (start <= p.size()) {
        size_t end = p.find('/', start);
        if (end == std::string::npos) end = p.size();
        const std::string part = p.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // Above a storage there is nothing to go to: ".." stays at its top.
            if (!at.storage) {
                const std::optional<Ref> up = parentOf(at, nullptr);
                if (!up) return std::nullopt;
                at = *up;
            }
            continue;
        }
        const std::optional<Ref> child = childNamed(at, part);
        if (!child) return std::nullopt;
        at = *child;
    }
    return at;
}

// A storage is always a folder; an object is a folder only when its info is read and its format is
// an association.
bool MtpDevice::isFolder(const Ref& ref) {
    if (ref.storage) return true;
    const std::optional<ObjectInfo> info = objectInfo(ref.id);
    return info && info->format == kFormatAssociation;
}

int MtpDevice::setCurrentDir(const std::string& path) {
    const std::optional<Ref> dir = resolve(path);
    if (!dir || !isFolder(*dir)) return -1;
    std::lock_guard<std::mutex> lock(stateMutex_);
    current_ = *dir;
    return 0;
}

int MtpDevice::getCurrentDir(std::string& path) {
    const Ref top = root();
    Ref at = currentDir();
    if (!open_ || at == top || at.storage) {
        path = "/";
        return 0;
    }
    const std::optional<ObjectInfo> info = objectInfo(at.id);
    std::string text = info ? info->fileName : std::string();
    std::string parentName;
    // Objects nest far less deeply than this; the bound keeps a device that reports a cycle from hanging us.
    for (int depth = 0; depth < 256; ++depth) {
        // Prepends each ancestor's name until the parent is a storage or a lookup fails. With "b"
        // inside "a" at a storage's top, text goes "b" then "a/b", and path ends as "/a/b/".
        const std::optional<Ref> parent = parentOf(at, &parentName);
        if (!parent || parent->storage) break;
        text = parentName + "/" + text;
        at = *parent;
    }
    path = "/" + text;
    if (path.back() != '/') path += '/';
    return 0;
}

// Gives "/" when the current directory is a storage or sits at a storage's top; returns -1 when
// closed or when the lookup fails.
int MtpDevice::getParentDir(std::string& name) {
    if (!open_) return -1;
    const Ref at = currentDir();
    if (at.storage) {
        name = "/";
        return 0;
    }
    return parentOf(at, &name) ? 0 : -1;
}

} // namespace korvel
