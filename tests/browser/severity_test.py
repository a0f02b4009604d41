"""Each finding's severity against what headless Chromium shows.

Every case spoils a clean two-frame GIF in one way. pixlor -j judges the
file; Chromium decodes it. A file with an error must be one the browser
refuses or shows in part or wrong (fewer frames, a frame decoded in part,
pixels that are not the image's own); a file with warnings only must show
every frame whole. The severities are read from pixlor's own output, so
the test holds whichever build it is given to the browser's behaviour.

Usage: severity_test.py PIXLOR
"""

import json
import os
import re
import subprocess
import tempfile
import unittest
from dataclasses import dataclass

import browser
import gif_writer as gif
from gif_writer import Animation, Frame

COLORS = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0)]
FIRST = [at % 4 for at in range(16)]
# Unlike the first frame at every pixel, so that any pixel of the second
# one left out shows.
SECOND = [(at + 1) % 4 for at in range(16)]

MAN_PAGE = os.path.join(os.path.dirname(__file__), "..", "..", "man", "pixlor.1")
# Ids that no file can give alone: they are about opening and reading,
# or a limit the caller sets.
NOT_FROM_A_FILE = {"cannot-open", "read-error", "over-limit"}


def two_frames(second=None, width=4, height=4, **file):
    """The clean file: a looping 4x4 animation of two full frames (or
    `second` in place of the second)."""
    frames = [Frame(4, 4, FIRST), second or Frame(4, 4, SECOND)]
    return Animation(width, height, COLORS, frames, **file)


def edited(change, **file):
    """two_frames() with its blocks changed by change(animation); the
    frames it was meant to show stay those of the clean file."""
    animation = two_frames(**file)
    change(animation)
    return animation


def before_image(number, block):
    """A change that puts `block` just before image `number`'s control."""
    return lambda animation: animation.blocks.insert(animation.image_block(number) - 1, block)


def before_trailer(block):
    return lambda animation: animation.blocks.insert(len(animation.blocks) - 1, block)


def second_image(frame=None, **image):
    """A change that writes the second image's block again."""
    return lambda animation: animation.rewrite_image(1, frame, **image)


def second_control(block):
    """A change that puts `block` in place of the second image's control."""
    def change(animation):
        animation.blocks[animation.image_block(1) - 1] = block
    return change


def replaced_block(at, block):
    def change(animation):
        animation.blocks[at] = block
    return change


def screen_without_table(animation):
    header = animation.blocks[0]
    animation.blocks[0] = header[:10] + b"\0" + header[11:13]


@dataclass
class Case:
    name: str
    finding: str  # the id the spoiled file must get
    animation: Animation
    # Why the browser, on purpose, does not do what the severity says.
    disagrees: str = ""


