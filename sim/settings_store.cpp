/*
 * Keeps a map from wire key to the last payload stored under it. Each call holds one mutex for its
 * whole body, so readers on other threads never see a half-written payload.
 */
#include "sim/settings_store.h"

namespace camsim {

void SettingsStore::set(WireKey key, std::vector<uint8_t> payload) {
    std::lock_guard<std::mutex> lock(mutex_);
    values_[key] = std::move(payload);
}

std::optional<std::vector<uint8_t>> SettingsStore::get(WireKey key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void SettingsStore::erase(WireKey key) {
    std::lock_guard<std::mutex> lock(mutex_);
    values_.erase(key);
}

void SettingsStore::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    values_.clear();
}

// Returns a copy of the whole map taken under the lock, so later sets do not change it.
std::map<WireKey, std::vector<uint8_t>> SettingsStore::all() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_;
}

} // namespace camsim
