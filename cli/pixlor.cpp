// pixlor: reports the block structure of GIF files, or checks them, and
// flags every departure from the format.

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "cli/check_report.h"
#include "cli/classic_report.h"
#include "cli/descriptors.h"
#include "cli/file_jobs.h"
#include "cli/getopt.h"
#include "cli/name_list.h"
#include "frames/frames_report.h"
#include "lib/check/gif_check.h"
#include "lib/json_report.h"

namespace {

using pixlore::exit_status;

// Identifies the build in the binary (what(1), strings(1)); never printed.
[[gnu::used]] const char sccs_id[] = "@(#)pixlor v1.2 2026-12-20 06:00:00";

constexpr const char* usage_lines[] = {
    "\nUSAGE:    pixlore  color_opt  filename\n",
    "\ncolor_opt   specifies how color lookup table",
    "\n            definitions are displayed",
    "\n  -h  :     output as hexidecimal (0 - FF) (default)",
    "\n  -d  :     output as decimal (0 - 255)",
    "\n  -p  :     output as percentage (0 - 100)\n",
};

constexpr const char help_text[] =
    "Usage: pixlor [-d | -h | -p] [-q] [-D] FILE...\n"
    "       pixlor -c [-q] [-v] [-D] [--strict] [--ignore=IDS] [--all] [-P N]\n"
    "                 [--files0-from=F] FILE...\n"
    "       pixlor -j [-d | -h | -p] [-D] [--strict] [--ignore=IDS] [--brief] [-P N]\n"
    "                 [--files0-from=F] FILE...\n"
    "       pixlor --frames=DIR [--max-pixels=N] [-D] FILE...\n"
    "Reports the block structure of GIF files, or checks them. In check mode\n"
    "and JSON Lines, the FILE - is standard input.\n"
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
    "  -P N, --jobs=N check and JSON: N files at once (default: as many as nproc\n"
    "                 says), with the same output as one at a time\n"
    "      --files0-from=F\n"
    "                 check and JSON: after the FILEs, those named in F (- for\n"
    "                 standard input), each ended by a NUL byte (find -print0)\n"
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

constexpr const char version_text[] = "pixlor " PIXLORE_VERSION "\n";

constexpr const char option_letters[] = "cdhjpqvDP:";

// Writes of check mode and JSON Lines hold at most this much, unless a line
// is longer: PIPE_BUF, up to which a write to a pipe is never interleaved
// with another process's.
constexpr std::size_t line_write_limit = 4096;

// More threads than this would only wait for each other.
constexpr unsigned max_jobs = 1024;

// Large reads keep the scan close to the cost of reading the file.
constexpr std::size_t input_buffer_size = 1 << 17;

enum class run_mode { classic, check, json, frames };

struct run_options {
  run_mode mode = run_mode::classic;
  pixlore::classic_options classic;
  pixlore::check_line_options check;
  pixlore::json_options json;
  bool echo_filename = false;
  const char* files0_from = nullptr;  // the file that lists more names, or null
  unsigned jobs = 0;                  // files checked at once; 0: one per online processor
  pixlore::frames_options frames;
};

// What every file of a run reads through, made once per run.
struct run_input {
  std::unique_ptr<std::uint8_t[]> buffer =
      std::make_unique_for_overwrite<std::uint8_t[]>(input_buffer_size);

