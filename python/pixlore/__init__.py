"""Checks GIF files as viewers read them, as ``pixlor -j`` does.

``check`` returns a file's verdict, its blocks and its findings as a dict,
equal to what ``json.loads`` makes of the line ``pixlor -j`` prints for the
same file. ``check_many`` checks many files on several threads at once and
yields their dicts in order.

Both are pure functions of their input: nothing is kept between calls, so a
task engine (``dask.bag.map``, a process pool) may retry a call anywhere.
"""

import collections
import os

from . import _pixlore

__all__ = ["check", "check_many", "__version__"]

__version__ = _pixlore.version


def _ids(ids, keyword):
    """`ids` as the library takes them: separated by commas."""
    if isinstance(ids, str):
        return ids
    listed = list(ids)
    for finding_id in listed:
        if not isinstance(finding_id, str):
            raise TypeError(f"{keyword} holds finding ids (str), not {type(finding_id).__name__}")
    return ",".join(listed)


def _limit(value, keyword):
    """A limit as the library takes it: 0 for None."""
    if value is None:
        return 0
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{keyword} must be an int or None, not {type(value).__name__}")
    if value < 1 or value >= 1 << 64:
        raise ValueError(f"{keyword} must be from 1 to 2**64 - 1, not {value}")
    return value


def _settings(strict, ignore, colors, brief, error=(), max_pixels=None, max_frames=None,
              max_bytes=None):
    return _pixlore.Settings(
        strict=bool(strict),
        ignore=_ids(ignore, "ignore"),
        error=_ids(error, "error"),
        colors=bool(colors),
        brief=bool(brief),
        max_pixels=_limit(max_pixels, "max_pixels"),
        max_frames=_limit(max_frames, "max_frames"),
        max_bytes=_limit(max_bytes, "max_bytes"),
    )


def check(source, *, strict=False, ignore=(), error=(), colors=False, brief=False,
          max_pixels=None, max_frames=None, max_bytes=None):
    """Checks one GIF file and returns what ``pixlor -j`` says of it, as a dict.

    ``source`` is a path (``str`` or ``os.PathLike``), the file's contents
    (``bytes``, ``bytearray``, ``memoryview``, ``mmap``, any bytes-like
    object), or a binary file object, read in pieces from its current
    position to its end. Contents and file objects without a name are named
    ``"-"`` in the dict, as standard input is. (``bytes`` were a path up to
    1.2.0-1: an upload's body is ``bytes``, and must never name a file of
    the server.)

    ``strict`` counts every warning as an error for the status and the
    verdict; ``ignore`` is an iterable of finding ids (or one string of ids
    separated by commas) left out of the findings, the counts and the status;
    ``error`` ids whose warnings count as errors (``pixlor --error``);
    ``colors`` lists each colour table's entries; ``brief`` leaves out the
    blocks.

    ``max_pixels`` (of the canvas or any image), ``max_frames`` (images) and
    ``max_bytes`` are limits (``None``: none): past one the dict has the
    error ``over-limit``, status 4, and nothing more of the file is read, so
    that a file object is read no further than one byte past ``max_bytes``.

    A file that cannot be opened is no exception: its dict has status 1 and
    a ``cannot-open`` finding, as in ``pixlor -j``. A source of another type
    raises ``TypeError``, a path holding a NUL byte or an unknown finding id
    ``ValueError``; an exception raised by a file object's ``read`` passes
    through.
    """
    return _pixlore.check(
        source, _settings(strict, ignore, colors, brief, error, max_pixels, max_frames, max_bytes)
    )


def _jobs(jobs):
    if jobs is None:
        return len(os.sched_getaffinity(0))
    if isinstance(jobs, bool) or not isinstance(jobs, int):
        raise TypeError(f"jobs must be an int or None, not {type(jobs).__name__}")
    if jobs < 1:
        raise ValueError(f"jobs must be at least 1, not {jobs}")
    return jobs


def check_many(sources, jobs=None, *, strict=False, ignore=(), error=(), colors=False,
               brief=False, max_pixels=None, max_frames=None, max_bytes=None):
    """Checks each of ``sources`` as ``check`` does and yields the dicts in order.

    Up to ``jobs`` files (default: the processors this process may run on)
    are checked at once, on threads that walk the files without the GIL;
    ``jobs=1`` checks them one after the other in the calling thread. The
    sources are taken from the iterable as the work goes, a few ahead of the
    dict last yielded, so that a long listing (``os.scandir``, a generator)
    is never held whole. The keywords are ``check``'s. With more than one
    job, a file object is read in pieces, to its end or one byte past
    ``max_bytes``, when its turn comes to be taken.

    Bad arguments raise at once. A source that fails (of the wrong type, or
    a file object whose ``read`` raises) raises after the dicts of the
    sources before it, and ends the iteration. Threads may share the
    iterator: each dict goes to one of them, in order.
    """
    settings = _settings(strict, ignore, colors, brief, error, max_pixels, max_frames, max_bytes)
    return _checks(sources, _jobs(jobs), settings)


def _checks(sources, jobs, settings, lines=False):
    """check_many's iterator; with ``lines``, of the JSON lines as text."""
    taken = _pixlore.Sources(sources, settings, lines)
    return _pixlore.CheckRun(taken, None if jobs == 1 else _checked_batches(taken, jobs))


def _checked_batches(sources, jobs):
    """The batches of files ``sources`` gives, checked on ``jobs`` threads,
    in order. The batches not yet given hold at most 64 files per thread:
    memory stays bounded whatever the number of sources, and the threads
    have work while the dicts of the files before are made."""
    ahead = 64 * jobs
    window = collections.deque()  # the batches put, oldest first
    files = 0  # in the window
    spares = []  # batches spent, to fill again
    threads = _pixlore.CheckThreads(jobs)
    try:
        while True:
            if files <= ahead // 2:
                for batch in sources.take(ahead - files, jobs, spares):
                    threads.put(batch)
                    window.append(batch)
                    files += len(batch)
            if not window:
                return
            batch = window.popleft()
            threads.wait(batch)
            files -= len(batch)
            yield batch
            # Asked for the next batch: this one is spent.
            spares.append(batch)
    finally:
        threads.stop()
