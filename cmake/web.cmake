# The web player (backends/browser/, programs/picture_page/), built by emscripten in a build of its own under this one
# (web-build/), into share/orlave/web/; then the demo catalogue exported with it into web/, the
# folder `make web` copies to build/web. Debian's emscripten package provides the toolchain.
# ORLAVE_WEB=OFF leaves the player out (the sanitizer and fuzz builds do).
if(NOT ORLAVE_WEB)
    return()
endif()

find_program(ORLAVE_EMCC emcc)
find_file(ORLAVE_EMSCRIPTEN_TOOLCHAIN Emscripten.cmake
          PATHS /usr/share/emscripten/cmake/Modules/Platform NO_DEFAULT_PATH)
if(NOT ORLAVE_EMCC OR NOT ORLAVE_EMSCRIPTEN_TOOLCHAIN)
    message(FATAL_ERROR "The web player needs emscripten (emcc and its Emscripten.cmake), "
                        "which scripts/install-deps installs (Debian package emscripten); "
                        "configure with -DORLAVE_WEB=OFF to build without it")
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
find_program(ORLAVE_NPM npm)
if(NOT ORLAVE_NPM)
    message(FATAL_ERROR "The picture page's zip writer comes from npm, which scripts/install-deps "
                        "installs (Debian package npm); configure with -DORLAVE_WEB=OFF to build "
                        "without the web pages")
endif()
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
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${web_player_files}
    DEPENDS font-glyphs
    USES_TERMINAL_BUILD ON)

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
