"""Checks GIF files as viewers read them, as ``pixlor -j`` does.

``check`` returns a file's verdict, its blocks and its findings as a dict,
equal to what ``json.loads`` makes of the line ``pixlor -j`` prints for the
same file. ``check_many`` checks many files on several threads at once and
yields their dicts in order.

Both are pure functions of their input: nothing is kept between calls, so a
task engine (``dask.bag.map``, a process pool) may retry a call anywhere.
"""

import io
import json
import os

from . import _pixlore

__all__ = ["check", "check_many", "__version__"]

__version__ = _pixlore.version

# The name of bytes that come from no named file, as pixlor names standard
# input.
_UNNAMED = "-"


def _settings(strict, ignore, colors, brief):
    return _pixlore.Settings(colors=bool(colors))


def _path_bytes(source):
    """The path `source` as bytes, or None when it is no path."""
    if isinstance(source, (str, bytes, os.PathLike)):
        path = os.fsencode(source)
        if b"\0" in path:
            raise ValueError(
                "a path cannot hold a NUL byte (to check bytes in memory, "
                "pass a bytearray or a memoryview: bytes are a path)"
            )
        return path
    return None


def _is_buffer(source):
    try:
        memoryview(source)
    except TypeError:
        return False
    return True


def _file_name(file):
    """What a file object is called: the path it was opened by, else "-"."""
    name = getattr(file, "name", None)
    if isinstance(name, (str, bytes)):
        return os.fsdecode(name)
    return _UNNAMED


def _binary_file(source):
    if isinstance(source, io.TextIOBase):
        raise TypeError("a text file was given: open the file in binary mode ('rb')")
    return callable(getattr(source, "read", None))


def _wrong_type(source):
    return TypeError(
        "pixlore needs a path (str, bytes or os.PathLike), a bytes-like object "
        f"or a binary file object, not {type(source).__name__}"
    )


def _line(source, settings):
    path = _path_bytes(source)
    if path is not None:
        return _pixlore.line_of_path(path, settings)
    if _is_buffer(source):
        return _pixlore.line_of_buffer(source, _UNNAMED, settings)
    if _binary_file(source):
        return _pixlore.line_of_file(source, _file_name(source), settings)
    raise _wrong_type(source)


def check(source, *, strict=False, ignore=(), colors=False, brief=False):
    """Checks one GIF file and returns what ``pixlor -j`` says of it, as a dict.

    ``source`` is a path (``str``, ``bytes`` or ``os.PathLike``), a
    bytes-like object other than ``bytes`` (``bytearray``, ``memoryview``,
    ``mmap``, ...) holding the file, or a binary file object, read from its
    current position to its end. Bytes in memory and file objects without a
    name are named ``"-"`` in the dict, as standard input is.

    ``strict`` counts every warning as an error for the status and the
    verdict; ``ignore`` is an iterable of finding ids (or one string of ids
    separated by commas) left out of the findings, the counts and the status;
    ``colors`` lists each colour table's entries; ``brief`` leaves out the
    blocks.

    A file that cannot be opened is no exception: its dict has status 1 and
    a ``cannot-open`` finding, as in ``pixlor -j``. A source of another type
    raises ``TypeError``, an unknown finding id ``ValueError``; an exception
    raised by a file object's ``read`` passes through.
    """
    return json.loads(_line(source, _settings(strict, ignore, colors, brief)))


def _put(pool, source):
    path = _path_bytes(source)
    if path is not None:
        pool.put_path(path)
    elif _is_buffer(source):
        pool.put_buffer(source, _UNNAMED)
    elif _binary_file(source):
        # Worker threads cannot call Python, so the file is read here, whole.
        pool.put_buffer(source.read(), _file_name(source))
    else:
        raise _wrong_type(source)


def _default_jobs():
    return len(os.sched_getaffinity(0))


def _jobs(jobs):
    if jobs is None:
        return _default_jobs()
    if isinstance(jobs, bool) or not isinstance(jobs, int):
        raise TypeError(f"jobs must be an int or None, not {type(jobs).__name__}")
    if jobs < 1:
        raise ValueError(f"jobs must be at least 1, not {jobs}")
    return jobs


def _lines(sources, jobs, settings):
    """The JSON lines of `sources`, in order, made on `jobs` threads."""
    if jobs == 1:
        return (_line(source, settings) for source in sources)
    return _pooled(iter(sources), jobs, settings)


def _pooled(sources, jobs, settings):
    pool = _pixlore.Pool(jobs, settings)
    # Enough files ahead to keep every thread busy while dicts are made.
    ahead = 4 * jobs
    for source in sources:
        _put(pool, source)
        if len(pool) >= ahead:
            yield pool.take()
    while len(pool) > 0:
        yield pool.take()


def check_many(sources, jobs=None, *, strict=False, ignore=(), colors=False, brief=False):
    """Checks each of ``sources`` as ``check`` does and yields the dicts in order.

    Up to ``jobs`` files (default: the processors this process may run on)
    are checked at once, on threads that walk the files without the GIL;
    ``jobs=1`` checks them one after the other in the calling thread. The
    sources are taken from the iterable as the work goes, a few ahead of the
    dict last yielded, so that a long listing (``os.scandir``, a generator)
    is never held whole. The keywords are ``check``'s. File objects are
    read whole before they are checked.

    Bad arguments raise at once; a source of the wrong type raises
    ``TypeError`` when its turn comes, after the dicts of the sources before
    it.
    """
    lines = _lines(sources, _jobs(jobs), _settings(strict, ignore, colors, brief))
    return map(json.loads, lines)
