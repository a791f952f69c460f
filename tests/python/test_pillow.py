"""The qpx package through Debian's Pillow, against the real qpx program.

Run by pillow_test.sh, which sets QPX_BINARY (qpx), QPX_LIBRARY (the build's libqpx),
QPX_DEMO_LIBRARY (the demo catalogue's ORLAVE.QPL) and QPX_INSTALLED (where the package was
installed), and runs it in an empty folder of its own, where the fixtures are made.
"""
import io
import os
import shutil
import subprocess
import sys
import unittest

import PIL.Image
import PIL.ImageSequence

import qpx
import qpx.pillow

QPX = os.environ["QPX_BINARY"]
DEMO = os.environ["QPX_DEMO_LIBRARY"]
HOME = (8, 6)
SWATCH = (96, 60)
# A picture away from the screen's corner, so that the screen around it counts, in each kind
# of mode: CGA 4 and 2 colours, EGA, VGA 16 and 256; packed pixels; palette blocks, which are
# loaded on top of the mode's colours.
ENCODINGS = [("m1", 1, []), ("m2", 2, []), ("m7", 7, []), ("m9", 9, []), ("m12", 12, []),
             ("m13", 13, []), ("packed", 12, ["--packed"]), ("palette12", 12, ["--palette"]),
             ("palette13", 13, ["--palette"])]


def run_qpx(*arguments):
    subprocess.run([QPX, *arguments], check=True)


def rgb(path):
    with PIL.Image.open(path) as image:
        return image.convert("RGB")


def assert_same_pixels(test, image, png):
    expected = rgb(png)
    test.assertEqual((image.mode, image.size), ("RGB", expected.size))
    test.assertTrue(image.tobytes() == expected.tobytes(), f"other pixels than {png}")


def setUpModule():
    swatch = PIL.Image.linear_gradient("L").resize(SWATCH).convert("RGB")
    swatch.paste((255, 255, 0), (10, 10, 41, 31))
    swatch.paste((255, 0, 0), (50, 35, 90, 55))
    swatch.save("swatch.png")
    for name, mode, options in ENCODINGS:
        run_qpx("encode", "swatch.png", "-o", f"{name}.qpx", "--mode", str(mode), "--home",
                f"{HOME[0]},{HOME[1]}", *options)
        run_qpx("render", f"{name}.qpx", "--rgb", "-o", f"{name}.png")
    shutil.copy(DEMO, "ORLAVE.QPL")
    for page in range(3):
        run_qpx("render", "ORLAVE.QPL", f"PAGE{page}", "--rgb", "-o", f"page{page}.png")
    run_qpx("pack", "mixed.qpl", "FIRST=palette13.qpx", "SECOND=m2.qpx")


class Pictures(unittest.TestCase):
    def test_every_kind_of_mode_opens_as_qpx_renders_it(self):
        right, bottom = HOME[0] + SWATCH[0] - 1, HOME[1] + SWATCH[1] - 1
        for name, mode, _ in ENCODINGS:
            with self.subTest(name), PIL.Image.open(f"{name}.qpx") as image:
                self.assertEqual(image.format, "QPX")
                self.assertEqual((image.n_frames, image.is_animated, image.tell()), (1, False, 0))
                self.assertEqual({k: v for k, v in image.info.items() if k.startswith("qpx_")},
                                 {"qpx_kind": "picture", "qpx_mode": mode,
                                  "qpx_recorded_mode": mode,
                                  "qpx_rectangle": (HOME[0], HOME[1], right, bottom),
                                  "qpx_name": "", "qpx_names": ("",)})
                assert_same_pixels(self, image, f"{name}.png")

    def test_known_by_content_whatever_its_name_or_source(self):
        shutil.copy("palette13.qpx", "picture-without-a-type")
        with PIL.Image.open("picture-without-a-type") as image:
            assert_same_pixels(self, image, "palette13.png")
        with open("mixed.qpl", "rb") as file:
            data = file.read()
        with PIL.Image.open(io.BytesIO(data)) as image:
            self.assertEqual((image.format, image.n_frames), ("QPX", 2))
            assert_same_pixels(self, image, "palette13.png")

    def test_other_formats_stay_with_their_own_plugins(self):
        for path, form in [("m12.png", "PNG"), ("swatch.png", "PNG")]:
            with self.subTest(path), PIL.Image.open(path) as image:
                self.assertEqual(image.format, form)
        PIL.Image.open("m12.png").convert("RGB").save("m12.bmp")
        with PIL.Image.open("m12.bmp") as image:
            self.assertEqual(image.format, "BMP")

    def test_copies_and_conversions_keep_the_pixels(self):
        with PIL.Image.open("m13.qpx") as image:
            copy = image.copy()
            grey = image.convert("L")
        assert_same_pixels(self, copy, "m13.png")
        self.assertTrue(grey.tobytes() == rgb("m13.png").convert("L").tobytes())


