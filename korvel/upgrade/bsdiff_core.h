#pragma once
// The binary difference of two buffers as a sequence of steps, each a control triple (bytes to add, bytes to
// copy, seek in the old data) followed by that many difference bytes and that many extra bytes. The bytes go
// to a sink; the single-patch writer compresses them.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace korvel {

class PatchSink {
public:
    virtual ~PatchSink() = default;
    // False stops the difference.
    virtual bool write(const uint8_t* data, size_t len) = 0;
};

// Told now and then that the new data below a position will not be read again (a caller that maps the new
// file can let those pages go).
using NewDataDone = std::function<void(size_t position)>;

// False when the suffix array cannot be built or the sink refuses bytes.
bool bsdiffStream(const uint8_t* oldData, size_t oldLen, const uint8_t* newData, size_t newLen,
                  PatchSink& sink, const NewDataDone& done = {});
// The same with 64-bit suffix positions whatever the size (what data of 2 GiB and more takes); for tests.
bool bsdiffStreamWide(const uint8_t* oldData, size_t oldLen, const uint8_t* newData, size_t newLen,
                      PatchSink& sink);

} // namespace korvel
