#pragma once
// Builds the patch list from the camera's current image (old) to a new package: one single patch per
// segment, made in parallel on the machine's cores and assembled in segment order, so that the file is the
// same whatever the number of threads.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace korvel {

class DevUpgradePrivate;

struct PatchListOptions {
    uint32_t segmentStep = 0x2000000;
    // With share s > 0 the progress steps once each time a segment ends at or beyond the next multiple of
    // (new length / s).
    int progressShare = 0;
    std::function<void()> stepProgress;
    // Threads that diff segments; 0 means one per core, as far as the suffix arrays fit a memory budget.
    unsigned threads = 0;
};

bool buildPatchList(const std::string& oldPath, const std::string& newPath, const std::string& outPath,
                    const std::vector<uint32_t>& offsets, const PatchListOptions& options);

// The task's variant: the segment step follows the camera's product type, and the progress steps only in a
// firmware upgrade task.
bool buildPatchList(DevUpgradePrivate& d, const std::string& oldPath, const std::string& newPath,
                    const std::string& outPath, const std::vector<uint32_t>& offsets, int share);

// The name a segment's patch is written under before it joins the list.
std::string segmentPatchName(const std::string& outPath, uint32_t index);

} // namespace korvel