class Libraries(unittest.TestCase):
    def test_each_page_is_a_frame_as_qpx_renders_it(self):
        with PIL.Image.open("ORLAVE.QPL") as image:
            self.assertEqual((image.n_frames, image.is_animated), (3, True))
            names = ("PAGE0", "PAGE1", "PAGE2")
            # Out of order and back, so that a frame shown before is not kept by mistake.
            for page in [0, 2, 1, 0]:
                with self.subTest(page=page):
                    image.seek(page)
                    self.assertEqual(image.tell(), page)
                    self.assertEqual((image.info["qpx_kind"], image.info["qpx_name"],
                                      image.info["qpx_names"]), ("library", names[page], names))
                    assert_same_pixels(self, image, f"page{page}.png")

    def test_frames_in_other_modes_have_their_own_size_and_mode(self):
        with PIL.Image.open("mixed.qpl") as image:
            frames = [(frame.info["qpx_name"], frame.info["qpx_mode"], frame.copy())
                      for frame in PIL.ImageSequence.Iterator(image)]
        self.assertEqual([(name, mode) for name, mode, _ in frames],
                         [("FIRST", 13), ("SECOND", 2)])
        assert_same_pixels(self, frames[0][2], "palette13.png")
        assert_same_pixels(self, frames[1][2], "m2.png")
        self.assertNotEqual(frames[0][2].size, frames[1][2].size)

    def test_seeking_past_the_pictures_ends_the_sequence(self):
        for path, count in [("ORLAVE.QPL", 3), ("m12.qpx", 1)]:
            with self.subTest(path), PIL.Image.open(path) as image:
                for frame in [count, -1]:
                    with self.assertRaises(EOFError):
                        image.seek(frame)
                self.assertEqual(image.tell(), 0)


