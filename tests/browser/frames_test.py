"""pixlor --frames against headless Chromium, pixel by pixel.

For each fixture, pixlor --frames=DIR writes one PNG per image, the canvas
as a browser composes it at that frame; Chromium's ImageDecoder composes
the same file. Every pixel of every frame must be the same, and every
frame image of DIR/index.html must load when the page is opened from disk.
Skipped while the program has no --frames.

Usage: frames_test.py PIXLOR
"""

import dataclasses
import os
import re
import subprocess
import tempfile
import unittest

import browser
from gif_writer import Animation, Frame, plain_text

COLORS = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0)]
GREYS = [(level, level, 255 - level) for level in range(256)]
LOCAL_COLORS = [(10, 20, 30), (40, 50, 60), (70, 80, 90), (100, 110, 120), (130, 140, 150)]


def pattern(width, height, shift=0, colors=4):
    return [(at + shift) % colors for at in range(width * height)]


def noise(count):
    """`count` indices below 256 that repeat little (a linear
    congruential sequence)."""
    value, indices = 1, []
    for _ in range(count):
        value = (value * 1103515245 + 12345) % 2**31
        indices.append(value >> 23)
    return indices


FIXTURES = {
    # Disposal 0 to 3 in turn, then two frames that restore in a row: the
    # canvas goes back to what it was before the first of them. The
    # background index is not a colour browsers draw: disposal 2 clears to
    # transparent.
    "disposal": Animation(6, 6, COLORS, [
        Frame(6, 6, pattern(6, 6), disposal=0),
        Frame(3, 3, [1] * 9, left=1, top=1, disposal=1),
        Frame(3, 3, [2, 2, 2, 2, 3, 2, 2, 2, 2], left=2, top=2, disposal=2, transparent=3),
        Frame(3, 3, [3] * 9, left=0, top=3, disposal=3),
        Frame(2, 2, [0] * 4, left=4, top=0, disposal=3),
        Frame(2, 2, [1, 2, 3, 0], left=3, top=3, disposal=0),
    ], background=2),
    # Transparent pixels show the frame before; a local table's own
    # transparent index, beyond the global table's size.
    "transparency": Animation(4, 4, COLORS, [
        Frame(4, 4, pattern(4, 4)),
        Frame(4, 4, [0, 1, 0, 2] * 4, transparent=0),
        Frame(3, 2, [4, 1, 4, 3, 4, 0], left=1, top=1, local_colors=LOCAL_COLORS, transparent=4),
    ]),
    # The canvas grows to hold the first frame; later frames are clipped to
    # it, one of them wholly.
    "outside": Animation(4, 4, COLORS, [
        Frame(4, 4, pattern(4, 4), left=2, top=1),
        Frame(4, 4, pattern(4, 4, 1), left=3, top=3),
        Frame(2, 2, [3] * 4, left=10, top=0),
    ]),
    # Rows stored in four passes, with heights that leave passes empty.
    "interlaced": Animation(5, 11, COLORS, [
        Frame(5, 11, pattern(5, 11, colors=3), interlaced=True),
        Frame(3, 2, [3, 3, 3, 0, 0, 0], left=1, top=1, interlaced=True),
        Frame(2, 5, pattern(2, 5, 2), left=3, top=6, interlaced=True),
    ]),
    # The second image's data end after 7 of 16 pixels: the rest of the
    # canvas stays as it was. The third frame covers the canvas: Chromium
    # composes no frame that builds on one cut short.
    "cut-short": Animation(4, 4, COLORS, [
        Frame(4, 4, pattern(4, 4)),
        Frame(4, 4, pattern(4, 4, 1)),
        Frame(4, 4, pattern(4, 4, 3)),
    ]).rewrite_image(1, pixels=7),
    # The first image's data end after 6 pixels.
    "first-cut-short": Animation(4, 4, COLORS, [
        Frame(4, 4, pattern(4, 4, 1)),
        Frame(4, 4, pattern(4, 4, 2)),
    ]).rewrite_image(0, pixels=6),
    # The same in a file of one image: ImageDecoder will not decode it (a
    # still image is whole or nothing to it), <img> shows it in part.
    "still-cut-short": Animation(4, 4, COLORS, [
        Frame(4, 4, pattern(4, 4, 1)),
    ], loop=False).rewrite_image(0, pixels=6),
    # An interlaced first image whose data end in its second pass:
    # Chromium fills the rows not reached with the rows of the passes
    # decoded, as a progressive display does.
    "interlaced-cut-short": Animation(4, 16, COLORS, [
        Frame(4, 16, pattern(4, 16, 1, colors=3), interlaced=True),
        Frame(4, 16, pattern(4, 16, 2)),
    ]).rewrite_image(0, pixels=10),
    # A code beyond the table after 5 pixels, in an interlaced image.
    "bad-code": Animation(4, 8, COLORS, [
        Frame(4, 8, pattern(4, 8)),
        Frame(4, 8, pattern(4, 8, 2), interlaced=True),
        Frame(4, 8, pattern(4, 8, 3)),
    ]).rewrite_image(1, pixels=5, bad_code=True),
    # Noise in 256 colours: the LZW table fills and starts again, more than
    # once, in the middle of the second image.
    "full-table": Animation(96, 96, None, [
        Frame(96, 96, pattern(96, 96, 3), local_colors=GREYS),
        Frame(96, 96, noise(96 * 96), local_colors=GREYS),
    ]),
    # Minimum code sizes below 2, which browsers decode all the same: size 1
    # (two colours) whole and cut short, size 0 (one colour) cut short.
    "code-size-1": Animation(6, 5, COLORS, [
        Frame(6, 5, pattern(6, 5, colors=2), min_code_size=1),
        Frame(4, 4, [1, 1, 0, 1] * 4, left=1, top=1, min_code_size=1),
        Frame(6, 5, pattern(6, 5, 1, colors=2), min_code_size=1),
    ]).rewrite_image(1, pixels=9),
    "code-size-0": Animation(5, 5, COLORS, [
        Frame(5, 5, pattern(5, 5, 1, colors=2)),
        Frame(4, 4, [0] * 16, left=1, top=0, min_code_size=0),
        Frame(5, 5, [0] * 25, min_code_size=0),
    ]).rewrite_image(1, pixels=11),
    # A control, a plain text block, then an image: browsers draw no text and
    # give the image the control's transparency and disposal.
    "control-before-text": Animation(4, 4, COLORS, [
        Frame(4, 4, pattern(4, 4)),
        Frame(4, 4, [1] * 8 + [2] * 8, transparent=1, disposal=2),
        Frame(2, 2, [3] * 4, left=1, top=1),
    ]).insert_before_image(1, plain_text()),
    # The file ends inside the second image's data.
    "truncated": Animation(4, 4, COLORS, [
        Frame(4, 4, pattern(4, 4)),
        Frame(4, 4, pattern(4, 4, 2)),
    ]).cut(-7),
}

