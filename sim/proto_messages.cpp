/*
 * Fills nanopb message structs from the simulator's values and serializes them. Each public
 * encoder starts from a zero-initialized message, refuses values that do not fit its fixed-size
 * fields, copies the rest in, and hands the struct to one shared helper that sizes, writes and
 * trims the buffer.
 */
#include "sim/proto_messages.h"

#include <pb_encode.h>

#include <algorithm>
#include <cstring>

#include "sim/proto/camera_lists.pb.h"
#include "sim/proto/new_file.pb.h"

namespace camsim {
namespace {

// Measures the message first so the buffer is exactly as large as needed; a nanopb failure in
// either pass gives nullopt, and the final resize keeps only the bytes actually written.
template <class Message>
std::optional<std::vector<uint8_t>> encode(const pb_msgdesc_t* fields, const Message& message) {
    size_t size = 0;
    if (!pb_get_encoded_size(&size, fields, &message)) return std::nullopt;
    std::vector<uint8_t> out(size);
    pb_ostream_t stream = pb_ostream_from_buffer(out.data(), out.size());
    if (!pb_encode(&stream, fields, &message)) return std::nullopt;
    out.resize(stream.bytes_written);
    return out;
}

// Refuses a list longer than the message's fixed array of N entries before copying anything, so a
// refused list leaves dest and count untouched.
template <size_t N>
bool copyModes(const std::vector<uint32_t>& modes, uint32_t (&dest)[N], pb_size_t& count) {
    if (modes.size() > N) return false;
    std::copy(modes.begin(), modes.end(), dest);
    count = static_cast<pb_size_t>(modes.size());
    return true;
}

} // namespace

std::optional<std::vector<uint8_t>> encodeWdrList(const std::vector<uint32_t>& modes) {
    camsim_WdrList message = camsim_WdrList_init_zero;
    if (!copyModes(modes, message.modes, message.modes_count)) return std::nullopt;
    return encode(camsim_WdrList_fields, message);
}

std::optional<std::vector<uint8_t>> encodeWhiteBalanceList(const WhiteBalanceModes& wb) {
    camsim_WhiteBalanceList message = camsim_WhiteBalanceList_init_zero;
    if (!copyModes(wb.modes, message.modes, message.modes_count)) return std::nullopt;
    message.current = wb.current;
    message.value = wb.value;
    return encode(camsim_WhiteBalanceList_fields, message);
}

std::optional<std::vector<uint8_t>> encodeNewFile(const NewFileNotice& notice) {
    camsim_NewFile message = camsim_NewFile_init_zero;
    // The `>=` keeps room for the terminating zero: with a name array of N bytes, a name of N-1
    // characters fits and the memcpy copies it with its zero, while N characters is refused.
    if (notice.name.size() >= sizeof message.name) return std::nullopt;
    message.field1 = notice.field1;
    message.field2 = notice.field2;
    message.value = notice.value;
    message.flag1 = notice.flag1;
    message.flag2 = notice.flag2;
    std::memcpy(message.name, notice.name.c_str(), notice.name.size() + 1);
    return encode(camsim_NewFile_fields, message);
}

} // namespace camsim