class Damaged(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open("palette13.qpx", "rb") as file:
            picture = file.read()
        with open("ORLAVE.QPL", "rb") as file:
            library = file.read()
        page1 = qpx.File.from_bytes(library).info(1).offset
        cls.files = {
            # Neither a picture nor a library: Pillow knows no plugin for them.
            "empty": b"",
            "text": b"a text that is not a picture\n" * 40,
            "directory-cut": library[:20],
            # A picture or library by their content that cannot be decoded.
            "header-cut": picture[:40],
            "parcels-cut": picture[:len(picture) // 2],
            "mark-then-text": b"QPX pictures are drawn by qpx\n",
            "first-picture-cut": library[:2000],
        }
        cls.second_picture_cut = library[:page1 + 3000]
        for name, data in cls.files.items():
            with open(name, "wb") as file:
                file.write(data)

    def test_files_of_no_kind_are_unidentified(self):
        for name in ["empty", "text", "directory-cut"]:
            with self.subTest(name), self.assertRaises(PIL.UnidentifiedImageError):
                PIL.Image.open(name)

    def test_damaged_pictures_raise_oserror_with_the_reason(self):
        for name in ["header-cut", "parcels-cut", "mark-then-text", "first-picture-cut"]:
            with self.subTest(name):
                with self.assertRaises(OSError) as raised:
                    PIL.Image.open(name)
                self.assertNotIsInstance(raised.exception, PIL.UnidentifiedImageError)
                self.assertIn(raised.exception.code,
                              (qpx.ERROR_DAMAGED, qpx.ERROR_NO_PICTURE))
                self.assertTrue(str(raised.exception))
                with self.assertRaises(OSError):
                    PIL.Image.open(io.BytesIO(self.files[name]))

    def test_a_damaged_page_raises_on_seek_and_keeps_the_frame_shown(self):
        with PIL.Image.open(io.BytesIO(self.second_picture_cut)) as image:
            self.assertEqual(image.n_frames, 3)
            for page in [1, 2]:
                with self.subTest(page=page), self.assertRaises(OSError):
                    image.seek(page)
            self.assertEqual((image.tell(), image.info["qpx_name"]), (0, "PAGE0"))
            assert_same_pixels(self, image, "page0.png")


class Binding(unittest.TestCase):
    def test_indexed_pixels_and_the_picture_area_agree_with_the_screen(self):
        with qpx.File.open("palette12.qpx") as file:
            screen = file.decode(0, format="rgb", area="screen")
            indexed = file.decode(0, format="indexed", area="screen")
            rgba = file.decode(0, format="rgba", area="picture")
        self.assertEqual((indexed.mode, len(indexed.palette)), (12, 16))
        through_palette = b"".join(bytes(indexed.palette[value]) for value in indexed.pixels)
        self.assertTrue(through_palette == screen.pixels)
        self.assertEqual((rgba.left, rgba.top, rgba.width, rgba.height), (*HOME, *SWATCH))
        crop = PIL.Image.frombytes("RGB", (screen.width, screen.height), screen.pixels).crop(
            (rgba.left, rgba.top, rgba.left + rgba.width, rgba.top + rgba.height))
        self.assertTrue(PIL.Image.frombytes("RGBA", SWATCH, rgba.pixels).convert("RGB")
                        .tobytes() == crop.tobytes())

    def test_other_modes_and_palettes_as_qpx_renders_them(self):
        # (A palette block comes on top of the greys: the grey case takes a picture without.)
        colours = [(255 - 16 * k, 16 * k, (97 * k) % 256) for k in range(16)]
        with open("colours.txt", "w") as file:
            file.writelines(f"{r} {g} {b}\n" for r, g, b in colours)
        cases = [("mode 13", "m12", {"mode": 13}, ["--mode", "13"]),
                 ("grey", "m12", {"palette": "grey"}, ["--palette", "grey"]),
                 ("given", "m12", {"palette": colours}, ["--palette", "colours.txt"]),
                 ("no palette block", "palette12", {"picture_palette": False}, ["--no-palette"])]
        for number, (label, name, options, arguments) in enumerate(cases):
            with self.subTest(label):
                png = f"other{number}.png"
                run_qpx("render", f"{name}.qpx", "--rgb", "-o", png, *arguments)
                with qpx.File.open(f"{name}.qpx") as file:
                    image = file.decode(0, **options)
                self.assertTrue(image.pixels == rgb(png).tobytes(), f"other pixels than {png}")
                self.assertTrue(image.pixels != rgb(f"{name}.png").tobytes(), "no change")

    def test_kinds_entries_and_lookups(self):
        with qpx.File.open("mixed.qpl") as library, qpx.File.open("m1.qpx") as picture:
            self.assertEqual((library.kind, library.count, library.names()),
                             ("library", 2, ["FIRST", "SECOND"]))
            self.assertEqual((picture.kind, picture.kind_is_guess, picture.count),
                             ("picture", False, 1))
            self.assertEqual(library.find("second"), 1)
            for name, file in [("THIRD", library), ("FIRST", picture)]:
                with self.subTest(name), self.assertRaises(qpx.QpxError) as raised:
                    file.find(name)
                self.assertEqual(raised.exception.code, qpx.ERROR_NO_PICTURE)
        with self.assertRaises(qpx.QpxError) as raised:
            qpx.File.open("no-such-file.qpx")
        self.assertEqual(raised.exception.code, qpx.ERROR_READ)


class Loading(unittest.TestCase):
    def run_python(self, environment):
        return subprocess.run([sys.executable, "-B", "-c", "import qpx; print(qpx.library_path)"],
                              env={**os.environ, **environment}, capture_output=True, text=True)

    def test_the_installed_package_is_the_one_tested(self):
        self.assertTrue(os.path.realpath(qpx.pillow.__file__).startswith(
            os.path.realpath(os.environ["QPX_INSTALLED"]) + os.sep), qpx.pillow.__file__)

    def test_the_library_is_found_as_the_system_finds_it(self):
        folder = os.path.dirname(os.environ["QPX_LIBRARY"])
        environment = {"QPX_LIBRARY": "", "LD_LIBRARY_PATH": folder}
        found = self.run_python(environment)
        self.assertEqual((found.returncode, found.stdout.strip()), (0, "libqpx.so.0"),
                         found.stderr)

    def test_a_missing_library_fails_the_import_and_names_it(self):
        missing = os.path.abspath("no-such-libqpx.so.0")
        failed = self.run_python({"QPX_LIBRARY": missing})
        self.assertNotEqual(failed.returncode, 0)
        self.assertIn(f"ImportError: qpx: cannot load QPX_LIBRARY={missing}", failed.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
