// Fuzz target: the whole scan, in-process, on arbitrary bytes, once for each
// way the command line can shape a report (no option, -d, -p, -h, -q), then
// twice more through a reader that hands the bytes out in small pieces: once
// to the end, once failing part way. Beyond "no crash, no hang", it checks
// that the status tells the truth about the report it came with.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "classic_report.h"
#include "gif_bytes.h"

namespace {

using pixlore::exit_status;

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
constexpr std::size_t hex_listing = 3;  // the run whose report the piecewise runs match

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_scan: %s\n", what);
  std::abort();
}

exit_status scan_into(std::string& report, pixlore::input_stream& in, option_set options) {
  report.clear();
  const auto out = report_into(report);
  const exit_status status = pixlore::classic_report(in, *out, {options.color_opt, options.quiet});
  if (!pixlore::flush_report(*out)) fail("a string sink cannot fail");
  return status;
}

// The bytes in pieces of 1 to 7, so that every field and sub-block gets cut
// by a refill somewhere; fails with EIO instead of handing out byte fail_at.
exit_status scan_piecewise(std::string& report, const std::uint8_t* data, std::size_t size,
                           std::size_t fail_at) {
  piecemeal source{std::string(reinterpret_cast<const char*>(data), size), 7, fail_at};
  source.varied = true;
  std::uint8_t buffer[64];
  pixlore::input_stream in = piecemeal_input(source, buffer);
  return scan_into(report, in, option_sets[hex_listing]);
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

// Bytes in memory cannot fail to be read: the status must be one of the
// scan's own, and a "? --" line must go with it exactly when it says so.
void check_status(exit_status status, const std::string& report, std::size_t text_start) {
  const bool flag_printed = report.find("? --", text_start) != std::string::npos;
  switch (status) {
    case exit_status::ok:
      if (flag_printed) fail("status 0 with a \"? --\" line");
      break;
    case exit_status::rejected:
    case exit_status::end_inside_data:
    case exit_status::end_before_terminator:
    case exit_status::flagged:
      if (!flag_printed) fail("an early end or a flagged scan without a \"? --\" line");
      break;
    default:
      fail("a status outside the table, or an I/O error from memory");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::string report;
  static std::string hex_report;
  const std::size_t text_start = after_version(data, size);

  // The options shape the listing only: every run must end the same way.
  exit_status first = exit_status::ok;
  for (std::size_t run = 0; run < std::size(option_sets); ++run) {
    pixlore::input_stream in = pixlore::memory_input(data, size);
    const exit_status status = scan_into(report, in, option_sets[run]);
    check_status(status, report, text_start);
    if (run == 0) first = status;
    if (status != first) fail("the options changed the status");
    if (run == hex_listing) hex_report = report;
  }

  // Refills in every place give the same report.
  if (scan_piecewise(report, data, size, size + 1) != first || report != hex_report) {
    fail("reading in pieces changed the report");
  }

  // A read that fails is an I/O error, whatever was read before it, and
  // nothing is reported past it. Only a file rejected at its first byte is
  // never read far enough to see the failure.
  const std::size_t fail_at = size == 0 ? 0 : data[size - 1] % (size + 1);
  const exit_status failed = scan_piecewise(report, data, size, fail_at);
  const bool read_to_failure = first != exit_status::rejected || fail_at == 0;
  if (failed != (read_to_failure ? exit_status::io_error : first)) {
    fail("a failed read was not reported as one");
  }
  if (!hex_report.starts_with(report)) fail("a failed read changed what came before it");
  return 0;
}
