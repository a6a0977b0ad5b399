/*
 * Stands in for platform::UvcDevice in tests. Each control call appends its text to calls, reads
 * or writes an entry in procAmpControls, cameraControls or the single-control fields, and returns
 * failWith, so one field makes every control call fail at once. The has… queries answer from four
 * switches, and the extension-unit calls succeed without touching anything.
 */
#pragma once
// A UvcDevice whose controls are plain maps: records every call so tests can see what reached the device.
#include <map>
#include <string>
#include <vector>

#include "korvel/platform/platform.h"

namespace korvel::test {

class FakeUvcDevice : public platform::UvcDevice {
public:
    struct Control {
        int32_t value = 0;
        // A control the test never set reads as manual with value 0, because std::map
        // default-constructs missing entries on first access.
        int32_t flags = platform::kControlFlagManual;
        platform::ControlRange range;
    };

    // Answers for the four has… queries; all are present unless a test clears them.
    bool procAmp = true, cameraControl = true, procNode = true, cameraNode = true;
    int failWith = platform::kOk; // returned by every control call when not kOk
    // Keyed by the property number the caller passes.
    std::map<int, Control> procAmpControls, cameraControls;
    Control powerLine;
    platform::ControlRange panRelative, tiltRelative;
    std::vector<std::string> calls; // "procAmpGet 0", "cameraControlRange 3", "putPanTilt 5 -7 2", ...

    bool initExtensionUnit() override { return true; }
    // Return kOk and leave the block as given; they are not recorded in calls.
    int xuGet(uint8_t, platform::XuBlock&) override { return platform::kOk; }
    int xuSet(uint8_t, const platform::XuBlock&) override { return platform::kOk; }
    bool hasVideoProcAmp() override { return procAmp; }
    bool hasCameraControl() override { return cameraControl; }
    bool hasVideoProcNode() override { return procNode; }
    bool hasCameraTerminalNode() override { return cameraNode; }

    int procAmpGet(int p, int32_t& v, int32_t& f) override {
        return get("procAmpGet", procAmpControls, p, v, f);
    }
    int procAmpSet(int p, int32_t v, int32_t f) override {
        return set("procAmpSet", procAmpControls, p, v, f);
    }
    int procAmpRange(int p, platform::ControlRange& r) override {
        return range("procAmpRange", procAmpControls, p, r);
    }
    int cameraControlGet(int p, int32_t& v, int32_t& f) override {
        return get("cameraControlGet", cameraControls, p, v, f);
    }
    int cameraControlSet(int p, int32_t v, int32_t f) override {
        return set("cameraControlSet", cameraControls, p, v, f);
    }
    int cameraControlRange(int p, platform::ControlRange& r) override {
        return range("cameraControlRange", cameraControls, p, r);
    }
    int powerLineFrequencyGet(int32_t& v) override {
        calls.push_back("powerLineFrequencyGet");
        // The value is handed out even when failWith reports an error.
        v = powerLine.value;
        return failWith;
    }
    int powerLineFrequencySet(int32_t v) override {
        calls.push_back("powerLineFrequencySet " + std::to_string(v));
        // Unlike set(), the stored value changes whatever failWith holds.
        powerLine.value = v;
        return failWith;
    }
    int powerLineFrequencyRange(platform::ControlRange& r) override {
        calls.push_back("powerLineFrequencyRange");
        r = powerLine.range;
        return failWith;
    }
    int panRelativeRange(platform::ControlRange& r) override {
        calls.push_back("panRelativeRange");
        r = panRelative;
        return failWith;
    }
    int tiltRelativeRange(platform::ControlRange& r) override {
        calls.push_back("tiltRelativeRange");
        r = tiltRelative;
        return failWith;
    }
    // Only recorded; nothing is stored, so later reads cannot see the position.
    int putPanTilt(int32_t pan, int32_t tilt, int32_t flags) override {
        calls.push_back("putPanTilt " + std::to_string(pan) + " " + std::to_string(tilt) + " " +
                        std::to_string(flags));
        return failWith;
    }
    std::vector<platform::VideoFormat> videoFormats() override { return {}; }
    std::optional<platform::AudioDeviceInfo> pairedAudio() override { return std::nullopt; }

private:
    int get(const char* what, std::map<int, Control>& m, int p, int32_t& v, int32_t& f) {
        calls.push_back(std::string(what) + " " + std::to_string(p));
        // Outputs are written from the entry even when the call fails.
        v = m[p].value;
        f = m[p].flags;
        return failWith;
    }
    int set(const char* what, std::map<int, Control>& m, int p, int32_t v, int32_t f) {
        calls.push_back(std::string(what) + " " + std::to_string(p) + " " + std::to_string(v) + " " +
                        std::to_string(f));
        // A failing set leaves the stored control as it was.
        if (failWith == platform::kOk) m[p].value = v, m[p].flags = f;
        return failWith;
    }
    int range(const char* what, std::map<int, Control>& m, int p, platform::ControlRange& r) {
        calls.push_back(std::string(what) + " " + std::to_string(p));
        r = m[p].range;
        return failWith;
    }
};

} // namespace korvel::test
