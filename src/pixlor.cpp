// pixlor: reports the block structure of a GIF file and flags every
// departure from the format.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "getopt.h"
#include "scanner.h"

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

constexpr const char option_letters[] = "dhpqD";

// Large reads keep the scan close to the cost of reading the file.
constexpr std::size_t input_buffer_size = 1 << 17;

bool echo_filename = false;

// Opens `name` for reading; a directory counts as a failure, since reading
// it would fail only later.
int open_for_reading(const char* name) {
  const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fd;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Writes out the rest of the report; a report that could not be written
// turns any ending into an I/O error.
exit_status finish(pixlore::report_output& out, exit_status status) {
  if (!pixlore::flush_report(out)) {
    std::fprintf(stderr, "Error writing report: %s\n", std::strerror(out.write_error));
    return exit_status::io_error;
  }
  return status;
}

exit_status run(int argc, char* argv[], pixlore::report_output& out) {
  if (argc <= 1) {
    for (const char* line : usage_lines) pixlore::print(out, "%s", line);
    return exit_status::ok;
  }

  std::int16_t color_opt = pixlore::COLOR_NONE;
  for (int option; (option = pixlore::getopt(argc, argv, option_letters)) != -1;) {
    switch (option) {
      case 'd': color_opt = pixlore::COLOR_DECIMAL; break;
      case 'h': color_opt = pixlore::COLOR_HEX; break;
      case 'p': color_opt = pixlore::COLOR_PERCENT; break;
      case 'q': pixlore::quiet = true; break;
      case 'D': echo_filename = true; break;
      default: return exit_status::rejected;  // the scanner has said why
    }
  }
  if (pixlore::optind == argc) {
    std::fputs("Missing filename(s)\nType pixlor for help\n", stderr);
    return exit_status::rejected;
  }

  const char* filename = argv[pixlore::optind];
  if (echo_filename) std::fprintf(stderr, "Filename: %s\n", filename);
  int fd = open_for_reading(filename);
  if (fd < 0) {
    std::fprintf(stderr, "Can't open file %s\n", filename);
    return exit_status::rejected;
  }

  static std::uint8_t input_buffer[input_buffer_size];
  pixlore::input_stream in = pixlore::descriptor_input(&fd, input_buffer, sizeof input_buffer);
  const exit_status status = pixlore::scan_gif(in, out, color_opt);
  if (pixlore::input_failed(in)) {
    // The report up to the failure goes out before the reason. Should that
    // write fail too, both failures are told: finish() adds the second.
    pixlore::flush_report(out);
    std::fprintf(stderr, "Error reading file %s: %s\n", filename, std::strerror(in.read_error));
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
  static pixlore::report_output out;
  pixlore::descriptor_output(out, &stdout_fd);
  const exit_status status = run(argc, argv, out);
  return static_cast<int>(finish(out, status));
}
