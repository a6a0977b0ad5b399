#pragma once
// What the host set, by wire command: the last payload of every setter the camera accepted. Tests may also
// preload getter answers here; a preloaded answer wins over everything the camera would say by itself.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "sim/wire_commands.h"

namespace camsim {

class SettingsStore {
public:
    void set(WireKey key, std::vector<uint8_t> payload);
    void set(int wireSet, int wireId, std::vector<uint8_t> payload) {
        set(WireKey{wireSet, wireId}, std::move(payload));
    }
    std::optional<std::vector<uint8_t>> get(WireKey key) const;
    std::optional<std::vector<uint8_t>> get(int wireSet, int wireId) const {
        return get(WireKey{wireSet, wireId});
    }
    void erase(WireKey key);
    void clear();
    std::map<WireKey, std::vector<uint8_t>> all() const;

private:
    mutable std::mutex mutex_;
    std::map<WireKey, std::vector<uint8_t>> values_;
};

} // namespace camsim
