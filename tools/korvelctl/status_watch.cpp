/*
 * Runs the status command: either one read printed as a record, or a watch that streams status
 * changes, event notifications and the camera's departure as timestamped lines until something
 * stops it. The watch shares one WatchState, held by shared_ptr, between the calling thread and
 * the device callbacks. Each callback locks its mutex, returns at once unless `active` is set, and
 * emits one line, which counts toward the limit and wakes the waiting thread. The waiting thread
 * checks its stop conditions at least every 50 ms and then clears `active`, so callbacks arriving
 * later print nothing.
 */
#include "korvelctl/status_watch.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include <korvel/korvel.h>

#include "korvelctl/interrupt.h"
#include "korvelctl/invocation.h"
#include "korvelctl/status_text.h"

namespace korvelctl {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Copies the first 61 bytes of the library's status data, so that data must hold at least that
// many.
StatusBytes bytesOf(const CameraStatus& status) {
    StatusBytes bytes{};
    std::memcpy(bytes.data(), status.data, bytes.size());
    return bytes;
}

// Comma-separated, e.g. {"a", "b"} gives "a, b"; an empty list gives "".
std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const auto& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

// A failed read returns runOperation's code and prints nothing; the record, duration and
// live-stream values are added only when the device is not in UVC mode.
ExitCode showOnce(RunContext& ctx, Device& d) {
    CameraStatus status{};
    const ExitCode rc =
        runOperation(ctx, d, "read the status", [&] { return d.cameraGetCameraStatusU(status); });
    if (rc != kExitOk) return rc;
    Json doc{{"serial", d.devSn()}, {"link", linkName(d)}, {"status", statusFields(bytesOf(status))}};
    if (d.devMode() != Device::DevModeUvc) {
        doc["record status"] = d.devRecordStatus();
        doc["record duration"] = d.devRecordDuration();
        doc["live stream"] = d.devLiveStreamStatus();
    }
    ctx.out.result(doc, formatRecord(doc));
    return kExitOk;
}

// Shared with the device's callbacks, which run on its loop thread and may outlive the watch.
struct WatchState {
    std::mutex mutex;
    std::condition_variable changed;
    Output* out = nullptr;
    SteadyClock::time_point start = SteadyClock::now();
    bool active = true;
    bool cameraLeft = false;
    // Lines emitted so far, compared with `limit` after each one.
    int lines = 0;
    int limit = 0; // lines to print; 0: no limit
    // Whether a first block has been shown; until then there is nothing to compare against.
    bool haveStatus = false;
    StatusBytes lastStatus{};

    // Seconds since the watch began, to two decimals, e.g. "+1.23s".
    std::string stamp() const {
        char text[32];
        std::snprintf(text, sizeof text, "+%.2fs",
                      std::chrono::duration<double>(SteadyClock::now() - start).count());
        return text;
    }
    double seconds() const { return std::chrono::duration<double>(SteadyClock::now() - start).count(); }

    // Called with the mutex held.
    void emit(Json object, const std::string& human) {
        // The JSON time is parsed back from the stamp without its "+", so it carries the same
        // two-decimal rounding, e.g. 1.234 s gives 1.23.
        object["t"] = std::stod(stamp().substr(1));
        out->streamLine(object, stamp() + "  " + human);
        // A burst of notifications must not run past the count.
        if (++lines == limit) active = false;
        changed.notify_all();
    }

    void onStatus(const StatusBytes& now) {
        std::lock_guard lock(mutex);
        if (!active) return;
        // The first block prints every field, and later blocks print only the fields that changed
        // from the one before.
        if (!haveStatus) {
            haveStatus = true;
            lastStatus = now;
            const Json fields = statusFields(now);
            std::string text;
            for (const auto& [key, value] : fields.items())
                text += (text.empty() ? "" : ", ") + key + " " + humanValue(value);
            emit({{"kind", "status"}, {"fields", fields}}, "status      " + text);
            return;
        }
        const auto changes = statusChanges(lastStatus, now);
        lastStatus = now;
        if (changes.empty()) return; // the USB link re-reads an unchanged block every poll
        emit({{"kind", "status"}, {"changes", changes}, {"fields", statusFields(now)}},
             "status      " + joined(changes));
    }

