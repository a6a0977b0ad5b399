/*
 * Serves the simulated camera's side of a PTP connection. PtpResponder maps host operations onto a
 * directory tree under a storage root, handing out numeric handles for files and folders, and
 * turns the camera's outgoing frames into 12-byte vendor events; SimPtpSession is the host-facing
 * wrapper that first checks a shared connected flag. One mutex guards the session id, the handle
 * maps, the pending upload, the event queue and the test switches. Uploads take two calls in
 * order: SendObjectInfo records a pending object and reserves its handle, then SendObject writes
 * the bytes. nextEvent pulls frames from the camera's outbox each time it wakes, whether from the
 * outbox listener, a pushed event or a frame falling due.
 */
#include "sim/ptp_responder.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <system_error>

#include <sys/stat.h>

#include "korvel/base/clock.h"
#include "sim/camera.h"
#include "sim/ptp_codes.h"
#include "sim/ptp_dataset.h"

namespace camsim {

namespace fs = std::filesystem;
using namespace ptp_codes;
using korvel::platform::PtpEvent;

namespace {

// Returned when GetObjectHandles asks to filter by format, which this camera does not do.
constexpr uint16_t kSpecificationByFormatUnsupported = 0x2014;
constexpr uint16_t kAssociationGenericFolder = 1;
// The capacity reported is 8 GiB (8 << 30 bytes); free space is capped to it.
constexpr uint64_t kStorageCapacity = uint64_t{8} << 30;
constexpr size_t kMaxFileName = 255;

// How the camera reports a file's format, by its lower-case extension.
uint16_t formatOfName(const std::string& name) {
    // Takes the text after the last dot, so "clip.final.MOV" is read as "mov" and reported as
    // QuickTime; a name with no dot, a trailing dot or an unknown extension is Undefined.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return kFormatUndefined;
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    static const std::map<std::string, uint16_t> table = {
        {"jpg", kFormatExifJpeg}, {"jpeg", kFormatExifJpeg}, {"bmp", kFormatBmp},       {"gif", kFormatGif},
        {"png", kFormatPng},      {"mp4", kFormatMp4},       {"mov", kFormatQuickTime}, {"avi", kFormatAvi},
        {"mp3", kFormatMp3},      {"wav", kFormatWav},       {"txt", kFormatText},
    };
    const auto it = table.find(ext);
    return it == table.end() ? kFormatUndefined : it->second;
}

// A name the camera's file system takes: one component, nothing that climbs or separates.
bool validFileName(const std::string& name) {
    if (name.empty() || name.size() > kMaxFileName || name == "." || name == "..") return false;
    // The set is built with an explicit length of 3 so the zero byte is part of it; a plain
    // literal would end before it.
    return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// Gives the file's modification time in local time as YYYYMMDDThhmmss, or an empty string when
// stat fails.
std::string ptpDate(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return {};
    std::tm tm{};
    localtime_r(&st.st_mtime, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%S", &tm);
    return buf;
}

bool dataOutExpected(uint16_t opcode) {
    return opcode == kSendObjectInfo || opcode == kSendObject || opcode == kSetObjectPropValue ||
           opcode == kVendorFrameIn;
}

// A PTP array: the element count as le32, then each element.
void putU32Array(korvel::ByteWriter& w, const std::vector<uint32_t>& values) {
    w.le32(static_cast<uint32_t>(values.size()));
    for (const uint32_t v : values)
        w.le32(v);
}

} // namespace

PtpResponder::PtpResponder(std::shared_ptr<Camera> camera, fs::path storageRoot)
    : camera_(std::move(camera)), root_(std::move(storageRoot)) {
    // Taking and releasing the mutex before notifying means a nextEvent that has just found the
    // outbox empty under the lock is already waiting when the notify comes, so the wake-up cannot
    // be lost.
    camera_->setOutboxListener(
        [this] {
            { std::lock_guard<std::mutex> lock(mutex_); }
            eventsChanged_.notify_all();
        },
        this);
}

PtpResponder::~PtpResponder() {
    // A camera plugged in again has a new responder by now; its listener stays.
    camera_->clearOutboxListener(this);
}

uint16_t PtpResponder::handle(uint16_t opcode, const std::vector<uint32_t>& params,
                              const std::vector<uint8_t>* dataOut, std::vector<uint8_t>& dataIn,
                              std::vector<uint32_t>& responseParams) {
    // Cleared first so a refused operation returns no data or parameters from an earlier call.
    dataIn.clear();
    responseParams.clear();
    if (opcode == kVendorFrameIn) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            operations_.push_back(opcode);
            if (session_ == 0) return kSessionNotOpen;
        }
        // Outside the lock: the camera's answer enters its outbox and wakes the event reader.
        return frameIn(dataOut);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    operations_.push_back(opcode);
    if ((dataOut != nullptr) != dataOutExpected(opcode)) return kGeneralError;
    return dispatch(opcode, params, dataOut, dataIn, responseParams);
}

uint16_t PtpResponder::dispatch(uint16_t opcode, const Params& p, const std::vector<uint8_t>* dataOut,
                                std::vector<uint8_t>& dataIn, Params& responseParams) {
    // OpenSession is the only operation accepted without a session; id 0 is refused because 0
    // marks "no session", and a second open answers the current id with SessionAlreadyOpen.
    if (opcode == kOpenSession) {
        if (p.empty() || p[0] == 0) return kInvalidParameter;
        if (session_ != 0) {
            responseParams = {session_};
            return kSessionAlreadyOpen;
        }
        session_ = p[0];
        return kOk;
    }
    if (session_ == 0) return kSessionNotOpen;
    // With no parameters the first one reads as 0, which each handler then checks like any other
    // value.
    const uint32_t p0 = p.empty() ? 0 : p[0];
    switch (opcode) {
    case kCloseSession:
        session_ = 0;
        // Closing drops a half-done upload, so a SendObject after reopening answers
        // NoValidObjectInfo.
        pending_.reset();
        return kOk;
    case kGetStorageIds: {
        korvel::ByteWriter w;
        putU32Array(w, {kStorageId});
        dataIn = w.take();
        return kOk;
    }
    case kGetStorageInfo:
        return storageInfo(p0, dataIn);
    case kGetObjectHandles:
        return objectHandles(p, dataIn);
    case kGetObjectInfo:
        return objectInfo(p0, dataIn);
    case kGetObject:
        return getObject(p0, dataIn);
    case kDeleteObject:
        return deleteObject(p);
    case kSendObjectInfo:
        return sendObjectInfo(p, dataOut, responseParams);
    case kSendObject:
        return sendObject(dataOut);
    case kGetObjectPropDesc:
        return propDesc(p, dataIn);
    case kSetObjectPropValue:
        return setPropValue(p, dataOut);
    case kVendorQuery:
        return vendorQuery(p, dataIn);
    default:
        return kOperationNotSupported;
    }
}

// A handle whose path has vanished from disk is forgotten in both maps, so this and every later
// call treat it as unknown; the caller gets a copy of the entry.
std::optional<PtpResponder::Object> PtpResponder::object(uint32_t handle) {
    const auto it = objects_.find(handle);
    if (it == objects_.end()) return std::nullopt;
    std::error_code ec;
    if (!fs::exists(root_ / it->second.rel, ec)) {
        handles_.erase(it->second.rel);
        objects_.erase(it);
        return std::nullopt;
    }
    return it->second;
}

// A path keeps the handle it first got across listings, and its parent is recorded only at that
// first sight; new paths take the next number from nextHandle_.
uint32_t PtpResponder::handleFor(const fs::path& rel, uint32_t parent) {
    const auto it = handles_.find(rel);
    if (it != handles_.end()) return it->second;
    const uint32_t h = nextHandle_++;
    handles_[rel] = h;
    objects_[h] = Object{rel, parent};
    return h;
}

// Both 0 and kRootParent mean the storage root, returned as an empty relative path; refusal is
// written only when a folder handle is unknown or not a directory.
std::optional<fs::path> PtpResponder::folderOf(uint32_t parent, uint16_t& refusal) {
    if (parent == kRootParent || parent == 0) return fs::path();
    const std::optional<Object> o = object(parent);
    std::error_code ec;
    if (!o || !fs::is_directory(root_ / o->rel, ec)) {
        refusal = kInvalidParentObject;
        return std::nullopt;
    }
    return o->rel;
}

uint16_t PtpResponder::storageInfo(uint32_t storage, std::vector<uint8_t>& out) {
    if (storage != kStorageId) return kInvalidStorageId;
    std::error_code ec;
    const fs::space_info space = fs::space(root_, ec);
    korvel::ByteWriter w;
    w.le16(4).le16(2).le16(0); // removable RAM, generic hierarchical, read-write
    // Free space reads as 0 when the file system cannot be queried.
    w.le64(kStorageCapacity).le64(ec ? 0 : std::min<uint64_t>(space.available, kStorageCapacity));
    w.le32(0xFFFFFFFF);
    putPtpString(w, "SD card");
    putPtpString(w, "CAMSIM");
    out = w.take();
    return kOk;
}

// Parameters are storage, format and parent; a folder that cannot be listed gives an empty array
// with Ok.
uint16_t PtpResponder::objectHandles(const Params& p, std::vector<uint8_t>& out) {
    if (p.size() < 3) return kInvalidParameter;
    if (p[0] != kStorageId && p[0] != 0xFFFFFFFF) return kInvalidStorageId;
    if (p[1] != 0) return kSpecificationByFormatUnsupported;
    // Parent 0 asks for every object of the storage at once, which this camera does not offer.
    if (p[2] == 0) return kInvalidParentObject;
    uint16_t refusal = kOk;
    const std::optional<fs::path> folder = folderOf(p[2], refusal);
    if (!folder) return refusal;
    std::vector<fs::path> names;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(root_ / *folder, ec))
        names.push_back(e.path().filename());
    // Sorted so repeated listings give the same order and new names take handles in name order.
    std::sort(names.begin(), names.end());
    std::vector<uint32_t> handles;
    // Objects in the root record parent 0 even when the host asked with kRootParent.
    const uint32_t parent = folder->empty() ? 0 : p[2];
    for (const fs::path& n : names)
        handles.push_back(handleFor(*folder / n, parent));
    korvel::ByteWriter w;
    putU32Array(w, handles);
    out = w.take();
    return kOk;
}

uint16_t PtpResponder::objectInfo(uint32_t handle, std::vector<uint8_t>& out) {
    const std::optional<Object> o = object(handle);
    if (!o) return kInvalidObjectHandle;
    const fs::path full = root_ / o->rel;
    std::error_code ec;
    const bool dir = fs::is_directory(full, ec);
    SimObjectInfo info;
    info.storageId = kStorageId;
    info.fileName = o->rel.filename().string();
    info.format = dir ? kFormatFolder : formatOfName(info.fileName);
    info.associationType = dir ? kAssociationGenericFolder : 0;
    const uint64_t size = dir ? 0 : fs::file_size(full, ec);
    // ObjectInfo holds the size in 32 bits, so larger files report 0xFFFFFFFF, and a failed size
    // query reports 0.
    info.compressedSize = static_cast<uint32_t>(std::min<uint64_t>(ec ? 0 : size, 0xFFFFFFFF));
    info.parent = o->parent;
    info.captureDate = ptpDate(full);
    info.modificationDate = info.captureDate;
    out = encodeObjectInfo(info);
    return kOk;
}

uint16_t PtpResponder::getObject(uint32_t handle, std::vector<uint8_t>& out) {
    const std::optional<Object> o = object(handle);
    if (!o) return kInvalidObjectHandle;
    std::error_code ec;
    if (fs::is_directory(root_ / o->rel, ec)) return kGeneralError;
    std::ifstream in(root_ / o->rel, std::ios::binary);
    if (!in) return kAccessDenied;
    // The whole file is read into memory as the data phase.
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return kOk;
}

uint16_t PtpResponder::deleteObject(const Params& p) {
    // 0xFFFFFFFF asks to delete every object, which is refused; remove_all removes a folder with
    // its contents, and the stale handle is dropped when object() next finds the path gone.
    if (p.empty() || p[0] == 0xFFFFFFFF) return kOperationNotSupported;
    const std::optional<Object> o = object(p[0]);
    if (!o) return kInvalidObjectHandle;
    std::error_code ec;
    fs::remove_all(root_ / o->rel, ec);
    return ec ? kGeneralError : kOk;
}

uint16_t PtpResponder::sendObjectInfo(const Params& p, const std::vector<uint8_t>* data,
                                      Params& responseParams) {
    // Any earlier pending upload is dropped first, so a refused SendObjectInfo leaves nothing for
    // SendObject to complete.
    pending_.reset();
    if (p.size() < 2) return kInvalidParameter;
    if (p[0] != kStorageId && p[0] != 0) return kInvalidStorageId;
    uint16_t refusal = kOk;
    const std::optional<fs::path> folder = folderOf(p[1], refusal);
    if (!folder) return refusal;
    const std::optional<SimObjectInfo> info = decodeObjectInfo(*data);
    if (!info || !validFileName(info->fileName)) return kGeneralError;
    const uint32_t parent = folder->empty() ? 0 : p[1];
    const fs::path rel = *folder / info->fileName;
    // Every request whose dataset decodes with an acceptable name is logged here, including ones
    // refused below because the target exists.
    uploads_.push_back(PtpUpload{info->fileName, info->format, parent, info->compressedSize});
    std::error_code ec;
    const bool exists = fs::exists(root_ / rel, ec);
    // A folder is created at once and gets its handle without a pending upload; an existing path
    // of either kind is refused.
    if (info->format == kFormatFolder) {
        if (exists || !fs::create_directory(root_ / rel, ec)) return kGeneralError;
        responseParams = {kStorageId, folder->empty() ? kRootParent : p[1], handleFor(rel, parent)};
        return kOk;
    }
    // A file may replace a file, never a folder.
    if (exists && fs::is_directory(root_ / rel, ec)) return kGeneralError;
    // An existing file keeps its handle; it is overwritten only when SendObject succeeds.
    const uint32_t handle = handleFor(rel, parent);
    pending_ = PendingObject{rel, parent, info->compressedSize, handle};
    // Answers storage, the parent as the host addresses it (kRootParent for the root) and the new
    // object's handle.
    responseParams = {kStorageId, folder->empty() ? kRootParent : p[1], handle};
    return kOk;
}

uint16_t PtpResponder::sendObject(const std::vector<uint8_t>* data) {
    if (!pending_) return kNoValidObjectInfo;
    const PendingObject target = *pending_;
    // The pending upload is consumed before any check, so a failed SendObject needs a new
    // SendObjectInfo.
    pending_.reset();
    // The data must match the size announced in ObjectInfo exactly.
    if (data->size() != target.size) return kIncompleteTransfer;
    const fs::path full = root_ / target.rel;
    fs::path part = full;
    // Written beside the target and renamed only after a successful write, so the final name never
    // shows a partial file.
    part += ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data->data()), static_cast<std::streamsize>(data->size()));
        if (!out) return kGeneralError;
    }
    std::error_code ec;
    fs::rename(part, full, ec);
    if (ec) return kGeneralError;
    // The handle given at SendObjectInfo names the file from now on.
    handles_[target.rel] = target.handle;
    objects_[target.handle] = Object{target.rel, target.parent};
    // The hook gets the relative path with forward slashes and runs while the mutex is held.
    if (fileWritten_) fileWritten_(target.rel.generic_string());
    return kOk;
}

