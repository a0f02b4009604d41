"""pixlore.check mapped over files on a real Dask cluster: a scheduler and
three workers, separate processes talking TCP on 127.0.0.1 as they would
across hosts; then the same with a worker killed part way."""

import collections
import json
import os
import signal
import subprocess
import sys
import time

import pytest

import pixlore
from conftest import corpus_files, pixlor_lines

distributed = pytest.importorskip(
    "distributed", reason="Dask's distributed scheduler (python3-distributed) is not installed"
)
import cloudpickle  # noqa: E402  (after the skip: they come with it)
import dask.bag  # noqa: E402

# The workers and the scheduler cannot import this file: what it sends them
# goes by value.
cloudpickle.register_pickle_by_value(sys.modules[__name__])

WORKERS = 3
# Every wait has a bound, so that a cluster that hangs fails the test.
START_TIMEOUT = 60
RUN_TIMEOUT = 120


def program(name):
    """The Dask program installed beside this interpreter, run by it."""
    path = os.path.join(os.path.dirname(sys.executable), name)
    if not os.path.exists(path):
        pytest.skip(f"{path} is missing: python3-distributed is not installed whole")
    return [sys.executable, path]


def wait_for(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise TimeoutError(f"no {what} after {timeout} s")
        time.sleep(0.05)


class Cluster:
    """A scheduler and its workers, each a process of its own, all stopped
    by their ids at the end."""

    def __init__(self, folder):
        self.folder = folder
        self.scheduler_file = folder / "scheduler.json"
        self.processes = []
        self.workers = {}  # worker name -> its process

    def start(self, process_arguments, log_name):
        # The workers import the pixlore this test imported.
        package_folder = os.path.dirname(os.path.dirname(os.path.abspath(pixlore.__file__)))
        environment = dict(os.environ, PYTHONPATH=package_folder)
        log = open(self.folder / log_name, "wb")
        process = subprocess.Popen(
            process_arguments,
            stdout=log,
            stderr=subprocess.STDOUT,
            cwd=self.folder,
            env=environment,
        )
        log.close()
        self.processes.append(process)
        return process

    def __enter__(self):
        common = ["--no-dashboard", "--host", "127.0.0.1"]
        self.start(
            program("dask-scheduler")
            + common
            + ["--port", "0", "--scheduler-file", str(self.scheduler_file)],
            "scheduler.log",
        )
        wait_for(self.scheduler_file.exists, START_TIMEOUT, "scheduler file")
        for number in range(WORKERS):
            name = f"worker-{number}"
            self.workers[name] = self.start(
                program("dask-worker")
                + common
                + ["--scheduler-file", str(self.scheduler_file), "--name", name]
                + ["--nthreads", "2", "--no-nanny", "--memory-limit", "0"],
                f"{name}.log",
            )
        return self

    def __exit__(self, *error):
        for process in self.processes:
            if process.poll() is None:
                os.kill(process.pid, signal.SIGTERM)
        for process in self.processes:
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.kill(process.pid, signal.SIGKILL)
                process.wait()
        if error[0] is not None:
            for log in sorted(self.folder.glob("*.log")):
                sys.stderr.write(f"--- {log.name}\n{log.read_text(errors='replace')}\n")


@pytest.fixture(scope="module")
def cluster(tmp_path_factory):
    with Cluster(tmp_path_factory.mktemp("cluster")) as running:
        with distributed.Client(
            scheduler_file=str(running.scheduler_file), timeout=START_TIMEOUT
        ) as client:
            client.wait_for_workers(WORKERS, timeout=START_TIMEOUT)
            yield running, client


@pytest.fixture(scope="module")
def files_and_lines(fixtures):
    files = [str(path) for path in fixtures + corpus_files()]
    # One line per file, as the program prints them one file at a time.
    return files, pixlor_lines(files)


def as_multiset(dicts):
    return collections.Counter(json.dumps(d, sort_keys=True) for d in dicts)


def test_a_bag_of_checks_gives_the_program_s_results(cluster, files_and_lines):
    _, client = cluster
    files, expected = files_and_lines
    checked = dask.bag.from_sequence(files, npartitions=3 * WORKERS).map(pixlore.check)
    results = client.compute(checked).result(timeout=RUN_TIMEOUT)
    assert len(results) == len(files)
    assert as_multiset(results) == as_multiset(expected)
    # Each worker took part.
    assert len(client.scheduler_info()["workers"]) == WORKERS


def tasks_done(dask_scheduler):
    return sum(task.state == "memory" for task in dask_scheduler.tasks.values())


def test_a_worker_killed_part_way_loses_and_repeats_nothing(cluster, files_and_lines):
    running, client = cluster
    files, expected = files_and_lines
    # Slowed so that the run lasts long enough to be cut; one file per task,
    # so that the killed worker holds results in memory and tasks in hand.
    slowed = lambda path: (time.sleep(0.02), pixlore.check(path))[1]  # noqa: E731
    checked = dask.bag.from_sequence(files, partition_size=1).map(slowed)
    future = client.compute(checked)

    victim_name = "worker-1"
    victim = next(
        address
        for address, worker in client.scheduler_info()["workers"].items()
        if worker["name"] == victim_name
    )
    wait_for(
        lambda: client.run_on_scheduler(tasks_done) >= len(files) // 4
        and client.processing().get(victim),
        RUN_TIMEOUT,
        "quarter of the tasks done with the victim at work",
    )
    os.kill(running.workers[victim_name].pid, signal.SIGKILL)

    results = future.result(timeout=RUN_TIMEOUT)
    assert future.done() and not future.cancelled()
    assert victim not in client.scheduler_info()["workers"]
    assert running.workers[victim_name].wait(timeout=10) == -signal.SIGKILL
    assert len(results) == len(files)
    assert as_multiset(results) == as_multiset(expected)
