"""QPX pictures and QPL picture libraries through libqpx.

    f = qpx.File.open("ORLAVE.QPL")        # or qpx.File.from_bytes(data)
    f.kind, f.count, f.info(0).name
    image = f.decode(0, format="rgb", area="screen")
    image.width, image.height, image.pixels

The library is libqpx.so.0, found when this module is imported: the file the environment
variable QPX_LIBRARY names when it is set (a build tree's, say), else the one the system's
dynamic loader finds by its soname, else the one ctypes.util.find_library("qpx") names.
Failures are QpxError, an OSError that carries libqpx's code and message.

For the Pillow plugin, import qpx.pillow.
"""
import ctypes
import ctypes.util
import os
from dataclasses import dataclass

__all__ = ["File", "Image", "PictureInfo", "QpxError", "version", "library_path"]

# The interface major number this binding is written for (the soname's).
_MAJOR = 0
_MAX_FILE_BYTES = 64 << 20

OK, ERROR_ARGUMENT, ERROR_READ, ERROR_NOT_QPX, ERROR_NO_PICTURE = 0, 1, 2, 3, 4
ERROR_DAMAGED, ERROR_NOT_DRAWN, ERROR_MEMORY = 5, 6, 7
KIND_PICTURE, KIND_LIBRARY = 1, 2

_FORMATS = {"indexed": 0, "rgba": 1, "rgb": 2}
_AREAS = {"picture": 0, "screen": 1}
_PALETTE_DEFAULT, _PALETTE_GREY, _PALETTE_GIVEN = 0, 1, 2


class _Error(ctypes.Structure):
    _fields_ = [("code", ctypes.c_int), ("message", ctypes.c_char * 512)]


class _PictureInfo(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char * 9), ("offset", ctypes.c_uint32),
                ("recorded_mode", ctypes.c_int), ("mode", ctypes.c_int),
                ("left", ctypes.c_int), ("top", ctypes.c_int),
                ("right", ctypes.c_int), ("bottom", ctypes.c_int),
                ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("packed_pixels", ctypes.c_int), ("has_palette", ctypes.c_int)]


class _DecodeOptions(ctypes.Structure):
    _fields_ = [("mode", ctypes.c_int), ("format", ctypes.c_int), ("area", ctypes.c_int),
                ("palette", ctypes.c_int), ("colours", ctypes.POINTER(ctypes.c_uint8)),
                ("colour_count", ctypes.c_int), ("no_picture_palette", ctypes.c_int)]


class _Image(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int),
                ("left", ctypes.c_int), ("top", ctypes.c_int),
                ("screen_width", ctypes.c_int), ("screen_height", ctypes.c_int),
                ("mode", ctypes.c_int), ("format", ctypes.c_int),
                ("stride", ctypes.c_size_t), ("pixels", ctypes.POINTER(ctypes.c_uint8)),
                ("palette_size", ctypes.c_int), ("palette", ctypes.c_uint8 * 1024),
                ("reserved", ctypes.c_void_p)]


def _candidates():
    named = os.environ.get("QPX_LIBRARY")
    if named:
        return [named]
    found = ctypes.util.find_library("qpx")
    return [f"libqpx.so.{_MAJOR}"] + ([found] if found else [])


def _load():
    problems = []
    for candidate in _candidates():
        try:
            return candidate, ctypes.CDLL(candidate)
        except OSError as error:
            problems.append(str(error))
    where = ("QPX_LIBRARY=" + os.environ["QPX_LIBRARY"] if os.environ.get("QPX_LIBRARY")
             else f"libqpx.so.{_MAJOR} (install libqpx, or name it with QPX_LIBRARY)")
    raise ImportError(f"qpx: cannot load {where}: " + "; ".join(problems))


library_path, _lib = _load()

