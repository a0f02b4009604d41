"""pixlore.check and check_many against pixlor -j, on each kind of source."""

import array
import ast
import faulthandler
import inspect
import io
import json
import mmap
import os
import importlib.util
import pathlib
import re
import subprocess
import sys
import threading
import time

import pytest

import pixlore
import gif_bytes
from conftest import corpus_files, pixlor_lines, pixlor_program, program_knows


def as_unnamed(expected):
    """What the dict of the same bytes says when they come from memory."""
    return dict(expected, file="-")


@pytest.fixture(scope="module")
def files_and_lines(fixtures):
    files = fixtures + corpus_files()
    return files, pixlor_lines(files)


def test_paths_give_the_program_s_dicts(files_and_lines):
    files, expected = files_and_lines
    assert [pixlore.check(path) for path in files] == expected
    assert list(pixlore.check_many(files, jobs=1)) == expected
    assert list(pixlore.check_many(files, jobs=8)) == expected


def test_bytes_in_memory_give_the_program_s_dicts(files_and_lines):
    files, expected = files_and_lines
    contents = [bytearray(path.read_bytes()) for path in files]
    unnamed = [as_unnamed(line) for line in expected]
    assert [pixlore.check(data) for data in contents] == unnamed
    assert list(pixlore.check_many(map(memoryview, contents), jobs=8)) == unnamed


def test_file_objects_give_the_program_s_dicts(files_and_lines):
    files, expected = files_and_lines
    for path, line in zip(files, expected):
        with open(path, "rb") as file:
            assert pixlore.check(file) == line
    many = list(pixlore.check_many((open(path, "rb") for path in files), jobs=8))
    assert many == expected


@pytest.mark.parametrize("option", ["-d", "-h", "-p"])
def test_colors_are_listed_as_with_a_colour_option(files_and_lines, option):
    files = files_and_lines[0]
    expected = pixlor_lines(files, option)
    assert [pixlore.check(path, colors=True) for path in files] == expected
    assert list(pixlore.check_many(files, jobs=4, colors=True)) == expected


@pytest.mark.parametrize(
    "keywords, options",
    [
        ({"strict": True}, ["--strict"]),
        ({"ignore": ["lzw-short", "trailing-data"]}, ["--ignore=lzw-short,trailing-data"]),
        ({"ignore": "lzw-short,no-trailer"}, ["--ignore=lzw-short,no-trailer"]),
        ({"brief": True, "colors": True}, ["--brief", "-d"]),
        ({"error": ["lzw-extra", "trailing-data"]}, ["--error=lzw-extra,trailing-data"]),
        ({"error": "no-trailer"}, ["--error=no-trailer"]),
        ({"max_pixels": 40, "max_frames": 2}, ["--max-pixels=40", "--max-frames=2"]),
    ],
)
def test_options_are_the_program_s(files_and_lines, keywords, options):
    if not all(program_knows(option.split("=")[0] + "=lzw-short" if "=" in option else option)
               for option in options):
        pytest.skip(f"this pixlor has no {' '.join(options)}")
    files = files_and_lines[0]
    expected = pixlor_lines(files, *options)
    assert [pixlore.check(path, **keywords) for path in files] == expected
    assert list(pixlore.check_many(files, jobs=3, **keywords)) == expected


def test_a_byte_limit_is_the_program_s(fixtures):
    expected = pixlor_lines(fixtures, "--max-bytes=100")
    assert [pixlore.check(path, max_bytes=100) for path in fixtures] == expected
    assert list(pixlore.check_many(fixtures, jobs=3, max_bytes=100)) == expected


@pytest.mark.parametrize(
    "ignore, error, words",
    [
        ("no-such-id", ValueError, 'no finding has the id "no-such-id"'),
        (["lzw-short", "no-such-id"], ValueError, 'the id "no-such-id"'),
        ("lzw-short,,no-trailer", ValueError, 'the id ""'),
        ([3], TypeError, "not int"),
    ],
)
def test_unknown_or_bad_ids_raise(animation, ignore, error, words):
    for keyword in ("ignore", "error"):
        with pytest.raises(error, match=words):
            pixlore.check(animation[0], **{keyword: ignore})
        with pytest.raises(error, match=words):
            pixlore.check_many([animation[0]], **{keyword: ignore})


