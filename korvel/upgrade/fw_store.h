#pragma once
// The firmware store: the packages for one camera kept in a working directory.
#include <string>

namespace korvel {

class FwStore {
public:
    // Enabled only when model, variant and chip are all non-empty; package names then start with
    // "model_variant_chip_". `dir` is the directory (with or without a trailing "/").
    FwStore(const std::string& model, const std::string& variant, const std::string& chip, std::string dir);

    bool enabled() const { return enabled_; }
    const std::string& prefix() const { return prefix_; }

    // The file NAME (not the path) of the newest package in the directory: among regular files starting with
    // the prefix, the one whose first version text ("a.b.c.d") packs highest. On an equal version a later
    // name (in name order) takes over when it contains "release", or both "test" and "debug". Empty when
    // nothing matches or the store is disabled.
    std::string findLatest() const;

    // Deletes every package of this camera except `keepName` (a file name), and for each the "Ugsys_" package
    // made from it.
    void removeOthers(const std::string& keepName) const;

private:
    bool enabled_;
    std::string prefix_;
    std::string dir_;
};

} // namespace korvel
