"""The upload recipes of doc/uploads.md, run as the page shows them over
the hostile uploads of samples/uploads/: the command line and the
http.server handler answer what the page shows, and refuse each sample
but the sound one for the reason it is there."""

import http.client
import os
import pathlib
import re
import subprocess
import threading

import pytest

from conftest import pixlor_program

SOURCE = pathlib.Path(__file__).resolve().parents[2]
PAGE = SOURCE / "doc" / "uploads.md"
SAMPLES = SOURCE / "samples" / "uploads"
# The id that refuses each sample (None: kept), written here rather than
# read from the page, so that a page showing a wrong answer fails.
REFUSED_FOR = {
    "bomb.gif": "over-limit",
    "cut.gif": "lzw-short",
    "empty.gif": "not-gif",
    "good.gif": None,
    "php.gif": "hidden-content",
    "png.gif": "not-gif",
    "script.gif": "hidden-content",
    "zip.gif": "trailing-data",
}


def page_blocks():
    """The page's fenced blocks, as (language, text)."""
    return re.findall(r"^```(\w*)\n(.*?)^```$", PAGE.read_text(), re.S | re.M)


def shown_run(block):
    """The command of a block of output ("$ COMMAND" first) and its lines."""
    lines = block.splitlines()
    assert lines[0].startswith("$ ")
    return lines[0][2:], lines[1:]


def test_the_samples_are_the_ones_named():
    assert sorted(os.listdir(SAMPLES)) == sorted(REFUSED_FOR)
    # Without the limits and --error, the bomb and the polyglots pass as ok:
    # what refuses them is the recipe's settings.
    run = subprocess.run(
        [pixlor_program(), "-c", "-q", *(str(SAMPLES / name) for name in
                                         ("good.gif", "bomb.gif", "php.gif", "script.gif",
                                          "zip.gif"))],
        capture_output=True,
        check=False,
    )
    assert (run.stdout, run.returncode) == (b"", 0)


def test_the_command_line_refuses_what_the_page_shows():
    command, shown = shown_run(page_blocks()[0][1])
    assert command.startswith("./build/pixlor ")
    run = subprocess.run(
        command.replace("./build/pixlor", f"'{pixlor_program()}'", 1),
        shell=True,
        cwd=SOURCE,
        capture_output=True,
        text=True,
        check=False,
    )
    assert run.stderr == ""
    assert run.stdout.splitlines() == shown
    first_error = {}
    for line in shown[:-1]:
        found = re.match(r"samples/uploads/([^:]+):\d+: error: .* \[([a-z-]+)\]$", line)
        if found:
            first_error.setdefault(found[1], found[2])
    assert first_error == {name: why for name, why in REFUSED_FOR.items() if why}


@pytest.fixture(scope="module")
def server():
    (code,) = [text for language, text in page_blocks() if language == "python"]
    names = {"__name__": "uploads"}
    exec(compile(code, str(PAGE), "exec"), names)

    class Quiet(names["Uploads"]):
        def log_message(self, *args):
            pass

    serving = names["http"].server.ThreadingHTTPServer(("127.0.0.1", 0), Quiet)
    thread = threading.Thread(target=serving.serve_forever, daemon=True)
    thread.start()
    yield serving.server_address
    serving.shutdown()
    serving.server_close()


def post(address, headers, body=b""):
    """One request; the answer's status and text."""
    connection = http.client.HTTPConnection(*address, timeout=10)
    connection.putrequest("POST", "/")
    for name, value in headers.items():
        connection.putheader(name, value)
    connection.endheaders(body)
    answer = connection.getresponse()
    text = answer.read().decode()
    connection.close()
    return answer.status, text


def test_the_handler_answers_what_the_page_shows(server):
    blocks = page_blocks()
    python_at = [language for language, _ in blocks].index("python")
    _, shown = shown_run(blocks[python_at + 1][1])
    assert len(shown) == len(REFUSED_FOR)
    for line in shown:
        path = line.split(" ", 1)[0]
        body = (SOURCE / path).read_bytes()
        status, text = post(server, {"Content-Length": str(len(body))}, body)
        assert f"{path} {text} ({status})" == line
        why = REFUSED_FOR[pathlib.Path(path).name]
        if why is None:
            assert (status, text) == (201, "kept")
        else:
            assert status == 422 and text.endswith(f"[{why}]")


@pytest.mark.parametrize(
    "headers, answer",
    [
        # Refused by its length alone, before a byte of the body is read.
        ({"Content-Length": "10000001"}, (413, "too large")),
        ({"Content-Length": "-1"}, (413, "too large")),
        ({}, (411, "no Content-Length")),
        ({"Content-Length": "ten"}, (411, "no Content-Length")),
    ],
)
def test_the_handler_refuses_a_body_it_cannot_bound(server, headers, answer):
    assert post(server, headers) == answer