@pytest.mark.parametrize(
    "keyword, value, error",
    [
        ("max_bytes", 0, ValueError),
        ("max_pixels", -1, ValueError),
        ("max_frames", 1 << 64, ValueError),
        ("max_bytes", 10.0, TypeError),
        ("max_pixels", True, TypeError),
        ("max_frames", "2", TypeError),
    ],
)
def test_bad_limits_raise(animation, keyword, value, error):
    with pytest.raises(error, match=keyword):
        pixlore.check(animation[0], **{keyword: value})
    with pytest.raises(error, match=keyword):
        pixlore.check_many([animation[0]], **{keyword: value})


def test_an_upload_s_body_is_its_contents_never_a_path(tmp_path):
    """A service hands check() the request's body, bytes: a body that spells
    the path of a good GIF of the server must not be judged by that file."""
    good = tmp_path / "good.gif"
    good.write_bytes(gif_bytes.gif([gif_bytes.image(8, 8)]))
    assert pixlore.check(str(good))["verdict"] == "ok"
    for body in (str(good).encode(), os.fsencode(good), b""):
        checked = pixlore.check(body)
        assert checked["file"] == "-"
        assert checked["verdict"] == "rejected"
        assert [f["id"] for f in checked["findings"]] == ["not-gif"]
        assert checked["bytes"] == len(body)
        assert [line["findings"] for line in pixlore.check_many([body], jobs=2)] == [
            checked["findings"]
        ]


class EndlessUpload(io.RawIOBase):
    """A client that sends a GIF's start and then never stops."""

    def __init__(self, start):
        self.start = start
        self.given = 0

    def readable(self):
        return True

    def readinto(self, buffer):
        for at in range(len(buffer)):
            buffer[at] = self.start[self.given] if self.given < len(self.start) else 0x7F
            self.given += 1
        return len(buffer)


@pytest.mark.parametrize("jobs", [1, 2])
def test_a_file_object_is_read_no_further_than_max_bytes(tmp_path, jobs):
    start = gif_bytes.gif([gif_bytes.comment(b"")], trailer=b"")[:-1]  # inside a comment
    cut = tmp_path / "cut.gif"
    cut.write_bytes(start + b"\x7f" * (1001 - len(start)))
    expected = as_unnamed(pixlor_lines([cut], "--max-bytes=1000")[0])
    assert [f["id"] for f in expected["findings"]] == ["over-limit"]
    upload = EndlessUpload(start)
    got = list(pixlore.check_many([upload], jobs=jobs, max_bytes=1000))
    assert got == [expected]
    assert upload.given == 1001
    upload = EndlessUpload(start)
    assert pixlore.check(upload, max_bytes=1000) == expected
    assert upload.given == 1001


@pytest.mark.parametrize(
    "keywords, offset",
    [
        ({"max_pixels": 1_000_000}, 6),
        ({"max_pixels": 20000 * 20000 - 1}, 6),
        ({"max_frames": 1}, 25 + 15),
    ],
)
def test_a_limit_passed_is_over_limit_and_flags_the_file(keywords, offset):
    # A 20,000 x 20,000 canvas (400,000,000 pixels) holding two small images.
    bomb = gif_bytes.gif([gif_bytes.image(1, 1), gif_bytes.image(1, 1)], 20000, 20000)
    assert pixlore.check(bomb)["verdict"] == "ok"
    checked = pixlore.check(bomb, **keywords)
    assert (checked["status"], checked["verdict"]) == (4, "flagged")
    assert [(f["id"], f["severity"], f["offset"]) for f in checked["findings"]] == [
        ("over-limit", "error", offset)
    ]


class PathOfBytes:
    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        return os.fsencode(self.path)


