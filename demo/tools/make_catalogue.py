#!/usr/bin/env python3
"""Builds ORLAVE.CAT, the catalogue text file, from its readable source catalogue.txt.

The file is 19 blocks of 16 lines (the introduction and 18 items). Every line is 73 bytes:
71 characters filled up with blanks, then CR LF, so that the file also reads as plain text.
The viewer shows only the first 70 characters of a line and the first 15 lines of a block,
so the source is refused when a line or a block would not be shown whole.

Usage: demo/tools/make_catalogue.py [demo/catalogue.txt [demo/ORLAVE.CAT]]
"""

import pathlib
import sys

BLOCK_COUNT = 19
LINES_PER_BLOCK = 16
SHOWN_LINES = 15
SHOWN_COLUMNS = 70
TEXT_BYTES = 71  # then CR LF: 73 bytes a line


def read_blocks(source: pathlib.Path) -> list[list[str]]:
    blocks: dict[int, list[str]] = {}
    current = None
    for number, raw in enumerate(source.read_text(encoding="ascii").splitlines(), start=1):
        where = f"{source}:{number}"
        line = raw.rstrip()
        if line.startswith("#"):
            continue
        if line.startswith("@block"):
            fields = line.split()
            if len(fields) < 2 or not fields[1].isdigit():
                sys.exit(f"{where}: expected '@block N title'")
            current = int(fields[1])
            if current in blocks or not 0 <= current < BLOCK_COUNT:
                sys.exit(f"{where}: block {current} repeated or out of range")
            blocks[current] = []
            continue
        if current is None:
            if line:
                sys.exit(f"{where}: text before the first @block")
            continue
        if len(line) > SHOWN_COLUMNS:
            sys.exit(f"{where}: line is {len(line)} characters, at most {SHOWN_COLUMNS} are shown")
        if any(not 32 <= ord(ch) < 127 for ch in line):
            sys.exit(f"{where}: only printable ASCII is allowed")
        blocks[current].append(line)
    missing = [n for n in range(BLOCK_COUNT) if n not in blocks]
    if missing:
        sys.exit(f"{source}: blocks missing: {missing}")
    result = []
    for n in range(BLOCK_COUNT):
        lines = blocks[n]
        while lines and not lines[-1]:
            lines.pop()
        if len(lines) > SHOWN_LINES:
            sys.exit(f"{source}: block {n} has {len(lines)} lines, at most {SHOWN_LINES} are shown")
        result.append(lines + [""] * (LINES_PER_BLOCK - len(lines)))
    return result


def main() -> None:
    here = pathlib.Path(__file__).resolve().parent.parent
    source = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else here / "catalogue.txt"
    target = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else here / "ORLAVE.CAT"
    data = b"".join(
        line.ljust(TEXT_BYTES).encode("ascii") + b"\r\n"
        for block in read_blocks(source)
        for line in block
    )
    assert len(data) == BLOCK_COUNT * LINES_PER_BLOCK * (TEXT_BYTES + 2)
    target.write_bytes(data)
    print(f"wrote {target} ({len(data)} bytes)")


if __name__ == "__main__":
    main()
