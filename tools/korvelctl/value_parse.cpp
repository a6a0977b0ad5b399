/*
 * Parses command-line values strictly: the whole text must be used up, leading whitespace is
 * rejected, the value must fall in the given range, and any failure gives nullopt, never a
 * default. parseAutoOr and parseVersion build on parseInt, and versionWords turns a packed version
 * back into its dotted text.
 */
#include "korvelctl/value_parse.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace korvelctl {
namespace {

std::string lowered(const std::string& text) {
    std::string out = text;
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

} // namespace

std::optional<int> parseInt(const std::string& text, int low, int high) {
    // strtoll would skip leading whitespace on its own, so it is rejected here; trailing text is
    // caught by the *end check below.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0') return std::nullopt;
    // The range is checked on the long long, so a value beyond int cannot wrap into range before
    // the cast.
    if (value < low || value > high) return std::nullopt;
    return static_cast<int>(value);
}

std::optional<double> parseNumber(const std::string& text, double low, double high, const char* suffix) {
    std::string digits = text;
    // The suffix is stripped without regard to case, and only when the text is longer than it,
    // e.g. "2.5S" with "s" becomes "2.5", while "s" alone is kept and fails.
    if (suffix && digits.size() > std::strlen(suffix) && lowered(digits).ends_with(lowered(suffix)))
        digits.resize(digits.size() - std::strlen(suffix));
    if (digits.empty() || std::isspace(static_cast<unsigned char>(digits.front()))) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(digits.c_str(), &end);
    // isfinite turns away "inf" and "nan", which strtod accepts.
    if (errno != 0 || end == digits.c_str() || *end != '\0' || !std::isfinite(value)) return std::nullopt;
    if (value < low || value > high) return std::nullopt;
    return value;
}

std::optional<bool> parseSwitch(const std::string& text) {
    const std::string word = lowered(text);
    if (word == "on" || word == "true" || word == "yes" || word == "1") return true;
    if (word == "off" || word == "false" || word == "no" || word == "0") return false;
    return std::nullopt;
}

std::optional<AutoOrValue> parseAutoOr(const std::string& text, int low, int high) {
    // In the auto case the value is 0 and carries no meaning.
    if (lowered(text) == "auto") return AutoOrValue{true, 0};
    const auto value = parseInt(text, low, high);
    if (!value) return std::nullopt;
    return AutoOrValue{false, *value};
}

std::optional<uint32_t> parseVersion(const std::string& text) {
    uint32_t packed = 0;
    size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        const size_t dot = part < 3 ? text.find('.', at) : text.size();
        if (dot == std::string::npos) return std::nullopt;
        const auto number = parseInt(text.substr(at, dot - at), 0, 255);
        if (!number) return std::nullopt;
        packed = packed << 8 | static_cast<uint32_t>(*number);
        at = dot + 1;
    }
    return packed;
}

std::string versionWords(uint32_t version) {
    return std::to_string(version >> 24) + "." + std::to_string((version >> 16) & 0xFF) + "." +
           std::to_string((version >> 8) & 0xFF) + "." + std::to_string(version & 0xFF);
}

} // namespace korvelctl
