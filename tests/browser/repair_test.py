"""pixlor --fix against headless Chromium.

For each fixture (those of the frames test that Chromium shows in part,
and more faults), pixlor --fix writes a copy; Chromium must show every
frame of the copy whole, and each frame it showed of the original must be
the same, pixel for pixel, in the copy. Skipped while the program has no
--fix.

Usage: repair_test.py PIXLOR
"""

import os
import subprocess
import tempfile
import unittest

import browser
import frames_test
from frames_test import COLORS, pattern
from gif_writer import Animation, Frame, graphic_control


def two_frames():
    return Animation(4, 4, COLORS, [
        Frame(4, 4, pattern(4, 4)),
        Frame(2, 2, [3, 2, 1, 0], left=1, top=1),
    ])


def with_block(animation, at, block):
    """The animation with `block` put in before blocks[at]."""
    animation.blocks.insert(at, block)
    return animation


def with_control(animation, number, control):
    """The animation with image `number`'s graphic control replaced."""
    animation.blocks[animation.image_block(number) - 1] = control
    return animation


FIXTURES = {name: frames_test.FIXTURES[name] for name in [
    "cut-short", "first-cut-short", "still-cut-short", "interlaced-cut-short", "bad-code",
    "code-size-1", "code-size-0", "truncated"]}
FIXTURES.update({
    # Browsers show nothing after stray bytes, after a graphic control of
    # the wrong size, or of a version they do not know.
    "stray-data": with_block(two_frames(), 4, b"xyz"),
    "gce-size": with_control(two_frames(), 1, graphic_control(size=5)),
    "unknown-version": Animation(4, 4, COLORS, [Frame(4, 4, pattern(4, 4))], version=b"88a"),
    "no-trailer": two_frames().cut(-1),
    "trailing-data": with_block(two_frames(), 6, b"junk"),
    # Indexes past a table of 2, which browsers draw black.
    "lzw-index": Animation(4, 4, COLORS[:2], [Frame(4, 4, pattern(4, 4))]),
    "no-color-table": Animation(4, 4, None, [Frame(4, 4, pattern(4, 4), min_code_size=2)]),
})


def knows_fix(pixlor):
    """Why the tests cannot run yet, or ""."""
    run = subprocess.run([pixlor, "--help"], capture_output=True, text=True, check=False)
    return "" if "--fix=" in run.stdout else "this pixlor has no --fix"


class Repair(unittest.TestCase):
    pixlor = None  # set by browser.main

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory(prefix="pixlor-repair-")
        root = cls.scratch.name
        os.mkdir(os.path.join(root, "fixed"))
        cls.runs = {}
        for name, animation in FIXTURES.items():
            with open(os.path.join(root, f"{name}.gif"), "wb") as out:
                out.write(animation.bytes())
            cls.runs[name] = subprocess.run(
                [cls.pixlor, f"--fix=fixed/{name}.gif", f"{name}.gif"], cwd=root,
                capture_output=True, text=True, check=False)
        with browser.Browser(root) as chromium:
            cls.originals = dict(zip(FIXTURES, chromium.gifs(f"{name}.gif" for name in FIXTURES)))
            cls.copies = dict(zip(FIXTURES,
                                  chromium.gifs(f"fixed/{name}.gif" for name in FIXTURES)))

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def test_the_copy_is_shown_whole(self):
        for name in FIXTURES:
            with self.subTest(name):
                run, copy = self.runs[name], self.copies[name]
                self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
                self.assertFalse(copy.refused)
                self.assertEqual(copy.decoder_error + copy.frame_error, "")
                self.assertEqual(len(copy.frames), copy.frame_count)
                self.assertTrue(all(frame.complete for frame in copy.frames))

    def test_every_frame_shown_is_kept(self):
        for name in FIXTURES:
            with self.subTest(name):
                shown = frames_test.browser_frames(self.originals[name])
                kept = self.copies[name].frames
                self.assertLessEqual(len(shown), len(kept))
                for number, (theirs, ours) in enumerate(zip(shown, kept), 1):
                    self.assertEqual((ours.width, ours.height), (theirs.width, theirs.height))
                    self.assertIsNone(
                        frames_test.first_difference(ours.rgba, theirs.rgba, ours.width),
                        f"frame {number}: (x, y, the copy's, the original's)")


if __name__ == "__main__":
    browser.main(Repair, knows_fix)
