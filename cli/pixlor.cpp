// pixlor: reports the block structure of GIF files, or checks them, and
// flags every departure from the format.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cli/descriptors.h"
#include "cli/file_loop.h"
#include "cli/file_modes.h"
#include "cli/options.h"

namespace {

using pixlore::exit_status;

// Identifies the build in the binary (what(1), strings(1)); never printed.
[[gnu::used]] const char sccs_id[] = "@(#)pixlor v1.2 2026-12-20 06:00:00";

exit_status run(int argc, char* argv[], pixlore::report_output& out) {
  if (argc <= 1) {
    pixlore::print_usage(out);
    return exit_status::ok;
  }
  pixlore::run_options options;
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
  const std::unique_ptr<pixlore::file_mode> mode = pixlore::make_file_mode(options);
  return pixlore::run_files(options, *mode, argv[0], out);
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
