#include "korvel/upgrade/lzma_container.h"

#include <lzma.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "korvel/base/bytes.h"
#include "korvel/log/log.h"
#include "korvel/upgrade/file_bytes.h"

namespace korvel {

namespace {

constexpr uint32_t kPreset = 5;
// What a camera's decoder can afford; the host itself always asks for preset 5's 8 MiB.
constexpr uint32_t kMaxDictionary = 64u << 20;

} // namespace

std::optional<std::vector<uint8_t>> lzmaContainerEncode(const uint8_t* data, size_t len, int* lzmaError) {
    if (lzmaError != nullptr) *lzmaError = LZMA_OK;
    if (len > UINT32_MAX) return std::nullopt;
    lzma_options_lzma options;
    if (lzma_lzma_preset(&options, kPreset)) return std::nullopt;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    uint32_t propsSize = 0;
    uint8_t props[1] = {0};
    if (lzma_properties_size(&propsSize, &filters[0]) != LZMA_OK || propsSize != 1 ||
        lzma_properties_encode(&filters[0], props) != LZMA_OK)
        return std::nullopt;

    std::vector<uint8_t> out(kLzmaContainerHeaderLen + len);
    size_t outPos = kLzmaContainerHeaderLen;
    // The stream may take at most as many bytes as the input.
    const lzma_ret ret = lzma_raw_buffer_encode(filters, nullptr, data, len, out.data(), &outPos, out.size());
    if (ret != LZMA_OK) {
        if (lzmaError != nullptr) *lzmaError = ret;
        return std::nullopt;
    }
    std::memcpy(out.data(), kLzmaContainerMagic, sizeof kLzmaContainerMagic);
    out[4] = props[0];
    putLe32(out.data() + 5, static_cast<uint32_t>(len));
    out.resize(outPos);
    return out;
}

std::optional<std::vector<uint8_t>> lzmaContainerDecode(const uint8_t* data, size_t len, size_t maxRawLen,
                                                        std::string* why) {
    auto fail = [why](const char* reason) -> std::optional<std::vector<uint8_t>> {
        if (why != nullptr) *why = reason;
        return std::nullopt;
    };
    if (len < kLzmaContainerHeaderLen ||
        std::memcmp(data, kLzmaContainerMagic, sizeof kLzmaContainerMagic) != 0)
        return fail("bad container header");
    const uint32_t rawLen = getLe32(data + 5);
    if (rawLen > maxRawLen) return fail("raw length over the limit");

    lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_properties_decode(&filters[0], nullptr, data + 4, 1) != LZMA_OK)
        return fail("bad dictionary property");
    // The stream cannot reach back further than the bytes it produced, so a dictionary beyond the raw length
    // is never used; the decoder would still allocate all of it (up to 4 GiB for the last property).
    auto* lzmaOptions = static_cast<lzma_options_lzma*>(filters[0].options);
    if (lzmaOptions->dict_size > kMaxDictionary) {
        std::free(filters[0].options);
        return fail("dictionary larger than a camera holds");
    }
    lzmaOptions->dict_size =
        std::min<uint32_t>(lzmaOptions->dict_size, std::max<uint32_t>(rawLen, LZMA_DICT_SIZE_MIN));
    size_t inPos = kLzmaContainerHeaderLen;
    size_t outPos = 0;
    // One spare byte of output tells a stream that yields more than the raw length from one that fits.
    std::vector<uint8_t> out(static_cast<size_t>(rawLen) + 1);
    const lzma_ret ret =
        lzma_raw_buffer_decode(filters, nullptr, data, &inPos, len, out.data(), &outPos, out.size());
    // The decoder allocated the options it decoded.
    std::free(filters[0].options);
    if (ret != LZMA_OK) return fail(ret == LZMA_BUF_ERROR ? "truncated stream" : "corrupt stream");
    if (outPos != rawLen) return fail("stream length differs from the raw length");
    if (inPos != len) return fail("bytes after the stream");
    out.resize(rawLen);
    return out;
}

bool compressFile(const std::string& srcPath, const std::string& dstPath) {
    std::error_code ec;
    if (!std::filesystem::exists(srcPath, ec)) {
        KLOGE("file does not exist: %s", srcPath.c_str());
        return false;
    }
    std::vector<uint8_t> raw;
    if (!readFileBytes(srcPath, raw)) {
        KLOGE("open file failed: %s", srcPath.c_str());
        return false;
    }
    KLOGD("start to encode, file size = %d", static_cast<int>(raw.size()));
    int lzmaError = 0;
    const std::optional<std::vector<uint8_t>> packed =
        lzmaContainerEncode(raw.data(), raw.size(), &lzmaError);
    if (!packed) {
        KLOGE("lzma encode2 failed, error code = %d", lzmaError);
        return false;
    }
    std::FILE* f = std::fopen(dstPath.c_str(), "wb");
    if (f == nullptr) {
        KLOGE("open file failed: %s", dstPath.c_str());
        return false;
    }
    const bool wrote = std::fwrite(packed->data(), 1, packed->size(), f) == packed->size();
    if (std::fclose(f) != 0 || !wrote) {
        KLOGE("write file failed: %s", dstPath.c_str());
        std::filesystem::remove(dstPath, ec);
        return false;
    }
    KLOGI("compress successfully: %s %d --> %ld", srcPath.c_str(), static_cast<int>(raw.size()),
          static_cast<long>(packed->size()));
    return true;
}

} // namespace korvel
