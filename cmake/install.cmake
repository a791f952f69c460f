# What `make install` puts in place, under CMAKE_INSTALL_PREFIX (and DESTDIR for packagers):
# the two programs (and their windowed twins), their manual pages, a desktop entry with its icon,
# the AppStream metadata, the shell completions, and the demo catalogue. `make uninstall`
# (scripts/uninstall) removes what install_manifest.txt lists under the prefix it is given.
include(GNUInstallDirs)

# A benchmark build's programs have hooks that no shipped program may have.
if(ORLAVE_BENCH_HOOKS)
    install(CODE "message(FATAL_ERROR \"this build has the benchmarks' hooks \"
                                      \"(ORLAVE_BENCH_HOOKS): it is not for installing\")")
endif()

install(TARGETS orlave qpx RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The programs' windowed twins, which open their windows, when the programs are linked whole
# (cmake/whole-programs.cmake), in the companion folder.
if(ORLAVE_LINK_WHOLE)
    install(TARGETS orlave_windowed qpx_windowed RUNTIME DESTINATION ${ORLAVE_COMPANION_DIR})
endif()
install(FILES ${CMAKE_SOURCE_DIR}/docs/man/orlave.1 ${CMAKE_SOURCE_DIR}/docs/man/qpx.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${ORLAVE_DEMO_DIR}/ORLAVE.QPL ${ORLAVE_DEMO_DIR}/ORLAVE.CAT
        DESTINATION ${CMAKE_INSTALL_DATADIR}/orlave/demo)
# The web player, which orlave --export puts beside the page it writes.
if(ORLAVE_WEB)
    install(FILES ${web_player_files} DESTINATION ${ORLAVE_WEB_PLAYER_INSTALL_DIR})
endif()

# The desktop menu starts the catalogue through a launcher that gives it a folder of the
# user's own. The launcher finds the programs from where it lies; the desktop entry names
# it by its full path, which is known only when installing (cmake --install --prefix may
# change the prefix), so the entry is written then.
set(ORLAVE_LAUNCHER_DIR ${CMAKE_INSTALL_LIBEXECDIR}/orlave)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/packaging/desktop/orlave-launch DESTINATION ${ORLAVE_LAUNCHER_DIR})
install(CODE "
    set(ORLAVE_LAUNCHER \"\${CMAKE_INSTALL_PREFIX}/${ORLAVE_LAUNCHER_DIR}/orlave-launch\")
    configure_file(\"${CMAKE_SOURCE_DIR}/packaging/desktop/orlave.desktop.in\"
                   \"${CMAKE_BINARY_DIR}/install/orlave.desktop\" @ONLY)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\"
         TYPE FILE FILES \"${CMAKE_BINARY_DIR}/install/orlave.desktop\")
")
install(FILES ${CMAKE_SOURCE_DIR}/packaging/desktop/orlave.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# What software centres show of the catalogue (AppStream), named by its component's id.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/desktop/org.orlave.catalogue.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The completions of both command lines, where bash-completion looks for a command's
# completion: its completionsdir (pkg-config), taken under the prefix's data folder, as
# bash-completion also looks in every XDG_DATA_DIRS folder and in ~/.local/share.
set(ORLAVE_COMPLETIONS_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
    execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} --define-variable=datadir=@DATADIR@
                            --variable=completionsdir bash-completion
                    OUTPUT_VARIABLE completions_dir OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE completions_found ERROR_QUIET)
    if(completions_found EQUAL 0 AND completions_dir MATCHES "^@DATADIR@/(.+)$")
        set(ORLAVE_COMPLETIONS_DIR ${CMAKE_INSTALL_DATADIR}/${CMAKE_MATCH_1})
    endif()
endif()
foreach(program orlave qpx)
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/completions/orlave.bash
            DESTINATION ${ORLAVE_COMPLETIONS_DIR} RENAME ${program})
endforeach()

# The desktop's knowledge of QPX and QPL files: the shared MIME database's package (types by
# name and, for pictures, by their mark), the freedesktop thumbnailer, which runs
# `qpx thumbnail`, the entry that opens them with `qpx view`, and magic for `file -m`. The
# thumbnailer and the entry name qpx by its final path, so they are written when installing.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/desktop/orlave-qpx.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/desktop/magic DESTINATION ${CMAKE_INSTALL_DATADIR}/orlave)
install(CODE "
    set(QPX_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/qpx\")
    configure_file(\"${CMAKE_SOURCE_DIR}/packaging/desktop/qpx.thumbnailer.in\"
                   \"${CMAKE_BINARY_DIR}/install/qpx.thumbnailer\" @ONLY)
    configure_file(\"${CMAKE_SOURCE_DIR}/packaging/desktop/qpx-view.desktop.in\"
                   \"${CMAKE_BINARY_DIR}/install/qpx-view.desktop\" @ONLY)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/thumbnailers\"
         TYPE FILE FILES \"${CMAKE_BINARY_DIR}/install/qpx.thumbnailer\")
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\"
         TYPE FILE FILES \"${CMAKE_BINARY_DIR}/install/qpx-view.desktop\")
    # Installed for real (not staged for a package, whose own triggers do it), the MIME
    # database and the desktop entries' cache of types are brought up to date, so that the
    # new types are known, and the viewer offered for them, at once (scripts/uninstall does
    # the same after removing them).
    if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
        find_program(UPDATE_MIME_DATABASE update-mime-database)
        if(UPDATE_MIME_DATABASE)
            execute_process(COMMAND \${UPDATE_MIME_DATABASE}
                            \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/mime\")
        endif()
        find_program(UPDATE_DESKTOP_DATABASE update-desktop-database)
        if(UPDATE_DESKTOP_DATABASE)
            execute_process(COMMAND \${UPDATE_DESKTOP_DATABASE} -q
                            \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
        endif()
    endif()
")

# libqpx for other programs: its header and manual page, the shared library (with its soname link and the
# development link) and the static one, and pkg-config's qpx.pc, which names the prefix
# installed to and so is written when installing.
install(FILES ${CMAKE_SOURCE_DIR}/libqpx/qpx.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${CMAKE_SOURCE_DIR}/docs/man/libqpx.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)
install(TARGETS libqpx_shared libqpx_static
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(CODE "
    set(QPX_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    set(QPX_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
    set(QPX_PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
    set(QPX_LIBRARY_VERSION \"${QPX_LIBRARY_VERSION}\")
    configure_file(\"${QPX_PC_TEMPLATE}\" \"${CMAKE_BINARY_DIR}/install/qpx.pc\" @ONLY)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\"
         TYPE FILE FILES \"${CMAKE_BINARY_DIR}/install/qpx.pc\")
")

# The gdk-pixbuf loader, in gdk-pixbuf's folder of loaders taken under the prefix (its path
# below gdk-pixbuf's own prefix, /usr on Debian), registered in gdk-pixbuf's cache of loaders
# when installed for real (gdk-pixbuf/register-loaders; packagers register it in their own
# triggers).
if(GDK_PIXBUF_LOADER_BUILT)
    set(ORLAVE_PIXBUF_LOADERS_DIR ${CMAKE_INSTALL_LIBDIR}/gdk-pixbuf-2.0/2.10.0/loaders)
    string(LENGTH "${GDK_PIXBUF_PREFIX}/" pixbuf_prefix_length)
    string(SUBSTRING "${GDK_PIXBUF_MODULE_DIR}" 0 ${pixbuf_prefix_length} pixbuf_module_dir_start)
    if(pixbuf_module_dir_start STREQUAL "${GDK_PIXBUF_PREFIX}/")
        string(SUBSTRING "${GDK_PIXBUF_MODULE_DIR}" ${pixbuf_prefix_length} -1
               ORLAVE_PIXBUF_LOADERS_DIR)
    endif()
    install(TARGETS pixbufloader_qpx LIBRARY DESTINATION ${ORLAVE_PIXBUF_LOADERS_DIR})
    install(CODE "
        if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
            execute_process(COMMAND \"${CMAKE_SOURCE_DIR}/gdk-pixbuf/register-loaders\"
                \"\${CMAKE_INSTALL_PREFIX}/${ORLAVE_PIXBUF_LOADERS_DIR}\")
        endif()
    ")
endif()
