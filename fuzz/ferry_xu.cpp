// ferry's handling of everything the host sends it: extension-unit control and data requests, the setup and
// data events of the gadget (probe and commit included), and what follows from them (frames of a download,
// the main loop's command run and upload assembly). Commands go to a runner that only counts them, files live
// in a sandbox directory, and the gadget device refuses every call.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>

#include <linux/usb/ch9.h>
#include <linux/usb/g_uvc.h>

#include "ferry/ferry.h"
#include "ferry/seams.h"
#include "support/work_dir.h"

namespace {

int commandsRun = 0;

int countCommand(void*, const char*) {
    ++commandsRun;
    return 0;
}
void noSleep(unsigned) {}
int refuseOpen(const char*, int) {
    errno = ENODEV;
    return -1;
}
int refuseFd(int) {
    errno = EBADF;
    return -1;
}
int refuseIoctl(int, unsigned long, void*) {
    errno = EBADF;
    return -1;
}
int refusePoll(pollfd*, nfds_t, int) {
    errno = EBADF;
    return -1;
}
void* refuseMmap(size_t, int, off_t) {
    return MAP_FAILED;
}
int refuseMunmap(void*, size_t) {
    return -1;
}

void writeFile(const std::string& path, const std::string& bytes) {
    if (!korvel::fuzz::writeFile(path, bytes.data(), bytes.size())) std::abort();
}

bool setUp() {
    const std::string& base = korvel::fuzz::workDir();
    for (const char* dir :
         {"/log", "/app", "/app/updater", "/app/private", "/app/private/upgrade", "/app/private/upgrade/fw"})
        mkdir((base + dir).c_str(), 0700);
    writeFile(base + "/log/src", std::string(5000, 'x') + "tail");
    writeFile(base + "/log/e", "");
    static const ferry_gadget_ops ops = {refuseOpen, refuseFd,   refuseIoctl,
                                         refusePoll, refuseMmap, refuseMunmap};
    ferry_set_gadget_ops(&ops);
    ferry_set_root(base.c_str());
    ferry_set_shell(countCommand, nullptr);
    ferry_set_sleep(noSleep);
    ferry_reset();
    ferry_request_stop(); // the main loop's upload wait makes one pass per call
    return true;
}

uint8_t frame[1382400];

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = setUp();
    (void)ready;
    // Records: operation, selector, argument, then up to 60 bytes of payload.
    size_t pos = 0;
    while (pos + 3 <= size) {
        const uint8_t op = data[pos], selector = data[pos + 1], arg = data[pos + 2];
        pos += 3;
        uvc_request_data record{};
        const size_t n = std::min<size_t>(size - pos, sizeof record.data);
        std::memcpy(record.data, data + pos, n);
        record.length = static_cast<int32_t>(n);
        pos += n;
        switch (op % 5) {
        case 0:
            UG_UVC_MIN_EventExtensionUnitData(selector, &record);
            break;
        case 1: {
            uvc_request_data response;
            UG_UVC_MIN_EventExtensionUnitCtrl(selector, arg, &response);
            break;
        }
        case 2: {
            usb_ctrlrequest request{};
            std::memcpy(&request, record.data, sizeof request);
            uvc_request_data response;
            ferry_handle_setup(&request, &response);
            break;
        }
        case 3:
            record.length = static_cast<int8_t>(arg); // the driver's length, negative or too long included
            ferry_handle_data(&record);
            break;
        default:
            ferry_fill_frame(frame, arg == 0 ? sizeof frame : static_cast<size_t>(arg) * 64);
            ferry_run_pending_syscall();
            ferry_assemble_upload();
            break;
        }
    }
    return 0;
}
