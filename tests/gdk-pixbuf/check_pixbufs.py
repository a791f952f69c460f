"""QPX pictures through gdk-pixbuf as GTK programs open them (python3-gi).

    check_pixbufs.py CASES

CASES holds one case a line, fields split by tabs:
    same    FILE PNG      FILE opens, whole and through a loader of the type fed in small
                          pieces, with the pixels of PNG (qpx render --rgb)
    differ  FILE PNG      FILE opens, with other pixels than PNG's
    error   FILE          opening FILE gives gdk-pixbuf's GError
Prints one line for each case that fails; exits 1 when any did.
"""
import sys

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, GLib  # noqa: E402


def rows(pixbuf):
    """The pixels row by row, without the padding at the end of each row."""
    data = pixbuf.get_pixels()
    stride, width = pixbuf.get_rowstride(), pixbuf.get_width() * pixbuf.get_n_channels()
    return [data[y * stride:y * stride + width] for y in range(pixbuf.get_height())]


def pieces(path, size):
    # Named by type: a library has no mark that its first bytes could be known by.
    loader = GdkPixbuf.PixbufLoader.new_with_type("qpx")
    with open(path, "rb") as file:
        while chunk := file.read(size):
            loader.write(chunk)
    loader.close()
    return loader.get_pixbuf()


def shape(pixbuf):
    return (pixbuf.get_width(), pixbuf.get_height(), pixbuf.get_n_channels(),
            pixbuf.get_has_alpha())


def check(kind, path, png):
    if kind == "error":
        try:
            pixbuf = GdkPixbuf.Pixbuf.new_from_file(path)
        except GLib.Error as error:
            if error.domain != "gdk-pixbuf-error-quark":
                return f"{path}: an error of {error.domain}: {error.message}"
            return None
        return f"{path}: opened as {shape(pixbuf)}, not refused"
    expected = GdkPixbuf.Pixbuf.new_from_file(png)
    try:
        whole = GdkPixbuf.Pixbuf.new_from_file(path)
        fed = pieces(path, 1000)
    except GLib.Error as error:
        return f"{path}: {error.message}"
    if shape(fed) != shape(whole) or rows(fed) != rows(whole):
        return f"{path}: fed in pieces, other pixels than opened whole"
    same = shape(whole) == shape(expected) and rows(whole) == rows(expected)
    if kind == "same" and not same:
        return f"{path}: {shape(whole)} not the pixels of {png} {shape(expected)}"
    if kind == "differ" and same:
        return f"{path}: the pixels of {png}"
    info = GdkPixbuf.Pixbuf.get_file_info(path)
    if info[0] is None or info[0].get_name() != "qpx" or info[1:] != (whole.get_width(),
                                                                      whole.get_height()):
        return f"{path}: file info {info[0] and info[0].get_name()} {info[1:]}"
    return None


def main():
    failures = 0
    with open(sys.argv[1], encoding="utf-8") as cases:
        for line in cases:
            fields = line.rstrip("\n").split("\t")
            failure = check(fields[0], fields[1], fields[2] if len(fields) > 2 else None)
            if failure:
                print(failure)
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
