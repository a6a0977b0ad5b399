#pragma once
// Umbrella header of the korvel library.
#include "korvel/DevUpgrade.h"
#include "korvel/Device.h"
#include "korvel/Devices.h"
#include "korvel/Log.h"
