// The camera's extension unit (60-byte blocks by selector) and its video frames.
#include <algorithm>

#include "korvel/base/bytes.h"
#include "sim/camera.h"
#include "sim/usb_helper.h"
#include "sim/xu_control_blocks.h"

namespace camsim {
namespace {

using korvel::platform::kOk;
using korvel::platform::XuBlock;

constexpr uint8_t kSelectorMessages = 2;
// Selector 6 means two things: reads return the status block and writes carry control blocks.
constexpr uint8_t kSelectorStatus = 6;  // read
constexpr uint8_t kSelectorControl = 6; // write
constexpr uint8_t kSelectorPresets = 7;

// Preset blocks: byte 0 add 0 / delete 1 / query 2.
constexpr uint8_t kPresetAdd = 0;
constexpr uint8_t kPresetDelete = 1;
constexpr uint8_t kPresetQuery = 2;
// The add block carries the name length in byte 10 and the name from byte 11, so 11 + 49 fills
// exactly the 60-byte block.
constexpr size_t kPresetAddNameMax = 49;    // name from byte 11
// The answer carries the name from byte 13, so 13 + 47 fills exactly the 60-byte block.
constexpr size_t kPresetAnswerNameMax = 47; // name from byte 13

// recordXu keeps at most this many transfers and drops the oldest first.
constexpr size_t kXuRecordLimit = 20000;

// Status byte: which resource slots hold a mask image (bits 0-3) or a loop video (bits 4-7).
constexpr size_t kStatusResources = 26;

} // namespace

// Each call that returns true uses up one pending failure; code is written only in that case.
// Callers hold mutex_.
bool Camera::xuFailureDue(int& code) {
    if (faults_.xuFailures <= 0) return false;
    --faults_.xuFailures;
    code = faults_.xuFailureCode;
    return true;
}

// Only selector 6 qualifies, and only xuGet calls this, so only status reads are refused.
bool Camera::statusRefusalDue(uint8_t selector, int& code) {
    if (selector != kSelectorStatus || faults_.refuseStatusReads <= 0) return false;
    --faults_.refuseStatusReads;
    code = korvel::platform::kErrFailed;
    return true;
}

// Transfers are let through (resourceXuFailuresAfter counts down) only while a failure is still
// pending. For example, with After = 2 and Failures = 1, the first two resource transfers pass and
// the third fails.
bool Camera::resourceFailureDue(uint8_t selector, int& code) {
    if (!resources_.servesSelector(selector) || faults_.resourceXuFailures <= 0) return false;
    if (faults_.resourceXuFailuresAfter > 0) {
        --faults_.resourceXuFailuresAfter;
        return false;
    }
    --faults_.resourceXuFailures;
    code = faults_.resourceXuFailureCode;
    return true;
}

// Each transfer is stamped with library time; the deque is trimmed to kXuRecordLimit entries.
void Camera::recordXu(bool set, uint8_t selector, const XuBlock& block, int result) {
    xuTransfers_.push_back(XuTransfer{set, selector, block, result, korvel::Clock::now()});
    if (xuTransfers_.size() > kXuRecordLimit) xuTransfers_.pop_front();
}

// The delay is read under the lock but slept outside it, so other camera calls can proceed while a
// slow resource transfer waits.
void Camera::resourceDelay(uint8_t selector) {
    std::chrono::milliseconds delay{0};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (resources_.servesSelector(selector)) delay = faults_.resourceXuDelay;
    }
    if (delay.count() > 0) korvel::Clock::sleepFor(delay);
}