_file_p = ctypes.c_void_p
_error_p = ctypes.POINTER(_Error)
_signatures = {
    "qpx_version": (ctypes.c_uint, []),
    "qpx_version_string": (ctypes.c_char_p, []),
    "qpx_status_text": (ctypes.c_char_p, [ctypes.c_int]),
    "qpx_open_path": (ctypes.c_int, [ctypes.c_char_p, ctypes.POINTER(_file_p), _error_p]),
    "qpx_open_memory": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_size_t,
                                       ctypes.POINTER(_file_p), _error_p]),
    "qpx_close": (None, [_file_p]),
    "qpx_file_kind": (ctypes.c_int, [_file_p]),
    "qpx_file_kind_reason": (ctypes.c_char_p, [_file_p]),
    "qpx_file_kind_is_guess": (ctypes.c_int, [_file_p]),
    "qpx_picture_count": (ctypes.c_int, [_file_p]),
    "qpx_picture_info_of": (ctypes.c_int, [_file_p, ctypes.c_int,
                                           ctypes.POINTER(_PictureInfo), _error_p]),
    "qpx_find_picture": (ctypes.c_int, [_file_p, ctypes.c_char_p,
                                        ctypes.POINTER(ctypes.c_int), _error_p]),
    "qpx_decode_options_init": (None, [ctypes.POINTER(_DecodeOptions)]),
    "qpx_decode": (ctypes.c_int, [_file_p, ctypes.c_int, ctypes.POINTER(_DecodeOptions),
                                  ctypes.POINTER(ctypes.POINTER(_Image)), _error_p]),
    "qpx_image_free": (None, [ctypes.POINTER(_Image)]),
}
for _name, (_result, _arguments) in _signatures.items():
    _function = getattr(_lib, _name)
    _function.restype, _function.argtypes = _result, _arguments

if _lib.qpx_version() >> 16 != _MAJOR:
    raise ImportError(f"qpx: {library_path} is libqpx {_lib.qpx_version_string().decode()}, "
                      f"not of the interface {_MAJOR}")


def version():
    """The version of the libqpx in use, "MAJOR.MINOR.PATCH"."""
    return _lib.qpx_version_string().decode()


class QpxError(OSError):
    """A failure of libqpx: `code` is its qpx_status (qpx.ERROR_DAMAGED, ...)."""

    def __init__(self, code, message):
        super().__init__(message)
        self.code = code


def _check(status, error):
    if status != OK:
        message = error.message.decode("utf-8", "replace")
        raise QpxError(status, message or _lib.qpx_status_text(status).decode())


@dataclass(frozen=True)
class PictureInfo:
    """One picture of a file, as qpx_picture_info_of tells it."""
    name: str            # a library entry's name (code page 437); "" in a picture file
    offset: int
    recorded_mode: int   # 0 when the picture records none
    mode: int            # the mode a decode uses by default
    rectangle: tuple     # (left, top, right, bottom), inclusive
    width: int
    height: int
    packed_pixels: bool
    has_palette: bool


@dataclass(frozen=True)
class Image:
    """A decoded picture: `pixels` holds `height` rows of `stride` bytes."""
    width: int
    height: int
    left: int
    top: int
    screen_width: int
    screen_height: int
    mode: int
    format: str
    stride: int
    pixels: bytes
    palette: tuple       # (red, green, blue) for each raw value the mode has