uint16_t PtpResponder::propDesc(const Params& p, std::vector<uint8_t>& out) {
    if (p.empty() || p[0] != kPropObjectFileName) return kObjectPropNotSupported;
    korvel::ByteWriter w;
    // The property code, its string type and a get/set byte of 1 only when file names are
    // writable, then an empty default value, a zero le32 and a zero form byte.
    w.le16(kPropObjectFileName).le16(kDataTypeString).u8(fileNamesWritable_ ? 1 : 0);
    putPtpString(w, "");
    w.le32(0).u8(0);
    out = w.take();
    return kOk;
}

uint16_t PtpResponder::setPropValue(const Params& p, const std::vector<uint8_t>* data) {
    if (p.size() < 2) return kInvalidParameter;
    // An unknown handle is reported before an unsupported property.
    const std::optional<Object> o = object(p[0]);
    if (!o) return kInvalidObjectHandle;
    if (p[1] != kPropObjectFileName) return kObjectPropNotSupported;
    if (!fileNamesWritable_) return kAccessDenied;
    korvel::ByteReader r(*data);
    const std::optional<std::string> name = readPtpString(r);
    // The data must be exactly one PTP string with nothing after it and a name that validFileName
    // accepts.
    if (!name || r.remaining() != 0 || !validFileName(*name)) return kInvalidObjectPropValue;
    const fs::path to = o->rel.parent_path() / *name;
    // Renaming to the current name succeeds without touching the disk; an existing target is
    // refused rather than replaced.
    if (to == o->rel) return kOk;
    std::error_code ec;
    if (fs::exists(root_ / to, ec)) return kGeneralError;
    fs::rename(root_ / o->rel, root_ / to, ec);
    if (ec) return kGeneralError;
    // Handles below a renamed folder are handed out afresh when the host lists it again.
    for (auto it = objects_.begin(); it != objects_.end();) {
        const std::string rel = it->second.rel.string();
        // The trailing slash keeps siblings out: renaming "a" removes entries under "a/" but not
        // "ab/x".
        const std::string old = o->rel.string() + "/";
        if (rel.compare(0, old.size(), old) == 0) {
            handles_.erase(it->second.rel);
            it = objects_.erase(it);
        } else {
            ++it;
        }
    }
    handles_.erase(o->rel);
    // The renamed object keeps its handle under the new path; the hook runs only for regular
    // files.
    handles_[to] = p[0];
    objects_[p[0]] = Object{to, o->parent};
    if (fileWritten_ && fs::is_regular_file(root_ / to, ec)) fileWritten_(to.generic_string());
    return kOk;
}