  pixlore::input_stream reading(int* fd) const {
    return pixlore::descriptor_input(fd, buffer.get(), input_buffer_size);
  }
};

// Text for standard error goes after what standard output already holds,
// so that the two stay in order on one terminal.
void flush_before_stderr(pixlore::report_output& out) { pixlore::flush_report(out); }

exit_status classic_file(const char* name, const run_options& options, bool with_heading,
                         const run_input& input, pixlore::report_output& out) {
  if (with_heading) pixlore::print(out, "\nFile: %s\n", name);
  if (options.echo_filename) {
    flush_before_stderr(out);
    std::fprintf(stderr, "Filename: %s\n", name);
  }
  int fd = pixlore::open_for_reading(name);
  if (fd < 0) {
    flush_before_stderr(out);
    std::fprintf(stderr, "Can't open file %s\n", name);
    return exit_status::rejected;
  }
  pixlore::input_stream in = input.reading(&fd);
  const exit_status status = pixlore::classic_report(in, out, options.classic);
  ::close(fd);
  if (pixlore::input_failed(in)) {
    // The report up to the failure goes out, ended as a line, before the
    // reason. Should that write fail too, both failures are told: the
    // entry adds the second.
    if (!pixlore::at_line_start(out)) pixlore::print(out, "\n");
    flush_before_stderr(out);
    std::fprintf(stderr, "Error reading file %s: %s\n", name, std::strerror(in.read_error));
    return exit_status::io_error;
  }
  return status;
}

// Standard input is read by the first file named `-` only, and by none when
// it holds the list of names: so every file reads the same bytes whatever
// the number of jobs.
struct stdin_use {
  static constexpr std::size_t none = ~std::size_t{0};
  bool holds_list = false;
  std::size_t first_reader = none;  // the index of the first file `-`
};

exit_status checked_file(const char* name, std::size_t index, const run_options& options,
                         const stdin_use& stdin_file, pixlore::report_output& out,
                         std::span<std::uint8_t> buffer) {
  if (options.echo_filename) {
    flush_before_stderr(out);
    std::fprintf(stderr, "Filename: %s\n", name);
  }
  const bool from_stdin = std::strcmp(name, "-") == 0;
  int fd = from_stdin ? STDIN_FILENO : pixlore::open_for_reading(name);
  const char* reason = fd < 0 ? std::strerror(errno) : nullptr;
  if (from_stdin && index != stdin_file.first_reader)
    reason = "standard input was read for an earlier -";
  if (from_stdin && stdin_file.holds_list) reason = "standard input holds the list of names";
  const auto view = options.mode == run_mode::json
                        ? pixlore::make_json_line(name, out, options.json)
                        : pixlore::make_check_lines(name, out, options.check);
  const pixlore::check_rules& rules = options.check.rules;
  if (reason != nullptr) return pixlore::check_unopenable_file(reason, *view, rules);
  pixlore::input_stream in = pixlore::descriptor_input(&fd, buffer.data(), buffer.size());
  const exit_status status = pixlore::check_gif(in, *view, rules);
  if (!from_stdin) ::close(fd);
  return status;
}

// The online processors this run may use, as nproc(1) counts them: those
// of its affinity mask (taskset, a container's CPU set), else all online.
unsigned online_processors() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  long count = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
  if (count < 1) count = ::sysconf(_SC_NPROCESSORS_ONLN);
  return count < 1 ? 1 : count > max_jobs ? max_jobs : static_cast<unsigned>(count);
}

// Checks the operands and the files the list names, on several threads.
exit_status check_all(char* const* operands, int count, const run_options& options,
                      const char* program, pixlore::report_output& out) {
  const auto names = std::make_unique<pixlore::name_list>();
  names->operands = operands;
  names->operand_count = count;
  stdin_use stdin_file;
  stdin_file.holds_list =
      options.files0_from != nullptr && std::strcmp(options.files0_from, "-") == 0;
  if (options.files0_from != nullptr) {
    names->list_fd =
        stdin_file.holds_list ? STDIN_FILENO : pixlore::open_for_reading(options.files0_from);
    if (names->list_fd < 0) {
      std::fprintf(stderr, "%s: cannot open %s: %s\n", program, options.files0_from,
                   std::strerror(errno));
      return exit_status::rejected;
    }
  }
  out.write_limit = line_write_limit;
  pixlore::file_work work;
  std::size_t names_read = 0;
  work.next_name = [&names, &names_read, &stdin_file](std::string& name) {
    if (!pixlore::next_name(*names, name)) return false;
    if (name == "-" && stdin_file.first_reader == stdin_use::none) {
      stdin_file.first_reader = names_read;
    }
    ++names_read;
    return true;
  };
  work.check = [&options, &stdin_file](const char* name, std::size_t index,
                                       pixlore::report_output& file_out,
                                       std::span<std::uint8_t> buffer) {
    return checked_file(name, index, options, stdin_file, file_out, buffer);
  };
  work.scratch_size = input_buffer_size;
  // Each name on standard error comes after the output of the files before it.
  work.write_through = options.echo_filename;
  work.jobs = options.jobs != 0 ? options.jobs : online_processors();
  // Threads beyond the number of files would only be started and ended.
  if (options.files0_from == nullptr && static_cast<unsigned>(count) < work.jobs) {
    work.jobs = static_cast<unsigned>(count);
  }
  exit_status status = pixlore::check_files(work, out);
  if (names->list_fd > STDIN_FILENO) ::close(names->list_fd);
  if (names->read_error != 0) {
    flush_before_stderr(out);
    std::fprintf(stderr, "%s: cannot read %s: %s\n", program, options.files0_from,
                 std::strerror(names->read_error));
    status = pixlore::worse(status, exit_status::io_error);
  }
  return status;
}

