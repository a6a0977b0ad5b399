// Resource requests: which values the device takes, and the request word shared by application threads and
// the loop thread.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "korvel/Device.h"
#include "korvel/device/device_private.h"
#include "korvel/device/resource_step.h"
#include "korvel/link/file_requests.h"

using namespace korvel;

namespace {

// Requests made on this device are read back from its connection's FileRequests.
std::unique_ptr<Device> netDevice() {
    DeviceId id;
    id.productCode = ZelvixKiteAir;
    id.mode = Device::DevModeNet;
    return std::make_unique<Device>(&id);
}

} // namespace

TEST(ResourceRequests, DownloadAndUploadTakeOnlyTheirOwnBits) {
    auto device = netDevice();
    FileRequests& requests = DeviceInternals::of(*device)->conn->fileRequests();
    const unsigned downloads = 0x0000F0FF;
    const unsigned uploads = 0x000F0F00;
    // Walks each of the 32 single bits. Downloads accept bits 0-7 and 12-15, uploads accept bits
    // 8-11 and 16-19, so no bit is taken by both.
    for (unsigned i = 0; i < 32; ++i) {
        const unsigned bit = 1u << i;
        SCOPED_TRACE(bit);
        EXPECT_EQ(device->startFileDownloadAsync(static_cast<Device::FileType>(bit)), (downloads & bit) != 0);
        EXPECT_EQ(device->startFileUploadAsync(static_cast<Device::FileType>(bit)), (uploads & bit) != 0);
    }
    // Nothing takes the requests here, so every accepted bit is still pending, together
    // 0x000FFFFF.
    EXPECT_EQ(requests.resources(), downloads | uploads);

    // Nothing but single bits of the tables.
    for (unsigned value : {0u, 0x3u, 0x110u, 0x100000u, 0xFFFFFFFFu}) {
        // Covers zero, two bits at once, a download bit joined with an upload bit, a bit past the
        // tables, and all bits. Each is refused, and the word is left unchanged.
        SCOPED_TRACE(value);
        EXPECT_FALSE(device->startFileDownloadAsync(static_cast<Device::FileType>(value)));
        EXPECT_FALSE(device->startFileUploadAsync(static_cast<Device::FileType>(value)));
    }
    // An upload type is refused as a download. Asking again for an upload that is already pending
    // succeeds and leaves the word as it was.
    EXPECT_FALSE(device->startFileDownloadAsync(Device::FileUploadImage0));
    EXPECT_TRUE(device->startFileUploadAsync(Device::FileUploadImage0));
    EXPECT_EQ(requests.resources(), downloads | uploads);
}

TEST(ResourceRequests, LocalPathsHaveFourSlots) {
    auto device = netDevice();
    // Slots 4 and 5 are set too. The reads below show those two are dropped and that slot -1 reads
    // empty.
    for (unsigned slot = 0; slot < 6; ++slot)
        device->setLocalResourcePath("thumb" + std::to_string(slot), "full" + std::to_string(slot), slot);
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(device->localFileMiniPath(slot), "thumb" + std::to_string(slot));
        EXPECT_EQ(device->localFilePath(slot), "full" + std::to_string(slot));
    }
    for (int slot : {-1, 4, 5}) {
        EXPECT_EQ(device->localFileMiniPath(slot), "");
        EXPECT_EQ(device->localFilePath(slot), "");
    }
}

// Application threads set requests while the loop takes others: every request is taken exactly once.
TEST(ResourceRequests, RequestsSetWhileOthersAreTakenAreNeverLost) {
    FileRequests requests;
    constexpr int kRounds = 20000;
    std::atomic<bool> done{false};
    // Written only by the loop thread and read only after it is joined.
    std::vector<int> taken(kResourceOrder.size(), 0);
    std::atomic<int> added{0};

    // The loop side: takes whatever is pending, like the resource step does.
    std::thread loop([&] {
        for (;;) {
            const uint32_t bit = requests.takeFirstResource(kResourceOrder);
            if (bit != 0) {
                for (size_t i = 0; i < kResourceOrder.size(); ++i)
                    if (kResourceOrder[i] == bit) ++taken[i];
                continue;
            }
            // done is checked only after a take comes back empty, so the loop stops only once
            // nothing is pending.
            if (done.load()) break;
            std::this_thread::yield();
        }
    });
    // Two application threads, each with bits of its own, adding a bit only after the loop took it.
    auto requester = [&](size_t first) {
        for (int round = 0; round < kRounds; ++round) {
            // Thread a cycles through entries 0-9 of kResourceOrder, thread b through entries
            // 10-19.
            const uint32_t bit = kResourceOrder[first + static_cast<size_t>(round) % 10];
            // A bit is added only after the loop has taken its previous request. No two requests
            // can fold into one pending bit, so takes must match adds exactly.
            while (requests.resources() & bit)
                std::this_thread::yield();
            requests.addResources(bit);
            ++added;
        }
    };
    std::thread a(requester, 0);
    std::thread b(requester, 10);
    a.join();
    b.join();
    // Waits for the loop to drain every bit before telling it to stop.
    while (requests.resources() != 0)
        std::this_thread::yield();
    done = true;
    loop.join();

    int total = 0;
    for (int n : taken)
        total += n;
    EXPECT_EQ(total, added.load());
    EXPECT_EQ(total, 2 * kRounds);
    // Each thread spreads 20000 rounds over ten bits, so every bit is taken 2000 times.
    for (size_t i = 0; i < taken.size(); ++i)
        EXPECT_EQ(taken[i], kRounds / 10) << "bit " << kResourceOrder[i];
}

TEST(ResourceRequests, NetworkRequestsShareTheLock) {
    FileRequests requests;
    // anyPending covers the log download, the SD upload and the resource bits alike. Taking the
    // one pending bit leaves nothing.
    EXPECT_FALSE(requests.anyPending());
    requests.logDownload().request("/tmp/logs/");
    EXPECT_TRUE(requests.anyPending());
    requests.logDownload().clear();
    requests.appSdUpload().request("/tmp/file.bin");
    EXPECT_TRUE(requests.anyPending());
    requests.appSdUpload().clear();
    requests.addResources(0x100);
    EXPECT_TRUE(requests.anyPending());
    EXPECT_EQ(requests.takeFirstResource(kResourceOrder), 0x100u);
    EXPECT_FALSE(requests.anyPending());
}