uint16_t PtpResponder::frameIn(const std::vector<uint8_t>* data) {
    if (data == nullptr || data->empty()) return kGeneralError;
    // The camera's answer, if any, reaches the host later as frame events.
    camera_->receiveFromHost(data->data(), data->size());
    return kOk;
}

uint16_t PtpResponder::vendorQuery(const Params& p, std::vector<uint8_t>& out) {
    if (p.empty()) return kInvalidParameter;
    if (vendorQueriesFail_) return kGeneralError;
    korvel::ByteWriter w;
    switch (p[0]) {
    case kQueryStatus: {
        // Refused until setStatusMessage has supplied a message; the answer is a whole camera
        // frame, not a single value.
        if (!statusMessage_) return kGeneralError;
        auto frame = camera_->unsolicitedFrame(Command::Status, *statusMessage_);
        if (!frame) return kGeneralError;
        out = std::move(*frame);
        return kOk;
    }
    case kQuerySdWritePermission:
        w.le32(sdWritable_ ? 1 : 0);
        break;
    case kQueryUpgradeProgramVersion:
        w.le32(camera_->config().ugProgramVer);
        break;
    default:
        return kInvalidParameter;
    }
    out = w.take();
    return kOk;
}

void PtpResponder::takeCameraFrames() {
    // Each frame leaves as 12-byte pieces: a first, any middle and a last part, zero-padded.
    while (auto frame = camera_->takeFrameForHost()) {
        std::vector<uint8_t> bytes = std::move(*frame);
        // At least two parts, rounded up to 12 bytes each: a 5-byte frame gives First and Last
        // over 24 bytes, a 30-byte frame First, Middle and Last over 36; each part's bytes become
        // three le32 parameters.
        const size_t parts = std::max<size_t>(2, (bytes.size() + 11) / 12);
        bytes.resize(parts * 12, 0);
        for (size_t i = 0; i < parts; ++i) {
            PtpEvent e;
            e.code = i == 0 ? kEventFrameFirst : i + 1 == parts ? kEventFrameLast : kEventFrameMiddle;
            for (size_t j = 0; j < 3; ++j)
                e.params[j] = korvel::getLe32(bytes.data() + 12 * i + 4 * j);
            events_.push_back(e);
        }
    }
}