FRAME_NAME = re.compile(r".*-(\d{4})\.png$")


def frame_files(folder):
    """The frame PNGs in `folder` (not their damage marks), in order."""
    if not os.path.isdir(folder):
        return []
    frames = [name for name in os.listdir(folder) if FRAME_NAME.match(name)]
    return sorted(frames, key=lambda name: int(FRAME_NAME.match(name)[1]))


def first_difference(ours, theirs, width):
    """(x, y, ours, theirs) of the first pixel that differs, or None. A
    pixel of alpha 0 is the same whatever its colour."""
    for at in range(0, len(ours), 4):
        mine, shown = ours[at:at + 4], theirs[at:at + 4]
        if mine != shown and (mine[3] or shown[3]):
            return (at // 4 % width, at // 4 // width, tuple(mine), tuple(shown))
    return None


def browser_frames(view):
    """The frames Chromium composes: ImageDecoder's, or what <img> shows
    where ImageDecoder fails on the first frame."""
    if not view.frames and view.frame_error and view.picture:
        return [dataclasses.replace(view.picture, complete=False)]
    return view.frames


def knows_frames(pixlor):
    """Why the tests cannot run yet, or ""."""
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "probe.gif")
        with open(path, "wb") as out:
            out.write(FIXTURES["transparency"].bytes())
        run = subprocess.run([pixlor, f"--frames={scratch}/frames", path],
                             capture_output=True, text=True, check=False)
    if run.returncode == 1 and ("illegal option" in run.stderr or "unknown option" in run.stderr):
        return "this pixlor has no --frames"
    return ""


class Frames(unittest.TestCase):
    pixlor = None  # set by browser.main

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory(prefix="pixlor-frames-")
        root = cls.scratch.name
        cls.runs = {}
        for name, animation in FIXTURES.items():
            with open(os.path.join(root, f"{name}.gif"), "wb") as out:
                out.write(animation.bytes())
            cls.runs[name] = subprocess.run(
                [cls.pixlor, f"--frames={name}", f"{name}.gif"], cwd=root,
                capture_output=True, text=True, check=False)
        with browser.Browser(root) as chromium:
            cls.views = dict(zip(FIXTURES, chromium.gifs(f"{name}.gif" for name in FIXTURES)))
            cls.pictures = {name: [chromium.png(f"{name}/{png}")
                                   for png in frame_files(os.path.join(root, name))]
                            for name in FIXTURES}
            pages = {name: os.path.join(root, name, "index.html") for name in FIXTURES}
            cls.pages = {name: chromium.page_images(page) if os.path.exists(page) else None
                         for name, page in pages.items()}

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def test_every_frame_is_what_the_browser_draws(self):
        for name in FIXTURES:
            with self.subTest(name):
                run, view = self.runs[name], self.views[name]
                shown = browser_frames(view)
                self.assertTrue(shown, f"Chromium shows no frame of {name}.gif")
                # Every frame is written; a frame that Chromium cannot compose
                # (one that builds on a frame cut short) is not compared.
                self.assertEqual(len(self.pictures[name]), view.frame_count,
                                 f"frames written (pixlor: {run.returncode}, {run.stderr!r})")
                for number, ((width, height, ours), theirs) in enumerate(
                        zip(self.pictures[name], shown), 1):
                    self.assertEqual((width, height), (theirs.width, theirs.height),
                                     f"frame {number}'s size")
                    self.assertIsNone(first_difference(ours, theirs.rgba, width),
                                      f"frame {number}: (x, y, pixlor's, Chromium's)")

    def test_damage_is_marked_where_the_browser_stops(self):
        for name in FIXTURES:
            with self.subTest(name):
                folder = os.path.join(self.scratch.name, name)
                for png, shown in zip(frame_files(folder), browser_frames(self.views[name])):
                    damaged = os.path.exists(os.path.join(folder, png[:-4] + "-damage.png"))
                    self.assertEqual(damaged, not shown.complete, f"{png}'s damage file")

    def test_the_page_shows_every_frame(self):
        for name in FIXTURES:
            with self.subTest(name):
                images = self.pages[name]
                self.assertIsNotNone(images, f"no {name}/index.html")
                self.assertEqual([source for source, shown in images if not shown], [])
                sources = {os.path.basename(source) for source, _ in images}
                frames = frame_files(os.path.join(self.scratch.name, name))
                self.assertEqual([png for png in frames if png not in sources], [])


if __name__ == "__main__":
    browser.main(Frames, knows_frames)
