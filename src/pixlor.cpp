// pixlor: reports the block structure of GIF files, or checks them, and
// flags every departure from the format.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "check_report.h"
#include "classic_report.h"
#include "frames_report.h"
#include "getopt.h"
#include "json_report.h"

namespace {

using pixlore::exit_status;

// Identifies the build in the binary (what(1), strings(1)); never printed.
[[gnu::used]] const char sccs_id[] = "@(#)pixlor v1.2 2026-12-20 06:00:00";

// Printed by `run` when the program gets no arguments at all; `--help` prints `help_text` instead.
constexpr const char* usage_lines[] = {
    "\nUSAGE:    pixlore  color_opt  filename\n",
    "\ncolor_opt   specifies how color lookup table",
    "\n            definitions are displayed",
    "\n  -h  :     output as hexidecimal (0 - FF) (default)",
    "\n  -d  :     output as decimal (0 - 255)",
    "\n  -p  :     output as percentage (0 - 100)\n",
};

// The exit status paragraph repeats the order that `severity_rank` encodes, and the option list
// mirrors `scan_options`, so a change to either of those belongs here too.
constexpr const char help_text[] =
    "Usage: pixlor [-d | -h | -p] [-q] [-D] FILE...\n"
    "       pixlor -c [-q] [-v] [-D] [--strict] [--ignore=IDS] [--all] FILE...\n"
    "       pixlor -j [-d | -h | -p] [-D] [--strict] [--ignore=IDS] [--brief] FILE...\n"
    "       pixlor --frames=DIR [--max-pixels=N] [-D] FILE...\n"
    "Reports the block structure of GIF files, or checks them.\n"
    "\n"
    "  -c, --check    check mode: a line per finding and a summary line per file\n"
    "  -j, --json     JSON Lines: one object per file (wins over -c)\n"
    "  -d             colour tables in decimal (JSON: list the colours)\n"
    "  -h             colour tables in hexadecimal (JSON: list the colours)\n"
    "  -p             colour tables as percentages (JSON: list the colours)\n"
    "  -q             report: no colour tables or sub-block sizes;\n"
    "                 check mode: only the files that are not ok\n"
    "  -v, --verbose  check mode: a line per image before the summary\n"
    "  -D             write each file name on standard error before opening it\n"
    "      --strict   check and JSON: warnings fail a file as errors do\n"
    "      --ignore=ID[,ID...]\n"
    "                 check and JSON: leave out the findings of these ids\n"
    "      --all      check mode: every finding (else 20 of each id per file)\n"
    "      --brief    JSON: no blocks\n"
    "      --frames=DIR\n"
    "                 write each image as DIR/NAME-NNNN.png, the canvas a browser\n"
    "                 shows, NAME-NNNN-damage.png where its data stop early, and\n"
    "                 DIR/index.html showing them all (wins over -c and -j)\n"
    "      --max-pixels=N\n"
    "                 frames: refuse a canvas of more than N pixels (default\n"
    "                 64000000)\n"
    "      --help     show this text\n"
    "      --version  show the version\n"
    "\n"
    "Exit status, the worst over all files (5, 1, 2, 3, 4, 0 from worst to best):\n"
    "  0  report: no \"? --\" line; check and JSON: no error (warnings may\n"
    "     have been told; with --strict, no finding at all)\n"
    "  1  bad option, no file name, a file cannot be opened or is not a GIF,\n"
    "     a canvas over --max-pixels\n"
    "  2  a file ends inside a data sub-block\n"
    "  3  a file ends elsewhere before its trailer\n"
    "  4  report: a \"? --\" line; check and JSON: an error (with --strict,\n"
    "     any finding)\n"
    "  5  a read or a write failed\n";

// Built by joining adjacent string literals, so `PIXLORE_VERSION` has to be a quoted string macro.
constexpr const char version_text[] = "pixlor " PIXLORE_VERSION "\n";

// Each letter has a case in the switch of `scan_options`; a letter added here alone would reach
// its default branch and end the run as a bad option.
constexpr const char option_letters[] = "cdhjpqvD";

// Large reads keep the scan close to the cost of reading the file.
constexpr std::size_t input_buffer_size = 1 << 17;

// Picks the function that handles a file in `run`: `classic_file` for classic, `checked_file` for
// the other three. Only frames also needs a start before the first file and a finish after the
// last.
enum class run_mode { classic, check, json, frames };

// One object serves the whole run: `scan_options` fills it before any file is opened, and the same
// `frames` member then goes to `start_frames`, each `frames_file` call and `finish_frames`.
struct run_options {
  run_mode mode = run_mode::classic;
  // Colour format and `-q` are stored here in every mode; `checked_file` copies them into its
  // check options.
  pixlore::classic_options classic;
  pixlore::check_options check;
  bool echo_filename = false;
  pixlore::frames_run frames;
};

// Ranks statuses from best to worst: 0, 4, 3, 2, 1, 5.
int severity_rank(exit_status status) {
  // Indexed by the numeric value of the status, so a new status needs an entry at its own
  // position. Status 1 gets rank 4 and status 4 gets rank 1: a rejected file outweighs one with
  // findings.
  constexpr int ranks[] = {0, 4, 3, 2, 1, 5};
  return ranks[static_cast<int>(status)];
}

// Compares ranks, not exit codes: for statuses 4 and 2 the ranks are 1 and 3, so 2 is returned. On
// a tie `a` stays.
exit_status worse(exit_status a, exit_status b) {
  return severity_rank(b) > severity_rank(a) ? b : a;
}

// Opens `name` for reading; a directory counts as a failure, since reading
// it would fail only later. Returns -1 with errno set on failure.
int open_for_reading(const char* name) {
  const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fd;
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    // `close` may change `errno`, so the reason `fstat` failed is kept across it and put back for
    // the caller.
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  if (S_ISDIR(status.st_mode)) {
    ::close(fd);
    // Set after `close`, so that nothing can overwrite it. The open itself succeeded, so without
    // this the caller would report an unrelated error.
    errno = EISDIR;
    return -1;
  }
  return fd;
}

// Text for standard error goes after what standard output already holds,
// so that the two stay in order on one terminal.
void flush_before_stderr(pixlore::report_output& out) { pixlore::flush_report(out); }

// Reports one file in classic mode. The heading goes to the report and the other messages to
// standard error, with the report flushed before each. A file that cannot be opened returns
// `rejected`, and `run` still goes on to the next one.
exit_status classic_file(const char* name, const run_options& options, bool with_heading,
                         pixlore::report_output& out) {
  if (with_heading) pixlore::print(out, "\nFile: %s\n", name);
  if (options.echo_filename) {
    flush_before_stderr(out);
    std::fprintf(stderr, "Filename: %s\n", name);
  }
  int fd = open_for_reading(name);
  if (fd < 0) {
    flush_before_stderr(out);
    std::fprintf(stderr, "Can't open file %s\n", name);
    return exit_status::rejected;
  }
  // Static, which keeps 128 KiB (1 << 17 bytes) off the stack. The files share it one after
  // another, so two calls must not overlap.
  static std::uint8_t input_buffer[input_buffer_size];
  pixlore::input_stream in = pixlore::descriptor_input(&fd, input_buffer, sizeof input_buffer);
  const exit_status status = pixlore::classic_report(in, out, options.classic);
  ::close(fd);
  // Asked after the descriptor is closed, which works because the failure is recorded in `in`. It
  // takes precedence over whatever status the report returned.
  if (pixlore::input_failed(in)) {
    // The report up to the failure goes out, ended as a line, before the
    // reason. Should that write fail too, both failures are told: the
    // entry adds the second.
    if (!pixlore::at_line_start(out)) pixlore::print(out, "\n");
    flush_before_stderr(out);
    // The message uses the error saved in the stream, since `errno` may have changed during the
    // `close` and the flush.
    std::fprintf(stderr, "Error reading file %s: %s\n", name, std::strerror(in.read_error));
    return exit_status::io_error;
  }
  return status;
}

// Handles one file for the check, JSON and frames modes. Unlike `classic_file` it prints no
// message of its own when opening or reading fails: the function for the mode is told of the open
// error, and its status is passed on as it is.
exit_status checked_file(const char* name, run_options& options, pixlore::report_output& out) {
  if (options.echo_filename) {
    flush_before_stderr(out);
    std::fprintf(stderr, "Filename: %s\n", name);
  }
  // A copy for this file, completed with the two settings that the option scan stores under
  // `classic`; the shared options stay as they were.
  pixlore::check_options check = options.check;
  check.quiet = options.classic.quiet;
  check.color_opt = options.classic.color_opt;
  const int fd = open_for_reading(name);
  if (fd < 0) {
    const int error = errno;
    if (options.mode == run_mode::frames)
      return pixlore::frames_unopenable(options.frames, name, error, out);
    return options.mode == run_mode::json
               ? pixlore::json_report_unopenable(name, error, out, check)
               : pixlore::check_report_unopenable(name, error, out, check);
  }
  int reading_fd = fd;
  static std::uint8_t input_buffer[input_buffer_size];
  pixlore::input_stream in =
      pixlore::descriptor_input(&reading_fd, input_buffer, sizeof input_buffer);
  const exit_status status =
      options.mode == run_mode::frames ? pixlore::frames_file(options.frames, name, in, out)
      : options.mode == run_mode::json ? pixlore::json_report_file(name, in, out, check)
                                       : pixlore::check_report_file(name, in, out, check);
  ::close(fd);
  return status;
}

// Adds the ids of a --ignore list to `ignored`; false after telling of an
// unknown one.
bool ignore_ids(const char* program, std::string_view list, std::uint64_t& ignored) {
  for (;;) {
    const std::size_t comma = list.find(',');
    // Without a comma left, `comma` is `npos` and `substr` takes the whole rest, which makes this
    // the last round. For "a,b" the rounds look up "a" and then "b"; a trailing comma leads to a
    // lookup of the empty name.
    const std::string_view name = list.substr(0, comma);
    pixlore::finding_id id{};
    if (!pixlore::finding_id_named(name, id)) {
      // The precision limits the output to this name, because a `string_view` into the list has no
      // terminator at the comma.
      std::fprintf(stderr, "%s: --ignore: no finding has the id \"%.*s\"\n", program,
                   static_cast<int>(name.size()), name.data());
      return false;
    }
    // One bit per id, so the numeric values of `finding_id` must stay below 64. Bits are added to
    // those already set, so several `--ignore` options combine.
    ignored |= std::uint64_t{1} << static_cast<int>(id);
    if (comma == std::string_view::npos) return true;
    list.remove_prefix(comma + 1);
  }
}

// --frames=DIR and --max-pixels=N; false when `argument` is neither.
// `bad` is set for a value that is not one.
bool valued_option(const char* argument, run_options& options, bool& frames, bool& bad) {
  constexpr const char frames_prefix[] = "--frames=";
  constexpr const char max_prefix[] = "--max-pixels=";
  // `sizeof` counts the terminating zero, hence the - 1: "--frames=" compares 9 characters, and
  // the value starts at index 9.
  if (std::strncmp(argument, frames_prefix, sizeof frames_prefix - 1) == 0) {
    options.frames.directory = argument + sizeof frames_prefix - 1;
    frames = true;
    // An empty directory is still a recognised option: the function returns true with `bad` set,
    // so the caller rejects it and does not hand it to `getopt`.
    bad = options.frames.directory.empty();
    return true;
  }
  if (std::strncmp(argument, max_prefix, sizeof max_prefix - 1) != 0) return false;
  const char* digits = argument + sizeof max_prefix - 1;
  char* end = nullptr;
  // `strtoull` sets `errno` on overflow but does not clear it on success, so an older error would
  // make a good number look bad.
  errno = 0;
  options.frames.max_pixels = std::strtoull(digits, &end, 10);
  // The first character must be a digit because `strtoull` also accepts blanks and signs, and
  // would turn "-1" into a huge number. The test of `*end` refuses "12x", and `errno` catches a
  // value too large for the type.
  bad = *digits < '0' || *digits > '9' || *end != '\0' || errno != 0;
  return true;
}

// The options up to the first operand; false after a bad one, which the
// option scanner has already told.
bool scan_options(int argc, char* argv[], run_options& options, bool& help, bool& version) {
  // The mode flags are collected first and weighed after the loop, so the order of options on the
  // command line does not affect which mode wins.
  bool check = false;
  bool json = false;
  bool frames = false;
  constexpr std::string_view ignore_option = "--ignore=";
  for (;;) {
    // The long options stand alone, where an option may stand.
    if (pixlore::optpos == 1 && pixlore::optind < argc) {
      const char* argument = argv[pixlore::optind];
      // Matches whole arguments only and yields the flag to set, or null. Anything not recognised
      // here or by the two tests below, file names included, goes on to `getopt`.
      bool* long_option = std::strcmp(argument, "--help") == 0      ? &help
                          : std::strcmp(argument, "--version") == 0 ? &version
                          : std::strcmp(argument, "--check") == 0   ? &check
                          : std::strcmp(argument, "--json") == 0    ? &json
                          : std::strcmp(argument, "--strict") == 0  ? &options.check.rules.strict
                          : std::strcmp(argument, "--all") == 0     ? &options.check.all
                          : std::strcmp(argument, "--brief") == 0   ? &options.check.brief
                          : std::strcmp(argument, "--verbose") == 0 ? &options.check.verbose
                                                                    : nullptr;
      const bool ignore = std::string_view(argument).starts_with(ignore_option);
      if (ignore &&
          !ignore_ids(argv[0], argument + ignore_option.size(), options.check.rules.ignored)) {
        return false;
      }
      if (long_option != nullptr || ignore) {
        if (long_option != nullptr) *long_option = true;
        // `getopt` does not see an argument handled here, so the index is moved past it by hand.
        ++pixlore::optind;
        continue;
      }
      bool bad = false;
      if (valued_option(argument, options, frames, bad)) {
        if (bad) {
          std::fprintf(stderr, "%s: bad value in %s\n", argv[0], argument);
          return false;
        }
        ++pixlore::optind;
        continue;
      }
    }
    const int option = pixlore::getopt(argc, argv, option_letters);
    if (option == -1) break;
    switch (option) {
      case 'c': check = true; break;
      case 'j': json = true; break;
      // `-d`, `-h` and `-p` write the same field, so the last one given counts.
      case 'd': options.classic.color_opt = pixlore::COLOR_DECIMAL; break;
      case 'h': options.classic.color_opt = pixlore::COLOR_HEX; break;
      case 'p': options.classic.color_opt = pixlore::COLOR_PERCENT; break;
      case 'q': options.classic.quiet = true; break;
      case 'v': options.check.verbose = true; break;
      case 'D': options.echo_filename = true; break;
      default: return false;
    }
  }
  // The JSON already holds every finding.
  options.mode = frames  ? run_mode::frames
                 : json  ? run_mode::json
                 : check ? run_mode::check
                         : run_mode::classic;
  // The classic report has no findings to judge.
  const pixlore::check_options& judged = options.check;
  // With `--help` or `--version` the test is skipped, so that `--strict --help` still shows the
  // text. Frames mode passes it as well, since it takes over the rules below.
  if ((judged.rules.strict || judged.rules.ignored != 0 || judged.all || judged.brief) &&
      options.mode == run_mode::classic && !help && !version) {
    std::fprintf(stderr, "%s: --strict, --ignore, --all and --brief need -c or -j\n", argv[0]);
    return false;
  }
  // Copied after the loop because `--strict` or `--ignore` may follow `--frames` on the command
  // line.
  options.frames.rules = options.check.rules;
  return true;
}

// Deals first with the endings that need no file, then takes the operands in order and returns the
// worst status among them. The caller must still flush `out`, which may hold unwritten text on
// every return.
exit_status run(int argc, char* argv[], pixlore::report_output& out) {
  if (argc <= 1) {
    for (const char* line : usage_lines) pixlore::print(out, "%s", line);
    return exit_status::ok;
  }
  run_options options;
  bool help = false;
  bool version = false;
  if (!scan_options(argc, argv, options, help, version)) return exit_status::rejected;
  // Comes before the operand check, so neither option needs a file name. Help wins when both are
  // given.
  if (help || version) {
    pixlore::print(out, "%s", help ? help_text : version_text);
    return exit_status::ok;
  }
  if (pixlore::optind == argc) {
    std::fputs("Missing filename(s)\nType pixlor for help\n", stderr);
    return exit_status::rejected;
  }

  const bool with_headings = argc - pixlore::optind > 1;
  exit_status status = exit_status::ok;
  if (options.mode == run_mode::frames) {
    // Runs once before any file; if it fails, no file is opened and `finish_frames` is not called.
    status = pixlore::start_frames(options.frames);
    if (status != exit_status::ok) return status;
  }
  for (int operand = pixlore::optind; operand < argc; ++operand) {
    const char* name = argv[operand];
    const exit_status file_status = options.mode == run_mode::classic
                                        ? classic_file(name, options, with_headings, out)
                                        : checked_file(name, options, out);
    // A bad file does not end the loop; its status is merged, so a later good file cannot hide it.
    status = worse(status, file_status);
    // A failed write ends the run at once.
    if (out.write_error != 0 || options.frames.write_failed) break;
  }
  // Also reached when the loop broke off after a failed write, and its own status counts towards
  // the result.
  if (options.mode == run_mode::frames)
    status = worse(status, pixlore::finish_frames(options.frames));
  return status;
}

// Writes out the rest of the output; one that could not be written turns
// any ending into an I/O error.
exit_status finish(pixlore::report_output& out, exit_status status) {
  // Replaces even a `rejected` status, in line with `severity_rank`, which puts status 5 above all
  // others.
  if (!pixlore::flush_report(out)) {
    std::fprintf(stderr, "Error writing report: %s\n", std::strerror(out.write_error));
    return exit_status::io_error;
  }
  return status;
}

}  // namespace

int main(int argc, char* argv[]) {
  // A reader that goes away (pixlor big.gif | head -1) ends the run quietly,
  // as with any Unix filter, even when the parent ignored SIGPIPE.
  std::signal(SIGPIPE, SIG_DFL);
  // The output is given the address of this variable, which therefore has to live until `finish`
  // has done the last flush.
  int stdout_fd = STDOUT_FILENO;
  static pixlore::report_output out;
  pixlore::descriptor_output(out, &stdout_fd);
  const exit_status status = run(argc, argv, out);
  // The numeric value of the status is the exit code of the process, so renumbering `exit_status`
  // would change what callers see.
  return static_cast<int>(finish(out, status));
}
