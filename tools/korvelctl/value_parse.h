#pragma once
// Turning command-line words into the values the operations take. Each parser returns an empty optional for
// text it does not accept, so the caller can name the control and the syntax it expected.
#include <cstdint>
#include <optional>
#include <string>

namespace korvelctl {

// A whole decimal number within [low, high]; no trailing characters.
std::optional<int> parseInt(const std::string& text, int low, int high);
// A finite decimal number within [low, high]; a trailing unit suffix (e.g. "x" for a zoom ratio) is accepted
// when `suffix` is given.
std::optional<double> parseNumber(const std::string& text, double low, double high,
                                  const char* suffix = nullptr);
// on/off, true/false, yes/no, 1/0 (any case).
std::optional<bool> parseSwitch(const std::string& text);
// "auto" (any case) gives an empty value; otherwise a number within [low, high].
struct AutoOrValue {
    bool isAuto = false;
    int value = 0;
};
std::optional<AutoOrValue> parseAutoOr(const std::string& text, int low, int high);
// A firmware version "a.b.c.d" (each 0-255) packed as 0xaabbccdd, and back.
std::optional<uint32_t> parseVersion(const std::string& text);
std::string versionWords(uint32_t version);

} // namespace korvelctl
