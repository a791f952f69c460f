# orlave and qpx linked whole (-static-pie), where the toolchain and the image archives
# allow it: a short run (a render, a headless catalogue, --version) spent a sixth to a third
# of its time having the dynamic loader map and bind the C library, libm and libgcc_s.
#
# A program linked whole opens no window: it links window_handover (launch/open_window.h),
# not SDL2, and hands a run that wants a window over to its windowed twin (orlave-windowed,
# qpx-windowed), which it finds from its own location only. The twin is the same program,
# compiled once with it (the same object files), linked instead against the shared C
# library and against window_opener, the SDL2 window backend; it lies in the companion
# folder, lib/orlave, both installed and in the build folder (cmake/program-places.cmake).
#
# Without -static-pie (the sanitizers want their runtime shared; the browser build; a
# distribution's package) each program is its own windowed program: it links window_opener
# (the browser build: its launch library, whose window is the canvas).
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
# whole, its windowed twin TARGET_windowed (file TARGET-windowed in the companion folder),
# both linked from the one set of object files TARGET_objects: they differ only in how they
# are linked. ORLAVE_PRELOADABLE_<TARGET> names the one that takes LD_PRELOAD (the tests'
# fault injection): the twin, or the program itself.
function(orlave_add_program target)
    cmake_parse_arguments(PROGRAM "" "" "SOURCES;LIBRARIES" ${ARGN})
    set(objects ${target}_objects)
    add_library(${objects} OBJECT ${PROGRAM_SOURCES})
    target_link_libraries(${objects} PRIVATE ${PROGRAM_LIBRARIES})
    add_executable(${target})
    set_target_properties(${target} PROPERTIES ORLAVE_STATIC_IMAGE_LIBRARIES ${ORLAVE_STATIC_IMAGES})
    if(ORLAVE_LINK_WHOLE)
        target_link_libraries(${target} PRIVATE ${objects} ${PROGRAM_LIBRARIES} window_handover)
        target_link_options(${target} PRIVATE -static-pie)
        set(twin ${target}_windowed)
        add_executable(${twin})
        target_link_libraries(${twin} PRIVATE ${objects} ${PROGRAM_LIBRARIES} window_opener)
        # The C++ runtime linked in, which spares the loader one library of the many that
        # SDL2 brings; the unwinder stays the shared libgcc_s that those libraries use.
        target_link_options(${twin} PRIVATE -static-libstdc++)
        set_target_properties(${twin} PROPERTIES
            OUTPUT_NAME ${target}-windowed
            ORLAVE_STATIC_IMAGE_LIBRARIES ON
            RUNTIME_OUTPUT_DIRECTORY ${ORLAVE_COMPANION_BUILD_DIR})
        add_dependencies(${target} ${twin})
        set(ORLAVE_PRELOADABLE_${target} ${twin} CACHE INTERNAL "")
    elseif(EMSCRIPTEN)
        target_link_libraries(${target} PRIVATE ${objects} ${PROGRAM_LIBRARIES})
        set(ORLAVE_PRELOADABLE_${target} ${target} CACHE INTERNAL "")
    else()
        target_link_libraries(${target} PRIVATE ${objects} ${PROGRAM_LIBRARIES} window_opener)
        if(NOT ORLAVE_SANITIZE)
            # The C++ runtime linked in; the unwinder stays shared, as above.
            target_link_options(${target} PRIVATE -static-libstdc++)
        endif()
        set(ORLAVE_PRELOADABLE_${target} ${target} CACHE INTERNAL "")
    endif()
endfunction()