class File:
    """An open picture or library; close it, or use it in a with statement."""

    def __init__(self, handle):
        self._handle = handle

    @classmethod
    def open(cls, path):
        handle, error = _file_p(), _Error()
        _check(_lib.qpx_open_path(os.fsencode(path), ctypes.byref(handle), ctypes.byref(error)),
               error)
        return cls(handle)

    @classmethod
    def from_bytes(cls, data):
        data = bytes(data)
        handle, error = _file_p(), _Error()
        _check(_lib.qpx_open_memory(data, len(data), ctypes.byref(handle), ctypes.byref(error)),
               error)
        return cls(handle)

    def close(self):
        if self._handle:
            _lib.qpx_close(self._handle)
            self._handle = None

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def __del__(self):
        self.close()

    def _open_handle(self):
        if not self._handle:
            raise ValueError("qpx: the file is closed")
        return self._handle

    @property
    def kind(self):
        """"picture" or "library"."""
        kind = _lib.qpx_file_kind(self._open_handle())
        return "library" if kind == KIND_LIBRARY else "picture"

    @property
    def kind_reason(self):
        return _lib.qpx_file_kind_reason(self._open_handle()).decode("utf-8", "replace")

    @property
    def kind_is_guess(self):
        return bool(_lib.qpx_file_kind_is_guess(self._open_handle()))

    @property
    def count(self):
        """The pictures: 1 for a picture file, the directory's entries for a library."""
        return _lib.qpx_picture_count(self._open_handle())

    def info(self, index):
        raw, error = _PictureInfo(), _Error()
        _check(_lib.qpx_picture_info_of(self._open_handle(), index, ctypes.byref(raw),
                                        ctypes.byref(error)), error)
        return PictureInfo(raw.name.decode("cp437"), raw.offset, raw.recorded_mode, raw.mode,
                           (raw.left, raw.top, raw.right, raw.bottom), raw.width, raw.height,
                           bool(raw.packed_pixels), bool(raw.has_palette))

    def names(self):
        """Every entry's name, in directory order, even of entries that cannot be decoded."""
        names = []
        for index in range(self.count):
            raw, error = _PictureInfo(), _Error()
            _lib.qpx_picture_info_of(self._open_handle(), index, ctypes.byref(raw),
                                     ctypes.byref(error))
            names.append(raw.name.decode("cp437"))
        return names

    def find(self, name):
        """The index a lookup by `name` finds, as the picture library looks names up."""
        index, error = ctypes.c_int(), _Error()
        encoded = name.encode("cp437") if isinstance(name, str) else bytes(name)
        _check(_lib.qpx_find_picture(self._open_handle(), encoded, ctypes.byref(index),
                                     ctypes.byref(error)), error)
        return index.value

    def decode(self, index=0, *, mode=0, format="rgb", area="screen", palette="default",
               picture_palette=True):
        """Picture `index` drawn in `mode` (0: the one it records, else 12), as "indexed",
        "rgb" or "rgba" pixels, of the "screen" or the "picture"'s rectangle. `palette` is
        "default" (the mode's colours), "grey" (the catalogue's greys) or a sequence of
        (red, green, blue) colours for raw values 0, 1, ...; `picture_palette` False leaves the
        picture's own palette block out."""
        options = _DecodeOptions()
        _lib.qpx_decode_options_init(ctypes.byref(options))
        if format not in _FORMATS or area not in _AREAS:
            raise ValueError(f"qpx: format {format!r} or area {area!r} is none of "
                             f"{sorted(_FORMATS)}, {sorted(_AREAS)}")
        options.mode, options.format, options.area = mode, _FORMATS[format], _AREAS[area]
        options.no_picture_palette = 0 if picture_palette else 1
        colours = None
        if palette == "default":
            options.palette = _PALETTE_DEFAULT
        elif palette == "grey":
            options.palette = _PALETTE_GREY
        else:
            flat = bytes(level for colour in palette for level in colour)
            colours = (ctypes.c_uint8 * max(len(flat), 1)).from_buffer_copy(flat or b"\0")
            options.palette = _PALETTE_GIVEN
            options.colours = colours
            options.colour_count = len(flat) // 3
        image, error = ctypes.POINTER(_Image)(), _Error()
        _check(_lib.qpx_decode(self._open_handle(), index, ctypes.byref(options),
                               ctypes.byref(image), ctypes.byref(error)), error)
        try:
            raw = image.contents
            pixels = ctypes.string_at(raw.pixels, raw.stride * raw.height)
            palette_rgb = tuple(tuple(raw.palette[4 * k:4 * k + 3])
                                for k in range(raw.palette_size))
            return Image(raw.width, raw.height, raw.left, raw.top, raw.screen_width,
                         raw.screen_height, raw.mode, format, raw.stride, pixels, palette_rgb)
        finally:
            _lib.qpx_image_free(image)
