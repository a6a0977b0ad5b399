// The resource step's choices: which request it serves first, which camera file and local path it uses,
// the product type 2 rules, the retries of a failed thumbnail and the results it reports.
#include "korvel/device/resource_step.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "korvel/Device.h"
#include "korvel/link/file_requests.h"

using namespace korvel;

namespace {

// Records one call to download or upload as the step made it: its kind, the local path and the
// camera path.
struct Transfer {
    std::string kind; // "download-thumb", "download", "upload"
    std::string local;
    std::string camera;
    bool operator==(const Transfer&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Transfer& t) {
    return os << t.kind << " " << t.local << " <-> " << t.camera;
}

// Backed by a real FileRequests, so takeRequest and requestAgain share one request word that the
// tests fill and inspect. Every transfer and report is recorded for comparison.
class FakePort : public ResourceStepPort {
public:
    uint32_t takeRequest() override { return requests.takeFirstResource(kResourceOrder); }
    void requestAgain(uint32_t bit) override { requests.addResources(bit); }
    int productType() override { return product; }
    uint8_t resourceFlags() override { return flags; }
    std::string thumbnailPath(unsigned slot) override { return "thumb" + std::to_string(slot); }
    std::string fullPath(unsigned slot) override { return "full" + std::to_string(slot); }
    // Returns the scripted results in turn, and 0 once the queue is empty.
    int download(const std::string& local, const std::string& camera, bool thumbnail) override {
        transfers.push_back({thumbnail ? "download-thumb" : "download", local, camera});
        if (downloadResults.empty()) return 0;
        const int r = downloadResults.front();
        downloadResults.pop_front();
        return r;
    }
    bool upload(const std::string& local, const std::string& camera) override {
        transfers.push_back({"upload", local, camera});
        return true;
    }
    void downloadEnded(uint32_t bit, int result) override { reports.emplace_back(bit, result); }

    FileRequests requests;
    int product = ZelvixKiteAir;
    // Slot contents as the cases use them: the low nibble marks a mask image in slots 0-3, the
    // high nibble a loop video. For example, 0x40 is a video in slot 2.
    uint8_t flags = 0;
    std::deque<int> downloadResults;
    std::vector<Transfer> transfers;
    std::vector<std::pair<uint32_t, int>> reports;
};

} // namespace

TEST(ResourceStep, ServesOneRequestPerPassInItsOrder) {
    FakePort port;
    ResourceStep step;
    // Everything at once; the order is thumbnails, loop videos, mask images, mask uploads, loop uploads.
    port.requests.addResources(0xFFFFF);
    port.flags = 0xF0; // loop videos in every slot, so that the loop downloads run
    // One transfer per pass: 25 passes cover the 20 requests, and the last five find nothing.
    for (int pass = 0; pass < 25; ++pass)
        step.run(port);
    EXPECT_EQ(port.requests.resources(), 0u);
    ASSERT_EQ(port.transfers.size(), 20u);
    const std::vector<Transfer> expected{
        {"download-thumb", "thumb0", "/app/private/mask0.jpg"},
        {"download-thumb", "thumb1", "/app/private/mask1.jpg"},
        {"download-thumb", "thumb2", "/app/private/mask2.jpg"},
        {"download-thumb", "thumb3", "/app/private/mask3.jpg"},
        {"download", "full0", "/app/private/loop0.mp4"},
        {"download", "full1", "/app/private/loop1.mp4"},
        {"download", "full2", "/app/private/loop2.mp4"},
        {"download", "full3", "/app/private/loop3.mp4"},
        {"download", "full0", "/app/private/mask0.jpg"},
        {"download", "full1", "/app/private/mask1.jpg"},
        {"download", "full2", "/app/private/mask2.jpg"},
        {"download", "full3", "/app/private/mask3.jpg"},
        {"upload", "full0", "/app/private/mask0.jpg"},
        {"upload", "full1", "/app/private/mask1.jpg"},
        {"upload", "full2", "/app/private/mask2.jpg"},
        {"upload", "full3", "/app/private/mask3.jpg"},
        {"upload", "full0", "/app/private/loop0.mp4"},
        {"upload", "full1", "/app/private/loop1.mp4"},
        {"upload", "full2", "/app/private/loop2.mp4"},
        {"upload", "full3", "/app/private/loop3.mp4"},
    };
    EXPECT_EQ(port.transfers, expected);
    // Downloads report their bit and result; uploads report through the upload callback instead.
    const std::vector<std::pair<uint32_t, int>> reports{
        {0x1, 0},    {0x2, 0},    {0x4, 0},  {0x8, 0},  {0x1000, 0}, {0x2000, 0},
        {0x4000, 0}, {0x8000, 0}, {0x10, 0}, {0x20, 0}, {0x40, 0},   {0x80, 0},
    };
    EXPECT_EQ(port.reports, reports);
}

TEST(ResourceStep, SlotContentsDecideWhatIsFetched) {
    struct Case {
        const char* name;
        int product;
        uint8_t flags;
        uint32_t bit;
        const char* camera; // nullptr: no transfer
        int result;
    };
    // Result -1 means the slot lacks the wanted file, and -3 means it holds the other kind; in
    // both cases nothing is transferred. In "loop, other slot's mask", 0x12 sets slot 1's image
    // and slot 0's video, so the slot 0 request still runs.
    const Case cases[] = {
        // Thumbnails: the mask image, except on product type 2 where an image-less slot shows its video.
        {"thumb, other product, empty slot", ZelvixKiteAir, 0x00, 0x1, "/app/private/mask0.jpg", 0},
        {"thumb, type 2, mask", ZelvixWren2, 0x01, 0x1, "/app/private/mask0.jpg", 0},
        {"thumb, type 2, loop only", ZelvixWren2, 0x10, 0x1, "/app/private/loop0.mp4", 0},
        {"thumb, type 2, both", ZelvixWren2, 0x11, 0x1, "/app/private/mask0.jpg", 0},
        {"thumb, type 2, empty", ZelvixWren2, 0x00, 0x1, nullptr, -1},
        {"thumb, type 2, slot 2 loop", ZelvixWren2, 0x40, 0x4, "/app/private/loop2.mp4", 0},
        // Loop videos: refused when the slot holds a mask image, empty without a video.
        {"loop, mask in slot", ZelvixKiteAir, 0x01, 0x1000, nullptr, -3},
        {"loop, mask and loop", ZelvixKiteAir, 0x11, 0x1000, nullptr, -3},
        {"loop, loop in slot", ZelvixKiteAir, 0x10, 0x1000, "/app/private/loop0.mp4", 0},
        {"loop, empty", ZelvixKiteAir, 0x00, 0x1000, nullptr, -1},
        {"loop, slot 3", ZelvixWren2, 0x80, 0x8000, "/app/private/loop3.mp4", 0},
        {"loop, other slot's mask", ZelvixKiteAir, 0x12, 0x1000, "/app/private/loop0.mp4", 0},
        // Mask images: checked against the slot only on product type 2.
        {"mask, other product, empty", ZelvixKiteAir, 0x00, 0x10, "/app/private/mask0.jpg", 0},
        {"mask, type 2, mask", ZelvixWren2, 0x01, 0x10, "/app/private/mask0.jpg", 0},
        {"mask, type 2, loop", ZelvixWren2, 0x10, 0x10, nullptr, -3},
        {"mask, type 2, empty", ZelvixWren2, 0x00, 0x10, nullptr, -1},
        {"mask, type 2, slot 1", ZelvixWren2, 0x02, 0x20, "/app/private/mask1.jpg", 0},
    };
    // Each case starts from a fresh port and step with its one bit pending, so a single pass
    // serves it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePort port;
        port.product = c.product;
        port.flags = c.flags;
        port.requests.addResources(c.bit);
        ResourceStep step;
        step.run(port);
        if (c.camera) {
            ASSERT_EQ(port.transfers.size(), 1u);
            EXPECT_EQ(port.transfers[0].camera, c.camera);
        } else {
            EXPECT_TRUE(port.transfers.empty());
        }
        // Exactly one report per case, whether the camera file was fetched, refused or missing.
        ASSERT_EQ(port.reports.size(), 1u);
        EXPECT_EQ(port.reports[0], std::make_pair(c.bit, c.result));
        EXPECT_EQ(port.requests.resources(), 0u) << "the request is dropped";
    }
}