CASES = [
    Case("not a GIF", "not-gif", edited(replaced_block(0, b"GIT" + two_frames().blocks[0][3:]))),
    Case("version 90a", "unknown-version", two_frames(version=b"90a")),
    Case("cut in the second image's data", "truncated", edited(lambda animation: animation.cut(-6))),
    Case("cut in the logical screen", "truncated", edited(lambda animation: animation.cut(9))),
    Case("no trailer", "no-trailer", edited(lambda animation: animation.blocks.pop())),
    Case("bytes after the trailer", "trailing-data",
         edited(lambda animation: animation.blocks.append(b"\0\1\2"))),
    # A polyglot shows whole: browsers ignore what the file is besides.
    Case("a ZIP archive after the trailer", "hidden-content",
         edited(lambda animation: animation.blocks.append(b"PK\3\4\24\0\0\0"))),
    Case("PHP in a comment", "hidden-content",
         edited(before_trailer(b"\x21\xfe\x0a<?php x();\0"))),
    Case("a stray byte before the second image", "stray-data", edited(before_image(1, b"\0"))),
    Case("a stray byte before the trailer", "stray-data", edited(before_trailer(b"x"))),
    Case("reserved bits in an image descriptor", "reserved-bits",
         edited(second_image(reserved=0x18))),
    # Browsers read sizes 0 and 1 their own way and show the frame whole;
    # giflib reads them otherwise and shows other pixels.
    Case("code size 1", "code-size",
         two_frames(second=Frame(4, 4, [1 if index == 0 else 0 for index in FIRST],
                                 min_code_size=1)),
         disagrees="browsers show code size 1 as they read it; other decoders differ"),
    Case("code size 9", "code-size", two_frames(second=Frame(4, 4, SECOND, min_code_size=9))),
    Case("code size 0", "code-size", two_frames(second=Frame(4, 4, [0] * 16, min_code_size=0)),
         disagrees="browsers show code size 0 as they read it; other decoders differ"),
    Case("no colour table", "no-color-table", edited(screen_without_table)),
    Case("background index beyond the table", "background-index", two_frames(background=9)),
    Case("an image of width 0 between the frames", "empty-frame",
         Animation(4, 4, COLORS, [Frame(4, 4, FIRST), Frame(0, 4, []), Frame(4, 4, SECOND)])),
    Case("a screen of 0x0 and images of width 0", "empty-screen",
         Animation(0, 0, COLORS, [Frame(0, 4, []), Frame(0, 4, [])])),
    # The first image sizes the canvas: only frame-outside-screen.
    Case("a screen of 0x0 and images of 4x4", "frame-outside-screen",
         two_frames(width=0, height=0)),
    Case("a screen of 23171x23171", "screen-too-large", two_frames(width=23171, height=23171)),
    Case("no image", "no-image", Animation(4, 4, COLORS, []),
         # Browsers show an empty canvas of the screen's size, and ImageDecoder
         # yields no frame; desktop decoders refuse the file, and a script
         # sorting files wants to hear of a GIF with nothing to show.
         disagrees="browsers show an empty canvas"),
    Case("the second frame beyond the right edge", "frame-outside-screen",
         two_frames(second=Frame(4, 4, SECOND, left=2))),
    Case("an extension of label 0x02", "unknown-extension",
         edited(before_image(1, gif.extension(0x02, b"abc")))),
    Case("extensions in a GIF87a file", "extension-in-87a", two_frames(version=b"87a")),
    Case("a 5-byte graphic control before the first image", "gce-size",
         edited(replaced_block(2, gif.graphic_control(size=5)))),
    Case("a 3-byte graphic control before the second image", "gce-size",
         edited(second_control(gif.graphic_control(size=3)))),
    # After the last image browsers lose nothing: a warning.
    Case("a 3-byte graphic control before the trailer", "gce-size",
         edited(before_trailer(gif.graphic_control(size=3)))),
    Case("two graphic controls before the second image", "gce-duplicate",
         edited(before_image(1, gif.graphic_control()))),
    Case("a graphic control before the trailer", "gce-unused",
         edited(before_trailer(gif.graphic_control()))),
    Case("disposal 5", "disposal-reserved", two_frames(second=Frame(4, 4, SECOND, disposal=5))),
    Case("transparent index 9 of 4 colours", "transparent-index",
         two_frames(second=Frame(4, 4, SECOND, transparent=9))),
    Case("an application block of 10 bytes", "app-size",
         edited(before_image(0, gif.extension(0xFF, b"NETSCAPE2.", b"\1\0\0")))),
    Case("a loop block that starts with 2", "loop-extension",
         edited(replaced_block(1, gif.extension(0xFF, b"NETSCAPE2.0", b"\2\0\0")))),
    Case("a plain text block of 11 bytes", "plain-text-size",
         edited(before_image(1, gif.extension(0x01, b"\0" * 11, b"hi")))),
    Case("the second image's data end after 8 of 16 pixels", "lzw-short",
         edited(second_image(pixels=8))),
    Case("a bad code after 6 of 16 pixels", "lzw-bad-code",
         edited(second_image(pixels=6, bad_code=True))),
    Case("no end code", "lzw-no-end", edited(second_image(end=False))),
    Case("20 pixels for 16", "lzw-extra", edited(second_image(Frame(4, 4, SECOND + FIRST[:4])))),
    Case("a bad code after the last pixel", "lzw-extra", edited(second_image(bad_code=True))),
    Case("data after the end code", "lzw-extra", edited(second_image(tail=b"\xff\xff"))),
    # Such an index has no colour: browsers draw it black and the rest of
    # the image whole (Frame.rgba expects black there).
    Case("index 5 of 4 colours", "lzw-index",
         two_frames(second=Frame(4, 4, [5] + SECOND[1:], min_code_size=3))),
]


