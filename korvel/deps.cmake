# Third-party libraries of the core, added as the subsystems that need them land.

# ---- nanopb: the command API's list answers (korvel/commands/proto/) ----
include(${PROJECT_SOURCE_DIR}/cmake/KorvelNanopb.cmake)
file(GLOB KORVEL_COMMAND_PROTOS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/commands/proto/*.proto)
korvel_nanopb_generate(korvel_core ${KORVEL_COMMAND_PROTOS})
