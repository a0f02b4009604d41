#include "cli/file_loop.h"

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "cli/descriptors.h"
#include "cli/file_jobs.h"
#include "cli/name_list.h"
#include "cli/tree_walk.h"

namespace pixlore {

namespace {

// Large reads keep the scan close to the cost of reading the file.
constexpr std::size_t input_buffer_size = 1 << 17;

// Standard input is read by the first file named `-` only, and by none when
// it holds the list of names: so every file reads the same bytes whatever
// the number of jobs.
struct stdin_use {
  static constexpr std::size_t none = ~std::size_t{0};
  bool holds_list = false;
  std::size_t first_reader = none;  // the index of the first file `-`
};

// A file of the run open for reading, or the reason it is not.
struct open_file {
  int fd = -1;
  const char* reason = nullptr;
  bool standard_input = false;
  std::int64_t size = -1;  // a regular file's; -1 for a stream, whose reads may wait
};

// Opens the file `name`, never waiting on the open. What is not a regular
// file (a FIFO, a socket, a device) is read only when named as an
// operand, as cat(1) reads it; the names of a list come from a walk of a
// tree (find -print0), where such a file is no GIF anyone meant, and
// reading it could wait for ever (a FIFO with no writer) or never end
// (/dev/zero).
open_file open_operand_or_listed(const char* name, bool listed) {
  std::int64_t size = -1;
  const int fd = open_without_waiting(name, size);
  if (fd < 0) return {fd, std::strerror(errno)};
  if (size >= 0) return {fd, nullptr, false, size};
  if (listed) {
    ::close(fd);
    return {-1, "not a regular file"};
  }
  read_as_stream(fd);
  return {fd};
}

open_file open_named(const char* name, std::size_t index, const stdin_use& stdin_file,
                     const loop_rules& rules, bool listed) {
  if (!rules.dash_is_standard_input || std::strcmp(name, "-") != 0) {
    return open_operand_or_listed(name, listed);
  }
  if (stdin_file.holds_list) return {-1, "standard input holds the list of names", true};
  if (index != stdin_file.first_reader) {
    return {-1, "standard input was read for an earlier -", true};
  }
  return {STDIN_FILENO, nullptr, true, regular_file_size(STDIN_FILENO)};
}

// What every file of a run shares.
struct file_loop {
  file_mode& mode;
  loop_rules rules;
  bool echo_filename;
  const stdin_use& stdin_file;
  std::size_t operands;  // the names before those of the list
};

exit_status one_file(const file_loop& loop, const char* name, std::size_t index, report_output& out,
                     std::span<std::uint8_t> buffer) {
  loop.mode.start_file(name, out);
  if (loop.echo_filename) {
    flush_before_stderr(out);
    std::fprintf(stderr, "Filename: %s\n", name);
  }
  open_file file = open_named(name, index, loop.stdin_file, loop.rules, index >= loop.operands);
  if (file.reason != nullptr) return loop.mode.open_failed(name, file.reason, out);
  // What the files before it wrote must not wait on a stream's data.
  const bool stream = file.size < 0;
  if (stream) write_earlier_output(out);
  read_source source{file.fd, stream, loop.rules.stop_fd};
  input_stream in = descriptor_input(&source, buffer.data(), buffer.size(), file.size);
  const exit_status status = loop.mode.file_opened(name, in, out);
  if (!file.standard_input) ::close(file.fd);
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

unsigned jobs_for(const run_options& options, const loop_rules& rules) {
  if (!rules.in_parallel) return 1;
  const unsigned jobs = options.jobs != 0 ? options.jobs : online_processors();
  // Threads beyond the number of files would only be started and ended.
  const auto operands = static_cast<unsigned>(options.operand_count);
  const bool names_known = options.files0_from == nullptr && !options.recursive;
  return names_known && operands < jobs ? operands : jobs;
}

// The next file of the run: the next name, or with -r the next file of
// the directory being walked.
bool next_file(const run_options& options, name_list& names, tree_walk& tree, std::string& name) {
  for (;;) {
    if (next_in_tree(tree, name)) return true;
    if (!next_name(names, name)) return false;
    if (!options.recursive || !is_directory(name) || !enter_directory(tree, name)) return true;
  }
}

}  // namespace

void flush_before_stderr(report_output& out) { flush_report(out); }

exit_status run_files(const run_options& options, file_mode& mode, const char* program,
                      report_output& out) {
  const auto names = std::make_unique_for_overwrite<name_list>();
  names->operands = options.operands;
  names->operand_count = options.operand_count;
  stdin_use stdin_file;
  stdin_file.holds_list =
      options.files0_from != nullptr && std::strcmp(options.files0_from, "-") == 0;
  if (options.files0_from != nullptr) {
    names->list_fd = stdin_file.holds_list ? STDIN_FILENO : open_for_reading(options.files0_from);
    if (names->list_fd < 0) {
      std::fprintf(stderr, "%s: cannot open %s: %s\n", program, options.files0_from,
                   std::strerror(errno));
      return exit_status::rejected;
    }
  }
  exit_status status = mode.start_run(out);
  if (status != exit_status::ok) return status;
  const file_loop loop{mode, mode.rules(), options.echo_filename, stdin_file,
                       static_cast<std::size_t>(options.operand_count)};
  file_work work;
  std::size_t names_read = 0;
  tree_walk tree;
  work.next_name = [&](std::string& name) {
    if (mode.run_ended() || !next_file(options, *names, tree, name)) return false;
    if (name == "-" && stdin_file.first_reader == stdin_use::none) {
      stdin_file.first_reader = names_read;
    }
    ++names_read;
    return true;
  };
  work.check = [&loop](const char* name, std::size_t index, report_output& file_out,
                       std::span<std::uint8_t> buffer) {
    return one_file(loop, name, index, file_out, buffer);
  };
  work.scratch_size = input_buffer_size;
  // Each name on standard error comes after the output of the files before it.
  work.write_through = options.echo_filename;
  work.jobs = jobs_for(options, loop.rules);
  status = worse(status, check_files(work, out));
  if (names->list_fd > STDIN_FILENO) ::close(names->list_fd);
  if (names->read_error != 0) {
    flush_before_stderr(out);
    std::fprintf(stderr, "%s: cannot read %s: %s\n", program, options.files0_from,
                 std::strerror(names->read_error));
    status = worse(status, exit_status::io_error);
  }
  return worse(status, mode.end_run(out));
}

}  // namespace pixlore
