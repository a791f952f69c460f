# ORLAVE_WEB: whether to build the web player (cmake/web.cmake) with emscripten. AUTO, the
# default, builds it when emscripten (emcc and its Emscripten.cmake) and npm are found and
# otherwise builds everything else and says what it leaves out; ON asks for it and fails
# when they are missing; OFF leaves it out (the sanitizer and fuzz builds do). From here on
# ORLAVE_WEB is ON or OFF.
set(ORLAVE_WEB AUTO CACHE STRING
    "Build the web player with emscripten: AUTO (when emscripten is found), ON or OFF")
set_property(CACHE ORLAVE_WEB PROPERTY STRINGS AUTO ON OFF)

string(TOUPPER "${ORLAVE_WEB}" orlave_web_asked)
if(orlave_web_asked STREQUAL "AUTO" OR ORLAVE_WEB)
    find_program(ORLAVE_EMCC emcc)
    find_file(ORLAVE_EMSCRIPTEN_TOOLCHAIN Emscripten.cmake
              PATHS /usr/share/emscripten/cmake/Modules/Platform NO_DEFAULT_PATH)
    # The picture page's zip writer comes from npm.
    find_program(ORLAVE_NPM npm)
    set(orlave_web_missing)
    if(NOT ORLAVE_EMCC OR NOT ORLAVE_EMSCRIPTEN_TOOLCHAIN)
        list(APPEND orlave_web_missing "emscripten (emcc and its Emscripten.cmake)")
    endif()
    if(NOT ORLAVE_NPM)
        list(APPEND orlave_web_missing "npm")
    endif()
    list(JOIN orlave_web_missing " and " orlave_web_missing)
    if(orlave_web_asked STREQUAL "AUTO")
        if(orlave_web_missing)
            message(NOTICE "ORLAVE_WEB: no ${orlave_web_missing}: building everything but the "
                           "web player (the browser build of the catalogue and of the picture "
                           "page; orlave --export then writes the static page without play.html). "
                           "scripts/install-deps --web installs them (make web does).")
            set(ORLAVE_WEB OFF)
        else()
            set(ORLAVE_WEB ON)
        endif()
    elseif(orlave_web_missing)
        message(FATAL_ERROR "ORLAVE_WEB is ON, but the web player needs ${orlave_web_missing}, "
                            "which scripts/install-deps --web installs (Debian packages "
                            "emscripten and npm); configure with -DORLAVE_WEB=OFF or AUTO to "
                            "build without it")
    else()
        set(ORLAVE_WEB ON)
    endif()
else()
    set(ORLAVE_WEB OFF)
endif()