class ShortReads(io.RawIOBase):
    """A binary stream that gives at most a few bytes per read."""

    def __init__(self, data):
        self.data = data
        self.at = 0
        self.sizes = [1, 7, 2, 300]

    def readable(self):
        return True

    def readinto(self, buffer):
        size = min(len(buffer), self.sizes[self.at % len(self.sizes)])
        piece = self.data[self.at : self.at + size]
        buffer[: len(piece)] = piece
        self.at += len(piece)
        return len(piece)


@pytest.fixture(scope="module")
def animation(fixtures):
    """The largest fixture: a clean animation, and its line."""
    path = max(fixtures, key=lambda p: p.stat().st_size if p.name.startswith("cut-") else 0)
    return path, pixlor_lines([path])[0]


def test_every_kind_of_path(animation):
    path, expected = animation
    for source in (str(path), path, PathOfBytes(path)):
        assert pixlore.check(source) == expected, type(source)


def test_every_kind_of_bytes(animation):
    path, expected = animation
    data = path.read_bytes()
    with open(path, "rb") as file, mmap.mmap(file.fileno(), 0, access=mmap.ACCESS_READ) as mapped:
        sources = (data, bytearray(data), memoryview(data), array.array("B", data), mapped)
        for source in sources:
            assert pixlore.check(source) == as_unnamed(expected), type(source)


def test_every_kind_of_file_object(animation):
    path, expected = animation
    data = path.read_bytes()
    assert pixlore.check(io.BytesIO(data)) == as_unnamed(expected)
    assert pixlore.check(ShortReads(data)) == as_unnamed(expected)
    assert pixlore.check(io.BufferedReader(ShortReads(data))) == as_unnamed(expected)
    # A file object is read from where it stands.
    moved = io.BytesIO(b"junk" + data)
    moved.seek(4)
    assert pixlore.check(moved) == as_unnamed(expected)


def test_a_name_that_is_not_utf8_is_written_as_the_program_writes_it(tmp_path, animation):
    path = os.path.join(os.fsencode(tmp_path), b"\xff\xfe name.gif")
    with open(path, "wb") as file:
        file.write(animation[0].read_bytes())
    expected = pixlor_lines([path])[0]
    assert expected["file"].endswith("\ufffd\ufffd name.gif")
    assert pixlore.check(PathOfBytes(os.fsdecode(path))) == expected
    assert pixlore.check(os.fsdecode(path)) == expected
    # A file object is named by the path it was opened by, bytes too.
    with open(path, "rb") as file:
        assert pixlore.check(file) == expected


def test_a_dict_and_its_values_are_held_by_no_one_else(animation):
    got = pixlore.check(animation[0])
    # As many references as to values Python made: the container's alone.
    made = {"screen": {}, "blocks": [{}]}
    assert sys.getrefcount(got) == sys.getrefcount(made)
    assert sys.getrefcount(got["screen"]) == sys.getrefcount(made["screen"])
    assert sys.getrefcount(got["blocks"]) == sys.getrefcount(made["blocks"])
    assert sys.getrefcount(got["blocks"][0]) == sys.getrefcount(made["blocks"][0])


def test_files_that_cannot_be_opened_give_the_program_s_dicts(tmp_path):
    missing = tmp_path / "missing.gif"
    unreadable = tmp_path / "unreadable.gif"
    unreadable.write_bytes(b"GIF89a")
    unreadable.chmod(0)
    sources = [missing, tmp_path]
    if os.geteuid() != 0:  # root reads it anyway
        sources.append(unreadable)
    expected = pixlor_lines(sources)
    assert [line["findings"][0]["id"] for line in expected] == ["cannot-open"] * len(sources)
    assert [pixlore.check(source) for source in sources] == expected
    assert list(pixlore.check_many(sources, jobs=2)) == expected
    if program_knows("--ignore=cannot-open"):
        ignored = pixlor_lines(sources, "--ignore=cannot-open", "--brief")
        assert [pixlore.check(source, ignore=["cannot-open"], brief=True) for source in sources] == (
            ignored
        )


