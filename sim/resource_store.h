#pragma once
// The camera's resource store: the mask images and loop videos of its four slots under "/app/private/",
// kept as files in a sandbox directory of its own (never at the host's paths), and the extension-unit
// protocols that move them: downloads on selector 4, uploads on selector 3 (selector 5 on product type 2).
// The camera calls it with its own lock held.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvel/platform/platform.h"
#include "sim/faults.h"

namespace camsim {

class ResourceStore {
public:
    explicit ResourceStore(int productType);
    // Removes the sandbox directory.
    ~ResourceStore();
    ResourceStore(const ResourceStore&) = delete;
    ResourceStore& operator=(const ResourceStore&) = delete;

    // True for the selectors the store serves on this product.
    bool servesSelector(uint8_t selector) const;
    uint8_t uploadSelector() const;

    // Transfers on a served selector. A due resource transfer failure is applied by the caller first.
    void set(uint8_t selector, const korvel::platform::XuBlock& block, Faults& faults);
    korvel::platform::XuBlock get(uint8_t selector, Faults& faults);

    // Status byte 26: bit k when slot k holds its mask image, bit k+4 when it holds its loop video.
    uint8_t flags() const { return flags_; }

    // Test access by camera path ("/app/private/mask0.jpg"). put refuses a path the store would refuse.
    bool put(const std::string& cameraPath, const std::vector<uint8_t>& bytes);
    bool remove(const std::string& cameraPath);
    std::optional<std::vector<uint8_t>> file(const std::string& cameraPath) const;
    // Where the store keeps its files; empty before the first file arrives.
    std::string sandboxDir() const { return root_; }

    // The camera's thumbnail of a resource: what a 96 x 54 request fetches.
    static std::vector<uint8_t> thumbnailOf(const std::vector<uint8_t>& content);
    // A path under "/app/private/" with a plain file name.
    static bool validPath(const std::string& cameraPath);

    // Largest file the store takes.
    static constexpr uint32_t kMaxFileSize = 0xA00000;

private:
    struct Download {
        bool requested = false;
        bool present = false;
        bool infoSent = false;
        std::string path;
        std::vector<uint8_t> content;
        uint32_t packets = 0;
        uint32_t next = 1;
    };
    struct Upload {
        uint8_t state = 0; // 0 idle, 1 receiving, 2 complete
        std::string path;
        uint32_t size = 0;
        uint32_t packets = 0;
        std::vector<uint8_t> data;
        std::vector<bool> received;
        uint32_t done = 0;
    };

    void downloadSet(const korvel::platform::XuBlock& block);
    korvel::platform::XuBlock downloadGet(Faults& faults);
    korvel::platform::XuBlock dataBlock(uint32_t packet) const;
    void uploadSet(const korvel::platform::XuBlock& block, Faults& faults);
    void uploadData(korvel::platform::XuBlock block, Faults& faults);
    korvel::platform::XuBlock uploadState() const;
    bool ensureRoot();
    std::string hostPathOf(const std::string& cameraPath) const;
    bool writeFile(const std::string& cameraPath, const std::vector<uint8_t>& bytes);
    void refreshFlags();

    const int productType_;
    std::string root_;
    uint8_t flags_ = 0;
    Download download_;
    Upload upload_;
};

} // namespace camsim
