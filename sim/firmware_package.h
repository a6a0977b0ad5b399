#pragma once
// Builds firmware package files: package header, module headers, module data, and camera packages made of
// packets, with every CRC-32 and MD5 filled in. Tests make corrupted variants by editing the bytes afterwards
// (reseal() recomputes one header's CRC after an edit); korvelctl makes packages for its simulated cameras.
#include <cstdint>
#include <string>
#include <vector>

namespace camsim {

struct PacketSpec {
    uint32_t id = 0;
    std::vector<uint8_t> data;
};

struct ModuleSpec {
    uint32_t id = 1;
    std::vector<uint8_t> data; // for a camera module: buildCameraPackage(...)
};

struct PackageSpec {
    std::string model = "Zelvix_kite_3P";
    std::string variant = "std";
    std::string chip = "Hi3516CV500";
    std::string buildType = "release";
    uint32_t version = 0x01060101;
    uint8_t socVersion = 0;
    std::vector<ModuleSpec> modules;
};

// A camera package with the packets laid out in order right after the packet headers.
std::vector<uint8_t> buildCameraPackage(const std::vector<PacketSpec>& packets);
// A package with the modules laid out in order right after the module headers.
std::vector<uint8_t> buildPackage(const PackageSpec& spec);
// "model_variant_chip_a.b.c.d.bin", the name a package with this header must have ("Ugsys_" first when
// asked).
std::string packageFileName(const PackageSpec& spec, bool ugsys = false);

// Bytes (seed + i * 7) mod 251: distinct per position, so a shifted or repeated chunk changes every digest.
std::vector<uint8_t> patternBytes(size_t n, uint8_t seed = 0);

// Offsets of the pieces in a package built by buildPackage.
inline size_t moduleHeaderAt(size_t k) {
    return 256 * k;
} // k = 1 .. moduleCount
// Recomputes the CRC-32 of the 256-byte header at `offset` after the test edited it.
void reseal(std::vector<uint8_t>& bytes, size_t offset);
// After an edit of module k's data or header: recompute its dataCrc and hdrCrc (refreshModule), or the
// package's MD5 and hdrCrc (refreshPackage), so that only the check under test fails.
void refreshModule(std::vector<uint8_t>& bytes, size_t k);
void refreshPackage(std::vector<uint8_t>& bytes);
uint32_t le32At(const std::vector<uint8_t>& bytes, size_t offset);
void setLe32At(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);

} // namespace camsim
