#pragma once
// Picking the package for one chip out of the file the user gave.
#include <string>

namespace korvel {

// Returns the path of the single-chip package for `chip` in `outDir` (which ends with "/"), or an empty
// string after logging why not.
//   - A file whose name contains `chip` already is such a package: it is copied to outDir + its name (unless
//   it
//     is already there) without reading its header.
//   - Any other file is a bundle of whole packages laid end to end, each named by the bundle's file name
//     (model_variant_All... with the version text). The package whose header names `chip` is copied to outDir
//     + the file name with its first "All" replaced by `chip`. Every header is checked (CRC, magic, size
//     inside the bundle) before it is used.
std::string extractChipPackage(const std::string& file, const std::string& chip, const std::string& outDir);

} // namespace korvel
