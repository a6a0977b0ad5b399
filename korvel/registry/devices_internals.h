#pragma once
// Internal access to the registry's private part and its private operations (the upgrade flow uses it).
#include <string>

#include "korvel/Devices.h"

namespace korvel {

struct DevicesInternals {
    static DevicesPrivate* of(Devices& devices) { return devices.d_func(); }
    static void setUgSn(Devices& devices, const std::string& sn) { devices.setUgSn(sn); }
};

} // namespace korvel
