/*
 * Picks and prunes firmware packages in one directory using only their file names. Both findLatest
 * and removeOthers take the directory's regular files in sorted order from regularFiles and look
 * only at names that start with the store's prefix. findLatest packs the first dotted version in
 * each name with versionFromText and keeps the highest. removeOthers deletes every other prefixed
 * name together with its "Ugsys_" companion. A disabled store makes both calls do nothing.
 */
#include "korvel/upgrade/fw_store.h"

#include "korvel/log/log.h"
#include "korvel/upgrade/package_format.h"

#include <boost/regex.hpp>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace korvel {
namespace {

// Names of the regular files in `dir`, sorted so that the choice between equal versions does not depend on
// the order the file system lists them in.
std::vector<std::string> regularFiles(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    // A missing or unreadable directory gives an empty list; an error partway through ends the
    // loop and keeps the names gathered so far.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        // An entry whose type cannot be read is skipped rather than failing the listing.
        if (it->is_regular_file(typeEc)) names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

FwStore::FwStore(const std::string& model, const std::string& variant, const std::string& chip,
                 std::string dir)
    : enabled_(!model.empty() && !variant.empty() && !chip.empty()),
      prefix_(model + "_" + variant + "_" + chip + "_"), dir_(std::move(dir)) {}

std::string FwStore::findLatest() const {
    if (!enabled_) return {};
    static const boost::regex kVersion("([0-9]+\\.){3}[0-9]+");
    uint32_t best = 0;
    std::string choice;
    for (const std::string& name : regularFiles(dir_)) {
        KLOGD("file: %s", name.c_str());
        if (name.rfind(prefix_, 0) != 0) continue;
        boost::smatch match;
        if (!boost::regex_search(name, match, kVersion)) continue;
        const uint32_t version = versionFromText(match.str(0));
        const bool preferred =
            name.find("release") != std::string::npos ||
            (name.find("test") != std::string::npos && name.find("debug") != std::string::npos);
        if (version > best || (version == best && preferred)) {
            best = version;
            choice = name;
        }
    }
    return choice;
}

void FwStore::removeOthers(const std::string& keepName) const {
    if (!enabled_) return;
    const std::filesystem::path dir(dir_);
    for (const std::string& name : regularFiles(dir_)) {
        if (name.rfind(prefix_, 0) != 0 || name == keepName) continue;
        std::error_code ec;
        // The companion name does not start with the prefix, so the loop never meets it directly
        // and it is removed only here; errors from either removal are ignored and the loop moves
        // on.
        std::filesystem::remove(dir / ("Ugsys_" + name), ec);
        std::filesystem::remove(dir / name, ec);
    }
}

} // namespace korvel
