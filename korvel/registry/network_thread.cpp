/*
 * Runs the network thread: start launches run, which waits on RegistryTasks for up to
 * kNetworkTaskPeriodMs at a time and calls the scanner hooks.
 */
#include "korvel/registry/network_thread.h"

#include <chrono>

#include "korvel/log/log.h"

namespace korvel {

void NetworkThread::start() {
    thread_ = std::thread([this] { run(); });
}

void NetworkThread::stop() {
    if (!thread_.joinable()) return;
    tasks_.requestStop();
    thread_.join();
}

void NetworkThread::run() {
    KLOGI("start the device bluetooth thread");
    scanner_.threadStarted();
    for (;;) {
        const int flags = tasks_.waitForRequest(std::chrono::milliseconds(kNetworkTaskPeriodMs));
        if (flags & RegistryTasks::kStopBit) break;
        if (flags & RegistryTasks::kScanBit) {
            scanner_.scan();
            // Clearing only after scan returns makes requestScan answer busy for the whole scan.
            tasks_.clearScan();
        }
    }
    // The stop bit is cleared so the next start does not exit at once.
    tasks_.clearStop();
    scanner_.threadEnding();
    KLOGI("exit the device bluetooth thread");
}

} // namespace korvel