def wrong_pixels(shown, frame, colors):
    """How many pixels of `frame`'s own, within the canvas, the browser's
    composed frame does not show as the image's colours (a transparent
    pixel shows whatever lies under it, and is not counted)."""
    meant = frame.rgba(colors)
    wrong = 0
    for row in range(frame.height):
        for column in range(frame.width):
            x, y = frame.left + column, frame.top + row
            if x >= shown.width or y >= shown.height:
                continue
            at = (row * frame.width + column) * 4
            if meant[at + 3] == 0:
                continue
            there = (y * shown.width + x) * 4
            wrong += shown.rgba[there:there + 4] != meant[at:at + 4]
    return wrong


def damage(view, animation):
    """Why the browser does not show every frame of `animation` whole, or
    "" when it does."""
    if view.refused:
        return "<img> refuses the file"
    if view.decoder_error:
        return f"ImageDecoder refuses the file ({view.decoder_error})"
    if len(view.frames) != len(animation.frames):
        return (f"ImageDecoder yields {len(view.frames)} of {len(animation.frames)} frames"
                f" {view.frame_error}")
    for number, (shown, frame) in enumerate(zip(view.frames, animation.frames), 1):
        if not shown.complete:
            return f"frame {number} is decoded in part"
        wrong = wrong_pixels(shown, frame, animation.colors)
        if wrong:
            return f"frame {number} shows {wrong} of its pixels wrong"
    return ""


def ids_in_man_page():
    """The finding ids the man page describes."""
    ids = set()
    with open(MAN_PAGE, encoding="utf-8") as page:
        for line in page:
            found = re.match(r'\.BR ([a-z0-9\\-]+) " \((?:error|warning)', line)
            if found:
                ids.add(found[1].replace("\\-", "-"))
    return ids


class Severities(unittest.TestCase):
    pixlor = None  # set by browser.main

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory(prefix="pixlor-severity-")
        # The clean file first, then one file per case.
        animations = [two_frames()] + [case.animation for case in CASES]
        names = [f"case-{number:02}.gif" for number in range(len(animations))]
        for name, animation in zip(names, animations):
            with open(os.path.join(cls.scratch.name, name), "wb") as out:
                out.write(animation.bytes())
        run = subprocess.run([cls.pixlor, "-j"] + names, cwd=cls.scratch.name,
                             capture_output=True, text=True, check=False)
        cls.judged = [json.loads(line) for line in run.stdout.splitlines()]
        with browser.Browser(cls.scratch.name) as chromium:
            cls.views = chromium.gifs(names)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def test_the_clean_file_is_clean_and_shows_whole(self):
        # Else every error below would pass for a harness that sees nothing.
        self.assertEqual(self.judged[0]["findings"], [])
        self.assertEqual(damage(self.views[0], two_frames()), "")

    def test_errors_are_what_the_browser_cannot_show_whole(self):
        self.assertEqual(len(self.judged), 1 + len(CASES))
        for case, judged, view in zip(CASES, self.judged[1:], self.views[1:]):
            with self.subTest(case.name):
                findings = [(finding["id"], finding["severity"]) for finding in judged["findings"]]
                self.assertIn(case.finding, [found for found, _ in findings],
                              f"pixlor gives {findings}")
                errors = [found for found, level in findings if level == "error"]
                seen = damage(view, case.animation)
                if case.disagrees:
                    self.assertTrue(errors and not seen,
                                    f"no longer so: {case.disagrees}; pixlor gives {findings}, "
                                    f"the browser {seen or 'shows every frame whole'}")
                elif errors:
                    self.assertTrue(seen, f"{errors} but the browser shows every frame whole")
                else:
                    self.assertFalse(seen, f"warnings only ({findings}) but {seen}")

    def test_every_id_has_a_case(self):
        covered = {case.finding for case in CASES}
        self.assertEqual(ids_in_man_page() - NOT_FROM_A_FILE - covered, set())


if __name__ == "__main__":
    browser.main(Severities)
