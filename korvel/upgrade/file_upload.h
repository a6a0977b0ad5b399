#pragma once
// The two ways of putting a file on the camera: packets over the extension unit (to the camera's updater or
// the device-side helper), and the shell-echo upload that needs nothing but the camera's shell.
#include <functional>
#include <string>

#include "korvel/upgrade/ug_link.h"

namespace korvel {

// Steps the task's progress; empty outside upgrade tasks (then nothing is stepped).
using ProgressStep = std::function<void()>;

// Limits of the final state poll after the last packet: the camera is given this long (library time) to
// report the file complete; the time grows with the packet count.
inline constexpr long long kUploadFinalPollBaseMs = 30000;
inline constexpr long long kUploadFinalPollPerPacketMs = 2;

// Uploads localPath to cameraPath in 52-byte packets; with `decompress` the camera unpacks the file after
// receiving it. progressShare > 0 steps the progress that many times over the packets.
bool fileUploadByUvc(UgLink& link, const std::string& localPath, const std::string& cameraPath,
                     bool decompress, int progressShare, const ProgressStep& step = {});

// Uploads localPath to cameraPath through shell messages: a helper script /log/r writes hexadecimal chunk
// files, then a join script decodes them into cameraPath in the background.
bool fileUploadSyscallV0(UgLink& link, const std::string& localPath, const std::string& cameraPath,
                         const ProgressStep& step = {});

// The shell texts of the echo upload (exposed for the camera simulation's tests).
std::string echoChunkText(const uint8_t* data, size_t len, size_t chunkNumber);
// Bytes chunk number k carries: (46 - prefix - space and number) / 2.
size_t echoChunkCapacity(size_t chunkNumber);

} // namespace korvel
