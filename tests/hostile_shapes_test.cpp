// Inputs built to be expensive: millions of stray bytes, images or
// sub-blocks, and colour tables that run off the end of the file. Counts
// must stay exact and memory flat (the program never holds the file).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gif_bytes.h"
#include "program_runs.h"

namespace {

using pixlore::exit_status;

const std::string plain_screen = gif::screen(10, 10, 0x07);

// The header's report, as the program prints it before any block.
std::string plain_screen_report() {
  const std::string trailer_line = "\nGIF terminator located at byte 14.\n";
  const std::string report = scan_bytes(plain_screen + ";").report;
  return report.substr(0, report.size() - trailer_line.size());
}

std::string repeated(const std::string& piece, std::size_t count) {
  std::string bytes;
  bytes.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) bytes += piece;
  return bytes;
}

std::size_t occurrences(const std::string& text, const std::string& word) {
  std::size_t count = 0;
  for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size()))
    ++count;
  return count;
}

// Far below the size of any of these files: the program streams them.
constexpr long flat_memory_kb = 8 * 1024;

run_result run_measured(const std::vector<std::string>& args, const std::string& input) {
  run_options options;
  options.measure_memory = true;
  return run_pixlor(args, input, options);
}

void expect_flat_memory(const run_result& got) {
#if defined(__SANITIZE_ADDRESS__)
  (void)got;  // the sanitizer's shadow memory says nothing about the program's
#else
  EXPECT_LT(got.max_rss_kb, flat_memory_kb);
#endif
}

TEST(HostileShapes, TenMegabytesOfStrayBytesCountedExactly) {
  constexpr std::size_t stray = 10 * 1024 * 1024;
  const run_result got = run_measured({"{}"}, plain_screen + std::string(stray, 'x') + ";");
  EXPECT_EQ(got.out, plain_screen_report() +
                         "\n? -- 10485760 bytes of unexpected data found before"
                         "\n     GIF file terminator.\n"
                         "\nGIF terminator located at byte 10485774.\n");
  EXPECT_EQ(got.status, 4);
  expect_flat_memory(got);
}

TEST(HostileShapes, HundredThousandImages) {
  // Each 1 x 1 image takes 14 bytes: separator, descriptor, code size, one
  // sub-block of 1 byte and the terminator.
  const std::string input =
      gif::screen(1, 1, 0x00) + repeated(gif::image(1, 1, 0x00, 2, {1}), 100000) + ";";
  const run_result got = run_measured({"-q", "{}"}, input);
  EXPECT_EQ(occurrences(got.out, " separator located at byte "), 100000U);
  EXPECT_NE(got.out.find("\nImage # 100000 separator located at byte 1400000."), std::string::npos);
  EXPECT_TRUE(
      got.out.ends_with("\nTotal number of bytes in image:  1 out of possible  0\n"
                        "\nGIF terminator located at byte 1400014.\n"));
  EXPECT_EQ(got.status, 0);
  expect_flat_memory(got);
}

TEST(HostileShapes, ExtensionOfAMillionOneByteSubBlocks) {
  const std::string input = plain_screen + "!\x01" + repeated("\x01\x55", 1000000) + '\0' + ";";
  const run_result got = run_measured({"{}"}, input);
  EXPECT_EQ(got.out, plain_screen_report() +
                         "\nGIF extension code 1 located at byte 15"
                         "\nTotal number of bytes in extension:  1000000\n"
                         "\nGIF terminator located at byte 2000017.\n");
  EXPECT_EQ(got.status, 0);
  expect_flat_memory(got);
}

// A 256-entry table of which only 33 entries (99 bytes) are in the file:
// entry 32 is the last one read, entry 33 the first read past the end.
struct cut_table_case {
  std::int16_t color_opt;
  bool quiet;
  std::string last_entry;  // empty when the mode lists no entries
  std::string first_missing;
};

const cut_table_case cut_table_cases[] = {
    {pixlore::COLOR_NONE, false, "", ""},
    {pixlore::COLOR_NONE, true, "", ""},
    {pixlore::COLOR_DECIMAL, false, " 32 -  32 223  16  ", " 33 -  -1  -1  -1  "},
    {pixlore::COLOR_PERCENT, false, " 32 -  12  87   6  ", " 33 - 256 256 256  "},
    {pixlore::COLOR_HEX, false, " 32 - 20 df 10   ", " 33 - ffff ffff ffff   "},
    {pixlore::COLOR_HEX, true, "", ""},
};

void expect_cut_listing(const scan_result& got, const cut_table_case& c) {
  if (c.last_entry.empty()) {
    EXPECT_EQ(got.report.find(" 32 - "), std::string::npos) << got.report;
    return;
  }
  EXPECT_NE(got.report.find(c.last_entry + c.first_missing), std::string::npos) << got.report;
  EXPECT_NE(got.report.find(" 255 - "), std::string::npos) << "every entry is listed";
}

TEST(HostileShapes, GlobalTableCutByTheEndInEveryMode) {
  for (const cut_table_case& c : cut_table_cases) {
    const scan_result got =
        scan_bytes(gif::screen(1, 1, 0x87) + gif::color_table(33), c.color_opt, c.quiet);
    expect_cut_listing(got, c);
    // Every missing entry still counts its 3 bytes: 13 + 256 x 3 + 1.
    EXPECT_TRUE(
        got.report.ends_with("\n? -- GIF file terminator ';' was not found."
                             "\n     Expected at byte 781 in file.\n"))
        << got.report;
    EXPECT_EQ(got.status, exit_status::end_before_terminator)
        << "cut short, although read to the end";
  }
}

TEST(HostileShapes, LocalTableCutByTheEndInEveryMode) {
  const std::string input =
      plain_screen + gif::image(1, 1, 0x87, 2, {}).substr(0, 10) + gif::color_table(33);
  for (const cut_table_case& c : cut_table_cases) {
    const scan_result got = scan_bytes(input, c.color_opt, c.quiet);
    expect_cut_listing(got, c);
    // 13 + separator + 9 + 768 + the code size read past the end.
    EXPECT_TRUE(got.report.ends_with("\n     Located 792 bytes into file.\n")) << got.report;
    EXPECT_EQ(got.status, exit_status::end_before_terminator);
  }
}

}  // namespace
