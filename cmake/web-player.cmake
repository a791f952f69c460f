# The web player, built with emscripten: the emulated PC, the services, the picture library
# and the viewer, with the canvas backend in place of the window and the headless one. No
# SDL2, no libpng, no zlib: the font's glyph table is the one the native build generated
# (ORLAVE_FONT_GLYPHS_CPP), and the page saves its pictures as PNG itself.
#
# ORLAVE_WEB_PLAYER_DIR receives the player: orlave.js, orlave.wasm, orlave.wasm.js (the
# same wasm as a script, for a page opened from the file system), play.html and player.js.
if(NOT ORLAVE_FONT_GLYPHS_CPP OR NOT ORLAVE_WEB_PLAYER_DIR)
    message(FATAL_ERROR "The web player is configured from a native build (cmake/web.cmake), "
                        "which passes ORLAVE_FONT_GLYPHS_CPP and ORLAVE_WEB_PLAYER_DIR")
endif()
# C++ exceptions are off in emscripten unless asked for; the services raise their errors as
# exceptions.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

add_subdirectory(host)
add_subdirectory(dos)
add_subdirectory(pc)
add_subdirectory(backends)
add_subdirectory(launch)
include(${CMAKE_CURRENT_LIST_DIR}/whole-programs.cmake)
add_subdirectory(services)
add_subdirectory(picture)
add_subdirectory(viewer)
add_subdirectory(programs)

# The pages beside the programs, and each wasm once more as a script of its own for a page
# opened from the file system (which may fetch nothing).
set(player_dir ${ORLAVE_WEB_PLAYER_DIR})
set(page_sources
    ${PROJECT_SOURCE_DIR}/backends/browser/play.html
    ${PROJECT_SOURCE_DIR}/backends/browser/player.js
    ${PROJECT_SOURCE_DIR}/programs/picture_page/view.html
    ${PROJECT_SOURCE_DIR}/programs/picture_page/view.js)
set(page_outputs)
foreach(page ${page_sources})
    get_filename_component(name ${page} NAME)
    list(APPEND page_outputs ${player_dir}/${name})
endforeach()
set(embed_file ${PROJECT_SOURCE_DIR}/cmake/embed-file.sh)
add_custom_command(OUTPUT ${page_outputs} ${player_dir}/orlave.wasm.js ${player_dir}/qpxview.wasm.js
    COMMAND ${CMAKE_COMMAND} -E copy ${page_sources} ${player_dir}/
    COMMAND ${embed_file} orlave.wasm ${player_dir}/orlave.wasm ${player_dir}/orlave.wasm.js
    COMMAND ${embed_file} qpxview.wasm ${player_dir}/qpxview.wasm ${player_dir}/qpxview.wasm.js
    DEPENDS orlave qpxview ${page_sources} ${embed_file}
    COMMENT "Putting the web player and the picture page together in ${player_dir}"
    VERBATIM)
add_custom_target(web-player ALL
    DEPENDS ${page_outputs} ${player_dir}/orlave.wasm.js ${player_dir}/qpxview.wasm.js)
