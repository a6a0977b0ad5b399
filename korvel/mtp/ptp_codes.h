#pragma once
// The PTP and MTP numbers the host uses to reach a camera's storage and its message channel.
#include <cstdint>

namespace korvel::mtp {

constexpr uint16_t kOpOpenSession = 0x1002;
constexpr uint16_t kOpCloseSession = 0x1003;
constexpr uint16_t kOpGetStorageIds = 0x1004;
constexpr uint16_t kOpGetStorageInfo = 0x1005;
constexpr uint16_t kOpGetObjectHandles = 0x1007;
constexpr uint16_t kOpGetObjectInfo = 0x1008;
constexpr uint16_t kOpGetObject = 0x1009;
constexpr uint16_t kOpDeleteObject = 0x100B;
constexpr uint16_t kOpSendObjectInfo = 0x100C;
constexpr uint16_t kOpSendObject = 0x100D;
constexpr uint16_t kOpGetObjectPropDesc = 0x9802;
constexpr uint16_t kOpSetObjectPropValue = 0x9804;
// The camera's vendor operations: a message frame to the camera, and a query answered with data.
constexpr uint16_t kOpSendMessage = 0x9700;
constexpr uint16_t kOpQuery = 0x9701;

constexpr uint16_t kRespOk = 0x2001;
constexpr uint16_t kRespPartialDeletion = 0x2012;
constexpr uint16_t kRespSessionAlreadyOpen = 0x201E;

// Vendor events: first, middle and last 12-byte part of a message from the camera.
constexpr uint16_t kEventMessageFirst = 0xC000;
constexpr uint16_t kEventMessageMiddle = 0xC001;
constexpr uint16_t kEventMessageLast = 0xC002;

constexpr uint16_t kFormatUndefined = 0x3000;
constexpr uint16_t kFormatAssociation = 0x3001;
constexpr uint16_t kFormatMp3 = 0x3009;
constexpr uint16_t kFormatExifJpeg = 0x3801;
constexpr uint16_t kAssociationGenericFolder = 1;

constexpr uint16_t kPropObjectFileName = 0xDC07;

constexpr uint32_t kAllStorages = 0xFFFFFFFF;
constexpr uint32_t kRootObjects = 0xFFFFFFFF;
constexpr uint32_t kSessionId = 1;

} // namespace korvel::mtp
