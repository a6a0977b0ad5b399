# camsim's third-party pieces: nanopb for the protocol-buffer answers it sends. The messages are generated from
# sim/proto/*.proto at build time.
find_package(nanopb CONFIG REQUIRED)
find_program(NANOPB_GENERATOR NAMES nanopb_generator nanopb_generator.py REQUIRED)

file(GLOB CAMSIM_PROTOS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/proto/*.proto)
set(CAMSIM_PROTO_OUT ${CMAKE_CURRENT_BINARY_DIR}/proto)
set(CAMSIM_PROTO_SOURCES)
foreach(proto ${CAMSIM_PROTOS})
    get_filename_component(stem ${proto} NAME_WE)
    set(options ${CMAKE_CURRENT_SOURCE_DIR}/proto/${stem}.options)
    add_custom_command(
        OUTPUT ${CAMSIM_PROTO_OUT}/${stem}.pb.c ${CAMSIM_PROTO_OUT}/${stem}.pb.h
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CAMSIM_PROTO_OUT}
        COMMAND ${NANOPB_GENERATOR} -q -I ${CMAKE_CURRENT_SOURCE_DIR}/proto -D ${CAMSIM_PROTO_OUT}
                ${CMAKE_CURRENT_SOURCE_DIR}/proto/${stem}.proto
        DEPENDS ${proto} ${options}
        COMMENT "nanopb: ${stem}.proto"
        VERBATIM)
    list(APPEND CAMSIM_PROTO_SOURCES ${CAMSIM_PROTO_OUT}/${stem}.pb.c)
endforeach()

target_sources(camsim PRIVATE ${CAMSIM_PROTO_SOURCES})
target_include_directories(camsim PRIVATE ${CAMSIM_PROTO_OUT})
target_link_libraries(camsim PUBLIC nanopb::protobuf-nanopb-static)
