# Where the programs' companions lie, and the one rule by which the programs find them
# (launch/program_place.h): from the running program's own folder, never from a
# path known when building. Under the prefix, installed:
#
#   bin/orlave, bin/qpx                    the programs
#   lib/orlave/                            the companion folder: the windowed twins
#                                          orlave-windowed and qpx-windowed, when the
#                                          programs are linked whole (cmake/whole-programs.cmake)
#   share/orlave/web/                      the web player that orlave --export copies
#
# The build folder is laid out the same way, with the build folder in place of the prefix:
# its programs lie one folder below it (viewer/orlave, qpx/qpx), the twins in lib/orlave/,
# the web player in share/orlave/web/. So a program finds its companions by the same
# relative paths wherever it lies, and the build folder's path is compiled into nothing.
include(GNUInstallDirs)

# The rule needs the three folders under the prefix, and bin one folder below it as the
# build's programs are.
foreach(dir BINDIR LIBDIR DATADIR)
    set(value ${CMAKE_INSTALL_${dir}})
    if(IS_ABSOLUTE "${value}" OR value MATCHES "(^|/)\\.\\.(/|$)")
        message(FATAL_ERROR "CMAKE_INSTALL_${dir} is ${value}: the programs find their "
                            "companions from their own folder, so it must be a folder under "
                            "the prefix, given relative to it")
    endif()
endforeach()
if(CMAKE_INSTALL_BINDIR MATCHES "/")
    message(FATAL_ERROR "CMAKE_INSTALL_BINDIR is ${CMAKE_INSTALL_BINDIR}: the programs find "
                        "their companions from the folder above their own, so it must be one "
                        "folder directly under the prefix (bin)")
endif()

# Relative to the prefix, installed; relative to the build folder, built.
set(ORLAVE_COMPANION_DIR ${CMAKE_INSTALL_LIBDIR}/orlave)
set(ORLAVE_WEB_PLAYER_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/orlave/web)
set(ORLAVE_COMPANION_BUILD_DIR ${PROJECT_BINARY_DIR}/${ORLAVE_COMPANION_DIR})

# Debugging information and __FILE__ name the build folder's files relative to it, so that no
# installed file holds the build folder's path (as distributions build, for builds that can
# be reproduced in any folder).
add_compile_options(-fdebug-prefix-map=${CMAKE_BINARY_DIR}=.
                    -fmacro-prefix-map=${CMAKE_BINARY_DIR}=.)