int Camera::xuSet(uint8_t selector, const XuBlock& block) {
    // When a helper is attached and does not leave this selector to the camera, the transfer goes
    // to the helper and is only recorded: no injected faults, no delay and no notification apply.
    if (auto helper = usbHelper(); helper && !helper->leavesToCamera(selector)) {
        const int result = helper->xuSet(selector, block);
        std::lock_guard<std::mutex> lock(mutex_);
        recordXu(true, selector, block, result);
        return result;
    }
    resourceDelay(selector);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int code = kOk;
        // The || short-circuits, so a general failure is used up first, and the resource counters
        // are touched only when no general failure fires.
        if (xuFailureDue(code) || resourceFailureDue(selector, code)) {
            recordXu(true, selector, block, code);
            return code;
        }
        // The main system takes control blocks only: it has no upload of its own on control 6.
        if (selector == kSelectorControl && !acceptsControlBlock(block, cfg_.productType)) {
            recordXu(true, selector, block, korvel::platform::kErrFailed);
            return korvel::platform::kErrFailed;
        }
        // A write that passes the checks is recorded as kOk before its contents are handled.
        recordXu(true, selector, block, kOk);
        if (selector == kSelectorPresets) {
            handlePresetBlock(block);
        } else if (resources_.servesSelector(selector)) {
            // The status byte follows the store when a file arrives; a test may have set it apart before.
            const uint8_t before = resources_.flags();
            resources_.set(selector, block, faults_);
            // The status byte is rewritten only when the store's flags change, so a value a test
            // put in that byte survives writes that leave the flags unchanged.
            if (resources_.flags() != before) status_[kStatusResources] = resources_.flags();
        }
    }
    // The notification is sent after the lock is released, and the host frame is passed to
    // receiveFromHost after that, also outside the lock.
    changed_.notify_all();
    // A message block holds one host frame; only its first 60 bytes ever arrive.
    if (selector == kSelectorMessages) receiveFromHost(block.data(), block.size());
    return kOk;
}

int Camera::xuGet(uint8_t selector, XuBlock& block) {
    if (auto helper = usbHelper(); helper && !helper->leavesToCamera(selector)) {
        // The block is zeroed before the helper runs, so any bytes the helper does not fill read
        // as zero.
        block.fill(0);
        const int result = helper->xuGet(selector, block);
        std::lock_guard<std::mutex> lock(mutex_);
        recordXu(false, selector, block, result);
        return result;
    }
    resourceDelay(selector);
    std::lock_guard<std::mutex> lock(mutex_);
    block.fill(0);
    int code = kOk;
    // Faults are checked in a fixed order (general, then status refusal, then resource), and at
    // most one counter is used up per read.
    if (xuFailureDue(code) || statusRefusalDue(selector, code) || resourceFailureDue(selector, code)) {
        recordXu(false, selector, block, code);
        return code;
    }
    switch (selector) {
    case kSelectorMessages:
        // The next frame for the host, cut to the block; an all-zero block when nothing waits.
        if (auto frame = takeDueLocked())
            std::copy_n(frame->begin(), std::min(frame->size(), block.size()), block.begin());
        break;
    case kSelectorStatus:
        // The whole status block is copied, including the resource byte and any byte a test has
        // set.
        block = status_;
        break;
    case kSelectorPresets:
        // A pending preset query is answered by exactly one read and then cleared; without a
        // pending query, bytes 0 to 3 carry ugProgramVer in little-endian and the rest stays zero.
        if (presetQuery_) {
            block = presetAnswerLocked(*presetQuery_);
            presetQuery_.reset();
        } else {
            korvel::putLe32(block.data(), cfg_.ugProgramVer);
        }
        break;
    default:
        if (resources_.servesSelector(selector)) block = resources_.get(selector, faults_);
        break;
    }
    recordXu(false, selector, block, kOk);
    return kOk;
}

// Byte 0 selects add, delete or query, and byte 1 is the preset id. An add reads signed
// little-endian 16-bit positions from byte 2 at 2-byte steps and replaces any preset with the same
// id. Other operations are ignored.
void Camera::handlePresetBlock(const XuBlock& b) {
    switch (b[0]) {
    case kPresetAdd: {
        XuPreset preset;
        preset.id = b[1];
        for (size_t i = 0; i < preset.pos.size(); ++i)
            preset.pos[i] = static_cast<int16_t>(korvel::getLe16(&b[2 + 2 * i]));
        const size_t nameLen = std::min<size_t>(b[10], kPresetAddNameMax);
        preset.name.assign(reinterpret_cast<const char*>(&b[11]), nameLen);
        presets_[preset.id] = preset;
        break;
    }
    case kPresetDelete:
        // Deleting an id that is not stored does nothing.
        presets_.erase(b[1]);
        break;
    case kPresetQuery:
        // A query is remembered only when byte 1 is 1; the id in byte 2 is answered by the next
        // selector 7 read.
        if (b[1] == 1) presetQuery_ = b[2];
        break;
    default:
        break;
    }
}

