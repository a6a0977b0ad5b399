#pragma once
// Umbrella header of the korvel library.
#include "korvel/Log.h"