@pytest.mark.parametrize(
    "source, ignored, status, verdict",
    [("missing.gif", "cannot-open", 1, "rejected"), ("/proc/self/mem", "read-error", 5, "unreadable")],
)
def test_a_file_never_read_keeps_its_status_when_its_finding_is_ignored(
    tmp_path, source, ignored, status, verdict
):
    source = tmp_path / source
    for got in [pixlore.check(source, ignore=[ignored])] + list(
        pixlore.check_many([source, source], ignore=ignored, jobs=2)
    ):
        assert (got["status"], got["verdict"], got["findings"]) == (status, verdict, [])


class Unreadable(io.RawIOBase):
    def readable(self):
        return True

    def read(self, size=-1):
        raise OSError(5, "the disk went away")


class TextReads(io.RawIOBase):
    def readable(self):
        return True

    def read(self, size=-1):
        return "GIF89a"


@pytest.mark.parametrize(
    "source, error, words",
    [
        (3, TypeError, "not int"),
        (None, TypeError, "not NoneType"),
        ([b"GIF89a"], TypeError, "not list"),
        (io.StringIO("GIF89a"), TypeError, "binary mode"),
        (TextReads(), TypeError, "not binary"),
        ("name\0.gif", ValueError, "NUL byte"),
        (Unreadable(), OSError, "the disk went away"),
    ],
)
def test_bad_sources_raise(source, error, words):
    with pytest.raises(error, match=words):
        pixlore.check(source)


@pytest.mark.parametrize(
    "jobs, error",
    [(0, ValueError), (-3, ValueError), ("2", TypeError), (2.0, TypeError), (True, TypeError)],
)
def test_bad_jobs_raise_at_once(jobs, error):
    with pytest.raises(error, match="jobs"):
        pixlore.check_many([], jobs=jobs)


@pytest.mark.parametrize("jobs", [1, 3])
@pytest.mark.parametrize("bad", [3, Unreadable()])
def test_a_bad_source_raises_after_the_dicts_before_it(animation, jobs, bad):
    path, expected = animation
    many = pixlore.check_many([path, path, bad, path], jobs=jobs)
    assert next(many) == expected
    assert next(many) == expected
    with pytest.raises((TypeError, OSError)):
        next(many)
    assert list(many) == []


def test_too_many_jobs_for_the_memory_raise_and_leave_the_interpreter_working(animation):
    # Address space for a few hundred threads' stacks, not five thousand.
    code = f"""
import resource
resource.setrlimit(resource.RLIMIT_AS, (600 << 20, 600 << 20))
import pixlore
try:
    list(pixlore.check_many([{str(animation[0])!r}], jobs=5000))
except RuntimeError:
    print(pixlore.check({str(animation[0])!r})["verdict"])
"""
    run = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=False)
    assert (run.stdout, run.returncode) == (f"{animation[1]['verdict']}\n", 0), run.stderr


def test_an_unfinished_check_many_neither_holds_nor_breaks_the_interpreter_s_exit(animation):
    # One iterator left to the exit, one in a cycle that only the collector
    # at the exit frees.
    code = f"""
import pixlore
path = {str(animation[0])!r}
left = pixlore.check_many([path] * 1000, jobs=4)
print(next(left)["verdict"])
class Holder:
    pass
holder = Holder()
holder.me = holder
holder.checks = pixlore.check_many([path] * 1000, jobs=4)
next(holder.checks)
del holder
"""
    run = subprocess.run(
        [sys.executable, "-c", code], capture_output=True, text=True, timeout=60, check=False
    )
    assert (run.stdout, run.stderr, run.returncode) == (f"{animation[1]['verdict']}\n", "", 0)


def test_check_many_takes_sources_as_it_goes(animation):
    path, expected = animation
    taken = []

    def sources():
        for number in range(10_000):
            taken.append(number)
            yield path

    many = pixlore.check_many(sources(), jobs=4)
    assert next(many) == expected
    # A few files ahead of the one yielded, not the whole listing.
    assert 1 < len(taken) < 1_000
    many = None


