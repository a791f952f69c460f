# The web player (backends/browser/, programs/picture_page/), built by emscripten in a build of its own under this one
# (web-build/), into share/orlave/web/; then the demo catalogue exported with it into web/, the
# folder `make web` copies to build/web. Debian's emscripten package provides the toolchain.
# Whether it is built is ORLAVE_WEB's choice (cmake/web-option.cmake), which has found
# emcc, the toolchain file and npm when it is ON.
if(NOT ORLAVE_WEB)
    return()
endif()

# The player lies where it lies installed, relative to the build folder
# (cmake/program-places.cmake), so that the build's orlave finds it as an installed one does.
set(ORLAVE_WEB_PLAYER_DIR ${PROJECT_BINARY_DIR}/${ORLAVE_WEB_PLAYER_INSTALL_DIR}
    CACHE INTERNAL "The built web player")
set(ORLAVE_WEB_DIR ${PROJECT_BINARY_DIR}/web CACHE INTERNAL "The demo catalogue with its player")
# emscripten's tools are Node.js programs that need Debian's own Node.js modules (acorn),
# also when another Node.js is first on the PATH.
set(web_env ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)

set(web_player_files)
# view.html, the page for the visitor's own pictures, with its program qpxview.
set(web_view_files qpxview.js qpxview.wasm qpxview.wasm.js view.html view.js)
foreach(file orlave.js orlave.wasm orlave.wasm.js play.html player.js ${web_view_files})
    list(APPEND web_player_files ${ORLAVE_WEB_PLAYER_DIR}/${file})
endforeach()

# The picture page's zip writer, fflate from npm at the version programs/picture_page/package-lock.json
# pins, as the script it ships for pages without modules (a page opened from the file system
# may load no module).
set(web_page_node ${PROJECT_BINARY_DIR}/web-page-node)
add_custom_command(OUTPUT ${ORLAVE_WEB_PLAYER_DIR}/fflate.js
    COMMAND ${CMAKE_COMMAND} -E make_directory ${web_page_node}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/programs/picture_page/package.json
            ${PROJECT_SOURCE_DIR}/programs/picture_page/package-lock.json ${web_page_node}/
    COMMAND ${PROJECT_SOURCE_DIR}/tests/web/install_playwright.sh ${web_page_node}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ORLAVE_WEB_PLAYER_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy ${web_page_node}/node_modules/fflate/umd/index.js
            ${ORLAVE_WEB_PLAYER_DIR}/fflate.js
    DEPENDS ${PROJECT_SOURCE_DIR}/programs/picture_page/package.json
            ${PROJECT_SOURCE_DIR}/programs/picture_page/package-lock.json
    COMMENT "Installing the picture page's fflate from npm"
    VERBATIM)
add_custom_target(web-page-modules DEPENDS ${ORLAVE_WEB_PLAYER_DIR}/fflate.js)

# The sources the browser build compiles (cmake/web-player.cmake's folders, and the files
# its programs name from others, such as png/ and qpx/), its pages and scripts, and the
# build's own CMake files: its build step runs again when one of them changes, or one is
# added or removed, and a native build that touches none leaves it alone. Every folder is
# watched but those the browser build never reads, so that a folder added later is not
# missed.
set(web_unread_folders .git build tests bench fuzz docs demo python packaging scripts libqpx
    gdk-pixbuf)
file(GLOB web_folders LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR}
     ${PROJECT_SOURCE_DIR}/*)
set(web_source_patterns)
foreach(folder ${web_folders})
    if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${folder} AND NOT folder IN_LIST web_unread_folders
       AND NOT ${PROJECT_SOURCE_DIR}/${folder} STREQUAL ${PROJECT_BINARY_DIR})
        foreach(kind *.c *.cpp *.h *.js *.mjs *.html *.css *.sh *.cmake *.in CMakeLists.txt)
            list(APPEND web_source_patterns ${PROJECT_SOURCE_DIR}/${folder}/${kind})
        endforeach()
    endif()
endforeach()
file(GLOB_RECURSE web_sources CONFIGURE_DEPENDS ${web_source_patterns})
list(APPEND web_sources ${PROJECT_SOURCE_DIR}/CMakeLists.txt)

include(ExternalProject)
ExternalProject_Add(web-player-build
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${PROJECT_BINARY_DIR}/web-build
    CMAKE_COMMAND ${web_env} ${CMAKE_COMMAND}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${ORLAVE_EMSCRIPTEN_TOOLCHAIN}
               -DCMAKE_BUILD_TYPE=Release
               -DBUILD_TESTING=OFF
               -DORLAVE_FONT_GLYPHS_CPP=${ORLAVE_FONT_GLYPHS_CPP}
               -DORLAVE_WEB_PLAYER_DIR=${ORLAVE_WEB_PLAYER_DIR}
    BUILD_COMMAND ${web_env} ${CMAKE_COMMAND} --build <BINARY_DIR> -j
    INSTALL_COMMAND ""
    BUILD_ALWAYS OFF
    BUILD_BYPRODUCTS ${web_player_files}
    DEPENDS font-glyphs
    USES_TERMINAL_BUILD ON)
ExternalProject_Add_StepDependencies(web-player-build build ${web_sources})

list(APPEND web_view_files fflate.js)
list(APPEND web_player_files ${ORLAVE_WEB_PLAYER_DIR}/fflate.js)

# The demo catalogue as an exported folder: index.html (the static page) and play.html (the
# player) with the catalogue's files beside them, and view.html (the picture page) beside the
# player.
add_custom_command(OUTPUT ${ORLAVE_WEB_DIR}/play.html
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${ORLAVE_WEB_DIR}
    COMMAND ${CMAKE_COMMAND} -E chdir ${ORLAVE_DEMO_DIR} $<TARGET_FILE:orlave> --export ${ORLAVE_WEB_DIR}
    COMMAND ${CMAKE_COMMAND} -E chdir ${ORLAVE_WEB_PLAYER_DIR} ${CMAKE_COMMAND} -E copy ${web_view_files}
            ${ORLAVE_WEB_DIR}/
    DEPENDS orlave ${ORLAVE_DEMO_DIR}/ORLAVE.QPL ${ORLAVE_DEMO_DIR}/ORLAVE.CAT ${web_player_files}
    COMMENT "Exporting the demo catalogue with its web player into ${ORLAVE_WEB_DIR}"
    VERBATIM)
add_custom_target(web ALL DEPENDS ${ORLAVE_WEB_DIR}/play.html web-player-build web-page-modules
                  demo-catalogue)
