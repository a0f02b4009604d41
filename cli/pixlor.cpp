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
#include "cli/name_list.h"
#include "cli/options.h"
#include "frames/frames_report.h"
#include "lib/check/gif_check.h"
#include "lib/json_report.h"

namespace {

using pixlore::exit_status;

// Identifies the build in the binary (what(1), strings(1)); never printed.
[[gnu::used]] const char sccs_id[] = "@(#)pixlor v1.2 2026-12-20 06:00:00";

// Writes of check mode and JSON Lines hold at most this much, unless a line
// is longer: PIPE_BUF, up to which a write to a pipe is never interleaved
// with another process's.
constexpr std::size_t line_write_limit = 4096;

// Large reads keep the scan close to the cost of reading the file.
constexpr std::size_t input_buffer_size = 1 << 17;

using pixlore::max_jobs;
using pixlore::run_mode;
using pixlore::run_options;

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

// Frames mode: each file in turn, its pictures and its part of one page.
exit_status frames_all(char* const* operands, int count, run_options& options,
                       pixlore::report_output& out) {
  exit_status status = pixlore::start_frames(options.frames);
  if (status != exit_status::ok) return status;
  static std::uint8_t input_buffer[input_buffer_size];
  for (int i = 0; i < count && out.write_error == 0 && !options.frames.write_failed; ++i) {
    const char* name = operands[i];
    if (options.echo_filename) {
      flush_before_stderr(out);
      std::fprintf(stderr, "Filename: %s\n", name);
    }
    int fd = pixlore::open_for_reading(name);
    if (fd < 0) {
      status = pixlore::worse(
          status, pixlore::frames_unopenable(options.frames, name, std::strerror(errno), out));
      continue;
    }
    pixlore::input_stream in = pixlore::descriptor_input(&fd, input_buffer, sizeof input_buffer);
    status = pixlore::worse(status, pixlore::frames_file(options.frames, name, in, out));
    ::close(fd);
  }
  return pixlore::worse(status, pixlore::finish_frames(options.frames));
}

exit_status run(int argc, char* argv[], pixlore::report_output& out) {
  if (argc <= 1) {
    pixlore::print_usage(out);
    return exit_status::ok;
  }
  run_options options;
  if (!pixlore::parse_options(argc, argv, options)) return exit_status::rejected;
  if (options.help || options.version) {
    if (options.help)
      pixlore::print_help(out);
    else
      pixlore::print_version(out);
    return exit_status::ok;
  }
  if (options.operand_count == 0 && options.files0_from == nullptr) {
    std::fputs("Missing filename(s)\nType pixlor for help\n", stderr);
    return exit_status::rejected;
  }

  if (options.mode == run_mode::frames) {
    return frames_all(options.operands, options.operand_count, options, out);
  }
  if (options.mode != run_mode::classic) {
    return check_all(options.operands, options.operand_count, options, argv[0], out);
  }
  const bool with_headings = options.operand_count > 1;
  const run_input input;
  exit_status status = exit_status::ok;
  for (int operand = 0; operand < options.operand_count; ++operand) {
    const char* name = options.operands[operand];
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
