#pragma once
// Readable names for what a camera reports on its own: event notification codes and the bytes of the status
// block that the library interprets.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "korvelctl/output.h"

namespace korvelctl {

constexpr size_t kStatusBlockSize = 61;
using StatusBytes = std::array<uint8_t, kStatusBlockSize>;

// What raises an event code, in the library's terms (e.g. 1009 "camera warning 8"); "event N" when unknown.
std::string eventLabel(int code);
// The interpreted bytes of a status block: report flag, live-stream class, resource flags, state byte,
// switch word, AI mode class, event-held flag.
Json statusFields(const StatusBytes& status);
// One "name old → new" item per interpreted field that differs; empty when none does.
std::vector<std::string> statusChanges(const StatusBytes& before, const StatusBytes& after);

} // namespace korvelctl
