/*
 * Decides whether a system device is one of the cameras, either by its friendly name or by its
 * vendor and product id.
 */
#include "korvel/registry/usb_acceptance.h"

namespace korvel {
namespace {

constexpr int kFirstProductId = 0xFEF0;
constexpr int kLastProductId = 0xFEFA;
constexpr size_t kNameRuleMinLength = 6;
constexpr std::wstring_view kNameMark = L"ZELVIX";

} // namespace

bool nameRuleAccepts(std::wstring_view friendlyName) {
    // The search is case-sensitive.
    return friendlyName.size() >= kNameRuleMinLength &&
           friendlyName.find(kNameMark) != std::wstring_view::npos;
}

// Both bounds are inclusive: 0xFEF0 through 0xFEFA is 11 ids.
bool usbIdsAccepted(const UsbIds& ids) {
    return isCameraVendor(ids.vendorId) && ids.productId >= kFirstProductId &&
           ids.productId <= kLastProductId;
}

} // namespace korvel
