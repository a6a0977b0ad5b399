/*
 * Serves the files of the camera's private resource folder over extension-unit transfers: selector
 * 4 carries downloads and the upload selector carries uploads, with the host writing blocks
 * through set and reading through get. A download starts with a request block naming the path and
 * shape; the first read returns an information block, and each later read returns the next
 * numbered data block of up to 51 bytes with its CRC-16. An upload starts with an announce; data
 * blocks may arrive in any order, and the file is written once every packet is in. Files live
 * under a temporary directory made on the first write and removed by the destructor, and each
 * write or removal recomputes the slot flags; Faults counters and packet sets make the store lose
 * or corrupt blocks.
 */
#include "sim/resource_store.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "korvel/base/bytes.h"
#include "korvel/base/crc.h"

namespace camsim {
namespace fs = std::filesystem;
using korvel::platform::XuBlock;

namespace {

constexpr uint8_t kSelectorUpload = 3;
constexpr uint8_t kSelectorDownload = 4;
constexpr uint8_t kSelectorUpgradeCommand = 5;
// Product type 2 takes uploads on selector 5 instead of 3, so the same XU block layout arrives
// under a different selector.
constexpr int kProductWithUploadOnSelector5 = 2;

constexpr char kResourceDir[] = "/app/private/";
// Each slot k may hold maskk.jpg (flag bit k) and loopk.mp4 (flag bit k + 4).
constexpr unsigned kSlots = 4;
// Data blocks have a 9-byte header (type, packet number at 1-4, CRC at 5-6, length at 7-8) and
// then at most 51 payload bytes, 60 bytes in all.
constexpr size_t kChunk = 51;
constexpr size_t kDataStart = 9;

// Host blocks (byte 0).
constexpr uint8_t kHostRequest = 0; // download request, upload announce
constexpr uint8_t kHostFinish = 1;
constexpr uint8_t kHostResend = 3;
constexpr uint8_t kHostUploadData = 4;
// Camera blocks (byte 0).
constexpr uint8_t kCameraInfo = 1;
constexpr uint8_t kCameraData = 2;

// The two shapes the camera serves: its thumbnail and the file itself.
constexpr uint16_t kThumbWidth = 96, kThumbHeight = 54, kThumbQuality = 90;
constexpr uint16_t kFullWidth = 1536, kFullHeight = 864, kFullQuality = 0;

// Upload states.
constexpr uint8_t kIdle = 0;
constexpr uint8_t kReceiving = 1;
constexpr uint8_t kComplete = 2;

// The information block names the file in bytes 16-59 with a terminating zero.
constexpr size_t kInfoNameMax = 43;

// Text of the block's bytes [from, to) up to the first zero; empty when no zero ends it there.
std::optional<std::string> zeroEnded(const XuBlock& block, size_t from, size_t to) {
    // `from` and `to` must lie within the block; a zero at `to` itself is not looked at.
    const auto begin = block.begin() + static_cast<std::ptrdiff_t>(from);
    const auto end = block.begin() + static_cast<std::ptrdiff_t>(to);
    const auto zero = std::find(begin, end, 0);
    if (zero == end) return std::nullopt;
    return std::string(begin, zero);
}

uint32_t packetsFor(size_t size) {
    // Rounds up: 0 bytes give 0 packets, 51 give 1, and 52 give 2.
    return static_cast<uint32_t>((size + kChunk - 1) / kChunk);
}

// CRC-16 of a data block over [first, 9 + n) with bytes 5-6 zero.
uint16_t blockCrc(XuBlock block, size_t first, size_t n) {
    // The block is a copy, so clearing the CRC field here leaves the caller's block as it was.
    // Downloads cover bytes from 0 and uploads from 1; for n = 51 and first = 0 the CRC spans all
    // 60 bytes.
    block[5] = 0;
    block[6] = 0;
    return korvel::crc16Usb(block.data() + first, kDataStart + n - first);
}

} // namespace

ResourceStore::ResourceStore(int productType) : productType_(productType) {}

ResourceStore::~ResourceStore() {
    // No file was ever written, so no directory exists.
    if (root_.empty()) return;
    std::error_code ec;
    fs::remove_all(root_, ec);
}

uint8_t ResourceStore::uploadSelector() const {
    return productType_ == kProductWithUploadOnSelector5 ? kSelectorUpgradeCommand : kSelectorUpload;
}

bool ResourceStore::servesSelector(uint8_t selector) const {
    return selector == kSelectorDownload || selector == uploadSelector();
}

void ResourceStore::set(uint8_t selector, const XuBlock& block, Faults& faults) {
    // Transfers on any other selector are ignored, and get answers them with an all-zero block.
    if (selector == kSelectorDownload)
        downloadSet(block);
    else if (selector == uploadSelector())
        uploadSet(block, faults);
}

XuBlock ResourceStore::get(uint8_t selector, Faults& faults) {
    if (selector == kSelectorDownload) return downloadGet(faults);
    if (selector == uploadSelector()) return uploadState();
    return XuBlock{};
}

// ---- downloads
// ----------------------------------------------------------------------------------------------

void ResourceStore::downloadSet(const XuBlock& b) {
    switch (b[0]) {
    case kHostFinish:
        // With requested cleared, later reads return zero blocks until the next request.
        download_ = Download{};
        break;
    case kHostRequest: {
        // Each request discards the previous download, even when this request turns out invalid.
        download_ = Download{};
        download_.requested = true;
        const uint16_t width = korvel::getLe16(&b[1]);
        const uint16_t height = korvel::getLe16(&b[3]);
        const uint16_t quality = korvel::getLe16(&b[5]);
        // Only these two exact shapes are served; any other answers as a missing file.
        const bool thumbnail = width == kThumbWidth && height == kThumbHeight && quality == kThumbQuality;
        const bool full = width == kFullWidth && height == kFullHeight && quality == kFullQuality;
        // The path occupies bytes 7-58 and needs its zero before byte 59.
        const std::optional<std::string> path = zeroEnded(b, 7, 59);
        if (!path || !(thumbnail || full)) break; // answered as a file it does not have
        download_.path = *path;
        std::optional<std::vector<uint8_t>> content = file(*path);
        if (!content) break;
        download_.present = true;
        // A thumbnail is a text header plus the file's first bytes, not a scaled image; its packet
        // count follows from its own length.
        download_.content = thumbnail ? thumbnailOf(*content) : std::move(*content);
        download_.packets = packetsFor(download_.content.size());
        break;
    }
    case kHostResend: {
        const uint32_t packet = korvel::getLe32(&b[1]);
        // A resend only rewinds once the info block went out and the packet lies in 1..packets;
        // the next read then returns that packet.
        if (download_.present && download_.infoSent && packet >= 1 && packet <= download_.packets)
            download_.next = packet;
        break;
    }
    default:
        break;
    }
}

XuBlock ResourceStore::downloadGet(Faults& faults) {
    XuBlock out{};
    if (!download_.requested) return out;
    if (!download_.infoSent) {
        // The first read after a request is always the info block, with byte 1 telling whether the
        // file exists.
        download_.infoSent = true;
        out[0] = kCameraInfo;
        out[1] = download_.present ? 1 : 0;
        if (!download_.present) return out;
        korvel::putLe32(&out[2], download_.packets);
        korvel::putLe32(&out[6], static_cast<uint32_t>(download_.content.size()));
        korvel::putLe16(&out[10], static_cast<uint16_t>(kChunk));
        uint32_t crc = korvel::crc32(download_.content.data(), download_.content.size());
        // Flipping the low bit lets tests check that the host rejects a wrong whole-file CRC.
        if (faults.wrongInfoCrc > 0) {
            --faults.wrongInfoCrc;
            crc ^= 1;
        }
        korvel::putLe32(&out[12], crc);
        // At most 43 name bytes, so byte 59 (16 + 43) stays zero and ends the name.
        const size_t n = std::min(download_.path.size(), kInfoNameMax);
        std::memcpy(&out[16], download_.path.data(), n);
        return out;
    }
    // An empty or missing file yields only zero blocks after the info block.
    if (!download_.present || download_.packets == 0) return out;
    // A packet listed as lost is skipped once and removed from the set, so a resend of it
    // succeeds; the last packet is never skipped.
    while (download_.next < download_.packets && faults.loseDownloadPackets.erase(download_.next) > 0)
        ++download_.next;
    // Past the end the camera's register keeps its last block.
    const uint32_t packet = std::min(download_.next, download_.packets);
    // With 3 packets, reads return 1, 2, 3, 3, 3: next stops at 4 and min clamps it to 3.
    out = dataBlock(packet);
    if (download_.next <= download_.packets) ++download_.next;
    if (faults.corruptDownloadBlocks > 0) {
        --faults.corruptDownloadBlocks;
        // Corrupting after the CRC was computed makes the host's CRC check fail.
        out[kDataStart] ^= 0x5A;
    }
    return out;
}

XuBlock ResourceStore::dataBlock(uint32_t packet) const {
    XuBlock out{};
    // Packets are 1-based; for 120 bytes packet 3 starts at 102 and carries n = 18.
    const size_t offset = static_cast<size_t>(packet - 1) * kChunk;
    const size_t n = std::min(kChunk, download_.content.size() - offset);
    out[0] = kCameraData;
    korvel::putLe32(&out[1], packet);
    korvel::putLe16(&out[7], static_cast<uint16_t>(n));
    std::memcpy(&out[kDataStart], download_.content.data() + offset, n);
    korvel::putLe16(&out[5], blockCrc(out, 0, n));
    return out;
}

// ---- uploads
// ------------------------------------------------------------------------------------------------

void ResourceStore::uploadSet(const XuBlock& b, Faults& faults) {
    switch (b[0]) {
    case kHostFinish:
        upload_ = Upload{};
        break;
    case kHostRequest: {
        upload_ = Upload{};
        // Each announce resets the upload, so a refused one leaves the state idle.
        const uint32_t size = korvel::getLe32(&b[1]);
        const uint16_t chunk = korvel::getLe16(&b[5]);
        // Upload paths need their zero before byte 58, one byte less than download paths.
        const std::optional<std::string> path = zeroEnded(b, 7, 58);
        // Refused announces leave the store idle, which the host reads as an invalid state.
        if (chunk != kChunk || !path || !validPath(*path) || size > kMaxFileSize) break;
        upload_.path = *path;
        upload_.size = size;
        upload_.packets = packetsFor(size);
        upload_.data.assign(size, 0);
        // Indexed by packet number 1..packets; index 0 is unused.
        upload_.received.assign(upload_.packets + 1, false);
        upload_.state = kReceiving;
        // A zero-size upload has no data blocks, so the empty file is written at once.
        if (size == 0) upload_.state = writeFile(upload_.path, {}) ? kComplete : kIdle;
        break;
    }
    case kHostUploadData:
        uploadData(b, faults);
        break;
    default:
        break;
    }
}

void ResourceStore::uploadData(XuBlock b, Faults& faults) {
    // Blocks outside the receiving state (idle or complete) are dropped silently.
    if (upload_.state != kReceiving) return;
    const uint32_t packet = korvel::getLe32(&b[1]);
    // A lost packet is dropped before any check and removed from the set, so only its first send
    // is lost.
    if (faults.loseUploadPackets.erase(packet) > 0) return;
    if (faults.corruptUploadBlocks > 0) {
        --faults.corruptUploadBlocks;
        // Corruption happens before the CRC check, so the block fails it and is dropped.
        b[kDataStart] ^= 0x5A;
    }
    const uint16_t crc = korvel::getLe16(&b[5]);
    const uint16_t n = korvel::getLe16(&b[7]);
    if (packet < 1 || packet > upload_.packets) return;
    const size_t offset = static_cast<size_t>(packet - 1) * kChunk;
    // Every packet but the last is full.
    if (n != std::min(kChunk, upload_.size - offset)) return;
    // The host's CRC covers bytes 1 to 8 + n, without the type byte, with bytes 5-6 as zero.
    if (blockCrc(b, 1, n) != crc) return;
    // Packets may arrive out of order; the state reports the last one of the unbroken run from packet 1.
    std::memcpy(upload_.data.data() + offset, &b[kDataStart], n);
    upload_.received[packet] = true;
    // With packets 1 and 3 received done is 1; when 2 arrives it jumps to 3.
    while (upload_.done < upload_.packets && upload_.received[upload_.done + 1])
        ++upload_.done;
    if (upload_.done == upload_.packets)
        upload_.state = writeFile(upload_.path, upload_.data) ? kComplete : kIdle;
}

XuBlock ResourceStore::uploadState() const {
    XuBlock out{};
    // Byte 0 is the state, bytes 1-4 the packets done and bytes 5-8 the size; an idle store
    // reports only the state byte.
    out[0] = upload_.state;
    if (upload_.state == kIdle) return out;
    korvel::putLe32(&out[1], upload_.done);
    korvel::putLe32(&out[5], upload_.size);
    return out;
}

// ---- files
// --------------------------------------------------------------------------------------------------

bool ResourceStore::validPath(const std::string& cameraPath) {
    const std::string dir = kResourceDir;
    // The name must be non-empty and may not start with a dot; since '/' is not allowed,
    // subfolders are refused.
    if (cameraPath.size() <= dir.size() || cameraPath.compare(0, dir.size(), dir) != 0) return false;
    const std::string name = cameraPath.substr(dir.size());
    if (name.front() == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '_' || c == '-';
    });
}

