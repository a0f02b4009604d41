// Every prefix, every single-byte change and every failing read of a few
// fixtures: the options change the colour listings and nothing else, and
// what the scan reports about the blocks it read whole never depends on what
// follows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gif_bytes.h"
#include "program_runs.h"

namespace {

using pixlore::exit_status;

struct traced_scan {
  std::string report;
  exit_status status;
  // report_length_at[i]: the report's length when byte i was asked for; the
  // last entry is for the read that found the end (or failed).
  std::vector<std::size_t> report_length_at;
};

// Scans `bytes` read one byte at a time, noting how long the report was when
// each byte was asked for; the read of byte `fail_at` fails.
traced_scan scan_traced(const std::string& bytes, std::size_t fail_at = piecemeal::never) {
  traced_scan result;
  const auto out = report_into(result.report);
  piecemeal source{bytes, 1, fail_at};
  source.before_read = [&](std::size_t) {
    result.report_length_at.push_back(result.report.size() + out->used);
  };
  std::uint8_t buffer[1];
  pixlore::input_stream in = piecemeal_input(source, buffer);
  result.status = pixlore::classic_report(in, *out, {pixlore::COLOR_HEX, false});
  pixlore::flush_report(*out);
  return result;
}

// The end of the last block that lies whole within the first `length` bytes.
std::size_t last_whole_block_end(const gif::block_list& blocks, std::size_t length) {
  std::size_t end = 0;
  for (const std::string& block : blocks) {
    if (end + block.size() > length) break;
    end += block.size();
  }
  return end;
}

struct option_set {
  std::int16_t color_opt;
  bool quiet;
};

constexpr option_set every_option_set[] = {
    {pixlore::COLOR_NONE, false},    {pixlore::COLOR_DECIMAL, false},
    {pixlore::COLOR_PERCENT, false}, {pixlore::COLOR_HEX, false},
    {pixlore::COLOR_NONE, true},     {pixlore::COLOR_DECIMAL, true},
    {pixlore::COLOR_PERCENT, true},  {pixlore::COLOR_HEX, true},
};

// The -h report as -q should print it: without the colour listings (each a
// heading, its entry lines and the empty line after them) and without the
// "Record size" lines. Only ever compared with what -q printed.
std::string without_listings(const std::string& report) {
  std::string kept;
  bool in_listing = false;
  for (std::size_t start = 0; start < report.size();) {
    const std::size_t end = std::min(report.find('\n', start), report.size() - 1) + 1;
    const std::string_view line(report.data() + start, end - start);
    start = end;
    if (line.starts_with("Color definitions ")) in_listing = true;
    if (in_listing) {
      in_listing = line != "\n";
      continue;
    }
    if (!line.starts_with(" Record size ")) kept += line;
  }
  return kept;
}

// The options shape the listing only: every option set gives the status
// that -h gives, and -q gives the -h report without its listings.
void expect_options_change_only_the_listing(const std::string& bytes, const std::string& where) {
  const scan_result hex = scan_bytes(bytes, pixlore::COLOR_HEX, false);
  for (const option_set& options : every_option_set) {
    const scan_result got = scan_bytes(bytes, options.color_opt, options.quiet);
    ASSERT_EQ(got.status, hex.status)
        << where << ", colour option " << options.color_opt << (options.quiet ? " with -q" : "");
    if (options.quiet) {
      ASSERT_EQ(got.report, without_listings(hex.report)) << where;
    }
  }
}

struct fixture {
  const char* name;
  gif::block_list blocks;
};

void PrintTo(const fixture& f, std::ostream* os) { *os << f.name; }

class Sweep : public testing::TestWithParam<fixture> {
 protected:
  void SetUp() override {
    bytes = gif::joined(GetParam().blocks);
    full = scan_traced(bytes);
    ASSERT_EQ(full.report_length_at.size(), bytes.size() + 1) << "the walk reads to the end";
    ASSERT_EQ(full.report, scan_bytes(bytes).report) << "reading byte by byte changes nothing";
  }

  // The full report up to the end of the last block whole in `length` bytes.
  std::string report_of_whole_blocks(std::size_t length) const {
    return full.report.substr(
        0, full.report_length_at[last_whole_block_end(GetParam().blocks, length)]);
  }

