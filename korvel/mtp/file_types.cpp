/*
 * Classifies camera files and renders PTP dates. classifyUpload matches a path's lower-cased
 * extension against fixed lists, and fileTypeOfFormat maps a format code by fixed values and
 * ranges. formatPtpDate parses fixed-width date text, turns it into an instant (local, or by its
 * zone) and prints it in the user's locale. The functions share no state.
 */
#include "korvel/mtp/file_types.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <locale.h>
#include <string_view>

#include "korvel/mtp/ptp_codes.h"

namespace korvel::mtp {

namespace {

// These lists are searched as plain substrings, so the order of the lists matters: "gif" is in
// both the image and the video list, and classifyUpload returns Image because images are checked
// first.
constexpr std::string_view kImageExtensions = "jpg,jpeg,jpe,jfif,bmp,png,tif,tiff,heic,gif";
constexpr std::string_view kAudioExtensions = "mp3,aac,ogg,wav";
constexpr std::string_view kVideoExtensions = "mp4,m4v,ts,mov,mxf,flv,mkv,avi,gif,webm";

// Reads exactly n decimal digits starting at `at` into value. Returns false when the text is too
// short or any of those characters is not a digit; value may then hold a partial number.
bool digitsAt(const std::string& s, size_t at, size_t n, int& value) {
    if (at + n > s.size()) return false;
    value = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
        value = value * 10 + (s[i] - '0');
    }
    return true;
}

// The user's time formats (LC_TIME from the environment, read on each use), or the C locale's when those are
// not installed.
class UserTimeLocale {
public:
    // Tries the environment's LC_TIME first and falls back to the C locale, so get() is null only
    // when both fail.
    UserTimeLocale() {
        loc_ = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
        if (!loc_) loc_ = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
    }
    ~UserTimeLocale() {
        if (loc_) freelocale(loc_);
    }
    UserTimeLocale(const UserTimeLocale&) = delete;
    UserTimeLocale& operator=(const UserTimeLocale&) = delete;
    locale_t get() const { return loc_; }

private:
    locale_t loc_ = static_cast<locale_t>(0);
};

} // namespace

UploadKind classifyUpload(const std::string& localPath) {
    const size_t dot = localPath.rfind('.');
    if (dot == std::string::npos || dot + 1 == localPath.size()) return UploadKind::Unspecified;
    std::string ext = localPath.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (kImageExtensions.find(ext) != std::string_view::npos) return UploadKind::Image;
    if (kAudioExtensions.find(ext) != std::string_view::npos) return UploadKind::Audio;
    if (kVideoExtensions.find(ext) != std::string_view::npos) return UploadKind::Video;
    return UploadKind::Unspecified;
}

// Checks run in order and the first match wins; a value outside every listed value and range falls
// through to 8.
int fileTypeOfFormat(uint16_t format) {
    if (format == kFormatAssociation) return 0;
    if (format == 0x300A || format == 0x300B || format == 0x300D || format == 0x300E ||
        (format >= 0xB980 && format <= 0xB9FF))
        return 1;
    if (format == 0x3008 || format == kFormatMp3 || (format >= 0xB900 && format <= 0xB97F)) return 2;
    if ((format >= 0x3800 && format <= 0x38FF) || (format >= 0xB800 && format <= 0xB8FF)) return 3;
    if (format == 0x3004 || format == 0x3005 || (format >= 0xBA80 && format <= 0xBA8F)) return 4;
    if (format == kFormatUndefined) return 5;
    return 8;
}

std::string formatPtpDate(const std::string& ptpDate) {
    std::tm tm{};
    int year, month, day, hour, minute, second;
    // The first 15 characters must be exactly eight digits, 'T' and six digits; shorter text or
    // any stray character gives an empty result.
    if (ptpDate.size() < 15 || ptpDate[8] != 'T' || !digitsAt(ptpDate, 0, 4, year) ||
        !digitsAt(ptpDate, 4, 2, month) || !digitsAt(ptpDate, 6, 2, day) || !digitsAt(ptpDate, 9, 2, hour) ||
        !digitsAt(ptpDate, 11, 2, minute) || !digitsAt(ptpDate, 13, 2, second))
        return {};
    // These are range checks only, not per month, so day 31 passes for any month and is normalised
    // by mktime or timegm; a second of 60 is accepted.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return {};
    size_t at = 15;
    // Fractional seconds after a dot are skipped, with any number of digits; what follows them is
    // the zone text.
    if (at < ptpDate.size() && ptpDate[at] == '.') {
        ++at;
        while (at < ptpDate.size() && std::isdigit(static_cast<unsigned char>(ptpDate[at])))
            ++at;
    }
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    std::time_t t;
    const std::string zone = ptpDate.substr(at);
    if (zone.empty()) {
        // No zone: the camera's clock is taken as local time.
        tm.tm_isdst = -1;
        t = std::mktime(&tm);
    } else {
        int zh = 0, zm = 0;
        if (zone == "Z") {
        } else if (zone.size() == 5 && (zone[0] == '+' || zone[0] == '-') && digitsAt(zone, 1, 2, zh) &&
                   digitsAt(zone, 3, 2, zm)) {
        } else {
            return {};
        }
        // Offset in seconds, signed by the zone. For "-0130", zh is 1 and zm is 30, giving (60 +
        // 30) * 60 * -1 = -5400, so t becomes timegm's value plus 5400. For "Z" both stay 0.
        const long offset = (zh * 60L + zm) * 60L * (zone[0] == '-' ? -1 : 1);
        t = timegm(&tm) - offset;
    }
    if (t == static_cast<std::time_t>(-1)) return {};
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr) return {};
    const UserTimeLocale loc;
    if (!loc.get()) return {};
    char buf[128];
    // %x and %X are the locale's date and time forms; strftime_l returns 0 when the text does not
    // fit 128 bytes, which gives an empty result.
    const size_t n = strftime_l(buf, sizeof buf, "%x %X", &local, loc.get());
    return n ? std::string(buf, n) : std::string();
}

} // namespace korvel::mtp
