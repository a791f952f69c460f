# Writes a file's bytes into a C++ header as an array, for a program to carry inside it:
#   cmake -DINPUT=FILE -DOUTPUT=HEADER -DSYMBOL=NAME -P embed-file.cmake
# The header defines `inline constexpr unsigned char NAME[]`.
file(READ "${INPUT}" bytes HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
# Sixteen bytes a line.
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.new"
     "#pragma once\n// ${name}, embedded when building (cmake/embed-file.cmake).\n"
     "inline constexpr unsigned char ${SYMBOL}[] = {\n    ${bytes}\n};\n")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
