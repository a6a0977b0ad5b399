#include "korvel/base/wide_text.h"

#include <cerrno>
#include <iconv.h>
#include <vector>

namespace korvel {

namespace {

// Converts with glibc's iconv; a byte sequence it cannot convert is skipped one unit at a time and replaced.
template <typename Out, typename In>
Out convert(const char* to, const char* from, const In& text, const Out& replacement) {
    Out out;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return out;
    using OutChar = typename Out::value_type;
    using InChar = typename In::value_type;
    auto* in = const_cast<char*>(reinterpret_cast<const char*>(text.data()));
    size_t inLeft = text.size() * sizeof(InChar);
    std::vector<OutChar> buffer(text.size() + 4);
    while (inLeft > 0) {
        auto* outPtr = reinterpret_cast<char*>(buffer.data());
        size_t outLeft = buffer.size() * sizeof(OutChar);
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer.data(), (buffer.size() * sizeof(OutChar) - outLeft) / sizeof(OutChar));
        if (rc != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL (cut sequence): drop one input unit and mark the spot.
        out += replacement;
        in += sizeof(InChar);
        inLeft -= sizeof(InChar);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return out;
}

} // namespace

std::wstring utf8ToWide(std::string_view text) {
    return convert<std::wstring>("WCHAR_T", "UTF-8", text, std::wstring(1, static_cast<wchar_t>(0xFFFD)));
}

std::string wideToUtf8(std::wstring_view text) {
    return convert<std::string>("UTF-8", "WCHAR_T", text, std::string("\xEF\xBF\xBD"));
}

} // namespace korvel