void ResourceStore::refreshFlags() {
    uint8_t out = 0;
    for (unsigned k = 0; k < kSlots; ++k) {
        const std::string slot = std::to_string(k);
        std::error_code ec;
        // Each file's presence sets its bit, so the store flags can only report files as they are
        // on disk now.
        if (fs::is_regular_file(hostPathOf(kResourceDir + ("mask" + slot + ".jpg")), ec)) out |= 1u << k;
        if (fs::is_regular_file(hostPathOf(kResourceDir + ("loop" + slot + ".mp4")), ec))
            out |= 1u << (k + kSlots);
    }
    flags_ = out;
}

bool ResourceStore::ensureRoot() {
    if (!root_.empty()) return true;
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "camsim-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer in place and creates the directory; on failure the
    // store stays rootless and writes fail.
    if (ec || !::mkdtemp(pattern.data())) return false;
    root_ = pattern;
    return true;
}

std::string ResourceStore::hostPathOf(const std::string& cameraPath) const {
    // Camera paths begin with '/', so appending keeps them below the root.
    return root_ + cameraPath;
}

bool ResourceStore::writeFile(const std::string& cameraPath, const std::vector<uint8_t>& bytes) {
    if (!validPath(cameraPath) || !ensureRoot()) return false;
    const fs::path target = hostPathOf(cameraPath);
    std::error_code ec;
    // Creates the app/private folders under the root on the first write.
    fs::create_directories(target.parent_path(), ec);
    if (ec) return false;
    bool ok;
    {
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        // The stream state after close reports both write and close failures.
        ok = static_cast<bool>(out);
    }
    // Flags are refreshed even when the write failed, since a truncated file may remain.
    refreshFlags();
    return ok;
}

