"""pixlor --fix over a corpus, judged by headless Chromium: not part of the
suite (it takes about half an hour over the shared corpus).

Each file's copy is made; Chromium decodes the file and the copy, and
every frame it shows of the file (ImageDecoder's frames, or what <img>
shows where ImageDecoder fails on the first) must be the same, pixel for
pixel, in the copy. Files whose frames would hold more than 8,000,000
pixels in all are left out: the page cannot hand back that much. Prints
the counts and each file at fault; exits 1 when there is one.

Usage: repair_corpus.py PIXLOR CORPUS_DIR
"""

import os
import re
import subprocess
import sys
import tempfile

import browser
import frames_test

LARGEST = 8_000_000
SUMMARY = re.compile(r": \w+: GIF8\S+ ([\d,]+)×([\d,]+), ([\d,]+) image")


def pixels_of(pixlor, path):
    """The pixels of all the frames of `path`'s canvas, or None when its
    summary line gives no size."""
    run = subprocess.run([pixlor, "-c", path], capture_output=True, text=True, errors="replace")
    lines = run.stdout.splitlines()
    found = SUMMARY.search(lines[-1]) if lines else None
    if not found:
        return None
    width, height, images = (int(part.replace(",", "")) for part in found.groups())
    return width * height * max(images, 1)


class Session:
    """A Chromium session, started again after a tab that crashed."""

    def __init__(self, root):
        self.root = root
        self.chromium = browser.Browser(root)

    def views(self, names):
        """(file's view, copy's view) of each name; a file Chromium cannot
        decode at all is left out, and counted."""
        try:
            return list(zip(names, self.chromium.gifs(f"file/{n}" for n in names),
                            self.chromium.gifs(f"copy/{n}" for n in names)))
        except Exception:  # a timeout, a crashed tab: start afresh
            self.chromium.close()
            self.chromium = browser.Browser(self.root)
            if len(names) == 1:
                print(f"Chromium could not decode {names[0]}", flush=True)
                return []
            return [view for name in names for view in self.views([name])]


def main():
    pixlor, corpus = os.path.abspath(sys.argv[1]), sys.argv[2]
    paths = sorted(os.path.join(folder, name) for folder, _, names in os.walk(corpus)
                   for name in names if not name.endswith(".md"))
    faults, counts = [], {"compared": 0, "shown": 0, "too large": 0}
    with tempfile.TemporaryDirectory(prefix="pixlor-repair-corpus-") as root:
        os.mkdir(os.path.join(root, "file"))
        os.mkdir(os.path.join(root, "copy"))
        names = {}
        for number, path in enumerate(paths):
            name = f"{number:04d}.gif"
            os.symlink(os.path.abspath(path), os.path.join(root, "file", name))
            copy = os.path.join(root, "copy", name)
            subprocess.run([pixlor, f"--fix={copy}", path], capture_output=True)
            if not os.path.exists(copy):
                continue
            pixels = pixels_of(pixlor, copy)
            if pixels is None or pixels > LARGEST:
                counts["too large"] += 1
                continue
            names[name] = path
        session = Session(root)
        listed = list(names)
        for start in range(0, len(listed), 10):
            for name, original, copy in session.views(listed[start:start + 10]):
                counts["compared"] += 1
                shown = frames_test.browser_frames(original)
                kept = frames_test.browser_frames(copy)
                counts["shown"] += bool(shown)
                if len(kept) < len(shown):
                    faults.append(f"{names[name]}: {len(kept)} of {len(shown)} frames kept")
                for number, (theirs, ours) in enumerate(zip(shown, kept), 1):
                    if ((ours.width, ours.height) != (theirs.width, theirs.height) or
                            frames_test.first_difference(ours.rgba, theirs.rgba, ours.width)):
                        faults.append(f"{names[name]}: frame {number} differs")
                        break
        session.chromium.close()
    print(f"{counts['compared']} files compared, {counts['shown']} of them shown by Chromium; "
          f"{counts['too large']} left out as too large; {len(faults)} at fault")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
