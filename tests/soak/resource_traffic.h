#pragma once
// Resource transfers for the soak: mask images sent to and fetched from the simulated USB cameras over the
// extension unit, one request at a time per device, each result checked against the documented ones and
// against the files on both sides.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "korvel/Device.h"
#include "sim/camera.h"
#include "support/temp_dir.h"

namespace korvel::test {

struct TransferFigures {
    std::atomic<long> uploads{0};
    std::atomic<long> downloads{0};
    // Ends by result: uploads 100 / -3; downloads 0, 1, -1, -2, -3, -4.
    std::atomic<long> uploadsDone{0}, uploadsFailed{0};
    std::array<std::atomic<long>, 6> downloadResults{};
    std::atomic<long> undocumented{0};
    std::atomic<long> endedTwice{0};
    std::atomic<long> wrongContent{0};
};

class ResourceTraffic {
public:
    // `cameraFor` finds the simulated camera behind a USB device (by serial number); null when none.
    ResourceTraffic(std::function<std::shared_ptr<camsim::Camera>(const Device&)> cameraFor, uint32_t seed);
    ~ResourceTraffic();

    // Starts a transfer on the device unless one of its requests is still running: false then.
    bool startOne(const std::shared_ptr<Device>& device);
    // An upload and a download of one slot on the device, waited for (real time): true when both end with
    // success and the files match.
    bool roundTrip(const std::shared_ptr<Device>& device, std::chrono::seconds limit);
    // Requests on devices still in `listed` that never ended.
    long unfinished(const std::vector<const Device*>& listed) const;

    TransferFigures& figures() { return fig_; }

private:
    struct Request;
    struct Slot;
    Slot& slotFor(const std::shared_ptr<Device>& device);
    bool start(Slot& slot, bool upload, unsigned index);
    static void onDownload(void* user, unsigned type, int result);
    static void onUpload(void* user, int value);
    void ended(Slot& slot, Request& request, int result);

    const std::function<std::shared_ptr<camsim::Camera>(const Device&)> cameraFor_;
    TempDir dir_;
    mutable std::mutex mutex_;
    std::mt19937 rng_;
    std::map<const Device*, std::unique_ptr<Slot>> slots_;
    std::vector<std::unique_ptr<Slot>> retired_; // slots of devices that went away, kept for late callbacks
    int nextDir_ = 0;
    TransferFigures fig_;
};

} // namespace korvel::test