bool PtpResponder::nextEvent(PtpEvent& event, int timeoutMs) {
    // The deadline is fixed once, so repeated wake-ups do not extend the total wait; a timeout of
    // 0 still checks once.
    const auto deadline = korvel::Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        takeCameraFrames();
        if (!events_.empty()) {
            event = events_.front();
            events_.pop_front();
            return true;
        }
        const auto now = korvel::Clock::now();
        if (now >= deadline) return false;
        auto wake = deadline;
        // Wakes no later than the camera's next timed frame, which arrives without a notify from
        // the outbox listener.
        if (const auto due = camera_->nextFrameDue(); due && *due < wake) wake = *due;
        korvel::Clock::waitUntil(eventsChanged_, lock, wake);
    }
}

void PtpResponder::dropSession() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The session closes and a pending upload is dropped, while handles and logs stay for the next
    // session.
    session_ = 0;
    pending_.reset();
}

void PtpResponder::setFileWrittenHook(std::function<void(const std::string&)> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    fileWritten_ = std::move(hook);
}

void PtpResponder::setVendorQueriesFail(bool fail) {
    std::lock_guard<std::mutex> lock(mutex_);
    vendorQueriesFail_ = fail;
}

void PtpResponder::setSdWritable(bool writable) {
    std::lock_guard<std::mutex> lock(mutex_);
    sdWritable_ = writable;
}

