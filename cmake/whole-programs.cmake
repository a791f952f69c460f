# orlave and qpx linked whole (-static-pie), where the toolchain and the image archives
# allow it: a short run (a render, a headless catalogue, --version) spent a sixth to a third
# of its time having the dynamic loader map and bind the C library, libm and libgcc_s.
#
# A program linked whole cannot load the window module, so each gets a windowed twin
# (orlave-windowed, qpx-windowed): the same sources, linked against the shared C library
# and unwinder, lying beside the window module in the companion folder, lib/orlave, both
# installed and in the build folder (cmake/program-places.cmake). The whole program hands a
# run that wants a window over to its twin (launch/window_program.h), which it
# finds from its own location only. The unwinder has to be
# the shared libgcc_s there: the window module throws and catches with it, and a program
# with an unwinder of its own beside it ends in abort() at the module's first exception.
#
# Without -static-pie (the sanitizers want their runtime shared; the browser build), each
# program is its own windowed twin: ORLAVE_OPENS_WINDOWS is defined for it.
#
# A distribution's package turns ORLAVE_LINK_WHOLE off: its programs then link the system's
# shared libpng, zlib and libdeflate, which the distribution updates, instead of copies.
include(CheckCXXSourceCompiles)
option(ORLAVE_LINK_WHOLE "Link the programs whole (-static-pie) where the toolchain allows" ON)
set(ORLAVE_STATIC_IMAGES ${ORLAVE_LINK_WHOLE})

if(EMSCRIPTEN OR ORLAVE_SANITIZE OR NOT ORLAVE_LINK_WHOLE)
    set(ORLAVE_LINK_WHOLE OFF)
else()
    set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
    check_cxx_source_compiles([[
#include <cmath>
#include <stdexcept>
#include <thread>
int main(int argc, char **) {
    std::thread t([] {});
    t.join();
    try {
        if (argc > 5)
            throw std::runtime_error("x");
    } catch (const std::exception &) {
        return 1;
    }
    return static_cast<int>(std::pow(2.0, argc)) - 2;
}]] ORLAVE_HAVE_STATIC_PIE)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    if(ORLAVE_HAVE_STATIC_PIE AND ORLAVE_LIBDEFLATE_ARCHIVE AND ORLAVE_LIBPNG_ARCHIVE
       AND ORLAVE_LIBZ_ARCHIVE)
        set(ORLAVE_LINK_WHOLE ON)
    else()
        set(ORLAVE_LINK_WHOLE OFF)
    endif()
endif()

# orlave_add_program(TARGET SOURCES... LIBRARIES...): the program TARGET and, when linked
# whole, its windowed twin TARGET_windowed (file TARGET-windowed in the companion folder).
# ORLAVE_PRELOADABLE_<TARGET> names the one that takes LD_PRELOAD (the tests' fault
# injection): the twin, or the program itself.
function(orlave_add_program target)
    cmake_parse_arguments(PROGRAM "" "" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${target} ${PROGRAM_SOURCES})
    target_link_libraries(${target} PRIVATE ${PROGRAM_LIBRARIES})
    set_target_properties(${target} PROPERTIES ORLAVE_STATIC_IMAGE_LIBRARIES ${ORLAVE_STATIC_IMAGES})
    if(ORLAVE_LINK_WHOLE)
        target_link_options(${target} PRIVATE -static-pie)
        set(twin ${target}_windowed)
        add_executable(${twin} ${PROGRAM_SOURCES})
        target_link_libraries(${twin} PRIVATE ${PROGRAM_LIBRARIES})
        target_compile_definitions(${twin} PRIVATE ORLAVE_OPENS_WINDOWS)
        target_link_options(${twin} PRIVATE -static-libstdc++)
        set_target_properties(${twin} PROPERTIES
            OUTPUT_NAME ${target}-windowed
            ORLAVE_STATIC_IMAGE_LIBRARIES ON
            RUNTIME_OUTPUT_DIRECTORY ${ORLAVE_WINDOW_MODULE_BUILD_DIR})
        add_dependencies(${target} ${twin})
        set(ORLAVE_PRELOADABLE_${target} ${twin} CACHE INTERNAL "")
    else()
        target_compile_definitions(${target} PRIVATE ORLAVE_OPENS_WINDOWS)
        if(NOT EMSCRIPTEN AND NOT ORLAVE_SANITIZE)
            # The C++ runtime linked in; the unwinder stays shared, as above.
            target_link_options(${target} PRIVATE -static-libstdc++)
        endif()
        set(ORLAVE_PRELOADABLE_${target} ${target} CACHE INTERNAL "")
    endif()
endfunction()
