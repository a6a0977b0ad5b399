#pragma once
// Public records and enumerations taken and returned by the camera operations of Device.
// The enumerations' values are the camera's: the library passes them through unchanged and fixes only their
// width on the wire, so only the values the library itself interprets are named here.
#include <cstdint>

// How a getter that also takes a callback delivers its result. Any value other than GetMethodAsync behaves as
// GetMethodSync.
enum GetMethod : int {
    GetMethodSync = 0,  // fill the caller's record before returning
    GetMethodAsync = 1, // send only; the result arrives through the callback
};

// The range of a standard control, or the same range as the camera reports it over the protocol.
struct UvcParamRange {
    int32_t min = 0;
    int32_t max = 0;
    int32_t step = 0;
    int32_t def = 0;
    int32_t flags = 0; // capability flags of the control; 0 when the range came from the protocol
    bool valid = false;
};

// Sent and received as one 20-byte block; the inner fields are the camera's.
struct HdmiInfo {
    unsigned char data[16] = {};
    uint32_t value = 0;
};

// Sent and received as one 21-byte block; the inner fields are the camera's.
struct DevScheduledInfo {
    unsigned char data[16] = {};
    uint32_t value = 0;
    unsigned char flag = 0;
};

// Received as one 33-byte block; the inner fields are the camera's.
struct DevAudioInputSource {
    unsigned char data[33] = {};
};

// Sent as three bytes in field order.
struct ButtonAction {
    unsigned char button = 0;
    unsigned char trigger = 0;
    unsigned char action = 0;
};

// ---- Image ----
enum DevImageStyle : int32_t {};
enum DevWhiteBalanceType : int32_t {
    DevWhiteBalanceAuto = 0,
    DevWhiteBalanceManual = 255, // reported by the standard control in manual mode
};

// ---- Exposure ----
enum DevAEApertureType : int32_t {};
enum DevAEEvBiasType : int32_t {};

// ---- Focus ----
enum DevAutoFocusType : int32_t {
    DevAutoFocusAuto = 1,       // automatic
    DevAutoFocusContinuous = 2, // also automatic
    DevAutoFocusManual = 3,
};
enum DevAFCType : int32_t {};

// ---- Audio ----
enum DevAudioVQEType : int32_t {};
enum DevAudioAuxInputType : int32_t {};

// ---- Recording, photos, streaming ----
enum DevVideoResType : int32_t {};
enum DevVideoSplitSizeType : int32_t {};
enum DevVideoEncoderFormat : int32_t {};
enum DevVideoBitLevelType : int32_t {};
enum DevActivateModuleType : int32_t {};
enum RtspOrNdiEnabled : int32_t {
    RtspOrNdiNone = 0,
    RtspOrNdiNdi = 1,
    RtspOrNdiRtsp = 2,
};
enum DevSDCardFilesystemType : int32_t {};

// ---- Power, time, system ----
enum DevStatus : int32_t {};
enum DevUSBModeType : int32_t {};
enum DevPowerCtrlActionType : int32_t {};
enum DevUsbPlugStatus : int32_t {};

// ---- Extension-unit switches (sent as their low byte) ----
enum MediaMode : int32_t {};
enum FovType : int32_t {};
enum MediaBgMode : int32_t {};
enum MediaBgModeColorType : int32_t {};
enum AutoFramingType : int32_t {};
enum AudioCtrlCmdType : int32_t {};
enum AiWorkModeType : int32_t {};
enum AiSubModeType : int32_t {};
