#!/usr/bin/python3
"""pixlore.check_many over many small files: files per second with one job
and with several, measured in interleaved rounds, and the median of the
rounds' ratios. Run it on the module as built, pinned to the cores to use:

    PYTHONPATH=build/python taskset -c 0-7 /usr/bin/python3 bench/python_check_many.py

The files are written once into a temporary folder (in the page cache
after the first round, as a folder being sorted usually is).
"""

import argparse
import os
import pathlib
import statistics
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "python"))
import gif_bytes  # noqa: E402

import pixlore  # noqa: E402

# The kinds of small file: an icon, an animated thumbnail, and a 5 KB
# animation of 9 frames (20 blocks, as many as bench/run.sh's 5 KB files).
KINDS = {
    "icon": lambda: gif_bytes.gif([gif_bytes.image(16, 16)], 16, 16),
    "thumbnail": lambda: gif_bytes.animation(4, 48, 48),
    "animation": lambda: gif_bytes.animation(9, 30, 30),
}


def timed_run(paths, jobs):
    """Seconds the run took, and the CPU seconds of the calling thread,
    which makes the dicts."""
    started = time.perf_counter()
    started_cpu = time.thread_time()
    count = sum(1 for _ in pixlore.check_many(paths, jobs=jobs))
    elapsed = time.perf_counter() - started
    assert count == len(paths)
    return elapsed, time.thread_time() - started_cpu


def measure(paths, jobs, rounds):
    """The timed runs with one job and with `jobs`, round by round, the
    order of the two swapped each round."""
    timed_run(paths, 1)
    timed_run(paths, jobs)
    single, several = [], []
    for number in range(rounds):
        if number % 2 == 0:
            single.append(timed_run(paths, 1))
            several.append(timed_run(paths, jobs))
        else:
            several.append(timed_run(paths, jobs))
            single.append(timed_run(paths, 1))
    return single, several


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--files", type=int, default=10_000)
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--kind", choices=sorted(KINDS), action="append")
    arguments = parser.parse_args()
    print(f"{arguments.files} files, check_many(jobs=1) against jobs={arguments.jobs}, "
          f"{arguments.rounds} rounds, on {len(os.sched_getaffinity(0))} cores")
    print(f"{'kind':10} {'bytes':>6} {'files/s, 1 job':>15} {'files/s, N jobs':>16} {'ratio':>6} "
          f"{'caller µs/file':>14}")
    with tempfile.TemporaryDirectory() as folder:
        for kind in arguments.kind or sorted(KINDS):
            data = KINDS[kind]()
            paths = []
            for number in range(arguments.files):
                path = os.path.join(folder, f"{kind}-{number:06}.gif")
                with open(path, "wb") as file:
                    file.write(data)
                paths.append(path)
            single, several = measure(paths, arguments.jobs, arguments.rounds)
            ratio = statistics.median(one[0] / many[0] for one, many in zip(single, several))
            caller = statistics.median(many[1] for many in several) / arguments.files
            print(f"{kind:10} {len(data):6} "
                  f"{arguments.files / statistics.median(one[0] for one in single):15.0f} "
                  f"{arguments.files / statistics.median(many[0] for many in several):16.0f} "
                  f"{ratio:6.2f} {caller * 1e6:12.1f}")


if __name__ == "__main__":
    main()
