#pragma once
// The camera package: the nested package inside a firmware package's camera module, made of packets.
#include "korvel/upgrade/package_format.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korvel {

class PkgUg;
class DeferredLog;

class PkgCam {
public:
    // The camera package starts at `offset` in the owner's file and may use at most `moduleSize` bytes there
    // (the size of the module that holds it). Reads nothing.
    PkgCam(const PkgUg* owner, uint64_t offset, uint64_t moduleSize);

    // Reads and checks the camera package: header CRC, magic, layout inside its module, the MD5 over its data
    // area, then each packet header's CRC, its place inside the camera package and the MD5 of its data. Logs
    // the first failure and returns false; on success the packet list is filled and valid() is set.
    bool verify();
    // verify() with its log lines held in `log`, for a caller that checks other things at the same time.
    bool check(DeferredLog& log);

    // Writes a reduced camera package holding the packets listed in `packetIds` (packet 0 is added at the end
    // when missing), in list order; every packet header with a listed id is copied, so an id listed twice is
    // written twice. `chipCode` names the target chip (see chipCode()); the layout does not depend on it. The
    // camera package must have passed verify().
    bool generateCameraModule(const std::string& output, std::vector<uint32_t> packetIds, int chipCode) const;

    bool valid() const { return valid_; }
    uint64_t offset() const { return offset_; }
    const PkgHeader& header() const { return header_; }
    // Packet headers in file order (filled by verify()).
    const std::vector<PkgHeader>& packets() const { return packets_; }
    uint32_t dataOffset() const { return hdrU32(header_, camfield::dataOffset); }
    uint32_t pkgSize() const { return hdrU32(header_, camfield::pkgSize); }

private:
    const PkgUg* pkg_ug_;
    uint64_t offset_;
    uint64_t moduleSize_;
    PkgHeader header_{};
    std::vector<PkgHeader> packets_;
    bool valid_ = false;
};

} // namespace korvel
