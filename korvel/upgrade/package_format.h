#pragma once
// Byte layout of firmware packages: the outer package (a container of modules) and the camera package nested
// in its camera module (a container of packets). Every integer is 32-bit little-endian, every header is 256
// bytes and ends with the CRC-32 of its first 252 bytes.
#include "korvel/base/md5.h"
#include "korvel/device/identity.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvel {

inline constexpr size_t kPkgHeaderSize = 256;
inline constexpr uint32_t kPkgMagic = 0xAB20EC98;    // outer package
inline constexpr uint32_t kCamPkgMagic = 0x43414D41; // camera package ("AMAC" on disk)
// No package this system handles has more than a few dozen modules or packets; the cap keeps a hostile header
// from making us hold millions of headers.
inline constexpr uint32_t kMaxPkgEntries = 65536;

using PkgHeader = std::array<uint8_t, kPkgHeaderSize>;

// Field offsets inside the 256-byte headers.
namespace pkgfield {
inline constexpr size_t magic = 0, dataOffset = 4, pkgSize = 8, moduleCount = 12, model = 16, variant = 32,
                        version = 48, md5 = 56, chip = 72, buildType = 88, socVersion = 104, hdrCrc = 252;
inline constexpr size_t textWidth = 16;
} // namespace pkgfield
namespace modfield {
inline constexpr size_t moduleId = 0, size = 4, offset = 8, dataCrc = 68, dataMd5 = 72, skelOffset = 152,
                        skelSize = 156;
}
namespace camfield {
inline constexpr size_t magic = 0, dataOffset = 4, pkgSize = 8, moduleCount = 12, md5 = 20;
}
namespace packetfield {
inline constexpr size_t packetId = 0, size = 4, offset = 8, dataMd5 = 68;
}

uint32_t hdrU32(const PkgHeader& h, size_t offset);
void setHdrU32(PkgHeader& h, size_t offset, uint32_t value);
Md5Digest hdrMd5(const PkgHeader& h, size_t offset);
void setHdrMd5(PkgHeader& h, size_t offset, const Md5Digest& digest);
// A NUL-padded text field: the bytes up to the first NUL, never more than the field's 16 bytes.
std::string hdrText(const PkgHeader& h, size_t offset);

// CRC-32 of bytes 0-251, the value `hdrCrc` must hold.
uint32_t computeHdrCrc(const PkgHeader& h);
uint32_t storedHdrCrc(const PkgHeader& h);
// Recomputes and stores `hdrCrc`.
void sealHeader(PkgHeader& h);

// versionText() (korvel/device/identity.h) writes a packed version as "a.b.c.d", top byte first. The inverse:
// value = value * 256 + part over one to four dot-separated decimal parts of 0-255 each. Any other text
// (empty parts, signs, spaces, a part above 255, more than four parts) yields 0.
uint32_t versionFromText(std::string_view text);

// Build-type code sent with the rename command: "release" 0, "test" 1, "debug" 2, anything else 3.
int buildTypeCode(std::string_view buildType);

// Position of a chip name in the list of known chips ("Hi3559A" 0 ... "SSD268G" 7), -1 for others.
int chipCode(std::string_view chip);
// Packet that carries the updater file system on the chip, -1 for chips without one.
int updaterFsPacketId(std::string_view chip);
// Module id of the camera module in packages for a device of this product model.
uint32_t camModuleIdForModel(std::string_view model);

// Last element of a path, splitting on both "/" and "\".
std::string pathFileName(std::string_view path);
// Everything before the last element (with its separator), empty for a bare name.
std::string pathDirPart(std::string_view path);

} // namespace korvel