    void onEvent(int code, const void* data) {
        std::lock_guard lock(mutex);
        if (!active) return;
        Json object{{"kind", "event"}, {"code", code}, {"label", eventLabel(code)}};
        std::string human = eventLabel(code);
        // The data pointer is read as a file record only for 2006 and as access-point info only
        // for 2007; any other code prints its label alone.
        if (code == 2006 && data) {
            const auto* file = static_cast<const DevNewFileInfo*>(data);
            object["file"] = file->fileName;
            human += ": " + file->fileName;
        } else if (code == 2007 && data) {
            const auto* ap = static_cast<const WifiInfo*>(data);
            object["ap state"] = ap->apState;
            object["ap text"] = ap->apText1;
            human += ": state " + std::to_string(ap->apState) + ", " + ap->apText1;
        }
        char codeText[24];
        // Pads the code to five characters so the labels line up across lines.
        std::snprintf(codeText, sizeof codeText, "event %-5d ", code);
        emit(std::move(object), codeText + human);
    }

    void onDeparture() {
        std::lock_guard lock(mutex);
        if (!active) return;
        cameraLeft = true;
        emit({{"kind", "left"}}, "camera left");
    }
};

ExitCode watch(RunContext& ctx, Device& d) {
    const Invocation& inv = ctx.invocation;
    auto state = std::make_shared<WatchState>();
    state->out = &ctx.out;
    state->limit = inv.count;
    const std::string serial = d.devSn();

    // The current block first, read while the gate is still closed, so the watch starts from a known state
    // and reports only what changes from here on.
    CameraStatus status{};
    // Read before the callbacks are switched on, so a first full block is printed and later lines
    // show only differences; if this read fails, the first block from the callback is printed in
    // full instead.
    if (d.cameraGetCameraStatusU(status) == 0) state->onStatus(bytesOf(status));

    // Devices calls back under its list lock on departures: only note it here.
    Devices::get().setDevChangedCallback(
        [state, serial](std::string sn, bool arrived, void*) {
            if (!arrived && sn == serial) state->onDeparture();
        },
        nullptr);
    d.setDevStatusCallbackFunc(
        [state](void*, const void* status) {
            if (status) state->onStatus(bytesOf(*static_cast<const CameraStatus*>(status)));
        },
        nullptr);
    d.setDevEventNotifyCallbackFunc(
        [state](void*, int code, const void* data) { state->onEvent(code, data); }, nullptr);
    // Switched on only after all handlers are set, so the first callback already finds them in
    // place.
    d.enableDevStatusCallback(true);

    {
        std::unique_lock lock(state->mutex);
        // The timed wait also covers Ctrl-C and the duration limit, which nothing notifies; a zero
        // duration means none.
        while (state->active && !interrupted() && !state->cameraLeft &&
               !(inv.durationSeconds > 0 && state->seconds() >= inv.durationSeconds))
            state->changed.wait_for(lock, std::chrono::milliseconds(50));
        // Cleared under the lock, so any callback that takes the lock afterward returns without
        // printing.
        state->active = false;
    }
    d.enableDevStatusCallback(false);
    // A departure ends the watch with a failure exit, while a count, duration or Ctrl-C stop
    // returns success.
    if (state->cameraLeft) return ctx.out.fail(kExitFailed, "camera " + serial + " disconnected");
    return kExitOk;
}

} // namespace

// --watch selects the streaming watch; otherwise one read is printed.
CameraAction prepareStatus(const Invocation& invocation) {
    if (invocation.watch) return watch;
    return showOnce;
}

} // namespace korvelctl