void PtpResponder::setFileNamesWritable(bool writable) {
    std::lock_guard<std::mutex> lock(mutex_);
    fileNamesWritable_ = writable;
}

void PtpResponder::setStatusMessage(std::vector<uint8_t> message) {
    std::lock_guard<std::mutex> lock(mutex_);
    statusMessage_ = std::move(message);
}

void PtpResponder::pushEvent(const PtpEvent& event) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
    }
    // Notified after the lock is released so the woken reader can take the mutex at once.
    eventsChanged_.notify_all();
}

std::vector<PtpUpload> PtpResponder::uploads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy taken under the lock.
    return uploads_;
}

std::vector<uint16_t> PtpResponder::operations() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return operations_;
}

SimPtpSession::SimPtpSession(std::shared_ptr<PtpResponder> responder,
                             std::shared_ptr<std::atomic<bool>> connected)
    : responder_(std::move(responder)), connected_(std::move(connected)) {}

SimPtpSession::~SimPtpSession() {
    responder_->dropSession();
}

int SimPtpSession::transact(uint16_t opcode, const std::vector<uint32_t>& params,
                            const std::vector<uint8_t>* dataOut, std::vector<uint8_t>* dataIn,
                            korvel::platform::PtpResponse& response) {
    if (!connected_->load()) return korvel::platform::kErrNotConnected;
    // More than five parameters fail the transaction itself; otherwise the transaction returns kOk
    // and the PTP outcome is in response.code.
    if (params.size() > 5) return korvel::platform::kErrFailed;
    std::vector<uint8_t> in;
    response.code = responder_->handle(opcode, params, dataOut, in, response.params);
    // A caller passing no dataIn buffer discards any data the operation produced.
    if (dataIn != nullptr) *dataIn = std::move(in);
    return korvel::platform::kOk;
}

bool SimPtpSession::readEvent(korvel::platform::PtpEvent& event, int timeoutMs) {
    if (!connected_->load()) {
        // While disconnected it sleeps at most 20 ms instead of the whole timeout, so a polling
        // reader neither spins nor blocks long.
        korvel::Clock::sleepMs(std::min(timeoutMs, 20));
        return false;
    }
    return responder_->nextEvent(event, timeoutMs);
}

} // namespace camsim
