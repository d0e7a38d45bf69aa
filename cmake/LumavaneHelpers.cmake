# Helpers shared by the project's CMakeLists files.

# Adds every direct sub-folder of <parent> that has a CMakeLists.txt, so new
# libraries, tools, tests and benchmarks join the build without touching the
# top-level file.
function(lumavane_add_subdirectories parent)
    file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${parent}
         ${CMAKE_CURRENT_SOURCE_DIR}/${parent}/*)
    list(SORT children)
    foreach(child ${children})
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${parent}/${child}/CMakeLists.txt)
            add_subdirectory(${parent}/${child})
        endif()
    endforeach()
endfunction()

# lumavane_add_test(<name> SOURCES <files...> LABELS <labels...> [LIBS <libs...>]
#                   [TIMEOUT <seconds>] [ENV <VAR=value...>] [COMMAND <wrapper...>])
# Builds a QtTest executable and registers it with CTest. Widgets run offscreen;
# the app store is a closed loopback port unless a test starts storesim, and
# media files are read by the build's media worker.
# COMMAND puts a wrapper (for example the network-namespace runner) in front of
# the test binary; the binary's path is appended to it. LABELS: one of unit,
# net, x11, plus slow where it applies (the `labels` test checks them).
function(lumavane_add_test name)
    cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV;COMMAND" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt5::Test ${T_LIBS})
    if(T_COMMAND)
        add_test(NAME ${name} COMMAND ${T_COMMAND} $<TARGET_FILE:${name}>)
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LUMAVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR};LUMAVANE_STORE_URL=http://127.0.0.1:9;LUMAVANE_MEDIAWORKER=$<TARGET_FILE:lumavane-mediaworker>;${T_ENV}"
        SKIP_RETURN_CODE 77
        LABELS "${T_LABELS}")
endfunction()

# lumavane_add_fuzzer(<name> SOURCES <files...> [LIBS <libs...>])
# A libFuzzer target (built only with -DLUMAVANE_FUZZ=ON, by clang).
function(lumavane_add_fuzzer name)
    cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzzers ${name})
endfunction()
