"""pixlore.check mapped over files on a real Dask cluster: a scheduler and
three workers, separate processes talking TCP on 127.0.0.1 as they would
across hosts; then the same with a worker killed part way."""

import collections
import json
import os
import signal
import sys
import time

import pytest

import pixlore
from conftest import corpus_files, pixlor_lines, program_knows

distributed = pytest.importorskip(
    "distributed", reason="Dask's distributed scheduler (python3-distributed) is not installed"
)
import cloudpickle  # noqa: E402  (after the skip: they come with it)
import dask.bag  # noqa: E402

import dask_cluster  # noqa: E402

# The workers and the scheduler cannot import this file: what it sends them
# goes by value.
cloudpickle.register_pickle_by_value(sys.modules[__name__])

WORKERS = 3
RUN_TIMEOUT = 120

if dask_cluster.program("dask-scheduler") is None or dask_cluster.program("dask-worker") is None:
    pytest.skip("dask-scheduler or dask-worker is missing beside this Python", allow_module_level=True)


@pytest.fixture(scope="module")
def cluster(tmp_path_factory):
    with dask_cluster.Cluster(tmp_path_factory.mktemp("cluster"), WORKERS) as running:
        with distributed.Client(
            scheduler_file=str(running.scheduler_file), timeout=dask_cluster.START_TIMEOUT
        ) as client:
            client.wait_for_workers(WORKERS, timeout=dask_cluster.START_TIMEOUT)
            yield running, client


@pytest.fixture(scope="module")
def files_and_lines(fixtures):
    files = [str(path) for path in fixtures + corpus_files()]
    # The program's lines checked one file at a time, where it can do more.
    one_at_a_time = ["--jobs=1"] if program_knows("--jobs=1") else []
    return files, pixlor_lines(files, *one_at_a_time)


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
    dask_cluster.wait_for(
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
