# camsim's third-party pieces: nanopb for the protocol-buffer answers it sends, generated from sim/proto/*.proto
# at build time (headers included as "sim/proto/<name>.pb.h").
include(${PROJECT_SOURCE_DIR}/cmake/KorvelNanopb.cmake)
file(GLOB CAMSIM_PROTOS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/proto/*.proto)
korvel_nanopb_generate(camsim ${CAMSIM_PROTOS})

# nlohmann-json (header-only): the JSON strings of the mDNS announcement.
find_package(nlohmann_json 3 REQUIRED)
target_link_libraries(camsim PRIVATE nlohmann_json::nlohmann_json)

# ferry's code, run in-process behind the simulated gadget.
target_link_libraries(camsim PUBLIC ferry_core)

# libarchive: the gzip-compressed tar archives the camera packs its logs into.
find_package(LibArchive REQUIRED)
target_link_libraries(camsim PRIVATE LibArchive::LibArchive)
