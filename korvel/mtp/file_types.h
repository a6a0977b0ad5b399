#pragma once
// How files are classified on an MTP camera: a local file by its extension before upload, a device object by
// its format for the listing, and the date texts of the listing.
#include <cstdint>
#include <string>

namespace korvel::mtp {

enum class UploadKind { Unspecified, Image, Audio, Video };

// The text after the last dot of the path, lower-cased, looked up (as a substring) in the image, then the
// audio, then the video extension list; no dot, an empty extension or no match is unspecified.
UploadKind classifyUpload(const std::string& localPath);

// The file type of a listing entry: 0 folder, 1 video, 2 audio, 3 image, 4 document, 5 generic file,
// 8 anything else.
int fileTypeOfFormat(uint16_t format);

// A PTP date ("YYYYMMDDThhmmss", optionally with tenths and a zone) as the user's locale writes a short date
// and a time, in the local time zone; empty when the text is not a date.
std::string formatPtpDate(const std::string& ptpDate);

} // namespace korvel::mtp
