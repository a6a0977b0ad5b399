#pragma once
// The reception state of one video-frame download, shared by the frame handler (on the capture thread) and
// the download worker without a lock. Packet n is stored, header included, in slot n - 1 of a zero-filled
// buffer. The handler writes a slot completely, marks it stored (release) and only then raises rcvdMax; the
// worker reads a slot only once it sees the mark (acquire), so a slot is never read while it is written.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "korvel/upgrade/frame_records.h"

namespace korvel {

class FrameReception {
public:
    FrameReception() = default;
    FrameReception(const FrameReception&) = delete;
    FrameReception& operator=(const FrameReception&) = delete;

    // Takes the camera's announced range and sizes and zeroes the slots; call only while no frames arrive.
    // False (logged) when packLen is 0 or the buffer cannot be had.
    bool prepare(const DownloadState& announced);
    // Frees the slots; call only while no frames arrive.
    void release();

    // The frame handler: checks one frame and stores it in its slot, or ignores it with a log line.
    void handleFrame(const uint8_t* data, size_t size);

    // Worker side. Advances doneSeq over the stored slots below rcvdMax and returns it.
    uint32_t advanceDoneSeq();
    // Makes every pass count up to the last packet (the host asks for a restart from the first gap).
    void raiseRcvdMaxToTotal();
    uint32_t total() const { return total_; }
    uint32_t doneSeq() const { return doneSeq_.load(std::memory_order_acquire); }
    uint32_t rcvdMax() const { return rcvdMax_.load(std::memory_order_acquire); }
    uint8_t state() const { return state_.load(std::memory_order_acquire); }
    void setState(uint8_t state) { state_.store(state, std::memory_order_release); }
    const DownloadState& announced() const { return announced_; }

    // The data bytes of packet seq (1 .. total) once stored; empty otherwise. For the worker after the
    // capture stopped.
    const uint8_t* packetData(uint32_t seq, uint32_t& len) const;

private:
    size_t slotSize() const { return static_cast<size_t>(announced_.packLen) + kFrameHeaderSize; }
    // The data length packet seq must carry.
    uint32_t expectedLen(uint32_t seq) const;
    void raiseRcvdMax(uint32_t seq);

    // Written by prepare while no frames arrive; read by both threads.
    DownloadState announced_;
    uint32_t total_ = 0;
    std::vector<uint8_t> slots_;
    std::unique_ptr<std::atomic<uint8_t>[]> stored_;

    std::atomic<uint8_t> state_{kDownloadIdle};
    std::atomic<uint32_t> rcvdMax_{0};
    std::atomic<uint32_t> doneSeq_{0};
};

} // namespace korvel