// The value of --jobs or -P; false, told, for anything but a number from 1
// to max_jobs.
bool read_jobs(const char* value, const char* program, run_options& options) {
  char* end = nullptr;
  errno = 0;
  const unsigned long jobs = std::strtoul(value, &end, 10);
  if (*value < '0' || *value > '9' || *end != '\0' || errno != 0 || jobs < 1 || jobs > max_jobs) {
    std::fprintf(stderr, "%s: the number of jobs must be from 1 to %u, not \"%s\"\n", program,
                 max_jobs, value);
    return false;
  }
  options.jobs = static_cast<unsigned>(jobs);
  return true;
}

// The text after `option` (which ends with '=') in `argument`, or null.
bool read_frames_dir(const char* value, const char* program, run_options& options) {
  if (*value == '\0') {
    std::fprintf(stderr, "%s: --frames needs a directory\n", program);
    return false;
  }
  options.frames.directory = value;
  return true;
}

bool read_max_pixels(const char* value, const char* program, run_options& options) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long pixels = std::strtoull(value, &end, 10);
  if (*value < '0' || *value > '9' || *end != '\0' || errno != 0) {
    std::fprintf(stderr, "%s: --max-pixels must be a number of pixels, not \"%s\"\n", program,
                 value);
    return false;
  }
  options.frames.max_pixels = pixels;
  return true;
}

const char* long_value(const char* argument, const char* option) {
  const std::size_t length = std::strlen(option);
  return std::strncmp(argument, option, length) == 0 ? argument + length : nullptr;
}

// Adds the ids of a --ignore list to `ignored`; false after telling of an
// unknown one.
bool ignore_ids(const char* program, std::string_view list, std::uint64_t& ignored) {
  std::string_view unknown;
  if (pixlore::add_ignored_ids(list, ignored, unknown)) return true;
  std::fprintf(stderr, "%s: --ignore: no finding has the id \"%.*s\"\n", program,
               static_cast<int>(unknown.size()), unknown.data());
  return false;
}

// The options up to the first operand; false after a bad one, which the
// option scanner has already told.
bool scan_options(int argc, char* argv[], run_options& options, bool& help, bool& version) {
  bool check = false;
  bool json = false;
  constexpr std::string_view ignore_option = "--ignore=";
  for (;;) {
    // The long options stand alone, where an option may stand.
    if (pixlore::optpos == 1 && pixlore::optind < argc) {
      const char* argument = argv[pixlore::optind];
      bool* long_option = std::strcmp(argument, "--help") == 0      ? &help
                          : std::strcmp(argument, "--version") == 0 ? &version
                          : std::strcmp(argument, "--check") == 0   ? &check
                          : std::strcmp(argument, "--json") == 0    ? &json
                          : std::strcmp(argument, "--strict") == 0  ? &options.check.rules.strict
                          : std::strcmp(argument, "--all") == 0     ? &options.check.all
                          : std::strcmp(argument, "--brief") == 0   ? &options.json.brief
                          : std::strcmp(argument, "--verbose") == 0 ? &options.check.verbose
                                                                    : nullptr;
      const bool ignore = std::string_view(argument).starts_with(ignore_option);
      if (ignore &&
          !ignore_ids(argv[0], argument + ignore_option.size(), options.check.rules.ignored)) {
        return false;
      }
      if (long_option != nullptr || ignore) {
        if (long_option != nullptr) *long_option = true;
        ++pixlore::optind;
        continue;
      }
      const char* files0_from = long_value(argument, "--files0-from=");
      const char* jobs = long_value(argument, "--jobs=");
      const char* frames_dir = long_value(argument, "--frames=");
      const char* max_pixels = long_value(argument, "--max-pixels=");
      if (files0_from != nullptr) options.files0_from = files0_from;
      if (jobs != nullptr && !read_jobs(jobs, argv[0], options)) return false;
      if ((frames_dir != nullptr && !read_frames_dir(frames_dir, argv[0], options)) ||
          (max_pixels != nullptr && !read_max_pixels(max_pixels, argv[0], options)))
        return false;
      if (files0_from != nullptr || jobs != nullptr || frames_dir != nullptr ||
          max_pixels != nullptr) {
        ++pixlore::optind;
        continue;
      }
    }
    const int option = pixlore::getopt(argc, argv, option_letters);
    if (option == -1) break;
    switch (option) {
      case 'c': check = true; break;
      case 'j': json = true; break;
      case 'd': options.classic.color_opt = pixlore::COLOR_DECIMAL; break;
      case 'h': options.classic.color_opt = pixlore::COLOR_HEX; break;
      case 'p': options.classic.color_opt = pixlore::COLOR_PERCENT; break;
      case 'q': options.classic.quiet = true; break;
      case 'v': options.check.verbose = true; break;
      case 'D': options.echo_filename = true; break;
      case 'P':
        if (!read_jobs(pixlore::optarg, argv[0], options)) return false;
        break;
      default: return false;
    }
  }
  // The JSON already holds every finding.
  options.mode = !options.frames.directory.empty() ? run_mode::frames
                 : json                            ? run_mode::json
                 : check                           ? run_mode::check
                                                   : run_mode::classic;
  // The classic report has no findings to judge, and reads its files one
  // by one.
  const pixlore::check_line_options& judged = options.check;
  const bool classic = options.mode == run_mode::classic && !help && !version;
  if (classic &&
      (judged.rules.strict || judged.rules.ignored != 0 || judged.all || options.json.brief)) {
    std::fprintf(stderr, "%s: --strict, --ignore, --all and --brief need -c or -j\n", argv[0]);
    return false;
  }
  // Frames mode writes one page, and its files one by one.
  const bool one_by_one = classic || options.mode == run_mode::frames;
  if (one_by_one && (options.files0_from != nullptr || options.jobs != 0)) {
    std::fprintf(stderr, "%s: --files0-from and --jobs need -c or -j\n", argv[0]);
    return false;
  }
  options.frames.rules = options.check.rules;
  options.check.quiet = options.classic.quiet;
  options.json.with_colors = options.classic.color_opt != pixlore::COLOR_NONE;
  return true;
}

