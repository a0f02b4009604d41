// Every prefix, every single-byte change and every failing read of a few
// fixtures: the scan always ends with a status from the table, and what it
// reports about the blocks it read whole never depends on what follows them.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gif_bytes.h"
#include "program_runs.h"

namespace {

using pixlore::exit_status;

// Hands out the input one byte per read, noting how long the report was when
// each byte was asked for; fails with EIO instead of handing out byte
// `fail_at`.
struct byte_by_byte {
  const std::string* bytes;
  const std::string* report;
  const pixlore::report_output* out;
  std::size_t fail_at = std::numeric_limits<std::size_t>::max();
  std::size_t next = 0;
  std::vector<std::size_t> report_length_at;
};

std::int64_t read_one_byte(void* source, std::uint8_t* buffer, std::size_t /*capacity*/) {
  auto& s = *static_cast<byte_by_byte*>(source);
  s.report_length_at.push_back(s.report->size() + s.out->used);
  if (s.next == s.fail_at) {
    errno = EIO;
    return -1;
  }
  if (s.next == s.bytes->size()) return 0;
  buffer[0] = static_cast<std::uint8_t>((*s.bytes)[s.next++]);
  return 1;
}

struct traced_scan {
  std::string report;
  exit_status status;
  // report_length_at[i]: the report's length when byte i was asked for; the
  // last entry is for the read that found the end (or failed).
  std::vector<std::size_t> report_length_at;
};

traced_scan scan_traced(const std::string& bytes, std::size_t fail_at = std::numeric_limits<std::size_t>::max()) {
  traced_scan result;
  const auto out = report_into(result.report);
  byte_by_byte source{&bytes, &result.report, out.get(), fail_at, 0, {}};
  std::uint8_t buffer[1];
  pixlore::input_stream in;
  in.read_some = read_one_byte;
  in.source = &source;
  in.buffer = buffer;
  in.capacity = sizeof buffer;
  result.status = pixlore::classic_report(in, *out, {pixlore::COLOR_HEX, false});
  pixlore::flush_report(*out);
  result.report_length_at = std::move(source.report_length_at);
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

bool in_status_table(exit_status status) {
  const int value = static_cast<int>(status);
  return value >= 0 && value <= 5;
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
    return full.report.substr(0, full.report_length_at[last_whole_block_end(GetParam().blocks, length)]);
  }

  std::string bytes;
  traced_scan full;
};

TEST_P(Sweep, EveryPrefixKeepsTheReportOfItsWholeBlocks) {
  for (std::size_t length = 0; length <= bytes.size(); ++length) {
    const scan_result cut = scan_bytes(bytes.substr(0, length));
    ASSERT_TRUE(in_status_table(cut.status)) << length;
    ASSERT_TRUE(cut.report.starts_with(report_of_whole_blocks(length)))
        << "prefix of " << length << " bytes:\n" << cut.report;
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
                         [](const testing::TestParamInfo<fixture>& param_info) { return param_info.param.name; });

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
      {5, ""},                                 // inside the signature
      {6, "\nVersion: GIF89a"},                // at the screen width
      {9, "\nVersion: GIF89a"},                // inside the screen height
      {12, report.substr(0, report.find("\nColor definitions"))},  // at the reserved byte
      {32, report.substr(0, report.find(separator) + separator.size()) +
               "\nImage Left:         0\t\tImage Top:         0"},  // at the image width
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
      for (const std::int16_t color_opt : {pixlore::COLOR_NONE, pixlore::COLOR_DECIMAL,
                                           pixlore::COLOR_PERCENT, pixlore::COLOR_HEX}) {
        for (const bool quiet : {false, true}) {
          const scan_result got = scan_bytes(changed, color_opt, quiet);
          ASSERT_TRUE(in_status_table(got.status)) << position;
          if (color_opt == pixlore::COLOR_HEX && !quiet) {
            ASSERT_TRUE(got.report.starts_with(untouched))
                << "byte " << position << " set to " << int{static_cast<std::uint8_t>(value)};
          }
        }
      }
    }
  }
}

}  // namespace
