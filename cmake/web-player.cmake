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

add_subdirectory(display)
include(${CMAKE_CURRENT_LIST_DIR}/whole-programs.cmake)
add_subdirectory(services)
add_subdirectory(picture)
add_subdirectory(viewer)
