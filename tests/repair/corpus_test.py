"""pixlor --fix over every file of a corpus of real GIFs.

Each file's copy must check as its status says (status 0: no error under
-c), --fix of the copy must change no byte, and every frame --frames draws
of the file must be drawn the same, PNG byte for PNG byte, from the copy.
Prints the counts; fails on any copy that breaks one of these. Skipped
(77) when the corpus is absent.

Usage: corpus_test.py PIXLOR CORPUS_DIR
"""

import collections
import concurrent.futures
import os
import subprocess
import sys
import tempfile


def run(*arguments):
    return subprocess.run(arguments, capture_output=True, timeout=120)


def frame_pictures(directory):
    """The frames' PNG files of a --frames directory, by name (the damage
    maps left out)."""
    if not os.path.isdir(directory):
        return {}
    return {name: os.path.join(directory, name) for name in os.listdir(directory)
            if name.endswith(".png") and not name.endswith("-damage.png")}


def same_bytes(a, b):
    with open(a, "rb") as first, open(b, "rb") as second:
        return first.read() == second.read()


def judge(pixlor, path):
    """What became of one file: its outcome and the faults of its copy."""
    faults = []
    with tempfile.TemporaryDirectory() as scratch:
        base = os.path.basename(path)
        # The copy under the file's own name, so that --frames names the
        # pictures of both alike.
        os.mkdir(os.path.join(scratch, "copy"))
        copy = os.path.join(scratch, "copy", base)
        fixed = run(pixlor, "--fix=" + copy, path)
        lines = fixed.stdout.decode("utf-8", "replace").splitlines()
        changes = sum(": fixed: " in line for line in lines)
        if fixed.returncode not in (0, 4):
            if os.path.exists(copy):
                faults.append("a copy was left with status %d" % fixed.returncode)
            return "refused (status %d)" % fixed.returncode, faults
        outcome = "left with an error (status 4)" if fixed.returncode == 4 else (
            "mended clean" if changes else "nothing to mend")
        checked = run(pixlor, "-c", copy)
        if fixed.returncode == 0 and checked.returncode != 0:
            faults.append("copy checks with status %d" % checked.returncode)
        again = os.path.join(scratch, "again.gif")
        run(pixlor, "--fix=" + again, copy)
        if not os.path.exists(again) or not same_bytes(copy, again):
            faults.append("--fix of the copy changes it")
        shown = os.path.join(scratch, "shown")
        run(pixlor, "--frames=" + shown, path)
        drawn = os.path.join(scratch, "drawn")
        run(pixlor, "--frames=" + drawn, copy)
        copy_frames = frame_pictures(drawn)
        differing = [name for name, picture in sorted(frame_pictures(shown).items())
                     if name not in copy_frames or not same_bytes(picture, copy_frames[name])]
        if differing:
            faults.append("frames differ: " + ", ".join(differing[:5]))
        return outcome, faults


def main():
    pixlor, corpus = sys.argv[1], sys.argv[2]
    if not os.path.isdir(corpus):
        print("no corpus at " + corpus)
        return 77
    paths = sorted(os.path.join(root, name) for root, _, names in os.walk(corpus)
                   for name in names if not name.endswith(".md"))
    outcomes = collections.Counter()
    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
        for path, (outcome, faults) in zip(paths, pool.map(lambda p: judge(pixlor, p), paths)):
            outcomes[outcome] += 1
            failed.extend("%s: %s" % (path, fault) for fault in faults)
    print("%d files" % len(paths))
    for outcome, count in sorted(outcomes.items()):
        print("  %5d %s" % (count, outcome))
    print("  %5d copies at fault" % len(failed))
    for line in failed:
        print(line)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
