#!/usr/bin/env bash
# The manual pages render with man without a warning, mandoc's lint finds nothing wrong with
# them (the date in the header among the rest), and each names every option that the
# programs' own --help lists (so a new option cannot go undocumented); libqpx.3 names every
# function that libqpx's header qpx.h declares.
#
#   man_pages.sh ORLAVE QPX MAN_DIR
set -euo pipefail
orlave=$1 qpx=$2 man_dir=$3
command -v man >/dev/null || { echo "man_pages: no man on PATH: skipped"; exit 77; }
command -v mandoc >/dev/null || { echo "man_pages: mandoc is missing: run scripts/install-deps --test" >&2; exit 1; }

status=0
fail() { echo "man_pages: $*" >&2; status=1; }

# Every --option in the help texts, once.
options_in() { grep -o -- '--[a-z][a-z-]*' | sort -u; }

for page in orlave qpx; do
    file="$man_dir/$page.1"
    warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$file" 2>&1 >/dev/null) || fail "$page.1: man failed"
    [[ -z "$warnings" ]] || fail "$page.1 warns: $warnings"
    # Its warnings and errors (a date in the header that it cannot read among them); its
    # style hints (source lines over 80 bytes) are left to the writer.
    lint=$(mandoc -T lint -W warning "$file" 2>&1) || fail "$page.1: mandoc -T lint says: $lint"
    rendered=$(MANWIDTH=80 LC_ALL=C.UTF-8 man -l "$file" 2>/dev/null | col -b)
    for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES "SEE ALSO"; do
        grep -q "^$section" <<<"$rendered" || fail "$page.1 has no $section section"
    done
    case $page in
    orlave)
        help=$("$orlave" --help)
        for section in KEYS FILES; do
            grep -q "^$section" <<<"$rendered" || fail "orlave.1 has no $section section"
        done ;;
    qpx)
        help=$("$qpx" --help)
        for command in info render encode pack extract convert thumbnail view; do
            help+=$'\n'$("$qpx" "$command" --help)
            grep -q "qpx $command" <<<"$rendered" || fail "qpx.1 does not show qpx $command"
        done ;;
    esac
    while read -r option; do
        grep -q -- "$option" <<<"$rendered" || fail "$page.1 does not mention $option"
    done < <(options_in <<<"$help")
done

file=$man_dir/libqpx.3
warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$file" 2>&1 >/dev/null) || fail "libqpx.3: man failed"
[[ -z "$warnings" ]] || fail "libqpx.3 warns: $warnings"
lint=$(mandoc -T lint -W warning "$file" 2>&1) || fail "libqpx.3: mandoc -T lint says: $lint"
rendered=$(MANWIDTH=80 LC_ALL=C.UTF-8 man -l "$file" 2>/dev/null | col -b)
for section in NAME LIBRARY SYNOPSIS DESCRIPTION "RETURN VALUE" EXAMPLES "SEE ALSO"; do
    grep -q "^$section" <<<"$rendered" || fail "libqpx.3 has no $section section"
done
header=$man_dir/../../libqpx/qpx.h
while read -r function; do
    grep -q -- "$function" <<<"$rendered" || fail "libqpx.3 does not mention $function"
done < <(grep -o 'QPX_API [^(]*(' "$header" | grep -o 'qpx_[a-z_]*' | sort -u)
exit $status
