/*
 * Checks how the scan report lists a GIF's global color table in different output modes. Each row
 * of cases supplies table bytes, a mode and the expected text; one parameterized test builds an
 * input from them, scans it, then checks the text after the color count and the offset that ends
 * the report. Some rows cut the table short.
 */
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>
#include <vector>

#include "cli/classic_report.h"
#include "gif_bytes.h"

namespace {

struct table_case {
  const char* name;
  std::int16_t color_opt;
  bool quiet;
  // May hold fewer than 3 * count bytes, so that the input ends inside the table.
  std::vector<std::uint8_t> bytes;
  // Must be a power of two, at least 2, since the size bits come from its trailing zeros.
  std::int16_t count;
  std::string listing;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// table_case.
void PrintTo(const table_case& c, std::ostream* os) { *os << c.name; }

class ColorTable : public testing::TestWithParam<table_case> {};

// The report of a screen with a global table of c.count entries holding
// c.bytes: the listing follows the header, and the missing trailer is
// expected after every entry, even those past the end of the file.
TEST_P(ColorTable, ListsAndCountsEveryEntry) {
  const table_case& c = GetParam();
  // GIF stores n for a table of 2^(n+1) entries: 8 has three trailing zeros and gives 2.
  const auto depth_bits =
      static_cast<std::uint8_t>(std::countr_zero(static_cast<unsigned>(c.count)) - 1);
  const std::string input = gif::screen(2, 2, static_cast<std::uint8_t>(0x80 | depth_bits)) +
                            std::string(c.bytes.begin(), c.bytes.end());
  const scan_result got = scan_bytes(input, c.color_opt, c.quiet);
  const std::string header_end =
      "# colors:          " + std::string(5 - std::to_string(c.count).size(), ' ') +
      std::to_string(c.count) + "\n";
  const std::size_t listing_at = got.report.find(header_end);
  // Has to be fatal: adding to npos would wrap round and compare text from the wrong place.
  ASSERT_NE(listing_at, std::string::npos) << got.report;
  EXPECT_EQ(got.report.substr(listing_at + header_end.size(), c.listing.size()), c.listing);
  // The signature and screen descriptor take 13 bytes, so two entries give 19 even if no table
  // byte exists.
  const std::string expected_at =
      "Expected at byte " + std::to_string(13 + 3 * c.count) + " in file.\n";
  EXPECT_TRUE(got.report.ends_with(expected_at)) << "entries past the end are counted too:\n"
                                                 << got.report;
}

// Percentages truncate: 127 of 255 gives 49, 128 gives 50. Rows break after four entries and a
// shorter last row is ended too, so without a mode 8 entries leave two line breaks and 2 leave
// one.
const table_case table_cases[] = {
    {"hex_black_and_white",
     pixlore::COLOR_HEX,
     false,
     {0, 0, 0, 255, 255, 255},
     2,
     "\nColor definitions in hexidecimal    (index #, R, G, B)\n  0 -  0  0  0     1 - ff ff ff   "
     "\n"},
    {"hex_pads_to_two_places",
     pixlore::COLOR_HEX,
     false,
     {10, 1, 171, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     4,
     "\nColor definitions in hexidecimal    (index #, R, G, B)\n"
     "  0 -  a  1 ab     1 -  0  0  0     2 -  0  0  0     3 -  0  0  0   \n"},
    {"percent_truncates",
     pixlore::COLOR_PERCENT,
     false,
     {0, 1, 127, 255, 128, 3},
     2,
     "\nColor definitions by percentage   (index #, R, G, B)\n  0 -   0   0  49    1 - 100  50   1 "
     " \n"},
    {"decimal_past_the_end",
     pixlore::COLOR_DECIMAL,
     false,
     {7},
     2,
     "\nColor definitions in decimal   (index #, R, G, B)\n  0 -   7  -1  -1    1 -  -1  -1  -1  "
     "\n"},
    {"percent_past_the_end",
     pixlore::COLOR_PERCENT,
     false,
     {255},
     2,
     "\nColor definitions by percentage   (index #, R, G, B)\n  0 - 100 256 256    1 - 256 256 256 "
     " \n"},
    {"hex_past_the_end",
     pixlore::COLOR_HEX,
     false,
     {},
     2,
     "\nColor definitions in hexidecimal    (index #, R, G, B)\n  0 - ffff ffff ffff     1 - ffff "
     "ffff ffff   \n"},
    {"no_mode_prints_only_line_breaks", pixlore::COLOR_NONE, false, {}, 8, "\n\n"},
    {"unknown_mode_acts_like_none", 7, false, {}, 2, "\n"},
    {"decimal_wraps_after_four_entries", pixlore::COLOR_DECIMAL, false,
     std::vector<std::uint8_t>(24, 1), 8,
     "\nColor definitions in decimal   (index #, R, G, B)\n"
     "  0 -   1   1   1    1 -   1   1   1    2 -   1   1   1    3 -   1   1   1  \n"
     "  4 -   1   1   1    5 -   1   1   1    6 -   1   1   1    7 -   1   1   1  \n"},
    {"quiet_prints_nothing", pixlore::COLOR_HEX, true, {1, 2, 3, 4, 5, 6}, 2, ""},
};

INSTANTIATE_TEST_SUITE_P(Modes, ColorTable, testing::ValuesIn(table_cases),
                         [](const testing::TestParamInfo<table_case>& param_info) {
                           return param_info.param.name;
                         });

}  // namespace