TEST(ResourceStep, FailedThumbnailIsTriedThreeTimesAndReportedEachTime) {
    FakePort port;
    ResourceStep step;
    // 0x2 is slot 1's thumbnail. Each failure is reported and the bit requested again; the third
    // failure ends it. The fourth scripted result, 0, is never used, and passes four and five find
    // nothing.
    port.requests.addResources(0x2);
    port.downloadResults = {-2, -4, -2, 0};
    for (int pass = 0; pass < 5; ++pass)
        step.run(port);
    EXPECT_EQ(port.transfers.size(), 3u);
    const std::vector<std::pair<uint32_t, int>> reports{{0x2, -2}, {0x2, -4}, {0x2, -2}};
    EXPECT_EQ(port.reports, reports);
    EXPECT_EQ(port.requests.resources(), 0u);
    EXPECT_EQ(step.retries(), 0) << "the third failure resets the counter";

    // -1 (no such file) and success end the request at once and reset the counter.
    port.reports.clear();
    // Replaces the unused 0 left from above. -2 puts the counter at 1 and requests the bit again;
    // -1 then ends the request and resets the counter, and the third pass finds nothing to report.
    port.downloadResults = {-2, -1};
    port.requests.addResources(0x2);
    step.run(port);
    EXPECT_EQ(step.retries(), 1);
    step.run(port);
    EXPECT_EQ(step.retries(), 0);
    step.run(port);
    const std::vector<std::pair<uint32_t, int>> second{{0x2, -2}, {0x2, -1}};
    EXPECT_EQ(port.reports, second);
    EXPECT_EQ(port.requests.resources(), 0u);
}

TEST(ResourceStep, OtherDownloadsAreNotRetried) {
    FakePort port;
    ResourceStep step;
    // A loop video sits in slot 0, so the loop download reaches the camera instead of ending as
    // -1. The mask request needs no flag on this product.
    port.flags = 0x10;
    // Both fail with -2, yet each is reported once and never requested again: two transfers across
    // four passes, with the loop video first.
    port.requests.addResources(0x1000 | 0x10);
    port.downloadResults = {-2, -2};
    for (int pass = 0; pass < 4; ++pass)
        step.run(port);
    const std::vector<std::pair<uint32_t, int>> reports{{0x1000, -2}, {0x10, -2}};
    EXPECT_EQ(port.reports, reports);
    EXPECT_EQ(port.transfers.size(), 2u);
}

TEST(ResourceStep, NothingPendingDoesNothing) {
    FakePort port;
    ResourceStep step;
    // An empty request word makes takeRequest return 0, and the pass must then neither transfer
    // nor report.
    step.run(port);
    EXPECT_TRUE(port.transfers.empty());
    EXPECT_TRUE(port.reports.empty());
}
