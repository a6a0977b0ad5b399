// Feeds arbitrary bytes to the decoders of the camera's notifications: the status report (then packed into the
// caches), the new-file notice and the live-stream report, and through the dispatcher to every handler of an
// unsolicited message and to the event-query answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "korvel/Log.h"
#include "korvel/device/status_decoders.h"
#include "korvel/device/status_dispatch.h"
#include "korvel/device/status_packing.h"

namespace {

void quietSink(int, const char*, va_list, void*) {}

constexpr struct {
    int set;
    int id;
} kHandled[] = {{1, 11}, {1, 13}, {1, 39}, {1, 120}, {1, 121}, {1, 122}, {1, 123},
                {3, 2},  {3, 16}, {3, 84}, {6, 1},   {6, 3},   {6, 6}};

void decodeAll(const uint8_t* data, size_t size) {
    korvel_StatusReport report{};
    if (korvel::decodeStatusReport(data, size, report)) {
        CameraStatus status{};
        korvel::ExtendedStatus ext;
        korvel::packStatusReport(report, status, ext);
        if (status.data[0] != 60 || ext.storagePercent[0] > 100 || ext.storagePercent[1] > 100)
            std::abort();
    }
    korvel_NewFileNotice notice{};
    if (korvel::decodeNewFileNotice(data, size, notice) && notice.file_name[sizeof notice.file_name - 1] != 0)
        std::abort();
    korvel_LiveStreamReport stream{};
    if (korvel::decodeLiveStreamReport(data, size, stream) && stream.text[sizeof stream.text - 1] != 0)
        std::abort();
}

void dispatchAll(const uint8_t* data, size_t size) {
    korvel::DeviceState state;
    state.setGate(true);
    state.setEventCallback([](void*, int, const void*) {}, nullptr);
    const korvel::DispatchTarget target{state, ZelvixKiteAir, "fuzz", [](int) {}};
    for (const auto& h : kHandled)
        korvel::dispatchUnsolicited(target, h.set, h.id, data, size);

    // The answer block as the engine hands it over: the result byte, then exactly that many payload bytes.
    const size_t n = size < 128 ? size : 127;
    std::vector<uint8_t> block(1 + n);
    block[0] = static_cast<uint8_t>(n);
    std::copy(data, data + n, block.begin() + 1);
    korvel::handleEventQueryAnswer(state, block.data());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    dev_set_log_handler(&quietSink, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size heap copy, so that the sanitizer sees any read past the received bytes.
    const std::vector<uint8_t> buf(data, data + size);
    decodeAll(buf.data(), buf.size());
    dispatchAll(buf.data(), buf.size());
    return 0;
}
