#!/bin/sh
# Writes FILE as a script that hands it to the player page under NAME, for a page opened
# from the file system: orlavePlayerFile("NAME", "<base64>");
#
#   embed-file.sh NAME FILE OUTPUT
set -eu
name=$1 file=$2 output=$3
{
    printf 'orlavePlayerFile("%s", "' "$name"
    base64 -w0 "$file"
    printf '");\n'
} > "$output.part"
mv "$output.part" "$output"