bool ResourceStore::put(const std::string& cameraPath, const std::vector<uint8_t>& bytes) {
    return writeFile(cameraPath, bytes);
}

bool ResourceStore::remove(const std::string& cameraPath) {
    // Without a root nothing was ever written, so there is nothing to remove.
    if (!validPath(cameraPath) || root_.empty()) return false;
    std::error_code ec;
    const bool removed = fs::remove(hostPathOf(cameraPath), ec);
    refreshFlags();
    return removed;
}

std::optional<std::vector<uint8_t>> ResourceStore::file(const std::string& cameraPath) const {
    if (!validPath(cameraPath) || root_.empty()) return std::nullopt;
    std::error_code ec;
    const std::string host = hostPathOf(cameraPath);
    if (!fs::is_regular_file(host, ec)) return std::nullopt;
    std::ifstream in(host, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> ResourceStore::thumbnailOf(const std::vector<uint8_t>& content) {
    char crc[9];
    // Eight hex digits plus the terminating zero fill the 9-byte buffer.
    std::snprintf(crc, sizeof crc, "%08x", korvel::crc32(content.data(), content.size()));
    const std::string head = std::string("camsim thumbnail 96x54 q90 ") + crc + "\n";
    std::vector<uint8_t> out(head.begin(), head.end());
    const size_t kept = std::min<size_t>(content.size(), 200);
    out.insert(out.end(), content.begin(), content.begin() + static_cast<std::ptrdiff_t>(kept));
    return out;
}

} // namespace camsim
