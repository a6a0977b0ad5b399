# Third-party libraries of the core, added as the subsystems that need them land.

# ---- nanopb: the command API's list answers (korvel/commands/proto/) ----
include(${PROJECT_SOURCE_DIR}/cmake/KorvelNanopb.cmake)
file(GLOB KORVEL_COMMAND_PROTOS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/commands/proto/*.proto)
korvel_nanopb_generate(korvel_core ${KORVEL_COMMAND_PROTOS})

# ---- nanopb: the camera's status report, new-file notice and live-stream report (korvel/device/proto/) ----
file(GLOB KORVEL_DEVICE_PROTOS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/device/proto/*.proto)
korvel_nanopb_generate(korvel_core ${KORVEL_DEVICE_PROTOS})

# ---- nlohmann-json (header-only): camera records in mDNS TXT strings (korvel/registry/) ----
find_package(nlohmann_json 3 REQUIRED)
target_link_libraries(korvel_core PRIVATE nlohmann_json::nlohmann_json)

# ---- OpenSSL (libcrypto): Base64 of preset names, MD5 of firmware packages and patches ----
find_package(OpenSSL REQUIRED)
target_link_libraries(korvel_core PRIVATE OpenSSL::Crypto)

# ---- libusb-1.0: portable devices (PTP over USB) on Linux (korvel/platform/linux/) ----
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBUSB REQUIRED IMPORTED_TARGET libusb-1.0)
target_link_libraries(korvel_core PRIVATE PkgConfig::LIBUSB)

# ---- Boost.Regex: version texts in firmware file names ----
find_package(Boost REQUIRED COMPONENTS regex)
target_link_libraries(korvel_core PRIVATE Boost::regex)

# ---- bzip2, liblzma, libdivsufsort: binary patches and the compressed upload container (korvel/upgrade/) ----
find_package(BZip2 REQUIRED)
find_package(LibLZMA REQUIRED)
pkg_check_modules(DIVSUFSORT REQUIRED IMPORTED_TARGET libdivsufsort libdivsufsort64)
target_link_libraries(korvel_core PRIVATE BZip2::BZip2 LibLZMA::LibLZMA PkgConfig::DIVSUFSORT)

# ---- ftplib: FTP client for file transfer with network cameras (korvel/device/) ----
find_library(KORVEL_FTPLIB ftp REQUIRED)
find_path(KORVEL_FTPLIB_INCLUDE ftplib.h REQUIRED)
target_include_directories(korvel_core SYSTEM PRIVATE ${KORVEL_FTPLIB_INCLUDE})
target_link_libraries(korvel_core PRIVATE ${KORVEL_FTPLIB})
