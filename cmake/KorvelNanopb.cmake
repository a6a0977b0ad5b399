# korvel_nanopb_generate(<target> <proto>...): generates the nanopb sources of each .proto (with the .options
# file beside it, when there is one) into the build tree at build time, adds them to <target> and links the
# nanopb runtime. Generated headers are included by their source path: "korvel/x/y/name.pb.h".
find_package(nanopb CONFIG REQUIRED)
find_program(KORVEL_NANOPB_GENERATOR nanopb_generator.py REQUIRED)

function(korvel_nanopb_generate target)
    set(root ${PROJECT_BINARY_DIR}/nanopb)
    foreach(proto ${ARGN})
        get_filename_component(dir ${proto} DIRECTORY)
        get_filename_component(name ${proto} NAME_WE)
        file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
        set(out ${root}/${rel})
        set(deps ${proto})
        if(EXISTS ${dir}/${name}.options)
            list(APPEND deps ${dir}/${name}.options)
        endif()
        add_custom_command(
            OUTPUT ${out}/${name}.pb.c ${out}/${name}.pb.h
            COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
            COMMAND ${KORVEL_NANOPB_GENERATOR} -q -D ${out} -I ${dir} ${proto}
            DEPENDS ${deps}
            COMMENT "nanopb ${rel}/${name}.proto"
            VERBATIM)
        target_sources(${target} PRIVATE ${out}/${name}.pb.c)
    endforeach()
    target_include_directories(${target} PUBLIC ${root})
    target_link_libraries(${target} PUBLIC nanopb::protobuf-nanopb-static)
endfunction()
