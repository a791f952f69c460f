"""A Pillow plugin for QPX pictures and QPL picture libraries; importing it registers it.

    import PIL.Image
    import qpx.pillow
    im = PIL.Image.open("ORLAVE.QPL")   # a library: im.n_frames pictures, im.seek(k)

Each picture opens as the whole screen of its mode in RGB, the pixels `qpx render --rgb`
writes. The content tells the kind, whatever the file's name. A file that is neither a picture
nor a library is left to Pillow's other plugins (PIL.UnidentifiedImageError when none knows
it); a picture or library that cannot be decoded raises qpx.QpxError, an OSError, from
Image.open or from seek.

im.info: qpx_kind ("picture" or "library"), qpx_mode (the mode the frame was drawn in),
qpx_recorded_mode (the mode the picture records, 0 when none), qpx_rectangle (left, top,
right, bottom on the screen), qpx_name (the library entry's name, "" in a picture file) and
qpx_names (every entry's name).
"""
from PIL import Image, ImageFile

import qpx

FORMAT = "QPX"
# Enough for a library's directory and a picture's header, which tell the kind.
_HEAD_BYTES = 1024


def _set_mode(image, mode):
    # Pillow 10.1 made `mode` a property over `_mode`.
    if isinstance(getattr(type(image), "mode", None), property):
        image._mode = mode
    else:
        image.mode = mode


class QpxImageFile(ImageFile.ImageFile):
    format = FORMAT
    format_description = "QPX picture or QPL picture library"

    def _open(self):
        head = self.fp.read(_HEAD_BYTES)
        try:
            qpx.File.from_bytes(head).close()
        except qpx.QpxError as error:
            # Not ours: SyntaxError lets Pillow try its other plugins.
            raise SyntaxError(str(error)) from error
        rest = self.fp.read(qpx._MAX_FILE_BYTES + 1 - len(head))
        self._qpx = qpx.File.from_bytes(head + rest)
        self._qpx_names = tuple(self._qpx.names())
        self._frame_count = self._qpx.count
        self._frame = -1
        self.tile = []
        self._qpx_frame(0)

    def _qpx_frame(self, frame):
        image = self._qpx.decode(frame, format="rgb", area="screen")
        info = self._qpx.info(frame)
        self._frame = frame
        self._pixels = image
        self.im = None
        _set_mode(self, "RGB")
        self._size = (image.width, image.height)
        self.info.update(qpx_kind=self._qpx.kind, qpx_mode=image.mode,
                         qpx_recorded_mode=info.recorded_mode, qpx_rectangle=info.rectangle,
                         qpx_name=info.name, qpx_names=self._qpx_names)

    @property
    def n_frames(self):
        return self._frame_count

    @property
    def is_animated(self):
        return self._frame_count > 1

    def seek(self, frame):
        if not self._seek_check(frame):
            return
        # A picture that cannot be decoded raises, and leaves the frame shown as it was.
        self._qpx_frame(frame)

    def tell(self):
        return self._frame

    def load(self):
        if self.im is None:
            image = self._pixels
            self.im = Image.core.new(self.mode, self.size)
            self.frombytes(image.pixels, "raw", ("RGB", image.stride, 1))
        return Image.Image.load(self)

    def _close_qpx(self):
        if getattr(self, "_qpx", None) is not None:
            self._qpx.close()

    def close(self):
        self._close_qpx()
        super().close()


def _accept(prefix):
    # A library has no mark that its first bytes could be known by: _open tells by content.
    return True


def register():
    """Registers the plugin (done on import); after Pillow's own first plugins, so that a
    PNG or JPEG is never read whole to be told it is not a QPX picture."""
    Image.preinit()
    Image.register_open(FORMAT, QpxImageFile, _accept)
    Image.register_extensions(FORMAT, [".qpx", ".qpl"])
    Image.register_mime(FORMAT, "image/x-qpx")


register()
