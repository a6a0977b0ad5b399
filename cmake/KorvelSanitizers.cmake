if(KORVEL_ASAN AND KORVEL_TSAN)
    message(FATAL_ERROR "KORVEL_ASAN and KORVEL_TSAN cannot be combined")
endif()
if(KORVEL_ASAN)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address,undefined)
    # GCC's flow analysis under the sanitizers' instrumentation reports std::regex's own states as maybe
    # uninitialized; with -Werror that breaks the build on code it does not warn about otherwise.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        add_compile_options(-Wno-maybe-uninitialized)
    endif()
endif()
if(KORVEL_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()
if(KORVEL_FUZZ)
    # Instrument the whole tree for coverage; only the fuzz executables link the fuzzer's main.
    # Every report is fatal: a run that only prints a finding would still count as clean.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address,undefined)
endif()
