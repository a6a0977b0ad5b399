/*
 * Maps event notification codes to readable labels through a linear table lookup, and pulls a
 * fixed set of fields out of a 61-byte status block through a table of reader functions, each
 * paired with how its value is shown. statusFields turns one block into a JSON object keyed by
 * field name, while statusChanges compares two blocks field by field and describes only the fields
 * that differ. Both walk the same kStatusFields table, so an entry added there shows up in both
 * outputs.
 */
#include "korvelctl/status_text.h"

#include <cstdio>

namespace korvelctl {
namespace {

struct EventName {
    int code;
    const char* label;
};

// Where each code comes from: the camera's warnings, errors and events, its notices, and the comparisons the
// library runs on every status report.
constexpr EventName kEventNames[] = {
    {0, "status switch changed (byte 30 bit 1)"},
    {1, "status switch changed (byte 30 bit 0)"},
    {2, "status switch changed (byte 30 bit 2)"},
    {3, "status switch changed (byte 30 bit 3)"},
    {4, "status switch changed (word bit 11)"},
    {5, "status switch changed (word bit 13)"},
    {7, "status switch changed (byte 30 bit 5)"},
    {8, "camera error 1/2, or storage above 89%"},
    {9, "camera error 4"},
    {10, "mode changed to 1"},
    {11, "mode changed to 5"},
    {12, "camera warning 0"},
    {14, "mode changed to 4"},
    {15, "mode changed to 6"},
    {16, "mode changed to 7"},
    {1000, "camera event 5 or warning 10"},
    {1001, "camera warning 2"},
    {1002, "mode changed to 0"},
    {1003, "mode changed to 3"},
    {1004, "state value entered 6-10"},
    {1005, "camera warning 6"},
    {1006, "camera warning 9"},
    {1009, "camera warning 8"},
    {2000, "status switch set (word bit 9)"},
    {2001, "status switch cleared (word bit 9)"},
    {2002, "status switch set (word bit 8)"},
    {2003, "status switch set (word bit 12)"},
    {2004, "network state changed"},
    {2005, "camera event 20"},
    {2006, "new file"},
    {2007, "access-point status"},
    {2008, "camera event 14"},
    {2009, "state flag set"},
    {2010, "mode changed to 2"},
    {2011, "storage use changed"},
};

// Zero-pads to at least `digits` uppercase hex digits, e.g. hex(0x2A, 4) gives "0x002A"; snprintf
// truncates rather than writing past the 16-byte buffer.
std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// One interpreted field: its name, a function reading it from a block, and its display width in
// hex digits.
struct StatusField {
    const char* name;
    unsigned (*read)(const StatusBytes&);
    int hexDigits; // 0: decimal
};

// Every reader indexes below 43, inside the 61-byte block; "switches" joins bytes 30 and 31 low
// byte first, so s[30]=0x02 and s[31]=0x20 read as 0x2002.
constexpr StatusField kStatusFields[] = {
    {"report", [](const StatusBytes& s) -> unsigned { return s[0]; }, 0},
    {"live-stream class", [](const StatusBytes& s) -> unsigned { return s[17]; }, 0},
    {"resources", [](const StatusBytes& s) -> unsigned { return s[26]; }, 2},
    {"state", [](const StatusBytes& s) -> unsigned { return s[29]; }, 2},
    {"switches", [](const StatusBytes& s) -> unsigned { return s[30] | (s[31] << 8); }, 4},
    {"ai mode class", [](const StatusBytes& s) -> unsigned { return s[40]; }, 0},
    {"event held", [](const StatusBytes& s) -> unsigned { return s[42]; }, 0},
};

// A nonzero hexDigits picks hex text; zero picks plain decimal.
std::string shown(const StatusField& field, unsigned value) {
    return field.hexDigits ? hex(value, field.hexDigits) : std::to_string(value);
}

} // namespace

// First matching entry wins; a code missing from the table, such as 6, falls through to "event 6".
std::string eventLabel(int code) {
    for (const auto& e : kEventNames)
        if (e.code == code) return e.label;
    return "event " + std::to_string(code);
}

Json statusFields(const StatusBytes& status) {
    Json fields = Json::object();
    for (const auto& f : kStatusFields) {
        const unsigned value = f.read(status);
        // Hex fields go into the JSON as strings so their padding survives, and decimal fields go
        // in as numbers.
        fields[f.name] = f.hexDigits ? Json(shown(f, value)) : Json(value);
    }
    return fields;
}

std::vector<std::string> statusChanges(const StatusBytes& before, const StatusBytes& after) {
    std::vector<std::string> changes;
    for (const auto& f : kStatusFields) {
        const unsigned was = f.read(before);
        const unsigned now = f.read(after);
        // Each difference becomes one item, e.g. state 0x05 to 0x07 gives "state 0x05 -> 0x07";
        // unchanged fields add nothing.
        if (was != now) changes.push_back(std::string(f.name) + " " + shown(f, was) + " -> " + shown(f, now));
    }
    return changes;
}

} // namespace korvelctl
