#pragma once
// The updater's rebuild of its current image in a new package's layout: the header skeleton the host uploaded
// gives the new package's headers and every module but the camera's; the camera module's packets come from
// the installed image, by packet id, placed where the new package puts them.
#include <cstdint>
#include <optional>
#include <vector>

namespace camsim {

// The rebuilt image (the new package's length), or nothing when either input is malformed.
std::optional<std::vector<uint8_t>> rebuildCurrentImage(const std::vector<uint8_t>& skeleton,
                                                        const std::vector<uint8_t>& installed);

} // namespace camsim
