/*
 * Moves files between the host and the camera's resource slots. prepareResource checks the
 * arguments before any camera is involved and returns an action that refuses any camera not in UVC
 * mode. A download points the library at the local paths, refreshes the status block so the slot
 * flags are current, then waits for the download callback carrying its own type bit. An upload
 * waits on the upload callback, showing progress until 100 or a negative value arrives. Both pass
 * callback results from the device's thread to the command's thread through a Reports queue, and
 * unregister the callback once the wait ends.
 */
#include "korvelctl/resource_files.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include <korvel/korvel.h>

#include "korvelctl/interrupt.h"
#include "korvelctl/invocation.h"
#include "korvelctl/value_parse.h"

namespace korvelctl {
namespace {

namespace fs = std::filesystem;

// A full file may take the camera's whole transfer limit (600 s); a thumbnail is small.
constexpr auto kFileWait = std::chrono::seconds(660);
constexpr auto kThumbnailWait = std::chrono::seconds(60);
// How long to wait for a fresh status block, whose slot flags the library checks before a download.
constexpr auto kStatusWait = std::chrono::seconds(5);
// Upper bound on each condition-variable wait, so an interrupt or a passed deadline is noticed
// within 100 ms even when no report arrives.
constexpr auto kPollPeriod = std::chrono::milliseconds(100);
// The library tries a thumbnail up to three times and reports every attempt.
constexpr int kThumbnailAttempts = 3;

enum class Kind { Mask, Loop, Thumbnail };

// upload is only ever set for mask and loop requests; thumbnails are always fetched.
struct Request {
    bool upload = false;
    Kind kind = Kind::Mask;
    unsigned slot = 0;
    std::string file;
};

// The request word's bit of this transfer.
Device::FileType fileTypeOf(const Request& r) {
    // Each kind's slot-0 bit is shifted left by the slot number, so slot 2 of a mask download is
    // FileDownloadImage0 << 2.
    unsigned base = 0;
    switch (r.kind) {
    case Kind::Thumbnail:
        base = Device::FileDownloadThumb0;
        break;
    case Kind::Mask:
        base = r.upload ? Device::FileUploadImage0 : Device::FileDownloadImage0;
        break;
    case Kind::Loop:
        base = r.upload ? Device::FileUploadVideo0 : Device::FileDownloadVideo0;
        break;
    }
    return static_cast<Device::FileType>(base << r.slot);
}

const char* kindName(Kind kind) {
    return kind == Kind::Mask ? "mask image" : kind == Kind::Loop ? "loop video" : "thumbnail";
}

// What a download's result means.
const char* downloadText(int result) {
    // download treats 0 and 1 as success and any negative result as a failure, putting this text
    // in the message. E.g. -3 reads "the slot holds the other kind of resource". Any code not
    // listed, such as -2, falls to the default.
    switch (result) {
    case 0:
        return "fetched";
    case 1:
        return "the local file already equals the camera's";
    case -1:
        return "the slot holds nothing to fetch";
    case -3:
        return "the slot holds the other kind of resource";
    case -4:
        return "the camera reported an unusable name";
    default:
        return "the transfer failed";
    }
}

// Results reported by the device's loop thread, taken by the command's thread.
class Reports {
public:
    // Appends under the lock and wakes the waiter; called from the device's callback thread.
    void push(int value) {
        std::lock_guard<std::mutex> lock(mutex_);
        values_.push_back(value);
        wake_.notify_all();
    }
    // The next report, waiting up to `wait`; false on time-out or interrupt.
    bool next(int& value, std::chrono::steady_clock::time_point deadline) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Waits in slices of kPollPeriod so an interrupt is seen even when no report arrives. A
        // report already queued is returned even after the deadline has passed.
        while (values_.empty()) {
            if (interrupted() || std::chrono::steady_clock::now() >= deadline) return false;
            wake_.wait_for(lock, kPollPeriod);
        }
        // Reports are taken in the order they arrived.
        value = values_.front();
        values_.erase(values_.begin());
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<int> values_;
};

// A download checks the slot flags of the camera's status block; read a fresh one first, so that a resource
// sent a moment ago counts.
void refreshStatus(Device& device) {
    // The callback captures its own shared_ptr to the queue, so the queue lives as long as the
    // callback does.
    auto seen = std::make_shared<Reports>();
    device.setDevStatusCallbackFunc([seen](void*, const void*) { seen->push(0); }, nullptr);
    device.enableDevStatusCallback(true);
    device.nextRefreshDevStatus(100);
    int ignored = 0;
    // The result is ignored: if no status arrives within kStatusWait, the download goes ahead
    // anyway.
    seen->next(ignored, std::chrono::steady_clock::now() + kStatusWait);
    device.enableDevStatusCallback(false);
    device.setDevStatusCallbackFunc({}, nullptr);
}

ExitCode download(RunContext& ctx, Device& device, const Request& r) {
    const std::string what = std::string(kindName(r.kind)) + " of slot " + std::to_string(r.slot);
    // For a thumbnail, FILE goes in the first path argument and the slot's local file path in the
    // second. For mask and loop, the slot's mini path stays first and FILE goes second.
    if (r.kind == Kind::Thumbnail)
        device.setLocalResourcePath(r.file, device.localFilePath(static_cast<int>(r.slot)), r.slot);
    else
        device.setLocalResourcePath(device.localFileMiniPath(static_cast<int>(r.slot)), r.file, r.slot);
    refreshStatus(device);
    const unsigned bit = fileTypeOf(r);
    auto reports = std::make_shared<Reports>();
    device.setFileDownloadCallback(
        [reports, bit](void*, unsigned type, int result) {
            if (type == bit) reports->push(result);
        },
        nullptr);
    if (!device.startFileDownloadAsync(fileTypeOf(r)))
        return ctx.out.fail(kExitFailed, "the library refused the request for the " + what);
    const auto deadline =
        std::chrono::steady_clock::now() + (r.kind == Kind::Thumbnail ? kThumbnailWait : kFileWait);
    // This start value is never read as a result, because `ended` becomes true only after a report
    // has overwritten it.
    int result = -2;
    int attempts = 0;
    bool ended = false;
    while (!ended && reports->next(result, deadline)) {
        ++attempts;
        // A failed thumbnail attempt stays pending until the third.
        ended = r.kind != Kind::Thumbnail || result >= -1 || attempts >= kThumbnailAttempts;
    }
    device.setFileDownloadCallback({}, nullptr);
    if (!ended) {
        if (interrupted()) return ctx.out.fail(kExitFailed, "interrupted while fetching the " + what);
        return ctx.out.fail(kExitTimedOut, "the " + what +
                                               " did not arrive in time (the camera serves "
                                               "resources only while its main system runs)");
    }
    if (result < 0)
        return ctx.out.fail(kExitFailed, "cannot fetch the " + what + ": " + downloadText(result));
    std::error_code ec;
    // When the file's size cannot be read, it is reported as null in JSON and as 0 in the text.
    const auto size = fs::file_size(r.file, ec);
    Json doc{{"action", "get"},
             {"slot", r.slot},
             {"kind", kindName(r.kind)},
             {"file", r.file},
             {"size", ec ? Json() : Json(size)},
             {"result", downloadText(result)}};
    ctx.out.result(doc, std::string(downloadText(result)) + ": " + what + " -> " + r.file + " (" +
                            std::to_string(ec ? 0 : size) + " bytes)");
    return kExitOk;
}

ExitCode upload(RunContext& ctx, Device& device, const Request& r) {
    const std::string what = std::string(kindName(r.kind)) + " of slot " + std::to_string(r.slot);
    // An upload always uses the slot's mini path first and FILE second, whatever the kind.
    device.setLocalResourcePath(device.localFileMiniPath(static_cast<int>(r.slot)), r.file, r.slot);
    auto reports = std::make_shared<Reports>();
    device.setFileUploadCallback([reports](void*, int value) { reports->push(value); }, nullptr);
    if (!device.startFileUploadAsync(fileTypeOf(r)))
        return ctx.out.fail(kExitFailed, "the library refused to send the " + what);
    const auto deadline = std::chrono::steady_clock::now() + kFileWait;
    int value = 0;
    bool ended = false;
    bool redrawn = false;
    while (!ended && reports->next(value, deadline)) {
        // 100 means the camera took the file and a negative value means the transfer failed; any
        // other value is a progress percentage.
        ended = value == 100 || value < 0;
        if (ended) break;
        const std::string line = "sending " + what + ": " + std::to_string(value) + "%";
        if (ctx.out.json())
            ctx.out.streamLine(Json{{"event", "progress"}, {"progress", value}}, {});
        else if ((redrawn = ctx.out.isTerminal()))
            ctx.out.redraw(line);
        else
            ctx.out.streamLine({}, line);
    }
    if (redrawn) ctx.out.endRedraw();
    device.setFileUploadCallback({}, nullptr);
    if (!ended) {
        if (interrupted()) return ctx.out.fail(kExitFailed, "interrupted while sending the " + what);
        return ctx.out.fail(kExitTimedOut, "sending the " + what +
                                               " did not end in time (the camera takes "
                                               "resources only while its main system runs)");
    }
    if (value != 100) return ctx.out.fail(kExitFailed, "the camera did not take the " + what);
    std::error_code ec;
    const auto size = fs::file_size(r.file, ec);
    Json doc{{"action", "put"},
             {"slot", r.slot},
             {"kind", kindName(r.kind)},
             {"file", r.file},
             {"size", ec ? Json() : Json(size)}};
    ctx.out.result(doc,
                   "sent " + r.file + " as the " + what + " (" + std::to_string(ec ? 0 : size) + " bytes)");
    return kExitOk;
}

} // namespace

// Checks everything that needs no camera: the argument count, a slot from 0 to kResMaxNum - 1, the
// kind and, for put, that FILE is a regular file. On failure it sets `error` and returns no
// action.
std::optional<CameraAction> prepareResource(const Invocation& inv, std::string& error) {
    Request r;
    const bool thumbnail = inv.command == "thumbnail";
    // values[0] is the slot, so the serial number is not among the values: a thumbnail takes two
    // values and a resource takes three.
    if (inv.values.size() != (thumbnail ? 2u : 3u)) {
        error = thumbnail ? "thumbnail takes SN SLOT FILE"
                          : "resource " + inv.name + " takes SN SLOT mask|loop FILE";
        return std::nullopt;
    }
    const auto slot = parseInt(inv.values[0], 0, static_cast<int>(Device::kResMaxNum) - 1);
    if (!slot) {
        error = "a slot is 0 to " + std::to_string(Device::kResMaxNum - 1);
        return std::nullopt;
    }
    r.slot = static_cast<unsigned>(*slot);
    r.file = inv.values.back();
    if (thumbnail) {
        r.kind = Kind::Thumbnail;
    } else if (inv.values[1] == "mask" || inv.values[1] == "loop") {
        r.kind = inv.values[1] == "mask" ? Kind::Mask : Kind::Loop;
        // Only the name "put" uploads; any other name fetches.
        r.upload = inv.name == "put";
    } else {
        error = "a resource is mask or loop, not " + inv.values[1];
        return std::nullopt;
    }
    std::error_code ec;
    if (r.upload && !fs::is_regular_file(r.file, ec)) {
        error = "no file " + r.file;
        return std::nullopt;
    }
    // The request is captured by value, so the action carries its own copy of it.
    return CameraAction([r](RunContext& ctx, Device& device) -> ExitCode {
        if (device.devMode() != Device::DevModeUvc)
            return ctx.out.fail(kExitNotSupported, "camera " + device.devSn() + " is on the " +
                                                       linkName(device) +
                                                       " link; resource slots move over the USB link");
        return r.upload ? upload(ctx, device, r) : download(ctx, device, r);
    });
}

} // namespace korvelctl
