// Fuzz target: the whole scan, in-process, on arbitrary bytes, once for each
// way the command line can shape a report (no option, -d, -p, -h, -q).
// Beyond "no crash, no hang", it checks that the status tells the truth
// about the report it came with.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "scanner.h"

namespace {

struct option_set {
  std::int16_t color_opt;
  bool quiet;
};

constexpr option_set option_sets[] = {
    {pixlore::COLOR_NONE, false},
    {pixlore::COLOR_DECIMAL, false},
    {pixlore::COLOR_PERCENT, false},
    {pixlore::COLOR_HEX, false},
    {pixlore::COLOR_NONE, true},
};

std::int64_t append_to_string(void* sink, const char* data, std::size_t size) {
  static_cast<std::string*>(sink)->append(data, size);
  return static_cast<std::int64_t>(size);
}

// Where the report's own text begins: the version line shows the first six
// bytes of the file as text (up to a NUL), and they may spell anything.
std::size_t after_version(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t version_label = sizeof "\nVersion: " - 1;
  if (size == 0 || data[0] != 'G') return 0;
  const std::size_t shown = std::min<std::size_t>(size, 6);
  const void* nul = std::memchr(data, 0, shown);
  const std::size_t length =
      nul != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - data) : 6;
  return version_label + length;
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_scan: %s\n", what);
  std::abort();
}

pixlore::exit_status scan_once(const std::uint8_t* data, std::size_t size, option_set options) {
  static std::string report;
  static const auto out = std::make_unique<pixlore::report_output>();
  report.clear();
  out->write_some = append_to_string;
  out->sink = &report;
  out->used = 0;
  out->write_error = 0;
  out->flagged = false;

  pixlore::input_stream in = pixlore::memory_input(data, size);
  pixlore::quiet = options.quiet;
  const pixlore::exit_status status = pixlore::scan_gif(in, *out, options.color_opt);
  pixlore::quiet = false;
  if (!pixlore::flush_report(*out)) fail("a string sink cannot fail");

  // Bytes in memory cannot fail to be read, and a string cannot fail to grow.
  const bool flag_printed = report.find("? --", after_version(data, size)) != std::string::npos;
  switch (status) {
    case pixlore::exit_status::ok:
      if (flag_printed) fail("status 0 with a \"? --\" line");
      break;
    case pixlore::exit_status::rejected:
    case pixlore::exit_status::end_inside_data:
    case pixlore::exit_status::end_before_terminator:
    case pixlore::exit_status::flagged:
      if (!flag_printed) fail("an early end or a flagged scan without a \"? --\" line");
      break;
    default:
      fail("a status outside the table, or an I/O error from memory");
  }
  return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The options shape the listing only: every run must end the same way.
  const pixlore::exit_status first = scan_once(data, size, option_sets[0]);
  for (const option_set& options : std::span(option_sets).subspan(1)) {
    if (scan_once(data, size, options) != first) fail("the options changed the status");
  }
  return 0;
}