  std::string bytes;
  traced_scan full;
};

TEST_P(Sweep, EveryPrefixKeepsTheReportOfItsWholeBlocks) {
  for (std::size_t length = 0; length <= bytes.size(); ++length) {
    const scan_result cut = scan_bytes(bytes.substr(0, length));
    ASSERT_NO_FATAL_FAILURE(expect_options_change_only_the_listing(
        bytes.substr(0, length), "prefix of " + std::to_string(length)));
    ASSERT_TRUE(cut.report.starts_with(report_of_whole_blocks(length)))
        << "prefix of " << length << " bytes:\n"
        << cut.report;
    if (length < bytes.size()) {
      ASSERT_NE(cut.status, exit_status::ok) << "a file cut at " << length << " passed as clean";
    }
  }
}

TEST_P(Sweep, FailedReadIsNeverAnEndOfFile) {
  for (std::size_t fail_at = 0; fail_at <= bytes.size(); ++fail_at) {
    const traced_scan failed = scan_traced(bytes, fail_at);
    ASSERT_EQ(failed.status, exit_status::io_error) << fail_at;
    // Nothing is printed past the failure, so the report is the full one cut
    // short: no end-of-file findings, no missing trailer.
    ASSERT_TRUE(full.report.starts_with(failed.report)) << "read failed at " << fail_at << ":\n"
                                                        << failed.report;
    ASSERT_TRUE(failed.report.starts_with(report_of_whole_blocks(fail_at))) << fail_at;
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Sweep,
                         testing::Values(fixture{"small_example", gif::small_example_blocks()},
                                         fixture{"animation", gif::animation_blocks()},
                                         fixture{"stray_bytes", gif::stray_bytes_blocks()}),
                         [](const testing::TestParamInfo<fixture>& param_info) {
                           return param_info.param.name;
                         });

// A failed read ends the report after the last line whose fields were all
// read: a line is never held back for fields that follow it.
TEST(ReadFailure, ReportStopsAfterTheLastLineReadWhole) {
  const std::string sample = gif::small_example();
  const std::string report = golden("sample-h.txt");
  const std::string separator = "\nImage #  1 separator located at byte 28.";
  const struct {
    std::size_t fail_at;
    std::string report;
  } cases[] = {
      {5, ""},                                                     // inside the signature
      {6, "\nVersion: GIF89a"},                                    // at the screen width
      {9, "\nVersion: GIF89a"},                                    // inside the screen height
      {10, report.substr(0, report.find("\nGlobal Color Map"))},   // at the screen flags
      {12, report.substr(0, report.find("\nColor definitions"))},  // at the reserved byte
      {32, report.substr(0, report.find(separator) + separator.size()) +
               "\nImage Left:         0\t\tImage Top:         0"},  // at the image width
      {36, report.substr(0, report.find("\nInterlaced"))},          // at the image flags
  };
  for (const auto& c : cases) {
    const traced_scan failed = scan_traced(sample, c.fail_at);
    EXPECT_EQ(failed.status, exit_status::io_error) << c.fail_at;
    EXPECT_EQ(failed.report, c.report) << c.fail_at;
  }
}

TEST(Sweep, EverySingleByteChangeOfTheSmallExample) {
  const gif::block_list blocks = gif::small_example_blocks();
  const std::string original = gif::joined(blocks);
  const traced_scan full = scan_traced(original);
  for (std::size_t position = 0; position < original.size(); ++position) {
    for (const char value : {'\x00', '\xFF', '\x2C'}) {
      std::string changed = original;
      changed[position] = value;
      const std::string untouched =
          full.report.substr(0, full.report_length_at[last_whole_block_end(blocks, position)]);
      ASSERT_NO_FATAL_FAILURE(expect_options_change_only_the_listing(
          changed, "byte " + std::to_string(position) + " set to " +
                       std::to_string(static_cast<std::uint8_t>(value))));
      ASSERT_TRUE(scan_bytes(changed).report.starts_with(untouched))
          << "byte " << position << " set to " << int{static_cast<std::uint8_t>(value)};
    }
  }
}

}  // namespace