def test_many_threads_at_once(files_and_lines):
    files, expected = files_and_lines
    contents = [bytearray(path.read_bytes()) for path in files]
    failures = []

    def check_all(turn):
        try:
            if turn % 3 == 0:
                got = [pixlore.check(path) for path in files]
                want = expected
            elif turn % 3 == 1:
                got = [pixlore.check(data) for data in contents]
                want = [as_unnamed(line) for line in expected]
            else:
                got = list(pixlore.check_many(files, jobs=3))
                want = expected
            if got != want:
                failures.append(turn)
        except Exception as error:  # reported below, with the turn
            failures.append((turn, error))

    threads = [threading.Thread(target=check_all, args=(turn,)) for turn in range(12)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []


@pytest.mark.parametrize("jobs", [1, 4])
def test_threads_sharing_one_iterator_take_every_dict_once_in_order(
    tmp_path, files_and_lines, jobs
):
    # Thousands of sources, each of its own name, so that the takers meet
    # often whether or not the corpus is there.
    links = []
    for turn in range(-(-2_000 // len(files_and_lines[0]))):
        for number, path in enumerate(files_and_lines[0]):
            link = tmp_path / f"{turn}-{number}.gif"
            link.symlink_to(path)
            links.append((link, files_and_lines[1][number]))
    files = [link for link, _ in links]
    expected = [dict(line, file=str(link)) for link, line in links]
    position = {str(path): number for number, path in enumerate(files)}
    many = pixlore.check_many(files, jobs=jobs)
    taken = [[], [], [], []]
    failures = []

    def take_all(mine):
        try:
            mine.extend(many)
        except Exception as error:  # reported below
            failures.append(error)

    # Daemons, joined with a timeout: takers that deadlock fail the test
    # rather than hold it.
    threads = [threading.Thread(target=take_all, args=(mine,), daemon=True) for mine in taken]
    for thread in threads:
        thread.start()
    deadline = time.monotonic() + 60
    for thread in threads:
        thread.join(timeout=max(0, deadline - time.monotonic()))
    assert not any(thread.is_alive() for thread in threads)
    assert failures == []
    # Each dict went to one thread, whole, and each thread got its dicts
    # in the order of the sources.
    for mine in taken:
        numbers = [position[line["file"]] for line in mine]
        assert numbers == sorted(numbers)
        assert mine == [expected[number] for number in numbers]
    every = sorted(position[line["file"]] for mine in taken for line in mine)
    assert every == list(range(len(files)))


@pytest.mark.parametrize("jobs", [1, 4])
def test_a_source_that_takes_from_its_own_iterator_raises_as_a_generator_would(animation, jobs):
    path, expected = animation

    def sources():
        yield path
        yield next(many)

    many = pixlore.check_many(sources(), jobs=jobs)
    got = []

    def take_all():
        try:
            got.extend(many)
        except ValueError as error:
            got.append(str(error))

    # A daemon, joined with a timeout: a taker that waits for itself fails
    # the test rather than holds it.
    taker = threading.Thread(target=take_all, daemon=True)
    taker.start()
    taker.join(timeout=60)
    assert not taker.is_alive()
    assert got == [expected, "check_many() iterator already executing"]
    assert list(many) == []


@pytest.mark.parametrize("jobs", [1, 4])
def test_the_gil_is_released_while_a_file_is_read(tmp_path, animation, jobs):
    # The check blocks reading a pipe that this thread fills: it can only
    # end if the GIL is free while the file is read.
    path, expected = animation
    fifo = tmp_path / "pipe.gif"
    os.mkfifo(fifo)
    # Held, the GIL would stop this thread too: only a thread of the
    # interpreter's own, which needs no GIL, can end the test then.
    faulthandler.dump_traceback_later(60, exit=True)
    results = []
    checker = threading.Thread(
        target=lambda: results.extend(pixlore.check_many([fifo], jobs=jobs)), daemon=True
    )
    checker.start()
    with open(fifo, "wb") as pipe:
        pipe.write(path.read_bytes())
    checker.join(timeout=30)
    faulthandler.cancel_dump_traceback_later()
    assert results == [dict(expected, file=str(fifo))]


def run_module(*arguments):
    return subprocess.run(
        [sys.executable, "-m", "pixlore", *map(os.fsencode, arguments)],
        capture_output=True,
        check=False,
    )


def test_the_module_as_a_program_prints_the_program_s_lines(fixtures):
    expected = subprocess.run(
        [pixlor_program(), "-j", *fixtures], capture_output=True, check=False
    )
    got = run_module(*fixtures)
    assert (got.stdout, got.stderr, got.returncode) == (
        expected.stdout,
        b"",
        expected.returncode,
    )
    clean = [path for path in fixtures if path.name == "clean.gif"]
    assert run_module("--jobs=1", "--colors", *clean).stdout == subprocess.run(
        [pixlor_program(), "-j", "-d", *clean], capture_output=True, check=False
    ).stdout
    assert run_module(*clean).returncode == 0


def test_the_module_as_a_program_reads_standard_input_for_a_dash(animation):
    path, expected = animation
    run = subprocess.run(
        [sys.executable, "-m", "pixlore", "-"],
        input=path.read_bytes(),
        capture_output=True,
        check=False,
    )
    assert json.loads(run.stdout) == as_unnamed(expected)


def test_the_module_as_a_program_rejects_bad_usage():
    for arguments in ([], ["--jobs=0", "a.gif"], ["--frobnicate", "a.gif"]):
        run = run_module(*arguments)
        assert (run.stdout, run.returncode) == (b"", 1), arguments
        assert run.stderr.startswith(b"usage: python3 -m pixlore") or b"jobs" in run.stderr


def test_the_stubs_declare_what_the_module_has():
    stub = pathlib.Path(pixlore.__file__).with_name("__init__.pyi")
    declared = {
        node.name: [arg.arg for arg in node.args.args + node.args.kwonlyargs]
        for node in ast.parse(stub.read_text()).body
        if isinstance(node, ast.FunctionDef)
    }
    public = {name: getattr(pixlore, name) for name in pixlore.__all__ if name != "__version__"}
    assert declared == {
        name: list(inspect.signature(function).parameters) for name, function in public.items()
    }
    assert all(function.__doc__ for function in public.values())
    version = subprocess.run([pixlor_program(), "--version"], capture_output=True, check=True)
    assert version.stdout == f"pixlor {pixlore.__version__}\n".encode()


SOURCE = pathlib.Path(__file__).resolve().parents[2]
# Every page that shows Python, and the pages whose examples print what
# their closing comments show when run from the source tree.
DOCS = [SOURCE / "README.md", *sorted((SOURCE / "doc").glob("*.md"))]
RUN_DOCS = [SOURCE / "README.md", SOURCE / "doc" / "python.md"]


def python_blocks(page):
    return re.findall(r"```python\n(.*?)```", page.read_text(), re.S)


def doc_examples():
    """The Python examples of the pages that are run, each with the output
    its closing comment shows."""
    examples = []
    for page in RUN_DOCS:
        blocks = python_blocks(page)
        assert blocks, f"{page.name} shows no Python"
        for code in blocks:
            shown = re.findall(r"^# (.*)$", code, re.M)
            examples.append(pytest.param(code, shown, id=code.splitlines()[-2][:40]))
    return examples


@pytest.mark.parametrize("code, shown", doc_examples())
def test_the_docs_examples_print_what_they_show(code, shown):
    if "import pandas" in code and importlib.util.find_spec("pandas") is None:
        pytest.skip("pandas (python3-pandas) is not installed")
    run = subprocess.run(
        [sys.executable, "-c", code],
        capture_output=True,
        text=True,
        cwd=SOURCE,
        check=False,
    )
    assert (run.stderr, run.returncode) == ("", 0)
    if shown:
        assert run.stdout.splitlines() == shown


def test_every_python_example_of_the_docs_compiles():
    # Those that need a cluster are not run, but they are Python.
    for page in DOCS:
        for code in python_blocks(page):
            compile(code, page.name, "exec")
