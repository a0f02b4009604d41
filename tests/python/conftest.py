"""What the Python tests share: the program to compare with, the files."""

import json
import os
import pathlib
import subprocess

import pytest

import gif_bytes


def pixlor_program():
    return os.environ["PIXLOR"]


def pixlor_lines(paths, *options):
    """The dicts of `pixlor -j` over `paths`, one per file, in order."""
    run = subprocess.run(
        [pixlor_program(), "-j", *options, "--", *map(os.fsencode, paths)],
        capture_output=True,
        check=False,
    )
    assert run.stderr == b""
    return [json.loads(line) for line in run.stdout.splitlines()]


def program_knows(option):
    """Whether this pixlor takes `option` in JSON mode."""
    run = subprocess.run(
        [pixlor_program(), "-j", option, os.devnull], capture_output=True, check=False
    )
    return b"illegal option" not in run.stderr and b"unknown option" not in run.stderr


def corpus_files():
    """The GIF files of PIXLORE_CORPUS (a folder, searched whole), if it is
    set and there."""
    folder = os.environ.get("PIXLORE_CORPUS", "")
    if not folder or not os.path.isdir(folder):
        return []
    return sorted(p for p in pathlib.Path(folder).rglob("*") if p.is_file())


def fixture_files(folder):
    """Small files built here, each showing something the checks tell: a
    clean animation cut short at every length, and blocks of each kind."""
    anim = gif_bytes.animation(2, 4, 4)
    files = {f"cut-{length:03}.gif": anim[:length] for length in range(len(anim) + 1)}
    files.update(
        {
            "comment-bytes.gif": gif_bytes.gif(
                [gif_bytes.comment(bytes(range(256)) + b'"\\'), gif_bytes.image(4, 4)]
            ),
            "unknown-extension.gif": gif_bytes.gif([b"\x21\x77\x02ab\x00", gif_bytes.image(4, 4)]),
            "stray-data.gif": gif_bytes.gif([b"\x00\x07junk", gif_bytes.image(4, 4)]),
            "trailing-data.gif": gif_bytes.gif([gif_bytes.image(4, 4)], trailer=b";after"),
            "gif87a-extension.gif": gif_bytes.gif([gif_bytes.comment(b"c"), gif_bytes.image(2, 2)],
                                                  version=b"87a"),
            "png.gif": b"\x89PNG\r\n\x1a\n" + bytes(24),
            "clean.gif": gif_bytes.gif([gif_bytes.image(40, 30, delay_cs=5)], 40, 30),
        }
    )
    paths = []
    for name, data in files.items():
        path = folder / name
        path.write_bytes(data)
        paths.append(path)
    return paths


@pytest.fixture(scope="session")
def fixtures(tmp_path_factory):
    return fixture_files(tmp_path_factory.mktemp("fixtures"))
