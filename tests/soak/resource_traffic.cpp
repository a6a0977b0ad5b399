/*
 * Drives random mask-image uploads and downloads against devices and checks each outcome against a
 * simulated camera's copy of the file. Each device gets a Slot, built lazily by slotFor, holding
 * its own directory, its camera and the current Request; the slot's address is registered as the
 * user pointer of the device's upload and download callbacks. startOne and roundTrip start a
 * request under mutex_ only once the slot is not busy; the callbacks, under the slot's own mutex,
 * match each event to the current request and pass it to ended, which frees the slot and tallies
 * the outcome into fig_. unfinished later counts requests that never saw an end.
 */
#include "soak/resource_traffic.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

namespace korvel::test {
namespace {

// Mask images only: their requests end with one callback each (a thumbnail reports every attempt).
constexpr unsigned kSlots = 3;

// Camera-side path of the mask with this index; ended compares it with the local file.
std::string cameraPath(unsigned index) {
    return "/app/private/mask" + std::to_string(index) + ".jpg";
}

// Returns the whole file, or nullopt when it cannot be opened, so a missing file compares unequal
// to any byte vector, even an empty one.
std::optional<std::vector<uint8_t>> readLocal(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Truncates first, so a shorter write leaves no tail of an older, longer file.
void writeLocal(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

// One transfer; ends counts its end callbacks so a second end can be detected and unfinished can
// find ones with none, while the other fields are touched under the owning slot's mutex.
struct ResourceTraffic::Request {
    bool upload = false;
    unsigned bit = 0;
    unsigned index = 0;
    std::string localPath;
    std::vector<uint8_t> sent;                  // an upload's bytes
    std::optional<std::vector<uint8_t>> before; // a download's local file before it began
    std::atomic<int> ends{0};
    int result = 0;
    int lastProgress = 0;
};

struct ResourceTraffic::Slot {
    ResourceTraffic* owner = nullptr;
    std::weak_ptr<Device> device;
    const Device* raw = nullptr;
    // Not owned: the soak's memory check counts the cameras' records once they leave.
    std::weak_ptr<camsim::Camera> camera;
    std::string dir;
    std::mutex mutex; // current, busy and the requests' fields; taken by the callbacks on the loop thread
    Request* current = nullptr;
    bool busy = false;
    std::deque<std::unique_ptr<Request>> requests;
};

ResourceTraffic::ResourceTraffic(std::function<std::shared_ptr<camsim::Camera>(const Device&)> cameraFor,
                                 uint32_t seed)
    : cameraFor_(std::move(cameraFor)), rng_(seed) {}

ResourceTraffic::~ResourceTraffic() = default;

// Callers hold mutex_; returns the slot of a live device, or builds and registers a new one.
ResourceTraffic::Slot& ResourceTraffic::slotFor(const std::shared_ptr<Device>& device) {
    auto it = slots_.find(device.get());
    // The same address may come back for a new device once the old one is gone.
    if (it != slots_.end() && it->second->device.expired()) {
        // The stale slot is moved to retired_ rather than destroyed, so the address the old device
        // got as callback user pointer stays valid.
        retired_.push_back(std::move(it->second));
        slots_.erase(it);
        it = slots_.end();
    }
    if (it != slots_.end()) return *it->second;
    auto slot = std::make_unique<Slot>();
    slot->owner = this;
    slot->device = device;
    slot->raw = device.get();
    slot->camera = cameraFor_(*device);
    // Each slot gets a fresh numbered directory, so a reused device address never shares files
    // with the slot before it.
    slot->dir = dir_.file("device-" + std::to_string(nextDir_++));
    std::filesystem::create_directories(slot->dir);
    // Points every index's local paths into this slot's directory; start builds the same mask
    // path, so ended reads the file the device wrote.
    for (unsigned k = 0; k < kSlots; ++k)
        device->setLocalResourcePath(slot->dir + "/thumb" + std::to_string(k),
                                     slot->dir + "/mask" + std::to_string(k), k);
    device->setFileDownloadCallback(&ResourceTraffic::onDownload, slot.get());
    device->setFileUploadCallback(&ResourceTraffic::onUpload, slot.get());
    return *slots_.emplace(device.get(), std::move(slot)).first->second;
}

bool ResourceTraffic::startOne(const std::shared_ptr<Device>& device) {
    std::lock_guard lock(mutex_);
    Slot& slot = slotFor(device);
    {
        std::lock_guard slotLock(slot.mutex);
        // Read under the slot lock because the callbacks clear busy from the loop thread.
        if (slot.busy || slot.camera.expired()) return false;
    }
    // rng_ is shared by all slots and only used while mutex_ is held.
    const bool upload = rng_() % 2 == 0;
    return start(slot, upload, static_cast<unsigned>(rng_() % kSlots));
}

bool ResourceTraffic::start(Slot& slot, bool upload, unsigned index) {
    auto device = slot.device.lock();
    if (!device) return false;
    auto request = std::make_unique<Request>();
    request->upload = upload;
    request->index = index;
    // Example: index 2 gives 0x400 for an upload and 0x40 for a download; onDownload compares this
    // value with the callback's type.
    request->bit = (upload ? 0x100u : 0x10u) << index;
    request->localPath = slot.dir + "/mask" + std::to_string(index);
    if (upload) {
        // Uploads carry 0 to 3999 random bytes, written to the local mask file the device sends.
        request->sent.resize(rng_() % 4000);
        for (uint8_t& b : request->sent)
            b = static_cast<uint8_t>(rng_());
        writeLocal(request->localPath, request->sent);
    } else {
        // Half the time the local file differs from the camera's, so that there is something to fetch.
        if (rng_() % 2) writeLocal(request->localPath, {0xEE, static_cast<uint8_t>(rng_())});
        // Snapshot used by ended to check that a download which fetched nothing left the file
        // unchanged.
        request->before = readLocal(request->localPath);
    }
    Request* raw = request.get();
    {
        std::lock_guard slotLock(slot.mutex);
        // A new request starts only once the last one ended, and nothing looks at ended ones again: the
        // soak's memory check should not count them.
        slot.requests.clear();
        slot.requests.push_back(std::move(request));
        slot.current = raw;
        slot.busy = true;
    }
    // Counted before the call, so a refused start still counts as an attempt as well as
    // undocumented.
    ++(upload ? fig_.uploads : fig_.downloads);
    const bool accepted = upload ? device->startFileUploadAsync(static_cast<Device::FileType>(raw->bit))
                                 : device->startFileDownloadAsync(static_cast<Device::FileType>(raw->bit));
    // A refused start gets no callback, so the slot is freed here and ends is set to 1 so
    // unfinished does not count it.
    if (!accepted) {
        ++fig_.undocumented;
        std::lock_guard slotLock(slot.mutex);
        slot.busy = false;
        slot.current = nullptr;
        raw->ends = 1;
    }
    return accepted;
}

void ResourceTraffic::onDownload(void* user, unsigned type, int result) {
    auto& slot = *static_cast<Slot*>(user);
    std::lock_guard lock(slot.mutex);
    Request* request = slot.current;
    // An event with no current request, of the wrong direction or for another file type is counted
    // and otherwise ignored.
    if (!request || request->upload || request->bit != type) {
        ++slot.owner->fig_.undocumented;
        return;
    }
    slot.owner->ended(slot, *request, result);
}

void ResourceTraffic::onUpload(void* user, int value) {
    auto& slot = *static_cast<Slot*>(user);
    std::lock_guard lock(slot.mutex);
    Request* request = slot.current;
    if (!request || !request->upload) {
        ++slot.owner->fig_.undocumented;
        return;
    }
    // Example: 10, 20 … 90 are progress and must strictly rise; 100, -3 or any other value ends
    // the upload.
    if (value >= 10 && value <= 90 && value % 10 == 0) {
        // Progress rises in steps of ten.
        if (value <= request->lastProgress) ++slot.owner->fig_.undocumented;
        request->lastProgress = value;
        return;
    }
    slot.owner->ended(slot, *request, value);
}

// Runs with the slot's lock held.
void ResourceTraffic::ended(Slot& slot, Request& request, int result) {
    // fetch_add returns the earlier count, so any value above zero means this request already
    // ended once.
    if (request.ends.fetch_add(1) > 0) ++fig_.endedTwice;
    request.result = result;
    slot.current = nullptr;
    slot.busy = false;
    const auto camera = slot.camera.lock();
    // With the camera gone the end is recorded but the content cannot be checked.
    if (!camera) return;
    const auto onCamera = camera->resource(cameraPath(request.index));
    const auto local = readLocal(request.localPath);
    if (request.upload) {
        if (result == 100) {
            ++fig_.uploadsDone;
            if (onCamera != request.sent) ++fig_.wrongContent;
        } else if (result == -3) {
            ++fig_.uploadsFailed;
        } else {
            ++fig_.undocumented;
        }
        return;
    }
    // Only download results from -4 to 1 are known; the rest count as undocumented.
    if (result > 1 || result < -4) {
        ++fig_.undocumented;
        return;
    }
    // Maps 0 to 0, 1 to 1 and -1 to -4 onto 2 to 5; for example -3 gives 1 - (-3) = 4.
    ++fig_.downloadResults[static_cast<size_t>(result == 1 ? 1 : result == 0 ? 0 : 1 - result)];
    // Fetched or already equal: the local file is the camera's; anything else leaves it as it was.
    if (result >= 0 ? local != onCamera : local != request.before) ++fig_.wrongContent;
}

// Uploads fresh bytes to mask 0, spoils the local copy, downloads it back and returns true only if
// the upload ended with 100, the download with 0 and the local file then holds the uploaded bytes;
// waiting past limit returns false.
bool ResourceTraffic::roundTrip(const std::shared_ptr<Device>& device, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // Polls the slot every 20 ms against one deadline shared by all three waits.
    auto waitIdle = [&](Slot& slot) {
        while (std::chrono::steady_clock::now() < end) {
            {
                std::lock_guard slotLock(slot.mutex);
                if (!slot.busy) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    };
    Slot* slot;
    {
        std::lock_guard lock(mutex_);
        slot = &slotFor(device);
    }
    if (slot->camera.expired() || !waitIdle(*slot)) return false;
    {
        std::lock_guard lock(mutex_);
        if (!start(*slot, true, 0)) return false;
    }
    // start has just pushed this request as the queue's only entry; it lives until the next start
    // clears the queue.
    Request* upload = slot->requests.back().get();
    if (!waitIdle(*slot) || upload->result != 100) return false;
    const std::vector<uint8_t> sent = upload->sent;
    // A local file that differs, so that the download has something to fetch.
    writeLocal(upload->localPath, {0xEE, 0xEE});
    {
        std::lock_guard lock(mutex_);
        if (!start(*slot, false, 0)) return false;
    }
    Request* download = slot->requests.back().get();
    if (!waitIdle(*slot)) return false;
    return download->result == 0 && readLocal(download->localPath) == sent;
}

// Counts requests without any end on devices that are both still alive and in listed.
long ResourceTraffic::unfinished(const std::vector<const Device*>& listed) const {
    std::lock_guard lock(mutex_);
    long count = 0;
    for (const auto& [raw, slot] : slots_) {
        if (slot->device.expired() || std::find(listed.begin(), listed.end(), raw) == listed.end()) continue;
        std::lock_guard slotLock(slot->mutex);
        for (const auto& request : slot->requests)
            if (request->ends == 0) ++count;
    }
    return count;
}

} // namespace korvel::test
