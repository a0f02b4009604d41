"""python3 -m pixlore FILE...: JSON Lines, as ``pixlor -j FILE...`` prints them."""

import argparse
import json
import signal
import sys

from . import _checks, _jobs, _pixlore, _settings


class _Parser(argparse.ArgumentParser):
    def error(self, message):
        # A usage error is status 1, as pixlor's.
        self.print_usage(sys.stderr)
        self.exit(1, f"{self.prog}: {message}\n")


def _arguments(argv):
    parser = _Parser(
        prog="python3 -m pixlore",
        description="Checks GIF files and prints one JSON line per file, as pixlor -j.",
    )
    parser.add_argument("files", nargs="+", metavar="FILE")
    parser.add_argument("--strict", action="store_true", help="every warning counts as an error")
    parser.add_argument("--ignore", default="", metavar="IDS",
                        help="finding ids to leave out, separated by commas")
    parser.add_argument("--colors", action="store_true", help="list the colour tables' entries")
    parser.add_argument("--brief", action="store_true", help="leave out the blocks")
    parser.add_argument("--jobs", type=int, default=None, metavar="N",
                        help="check up to N files at once (default: one per processor)")
    return parser.parse_args(argv)


def main(argv=None):
    arguments = _arguments(argv)
    # A reader that goes away ends the run quietly, as pixlor's does.
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    try:
        settings = _settings(arguments.strict, arguments.ignore, arguments.colors, arguments.brief)
        jobs = _jobs(arguments.jobs)
    except ValueError as error:
        sys.stderr.write(f"python3 -m pixlore: {error}\n")
        return 1
    out = sys.stdout.buffer
    worst = 0
    # "-" is standard input, as for pixlor: its bytes, which are named "-".
    sources = (
        bytearray(sys.stdin.buffer.read()) if name == "-" else name for name in arguments.files
    )
    for line in _checks(sources, jobs, settings, lines=True):
        out.write(line.encode())
        worst = _pixlore.worse_status(worst, json.loads(line)["status"])
    out.flush()
    return worst


if __name__ == "__main__":
    sys.exit(main())
