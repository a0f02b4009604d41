"""A Dask cluster on this host: a scheduler and its workers, each a process
of its own talking TCP on 127.0.0.1, as they would across hosts. Used by
the cluster test and the benchmark of workers."""

import os
import signal
import subprocess
import sys
import time

import pixlore

# Every wait has a bound, so that a cluster that hangs fails.
START_TIMEOUT = 60


def program(name):
    """The Dask program installed beside this interpreter, run by it; None
    when it is missing."""
    path = os.path.join(os.path.dirname(sys.executable), name)
    return [sys.executable, path] if os.path.exists(path) else None


def wait_for(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise TimeoutError(f"no {what} after {timeout} s")
        time.sleep(0.05)


class Cluster:
    """A scheduler and `workers` workers of `threads` threads each, started
    on entering and all stopped by their process ids on leaving. Their
    output goes to logs in `folder`, shown when the block raised."""

    def __init__(self, folder, workers, threads=2):
        self.folder = folder
        self.worker_count = workers
        self.threads = threads
        self.scheduler_file = folder / "scheduler.json"
        self.processes = []
        self.workers = {}  # worker name -> its process

    def start(self, process_arguments, log_name):
        # The workers import the pixlore this process imported.
        package_folder = os.path.dirname(os.path.dirname(os.path.abspath(pixlore.__file__)))
        environment = dict(os.environ, PYTHONPATH=package_folder)
        with open(self.folder / log_name, "wb") as log:
            process = subprocess.Popen(
                process_arguments,
                stdout=log,
                stderr=subprocess.STDOUT,
                cwd=self.folder,
                env=environment,
            )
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
        for number in range(self.worker_count):
            name = f"worker-{number}"
            self.workers[name] = self.start(
                program("dask-worker")
                + common
                + ["--scheduler-file", str(self.scheduler_file), "--name", name]
                + ["--nthreads", str(self.threads), "--no-nanny", "--memory-limit", "0"],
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