// The answer holds 0xAA and 1 in bytes 0 and 1, a zero byte 2 when the preset is found, the id in
// byte 3, positions from byte 4, the name length in byte 12 and the name from byte 13. xuGet calls
// this with mutex_ held.
XuBlock Camera::presetAnswerLocked(uint8_t id) const {
    XuBlock out{};
    out[0] = 0xAA;
    out[1] = 1;
    const auto it = presets_.find(id);
    if (it == presets_.end()) {
        // An unknown id is answered with byte 2 set to 1 and only the id, with no positions or
        // name.
        out[2] = 1; // not present
        out[3] = id;
        return out;
    }
    const XuPreset& p = it->second;
    out[3] = p.id;
    for (size_t i = 0; i < p.pos.size(); ++i)
        korvel::putLe16(&out[4 + 2 * i], static_cast<uint16_t>(p.pos[i]));
    const size_t nameLen = std::min(p.name.size(), kPresetAnswerNameMax);
    out[12] = static_cast<uint8_t>(nameLen);
    std::copy_n(p.name.begin(), nameLen, out.begin() + 13);
    return out;
}

std::map<uint8_t, XuPreset> Camera::xuPresets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy taken under the lock.
    return presets_;
}

bool Camera::putResource(const std::string& cameraPath, const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Unlike xuSet, this rewrites the status byte even when the flags did not change; the result
    // is whatever the store's put returns.
    const bool ok = resources_.put(cameraPath, bytes);
    status_[kStatusResources] = resources_.flags();
    return ok;
}

bool Camera::removeResource(const std::string& cameraPath) {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool ok = resources_.remove(cameraPath);
    status_[kStatusResources] = resources_.flags();
    return ok;
}

std::optional<std::vector<uint8_t>> Camera::resource(const std::string& cameraPath) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return resources_.file(cameraPath);
}

std::string Camera::resourceSandbox() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return resources_.sandboxDir();
}

void Camera::queueVideoFrame(std::vector<uint8_t> frame) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A lost frame uses up one count and wakes no waiter.
        if (faults_.loseVideoFrames > 0) {
            --faults_.loseVideoFrames;
            return;
        }
        videoFrames_.push_back(std::move(frame));
    }
    changed_.notify_all();
}

std::optional<std::vector<uint8_t>> Camera::waitVideoFrame(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits up to timeout for any frame, then takes the oldest; returns nullopt when none arrived
    // in time.
    if (!korvel::Clock::waitUntil(changed_, lock, korvel::Clock::now() + timeout,
                                  [&] { return !videoFrames_.empty(); }))
        return std::nullopt;
    std::vector<uint8_t> frame = std::move(videoFrames_.front());
    videoFrames_.pop_front();
    return frame;
}

size_t Camera::queuedVideoFrames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return videoFrames_.size();
}

void Camera::videoStreamStarted() {
    // Without a helper this does nothing.
    if (auto helper = usbHelper()) helper->streamOn();
}

void Camera::videoStreamStopped() {
    if (auto helper = usbHelper()) helper->streamOff();
    // The host's stream-off discards what it had not taken: nothing of this session reaches a later one.
    std::lock_guard<std::mutex> lock(mutex_);
    videoFrames_.clear();
}

void Camera::setUsbHelper(std::shared_ptr<UsbHelper> helper) {
    std::lock_guard<std::mutex> lock(mutex_);
    usbHelper_ = std::move(helper);
}

// Returns a copy of the shared pointer, so callers can use the helper without holding the lock
// even if setUsbHelper replaces it meanwhile.
std::shared_ptr<UsbHelper> Camera::usbHelper() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return usbHelper_;
}

} // namespace camsim
