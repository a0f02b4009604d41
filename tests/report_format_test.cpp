// The report's own formatter against snprintf: every conversion it does
// itself, the ones it hands on, and text that overflows its buffer.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "classic_line_formats.h"
#include "gif_bytes.h"
#include "lib/walk/scanner.h"

namespace {

// What `printing` puts in a report, once flushed.
std::string report_of(const std::function<void(pixlore::report_output&)>& printing) {
  std::string report;
  const auto out = report_into(report);
  printing(*out);
  pixlore::flush_report(*out);
  return report;
}

// The same format and arguments through print and through snprintf.
#define EXPECT_LIKE_SNPRINTF(...)                                                                \
  do {                                                                                           \
    char expected[512];                                                                          \
    std::snprintf(expected, sizeof expected, __VA_ARGS__);                                       \
    EXPECT_EQ(report_of([&](pixlore::report_output& out) { pixlore::print(out, __VA_ARGS__); }), \
              expected)                                                                          \
        << #__VA_ARGS__;                                                                         \
  } while (false)

TEST(ReportFormat, IntegersAsPrintfWritesThem) {
  for (const int value :
       {0, 7, -7, 9, 10, 99, 100, 101, 999, 1000, 32767, -32768, 65535, 123456, INT_MAX, INT_MIN}) {
    EXPECT_LIKE_SNPRINTF("%d|%3d|%5d", value, value, value);
  }
  for (const long long value : {0LL, -1LL, 4294967296LL + 5, LLONG_MAX, LLONG_MIN}) {
    EXPECT_LIKE_SNPRINTF("at byte %lld.", value);
    EXPECT_LIKE_SNPRINTF("#%2lld", value);
  }
  EXPECT_LIKE_SNPRINTF("%ld %lu", LONG_MIN, ULONG_MAX);
  EXPECT_LIKE_SNPRINTF("possible  %llu\n", ULLONG_MAX);
  for (const unsigned value : {0U, 5U, 0xABU, 0xFFFFU, UINT_MAX}) {
    EXPECT_LIKE_SNPRINTF("%2x %u", value, value);
  }
}

TEST(ReportFormat, TextAndPercentSigns) {
  EXPECT_LIKE_SNPRINTF("\nno conversion at all\n");
  EXPECT_LIKE_SNPRINTF("%s", "");
  EXPECT_LIKE_SNPRINTF("[%s] [%5s] [%2s]", "text", "ab", "wider");
  EXPECT_LIKE_SNPRINTF("100%% of %d%%", 42);
}

TEST(ReportFormat, OtherConversionsGoToPrintfWithTheRemainingArguments) {
  // Everything from the first unfamiliar conversion on is printf's, with
  // the arguments the fast path has not taken.
  EXPECT_LIKE_SNPRINTF("%d then %-4d|%05d|%.2f|%c and %s", 1, 2, 3, 0.5, 'q', "end");
  EXPECT_LIKE_SNPRINTF("%lld %+d %x", 12345678901LL, 5, 255U);
  // A leading 0 is the zero-padding flag, not the start of a width.
  EXPECT_LIKE_SNPRINTF("%05d|%02x|%03lld", 42, 10U, -7LL);
}

TEST(ReportOutput, LineStartIsKnownAcrossAFlush) {
  std::string report;
  const auto out = report_into(report);
  EXPECT_TRUE(pixlore::at_line_start(*out)) << "nothing written yet";
  pixlore::print(*out, "\nImage #  1 separator located at byte 28.");
  EXPECT_FALSE(pixlore::at_line_start(*out));
  pixlore::flush_report(*out);
  EXPECT_FALSE(pixlore::at_line_start(*out)) << "the flushed text ended inside a line";
  pixlore::print(*out, "\n");
  pixlore::flush_report(*out);
  EXPECT_TRUE(pixlore::at_line_start(*out));
}

TEST(ReportFormat, TextLongerThanTheBufferArrivesWhole) {
  const std::string long_text(3 * sizeof(pixlore::report_output::buffer) + 17, 'w');
  std::string expected;
  const std::string report = report_of([&](pixlore::report_output& out) {
    // Lines that straddle the buffer's end, then one longer than the buffer.
    for (int i = 0; i < 5000; ++i) {
      pixlore::print(out, "\n Record size %d", i);
      expected += "\n Record size " + std::to_string(i);
    }
    pixlore::print(out, "<%s>", long_text.c_str());
    expected += "<" + long_text + ">";
    pixlore::print(out, "%30d", -5);
    expected += std::string(28, ' ') + "-5";
  });
  EXPECT_EQ(report, expected);
}

// The per-block lines of the classic report, written into place, against
// the printf formats they replace: numbers at every digit count and field
// width, at both ends of their types, negative (fields cut by the end of
// the file) and wider than their field.
TEST(ReportFormat, PerBlockLinesAsPrintfWritesThem) {
  const std::int64_t values[] = {0,         1,
                                 -1,        9,
                                 10,        99,
                                 100,       -99,
                                 999,       1000,
                                 9999,      10000,
                                 12345,     -12345,
                                 65535,     99999,
                                 100000,    -32768,
                                 255,       256,
                                 INT_MAX,   INT_MIN,
                                 1LL << 40, LLONG_MAX,
                                 LLONG_MIN, 4294967296LL + 7};
  for (const classic_lines::line_case& line : classic_lines::line_cases) {
    for (const std::int64_t first : values) {
      for (const std::int64_t second : values) {
        const classic_lines::written_pair pair = line.write(first, second);
        EXPECT_EQ(pair.fast, pair.reference) << line.name << " " << first << " " << second;
      }
    }
  }
}

}  // namespace
