// File access on an MTP camera: listing, copies both ways, folders, delete and rename.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "korvel/log/log.h"
#include "korvel/mtp/file_types.h"
#include "korvel/mtp/mtp_device.h"
#include "korvel/mtp/ptp_codes.h"

namespace korvel {

using namespace mtp;
namespace fs = std::filesystem;

namespace {

// The pieces a copy moves at a time; progress is reported after each.
constexpr size_t kTransferSize = 256 * 1024;

// Progress after each piece written: percentage of the known size.
class CopyProgress {
public:
    // The size is the total number of bytes expected. A size of 0 turns progress reports off in
    // wrote().
    CopyProgress(const MtpDevice::Progress& progress, uint64_t size) : progress_(progress), size_(size) {
        KLOGI("total file size = %d", static_cast<int>(size));
    }
    // Adds the bytes to the running total and reports total*100/size as an int. For a 1 MiB file,
    // after two 256 KiB pieces the callback gets 50. The callback is skipped when it is empty or
    // when size is 0, which keeps the division away from zero.
    void wrote(size_t bytes) {
        total_ += bytes;
        KLOGD("Read %u bytes from src...Wrote %u bytes to dest...", static_cast<unsigned>(bytes),
              static_cast<unsigned>(bytes));
        if (progress_ && size_ > 0) progress_("", static_cast<int>(total_ * 100 / size_));
    }

private:
    // This is held by reference to the caller's callback, so the object must not outlive the
    // Progress it was built from. Both copy methods create it as a local beside their transfer.
    const MtpDevice::Progress& progress_;
    const uint64_t size_;
    uint64_t total_ = 0;
};

} // namespace

// Lists the children of a device folder or storage by appending to files; files is not cleared
// first. A closed device or an unresolvable path returns -1. A failed enumeration is logged and
// still returns 0 with files untouched.
int MtpDevice::getDirFileInfo(const std::string& dir, std::list<MtpFileInfo>& files) {
    if (!open_) return -1;
    const std::optional<Ref> at = resolve(dir);
    if (!at) {
        KLOGE("dir does not exist: %s", dir.c_str());
        return -1;
    }
    KLOGD("%s", narrowIdOf(*at).c_str());
    KLOGD("dir name = %s", dir.c_str());
    const auto kids = children(*at, true);
    if (!kids) {
        KLOGE("Failed in content->EnumObjects, hr = 0x%lx", 0x80004005ul);
        return 0;
    }
    // Each child's ObjectInfo maps straight across: size from compressedSize, dates formatted from
    // the PTP date strings, and type from the object format.
    for (const Child& c : *kids) {
        MtpFileInfo f;
        f.objId = idOf(c.ref);
        f.fileName = c.info.fileName;
        f.fileSize = c.info.compressedSize;
        f.createDate = formatPtpDate(c.info.captureDate);
        f.modifyDate = formatPtpDate(c.info.modificationDate);
        f.fileType = fileTypeOfFormat(c.info.format);
        KLOGD("obj id = %s", narrowIdOf(c.ref).c_str());
        KLOGD("file name = %s", f.fileName.c_str());
        KLOGD("file size = %lld", static_cast<long long>(f.fileSize));
        KLOGD("file create date = %s", f.createDate.c_str());
        KLOGD("file modify date = %s", f.modifyDate.c_str());
        KLOGD("file type = %d", f.fileType);
        files.push_back(std::move(f));
    }
    return 0;
}

// Copies one device object to a local file with GetObject. The path must resolve to an object, not
// a storage, and that object must not be a folder (an association). The local file is created or
// truncated before any data arrives.
int MtpDevice::copyFileFromDir(const std::string& devicePath, const std::string& localPath,
                               const Progress& progress) {
    if (!open_ || devicePath.empty() || localPath.empty()) return -1;
    const std::optional<Ref> at = resolve(devicePath);
    // For a storage objectInfo is never asked, so info stays empty and the path is rejected with
    // the same error as a missing one.
    const std::optional<ObjectInfo> info = at && !at->storage ? objectInfo(at->id) : std::nullopt;
    if (!info || info->format == kFormatAssociation) {
        KLOGE("Failed in resources->GetStream, %s, %s, hr = 0x%lx", devicePath.c_str(),
              at ? narrowIdOf(*at).c_str() : "", 0x80070002ul);
        return -1;
    }
    std::ofstream out(localPath, std::ios::binary | std::ios::trunc);
    if (!out) {
        KLOGE("Failed in SHCreateStreamOnFileEx (%s) (%s), hr = 0x%lx", localPath.c_str(), devicePath.c_str(),
              0x80070005ul);
        return -1;
    }
    // Progress is measured against the 32-bit size from the object's ObjectInfo.
    CopyProgress copied(progress, info->compressedSize);
    // The session calls this with each chunk of incoming data. The chunk is written in pieces of
    // at most kTransferSize so progress advances inside large chunks; a 600 KiB chunk is written
    // as 256, 256 and 88 KiB. A false return reports the failed write to the session.
    const platform::PtpSession::DataSink sink = [&](const uint8_t* data, size_t len, uint64_t) {
        for (size_t at = 0; at < len; at += kTransferSize) {
            const size_t piece = std::min(kTransferSize, len - at);
            if (!out.write(reinterpret_cast<const char*>(data + at), static_cast<std::streamsize>(piece))) {
                KLOGE("Failed to write %u bytes data, hr = 0x%lx", static_cast<unsigned>(piece),
                      0x80070070ul);
                return false;
            }
            copied.wrote(piece);
        }
        return true;
    };
    // A null session counts as a failed transfer, the same as a non-OK response.
    const std::shared_ptr<platform::PtpSession> s = session();
    platform::PtpResponse resp;
    // Success needs, in this short-circuit order: a session, a transaction result of kOk, a device
    // answer of kRespOk, and a working final flush to disk.
    const bool ok = s && s->transactIn(kOpGetObject, {at->id}, sink, resp) == platform::kOk &&
                    resp.code == kRespOk && out.flush();
    // The file is closed before any removal, so it is no longer open when it is deleted.
    out.close();
    if (!ok) {
        KLOGE("Failed to transfer object from device, hr = 0x%lx", static_cast<unsigned long>(resp.code));
        // A partial file would pass for the whole one.
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing; the copy still returns -1.
        fs::remove(localPath, ec);
        return -1;
    }
    KLOGD("* Transferred object '%s' to '%s'.", narrowIdOf(*at).c_str(), localPath.c_str());
    return 0;
}

// Uploads a local file into a device folder or the top of a storage. SendObjectInfo announces the
// name, format and size and yields the new handle, then SendObject streams the bytes. PTP ties
// SendObject to the object of the preceding SendObjectInfo, so the two must run in this order.
int MtpDevice::copyFileToDir(const std::string& localPath, const std::string& deviceDir,
                             const Progress& progress) {
    if (!open_ || localPath.empty() || deviceDir.empty()) return -1;
    // The kind only selects the object format declared below.
    const UploadKind kind = classifyUpload(localPath);
    std::ifstream in(localPath, std::ios::binary);
    std::error_code ec;
    // The size comes from the filesystem, not the stream. It is both the size declared to the
    // device and the byte count SendObject sends.
    const uint64_t size = fs::file_size(localPath, ec);
    if (!in || ec) {
        KLOGE("Failed to open file named (%s) to transfer to device, hr = 0x%lx", localPath.c_str(),
              0x80070002ul);
        return -1;
    }
    // The object information states sizes in 32 bits.
    if (size > 0xFFFFFFFFull) {
        KLOGE("Failed to get file's total size, hr = 0x%lx", 0x80070057ul);
        return -1;
    }
    const std::optional<Ref> dir = resolve(deviceDir);
    std::optional<ObjectInfo> dirInfo;
    if (dir && !dir->storage) dirInfo = objectInfo(dir->id);
    // The destination must be a storage or an object whose format is association (a folder). A
    // file or a missing path is rejected.
    if (!dir || (!dir->storage && (!dirInfo || dirInfo->format != kFormatAssociation))) {
        KLOGE("Failed to set WPD_OBJECT_PARENT_ID, hr = 0x%lx", 0x80070002ul);
        KLOGE("Failed to get required properties, hr = 0x%lx", 0x80070002ul);
        return -1;
    }

    ObjectInfo info;
    // Inside a folder the new object takes the folder's storage id. At the top of a storage the
    // storage id is the resolved id itself.
    info.storageId = dir->storage ? dir->id : dirInfo->storageId;
    // Images are declared as EXIF/JPEG and audio as MP3; anything else goes as the undefined
    // format.
    info.format = kind == UploadKind::Image   ? kFormatExifJpeg
                  : kind == UploadKind::Audio ? kFormatMp3
                                              : kFormatUndefined;
    info.compressedSize = static_cast<uint32_t>(size);
    info.fileName = fs::path(localPath).filename().string();
    const std::vector<uint8_t> dataset = encodeObjectInfo(info);
    platform::PtpResponse resp;
    // The parent parameter is kRootObjects for the top of a storage, otherwise the folder's
    // handle. info.parent is left at 0 because the parent travels as this second operation
    // parameter.
    if (!transact(kOpSendObjectInfo, {info.storageId, dir->storage ? kRootObjects : dir->id}, &dataset,
                  nullptr, resp) ||
        resp.params.size() < 3) {
        KLOGE("Failed to get IStream from IPortableDeviceContent, hr = 0x%lx",
              static_cast<unsigned long>(resp.code));
        return -1;
    }
    // The third response parameter is the handle the device gave the new object. A response with
    // fewer than three parameters was already treated as failure above.
    const uint32_t handle = resp.params[2];

    CopyProgress copied(progress, size);
    // Fills each buffer the session asks for from the file in kTransferSize pieces, reporting
    // progress after each. If the file now holds fewer bytes than the declared size, the read
    // fails and the false return ends the upload.
    const platform::PtpSession::DataSource fill = [&](uint8_t* buf, size_t len) {
        for (size_t at = 0; at < len; at += kTransferSize) {
            const size_t piece = std::min(kTransferSize, len - at);
            if (!in.read(reinterpret_cast<char*>(buf + at), static_cast<std::streamsize>(piece))) {
                KLOGE("Failed to read %u bytes from the source stream, hr = 0x%lx",
                      static_cast<unsigned>(piece), 0x80070026ul);
                return false;
            }
            copied.wrote(piece);
        }
        return true;
    };
    const std::shared_ptr<platform::PtpSession> s = session();
    // SendObject carries no parameters; it sends exactly size bytes for the object just announced.
    if (!s || s->transactOut(kOpSendObject, {}, size, fill, resp) != platform::kOk || resp.code != kRespOk) {
        KLOGE("Failed to transfer object to device, hr = 0x%lx", static_cast<unsigned long>(resp.code));
        return -1;
    }
    KLOGI("The file '%s' was transferred to the device.The new object's ID is '%s'", localPath.c_str(),
          narrowIdOf({false, handle}).c_str());
    return 0;
}

// Creates a folder as an association object of the generic-folder type. A folder has no data, so
// only SendObjectInfo is needed. The parent is validated the same way as an upload's destination.
int MtpDevice::createDir(const std::string& name, const std::string& parentDir) {
    if (!open_ || name.empty() || parentDir.empty()) return -1;
    const std::optional<Ref> parent = resolve(parentDir);
    std::optional<ObjectInfo> parentInfo;
    if (parent && !parent->storage) parentInfo = objectInfo(parent->id);
    if (!parent || (!parent->storage && (!parentInfo || parentInfo->format != kFormatAssociation))) {
        KLOGE("parent dir does not exist: %s", parentDir.c_str());
        return -1;
    }
    ObjectInfo info;
    info.storageId = parent->storage ? parent->id : parentInfo->storageId;
    info.format = kFormatAssociation;
    info.associationType = kAssociationGenericFolder;
    info.fileName = name;
    const std::vector<uint8_t> dataset = encodeObjectInfo(info);
    platform::PtpResponse resp;
    if (!transact(kOpSendObjectInfo, {info.storageId, parent->storage ? kRootObjects : parent->id}, &dataset,
                  nullptr, resp) ||
        resp.params.size() < 3) {
        KLOGE("Failed to create a new folder on the device, hr = 0x%lx",
              static_cast<unsigned long>(resp.code));
        return -1;
    }
    KLOGD("The newly created object's ID is '%s'", narrowIdOf({false, resp.params[2]}).c_str());
    return 0;
}

// Deletes one object by its handle. A partial deletion still returns 0 but is logged as an error.
int MtpDevice::deleteFile(const std::string& path) {
    if (!open_ || path.empty()) return -1;
    const std::optional<Ref> at = resolve(path);
    // A storage is not an object that can go.
    if (!at || at->storage) {
        KLOGE("Failed to delete an object from the device, hr = 0x%lx", 0x80070002ul);
        return -1;
    }
    platform::PtpResponse resp;
    // The transact result is not checked; the outcome is judged from resp.code alone.
    transact(kOpDeleteObject, {at->id, 0}, nullptr, nullptr, resp);
    if (resp.code != kRespOk && resp.code != kRespPartialDeletion) {
        KLOGE("Failed to delete an object from the device, hr = 0x%lx",
              static_cast<unsigned long>(resp.code));
        return -1;
    }
    if (resp.code == kRespOk)
        KLOGD("The object '%s' was deleted.", narrowIdOf(*at).c_str());
    else
        KLOGE("The object '%s' failed to be deleted.", narrowIdOf(*at).c_str());
    // A current directory that went with it falls back to the root.
    const Ref current = currentDir();
    // currentDir() is read before locking, and only the reset runs under stateMutex_. The reset
    // picks the first storage, or an empty Ref when no storage is known.
    if (!current.storage && !objectInfo(current.id)) {
        std::lock_guard<std::mutex> lock(stateMutex_);
        current_ = storages_.empty() ? Ref{} : Ref{true, storages_.front()};
    }
    return 0;
}

// Renames an object by writing its file-name property. It first checks, through the property
// description for the object's format, that the device allows that property to be written. A
// read-only name returns 0 with nothing changed. A description that can't be fetched or parsed
// returns -1.
int MtpDevice::renameFile(const std::string& path, const std::string& newName) {
    if (!open_ || path.empty() || newName.empty()) return -1;
    const std::optional<Ref> at = resolve(path);
    const std::optional<ObjectInfo> info = at && !at->storage ? objectInfo(at->id) : std::nullopt;
    // Storages and missing paths leave info empty and are rejected here.
    if (!info) return -1;
    std::vector<uint8_t> desc;
    platform::PtpResponse resp;
    std::optional<bool> writable;
    if (transact(kOpGetObjectPropDesc, {kPropObjectFileName, info->format}, nullptr, &desc, resp))
        writable = propertyWritable(desc);
    if (!writable) {
        KLOGE("GetPropertyAttributes failed");
        return -1;
    }
    if (!*writable) {
        KLOGD("This property cannot be changed/updated");
        return 0;
    }
    KLOGD("This property can be changed/updated");
    // The new name is sent as a PTP string, so writePtpString cuts names longer than 254 UTF-16
    // units to that length.
    ByteWriter w;
    writePtpString(w, newName);
    const std::vector<uint8_t> value = w.take();
    if (!transact(kOpSetObjectPropValue, {at->id, kPropObjectFileName}, &value, nullptr, resp)) {
        KLOGE("Failed in properties->SetValues '%s', hr= 0x%lx", narrowIdOf(*at).c_str(),
              static_cast<unsigned long>(resp.code));
        return -1;
    }
    KLOGD("WPD_OBJECT_ORIGINAL_FILE_NAME property was written successfully");
    return 0;
}

} // namespace korvel
