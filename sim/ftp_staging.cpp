/*
 * Keeps the FTP server's root in step with the exposed directory. configure records each setting,
 * withdraws any earlier staging and copies the exposed files in. written adds files that appear
 * later, and withdraw removes every staged name again.
 */
#include "sim/ftp_staging.h"

namespace camsim {
namespace {

namespace fs = std::filesystem;

constexpr uint8_t kPurposeUpload = 1;

} // namespace

void FtpStaging::configure(const FtpSetting& setting, const fs::path& exposedDir) {
    settings_.push_back(setting);
    if (on_) withdraw();
    on_ = setting.enable;
    purpose_ = setting.purpose;
    exposed_ = exposedDir;
    if (!on_ || root_.empty()) return;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(exposed_, ec))
        if (entry.is_regular_file(ec)) stage(entry.path());
}

void FtpStaging::written(const fs::path& hostFile) {
    // Only files directly inside the exposed directory count; a file in a subdirectory has a
    // different parent.
    if (on_ && !root_.empty() && hostFile.parent_path() == exposed_) stage(hostFile);
}

// Only a successful copy is recorded, so withdraw removes just what was staged.
void FtpStaging::stage(const fs::path& hostFile) {
    std::error_code ec;
    fs::copy_file(hostFile, root_ / hostFile.filename(), fs::copy_options::overwrite_existing, ec);
    if (!ec) staged_.insert(hostFile.filename());
}

void FtpStaging::withdraw() {
    std::error_code ec;
    if (purpose_ == kPurposeUpload && !root_.empty()) {
        // What the host stored on the service is the SD card's now.
        for (const auto& entry : fs::directory_iterator(root_, ec)) {
            // Names that were staged are skipped, so only names the host added reach the exposed
            // directory, overwriting any same-named files there.
            if (!entry.is_regular_file(ec) || staged_.count(entry.path().filename())) continue;
            fs::copy_file(entry.path(), exposed_ / entry.path().filename(),
                          fs::copy_options::overwrite_existing, ec);
        }
    }
    for (const auto& name : staged_)
        fs::remove(root_ / name, ec);
    staged_.clear();
    on_ = false;
}

} // namespace camsim
