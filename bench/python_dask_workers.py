#!/usr/bin/python3
"""Files per second of pixlore.check mapped with dask.bag over many small
files, on a local Dask cluster of 1, 2 and 4 single-threaded workers (each
a process talking TCP to the scheduler, as across hosts), beside pixlor -j
--jobs=N on the same files. Run it on the module and the program as built:

    PYTHONPATH=build/python /usr/bin/python3 bench/python_dask_workers.py build/pixlor
"""

import argparse
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

here = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(here.parent / "tests" / "python"))
sys.path.insert(0, str(here))
import dask_cluster  # noqa: E402
from python_check_many import KINDS  # noqa: E402

import dask.bag  # noqa: E402
import distributed  # noqa: E402

import pixlore  # noqa: E402


def verdicts(client, paths, partitions):
    checked = dask.bag.from_sequence(paths, npartitions=partitions).map(pixlore.check)
    return client.compute(checked.pluck("verdict").frequencies()).result()


def dask_rate(folder, paths, workers, rounds):
    with dask_cluster.Cluster(folder, workers, threads=1):
        with distributed.Client(scheduler_file=str(folder / "scheduler.json")) as client:
            client.wait_for_workers(workers, timeout=dask_cluster.START_TIMEOUT)
            # Tasks of some thousand files each keep Dask's own cost per
            # task (about a millisecond) small beside the checks.
            partitions = 4 * workers
            verdicts(client, paths, partitions)
            times = []
            for _ in range(rounds):
                started = time.perf_counter()
                verdicts(client, paths, partitions)
                times.append(time.perf_counter() - started)
    return len(paths) / statistics.median(times)


def program_rate(pixlor, list_file, jobs, rounds, count):
    command = [pixlor, "-j", f"--jobs={jobs}", f"--files0-from={list_file}"]
    times = []
    for _ in range(rounds + 1):
        started = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, check=False)
        times.append(time.perf_counter() - started)
    return count / statistics.median(times[1:])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("pixlor", help="the program, for pixlor -j --jobs=N")
    parser.add_argument("--files", type=int, default=20_000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--kind", choices=sorted(KINDS), default="thumbnail")
    arguments = parser.parse_args()
    data = KINDS[arguments.kind]()
    with tempfile.TemporaryDirectory() as scratch:
        folder = pathlib.Path(scratch)
        paths = []
        for number in range(arguments.files):
            path = folder / f"{number:06}.gif"
            path.write_bytes(data)
            paths.append(str(path))
        list_file = folder / "files0"
        list_file.write_bytes(b"".join(os.fsencode(path) + b"\0" for path in paths))
        print(f"{arguments.files} files of {len(data)} bytes ({arguments.kind}), "
              f"median of {arguments.rounds} rounds")
        print(f"{'N':>2} {'Dask workers, files/s':>22} {'pixlor -j --jobs=N, files/s':>28}")
        for count in (1, 2, 4):
            cluster_folder = folder / f"cluster-{count}"
            cluster_folder.mkdir()
            dask = dask_rate(cluster_folder, paths, count, arguments.rounds)
            program = program_rate(arguments.pixlor, list_file, count, arguments.rounds,
                                   len(paths))
            print(f"{count:2} {dask:22.0f} {program:28.0f}")


if __name__ == "__main__":
    main()
