#include "korvel/upgrade/frame_reception.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "korvel/base/bytes.h"
#include "korvel/base/crc.h"
#include "korvel/log/log.h"

namespace korvel {
namespace {

// Small enough to stay in the first-level cache between the copy and the checksum.
constexpr size_t kCopyPiece = 16 * 1024;

// Copies a frame into its slot and returns its CRC-32 taken with the crc field as zero.
uint32_t copyWithCrc(uint8_t* slot, const uint8_t* frame, size_t size) {
    static constexpr uint8_t kZeroField[4] = {0, 0, 0, 0};
    std::memcpy(slot, frame, kFrameHeaderSize);
    uint32_t crc = crc32(frame, 4);
    crc = crc32(kZeroField, 4, crc);
    crc = crc32(frame + 8, kFrameHeaderSize - 8, crc);
    for (size_t at = kFrameHeaderSize; at < size; at += kCopyPiece) {
        const size_t n = std::min(kCopyPiece, size - at);
        std::memcpy(slot + at, frame + at, n);
        crc = crc32(slot + at, n, crc);
    }
    return crc;
}

} // namespace

bool FrameReception::prepare(const DownloadState& announced) {
    release();
    if (announced.packLen == 0) {
        KLOGE("invalid state pack_len = %d, expect = %d", 0, static_cast<int>(kDownloadPackLen));
        return false;
    }
    announced_ = announced;
    total_ = static_cast<uint32_t>((static_cast<uint64_t>(announced.fileLen) + announced.packLen - 1) /
                                   announced.packLen);
    try {
        slots_.assign(static_cast<size_t>(total_) * slotSize(), 0);
        stored_ = std::make_unique<std::atomic<uint8_t>[]>(total_);
    } catch (const std::bad_alloc&) {
        KLOGE("no memory for %u packets of %u bytes", total_, announced.packLen);
        release();
        return false;
    }
    for (uint32_t i = 0; i < total_; ++i)
        stored_[i].store(0, std::memory_order_relaxed);
    rcvdMax_.store(0, std::memory_order_release);
    doneSeq_.store(0, std::memory_order_release);
    state_.store(announced.state, std::memory_order_release);
    return true;
}

void FrameReception::release() {
    state_.store(kDownloadIdle, std::memory_order_release);
    slots_ = {};
    stored_.reset();
    total_ = 0;
    announced_ = {};
    rcvdMax_.store(0, std::memory_order_release);
    doneSeq_.store(0, std::memory_order_release);
}

uint32_t FrameReception::expectedLen(uint32_t seq) const {
    if (seq < total_) return announced_.packLen;
    const uint32_t rest = announced_.fileLen % announced_.packLen;
    return rest == 0 ? announced_.packLen : rest;
}

void FrameReception::handleFrame(const uint8_t* data, size_t size) {
    if (size <= kFrameHeaderSize) {
        // Idle frames take this path.
        KLOGD("received size is less than %lu : %d", static_cast<unsigned long>(kFrameHeaderSize),
              static_cast<int>(size));
        return;
    }
    const uint8_t state = state_.load(std::memory_order_acquire);
    if (state != kDownloadStreaming) {
        KLOGD("%d not trans state", state);
        return;
    }
    const FrameHeader header = readFrameHeader(data);
    if (header.seq < 1 || header.seq > total_) {
        KLOGW("invalid seq = %d", static_cast<int>(header.seq));
        return;
    }
    // A stored slot is never written again: the worker may be reading it.
    if (header.seq <= doneSeq_.load(std::memory_order_acquire) ||
        stored_[header.seq - 1].load(std::memory_order_acquire)) {
        KLOGD("repeated pack seq %d", static_cast<int>(header.seq));
        return;
    }
    // The last packet is held to the range's remainder as well, so that no frame outgrows its slot.
    if (header.len != expectedLen(header.seq)) {
        KLOGW("invalid seq = %d, pack_len = %u", static_cast<int>(header.seq), header.len);
        return;
    }
    if (static_cast<uint64_t>(header.len) + kFrameHeaderSize != size) {
        KLOGW("size %d != %lu", static_cast<int>(size),
              static_cast<unsigned long>(static_cast<uint64_t>(header.len) + kFrameHeaderSize));
        return;
    }
    // The copy and the checksum go together, piece by piece, while each piece is in the cache. The slot is
    // not marked stored yet, so a frame that fails the check leaves nothing anyone reads.
    uint8_t* slot = &slots_[static_cast<size_t>(header.seq - 1) * slotSize()];
    if (copyWithCrc(slot, data, size) != header.crc) {
        KLOGW("invalid crc: 0x%08x in seq %d", header.crc, static_cast<int>(header.seq));
        return;
    }
    stored_[header.seq - 1].store(1, std::memory_order_release);
    raiseRcvdMax(header.seq);
}

void FrameReception::raiseRcvdMax(uint32_t seq) {
    uint32_t current = rcvdMax_.load(std::memory_order_relaxed);
    if (seq < current) return;
    while (current < seq && !rcvdMax_.compare_exchange_weak(current, seq, std::memory_order_release,
                                                            std::memory_order_relaxed)) {
    }
    KLOGD("trans_file_rcvd_seq = %d", static_cast<int>(seq));
}

void FrameReception::raiseRcvdMaxToTotal() {
    rcvdMax_.store(total_, std::memory_order_release);
}

uint32_t FrameReception::advanceDoneSeq() {
    uint32_t i = doneSeq_.load(std::memory_order_relaxed); // only this thread writes it
    const uint32_t max = rcvdMax_.load(std::memory_order_acquire);
    for (; i < max && i < total_; ++i) {
        uint32_t seq = 0; // an empty slot reads as zeros
        if (stored_[i].load(std::memory_order_acquire))
            seq = getLe32(&slots_[static_cast<size_t>(i) * slotSize()]);
        if (seq != i + 1) {
            KLOGD("invalid i = %d, seq = %d", static_cast<int>(i), static_cast<int>(seq));
            break;
        }
        doneSeq_.store(i + 1, std::memory_order_release);
        if (i % 10 == 0) KLOGD("done_seq = %d", static_cast<int>(i + 1));
    }
    return doneSeq_.load(std::memory_order_relaxed);
}

const uint8_t* FrameReception::packetData(uint32_t seq, uint32_t& len) const {
    len = 0;
    if (seq < 1 || seq > total_ || !stored_[seq - 1].load(std::memory_order_acquire)) return nullptr;
    const uint8_t* slot = &slots_[static_cast<size_t>(seq - 1) * slotSize()];
    len = getLe32(slot + 8);
    return slot + kFrameHeaderSize;
}

} // namespace korvel