// Frames mode: each file in turn, its pictures and its part of one page.
exit_status frames_all(char* const* operands, int count, run_options& options,
                       pixlore::report_output& out) {
  pixlore::frames_session session;
  exit_status status = pixlore::start_frames(options.frames, session);
  if (status != exit_status::ok) return status;
  static std::uint8_t input_buffer[input_buffer_size];
  for (int i = 0; i < count && out.write_error == 0 && !session.write_failed; ++i) {
    const char* name = operands[i];
    if (options.echo_filename) {
      flush_before_stderr(out);
      std::fprintf(stderr, "Filename: %s\n", name);
    }
    int fd = pixlore::open_for_reading(name);
    if (fd < 0) {
      status = pixlore::worse(status,
                              pixlore::frames_unopenable(session, name, std::strerror(errno), out));
      continue;
    }
    pixlore::input_stream in = pixlore::descriptor_input(&fd, input_buffer, sizeof input_buffer);
    status = pixlore::worse(status, pixlore::frames_file(session, name, in, out));
    ::close(fd);
  }
  return pixlore::worse(status, pixlore::finish_frames(session));
}

exit_status run(int argc, char* argv[], pixlore::report_output& out) {
  if (argc <= 1) {
    for (const char* line : usage_lines) pixlore::print(out, "%s", line);
    return exit_status::ok;
  }
  run_options options;
  bool help = false;
  bool version = false;
  if (!scan_options(argc, argv, options, help, version)) return exit_status::rejected;
  if (help || version) {
    pixlore::print(out, "%s", help ? help_text : version_text);
    return exit_status::ok;
  }
  if (pixlore::optind == argc && options.files0_from == nullptr) {
    std::fputs("Missing filename(s)\nType pixlor for help\n", stderr);
    return exit_status::rejected;
  }

  if (options.mode == run_mode::frames) {
    return frames_all(argv + pixlore::optind, argc - pixlore::optind, options, out);
  }
  if (options.mode != run_mode::classic) {
    return check_all(argv + pixlore::optind, argc - pixlore::optind, options, argv[0], out);
  }
  const bool with_headings = argc - pixlore::optind > 1;
  const run_input input;
  exit_status status = exit_status::ok;
  for (int operand = pixlore::optind; operand < argc; ++operand) {
    const char* name = argv[operand];
    const exit_status file_status = classic_file(name, options, with_headings, input, out);
    status = pixlore::worse(status, file_status);
    // A failed write ends the run at once.
    if (out.write_error != 0) break;
  }
  return status;
}

// Writes out the rest of the output; one that could not be written turns
// any ending into an I/O error.
exit_status finish(pixlore::report_output& out, exit_status status) {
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
  int stdout_fd = STDOUT_FILENO;
  const auto out = std::make_unique<pixlore::report_output>();
  pixlore::descriptor_output(*out, &stdout_fd);
  const exit_status status = run(argc, argv, *out);
  return static_cast<int>(finish(*out, status));
}
