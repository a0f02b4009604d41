#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gif_bytes.h"
#include "scanner.h"

namespace {

struct table_case {
  const char* name;
  std::int16_t color_opt;
  bool quiet;
  std::vector<std::uint8_t> bytes;
  std::int16_t count;
  std::string listing;
};

void PrintTo(const table_case& c, std::ostream* os) { *os << c.name; }

class ColorTable : public testing::TestWithParam<table_case> {};

TEST_P(ColorTable, ListsAndCountsEveryEntry) {
  const table_case& c = GetParam();
  std::string report;
  const auto out = report_into(report);
  pixlore::input_stream in = pixlore::memory_input(c.bytes.data(), c.bytes.size());
  std::int64_t byte_pos = 13;
  pixlore::quiet = c.quiet;
  EXPECT_EQ(pixlore::list_color_table(in, *out, c.color_opt, c.count, byte_pos), pixlore::exit_status::ok);
  pixlore::quiet = false;
  pixlore::flush_report(*out);
  EXPECT_EQ(report, c.listing);
  EXPECT_EQ(byte_pos, 13 + 3 * c.count) << "entries past the end are counted too";
}

const table_case table_cases[] = {
    {"hex_black_and_white", pixlore::COLOR_HEX, false, {0, 0, 0, 255, 255, 255}, 2,
     "\nColor definitions in hexidecimal    (index #, R, G, B)\n  0 -  0  0  0     1 - ff ff ff   \n"},
    {"hex_pads_to_two_places", pixlore::COLOR_HEX, false, {10, 1, 171, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 4,
     "\nColor definitions in hexidecimal    (index #, R, G, B)\n"
     "  0 -  a  1 ab     1 -  0  0  0     2 -  0  0  0     3 -  0  0  0   \n"},
    {"percent_truncates", pixlore::COLOR_PERCENT, false, {0, 1, 127, 255, 128, 3}, 2,
     "\nColor definitions by percentage   (index #, R, G, B)\n  0 -   0   0  49    1 - 100  50   1  \n"},
    {"decimal_past_the_end", pixlore::COLOR_DECIMAL, false, {7}, 2,
     "\nColor definitions in decimal   (index #, R, G, B)\n  0 -   7  -1  -1    1 -  -1  -1  -1  \n"},
    {"percent_past_the_end", pixlore::COLOR_PERCENT, false, {255}, 2,
     "\nColor definitions by percentage   (index #, R, G, B)\n  0 - 100 256 256    1 - 256 256 256  \n"},
    {"hex_past_the_end", pixlore::COLOR_HEX, false, {}, 2,
     "\nColor definitions in hexidecimal    (index #, R, G, B)\n  0 - ffff ffff ffff     1 - ffff ffff ffff   \n"},
    {"no_mode_prints_only_line_breaks", pixlore::COLOR_NONE, false, {}, 8, "\n\n"},
    {"unknown_mode_acts_like_none", 7, false, {}, 2, "\n"},
    {"decimal_wraps_after_four_entries", pixlore::COLOR_DECIMAL, false, std::vector<std::uint8_t>(24, 1), 8,
     "\nColor definitions in decimal   (index #, R, G, B)\n"
     "  0 -   1   1   1    1 -   1   1   1    2 -   1   1   1    3 -   1   1   1  \n"
     "  4 -   1   1   1    5 -   1   1   1    6 -   1   1   1    7 -   1   1   1  \n"},
    {"quiet_prints_nothing", pixlore::COLOR_HEX, true, {1, 2, 3, 4, 5, 6}, 2, ""},
};

INSTANTIATE_TEST_SUITE_P(Modes, ColorTable, testing::ValuesIn(table_cases),
                         [](const testing::TestParamInfo<table_case>& param_info) { return param_info.param.name; });

}  // namespace
