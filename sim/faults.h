#pragma once
// Ways the camera misbehaves on request. Tests change them through Camera::editFaults / setFaults, which take
// the camera's lock (an edit function must not call the camera).
#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <utility>

#include "korvel/platform/platform.h"

namespace camsim {

struct ReceivedFrame;

struct Faults {
    // Drop the next N frames the camera would send in reply to host frames (answers and heartbeat replies).
    int dropAnswers = 0;
    // Drop every reply to a host frame this predicate matches. It runs under the camera's lock, so it must
    // not call the camera.
    std::function<bool(const ReceivedFrame&)> dropAnswersTo;
    // Replies become visible to the host only after this long (library time).
    std::chrono::milliseconds answerDelay{0};
    // Every reply is sent twice.
    bool duplicateAnswers = false;
    // Every reply has its last byte inverted, so that its CRC no longer matches.
    bool corruptAnswers = false;
    // The next N replies are held back until the camera sends another frame, which overtakes them (or, when
    // none comes, until reorderHold has passed).
    int reorderAnswers = 0;
    std::chrono::milliseconds reorderHold{200};
    // Wire (set, id) the camera never answers (one-way frames to them are not stored either).
    std::set<std::pair<int, int>> ignore;
    // Wire (set, id) whose requests are answered with the error bit (V3) and no payload; a V2 camera, which
    // has no error bit, does not answer them.
    std::set<std::pair<int, int>> errorBit;
    // No heartbeat reply to keep-alives.
    bool stopHeartbeat = false;
    // The next N extension-unit transfers (reads or writes, any selector) fail with xuFailureCode.
    int xuFailures = 0;
    int xuFailureCode = korvel::platform::kErrFailed;
    // The next N status reads (extension-unit selector 6) fail with kErrFailed; other selectors still work.
    int refuseStatusReads = 0;
    // The next N queued video frames are never delivered.
    int loseVideoFrames = 0;
    // The video function cannot be started (another program holds it): captures fail to activate.
    bool videoBusy = false;

    // Resource file transfer over the extension unit.
    // The next N transfers on the resource selectors (download 4; upload 3, or 5 on product type 2) fail with
    // resourceXuFailureCode once resourceXuFailuresAfter more of them have passed; other selectors still
    // work.
    int resourceXuFailures = 0;
    int resourceXuFailuresAfter = 0;
    int resourceXuFailureCode = korvel::platform::kErrFailed;
    // Every transfer on the resource selectors takes this long (library time): a slow camera.
    std::chrono::milliseconds resourceXuDelay{0};
    // Download packets the camera skips the first time it comes to them: the host sees the one after. The
    // last packet is never skipped.
    std::set<uint32_t> loseDownloadPackets;
    // The next N download data blocks leave the camera with one data byte changed after their CRC was made.
    int corruptDownloadBlocks = 0;
    // The next N download information blocks give a CRC-32 that does not match the file (as when the file
    // changes while it is sent).
    int wrongInfoCrc = 0;
    // Upload packets lost the first time the host sends them.
    std::set<uint32_t> loseUploadPackets;
    // The next N upload data blocks arrive with one byte changed, so that their CRC does not match.
    int corruptUploadBlocks = 0;
};

} // namespace camsim
