/*
 * Gives names to the numbers the simulated camera's PTP responder reads and answers: standard
 * operation, response and object format codes, vendor operations and events, and the parameters of
 * the vendor query. The responder selects its handler by the operation code, returns one of the
 * response codes, splits outgoing camera frames over the three frame events, and reports formats
 * by file extension.
 */
#pragma once
// The operation, response, event, format and property numbers the simulated camera's PTP responder answers,
// from the camera's own table.
#include <cstdint>

namespace camsim::ptp_codes {

// Operations.
constexpr uint16_t kGetDeviceInfo = 0x1001;
constexpr uint16_t kOpenSession = 0x1002;
constexpr uint16_t kCloseSession = 0x1003;
constexpr uint16_t kGetStorageIds = 0x1004;
constexpr uint16_t kGetStorageInfo = 0x1005;
constexpr uint16_t kGetObjectHandles = 0x1007;
constexpr uint16_t kGetObjectInfo = 0x1008;
constexpr uint16_t kGetObject = 0x1009;
constexpr uint16_t kDeleteObject = 0x100B;
// SendObjectInfo, SendObject, SetObjectPropValue and VendorFrameIn are the operations that carry
// data from the host; any other operation sent with data is refused.
constexpr uint16_t kSendObjectInfo = 0x100C;
constexpr uint16_t kSendObject = 0x100D;
constexpr uint16_t kGetObjectPropDesc = 0x9802;
constexpr uint16_t kSetObjectPropValue = 0x9804;
// Carries one host frame for the camera as its data; it is the only operation the responder runs
// outside its lock.
constexpr uint16_t kVendorFrameIn = 0x9700;
constexpr uint16_t kVendorQuery = 0x9701;

// Responses.
constexpr uint16_t kOk = 0x2001;
constexpr uint16_t kGeneralError = 0x2002;
constexpr uint16_t kSessionNotOpen = 0x2003;
constexpr uint16_t kOperationNotSupported = 0x2005;
constexpr uint16_t kIncompleteTransfer = 0x2007;
constexpr uint16_t kInvalidStorageId = 0x2008;
constexpr uint16_t kInvalidObjectHandle = 0x2009;
constexpr uint16_t kAccessDenied = 0x200F;
constexpr uint16_t kNoValidObjectInfo = 0x2015;
constexpr uint16_t kInvalidParentObject = 0x201A;
constexpr uint16_t kInvalidParameter = 0x201D;
constexpr uint16_t kSessionAlreadyOpen = 0x201E;
constexpr uint16_t kObjectPropNotSupported = 0xA80A;
constexpr uint16_t kInvalidObjectPropValue = 0xA803;

// Events carrying the camera's outgoing frames, 12 bytes each.
constexpr uint16_t kEventFrameFirst = 0xC000;
constexpr uint16_t kEventFrameMiddle = 0xC001;
constexpr uint16_t kEventFrameLast = 0xC002;

// Object formats.
constexpr uint16_t kFormatUndefined = 0x3000;
constexpr uint16_t kFormatFolder = 0x3001;
constexpr uint16_t kFormatText = 0x3004;
constexpr uint16_t kFormatWav = 0x3008;
constexpr uint16_t kFormatMp3 = 0x3009;
constexpr uint16_t kFormatAvi = 0x300A;
constexpr uint16_t kFormatQuickTime = 0x300D;
constexpr uint16_t kFormatExifJpeg = 0x3801;
constexpr uint16_t kFormatBmp = 0x3804;
constexpr uint16_t kFormatGif = 0x3807;
constexpr uint16_t kFormatPng = 0x380B;
constexpr uint16_t kFormatMp4 = 0xB982;

// Object properties and vendor query parameters.
constexpr uint16_t kPropObjectFileName = 0xDC07;
constexpr uint16_t kDataTypeString = 0xFFFF;
// Values of the first parameter of VendorQuery: status answers a whole camera frame, the other two
// one little-endian 32-bit value.
constexpr uint32_t kQueryStatus = 0;
constexpr uint32_t kQuerySdWritePermission = 1;
constexpr uint32_t kQueryUpgradeProgramVersion = 4096;

// The one storage the camera reports; object listings also accept 0xFFFFFFFF for it.
constexpr uint32_t kStorageId = 0x00010001;
// Treated like 0 as the storage root, and answered as the parent of objects created in the root.
constexpr uint32_t kRootParent = 0xFFFFFFFF;

} // namespace camsim::ptp_codes
