// Check mode end to end: the exact lines and status for a small file that
// shows each finding, and the command line of the new modes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gif_bytes.h"
#include "program_runs.h"

using namespace std::string_literals;

namespace {

struct check_case {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  std::string out;
  int status;
  std::string err = "";
};

void PrintTo(const check_case& c, std::ostream* os) { *os << c.name; }

// A 2 x 2 screen with a 2-colour global table: 19 bytes.
const std::string base = gif::screen(2, 2, 0x80) + gif::color_table(2);
// The same as GIF87a.
const std::string base_87a = "GIF87a" + base.substr(6);

// LZW data (code size 2) written code by code: clear, four 0 pixels, end.
const std::string four_pixels = "\x04\x00\x05"s;

// ",", a descriptor, code size 2 and `data` in one sub-block.
std::string image(const std::string& data, std::uint16_t width = 2, std::uint16_t height = 2,
                  std::uint8_t flags = 0, std::uint16_t left = 0, std::uint16_t top = 0) {
  return "," + gif::word(left) + gif::word(top) + gif::word(width) + gif::word(height) +
         static_cast<char>(flags) + "\x02" + static_cast<char>(data.size()) + data + "\x00"s;
}

// A 2 x 2 image of four pixels at offset 19 after `base`: 16 bytes.
const std::string good_image = image(four_pixels);

// A graphic control extension: 8 bytes.
std::string control(std::uint8_t flags, std::uint16_t delay, std::uint8_t transparent = 0) {
  return "!\xf9\x04"s + static_cast<char>(flags) + gif::word(delay) +
         static_cast<char>(transparent) + "\x00"s;
}

std::string loop_extension(std::uint16_t count) {
  return "!\xff\x0bNETSCAPE2.0\x03\x01"s + gif::word(count) + "\x00"s;
}

const check_case cases[] = {
    // ---- verdicts ----
    {"clean_still", {"-c", "{}"}, base + good_image + ";", "{}: ok: GIF89a 2x2, 1 image\n", 0},
    {"clean_animation_with_delays_and_loop",
     {"-c", "{}"},
     base + loop_extension(0) + control(0, 10) + good_image + control(0, 0) + good_image + ";",
     "{}: ok: GIF89a 2x2, 2 images, loops forever, 0.10 s (played as 0.20 s)\n",
     0},
    {"loop_count_and_delays_as_played",
     {"--check", "{}"},
     base + loop_extension(3) + control(0, 25) + good_image + control(0, 50) + good_image + ";",
     "{}: ok: GIF89a 2x2, 2 images, loop count 3, 0.75 s\n",
     0},
    {"quiet_ok_file_prints_nothing", {"-cq", "{}"}, base + good_image + ";", "", 0},
    {"quiet_keeps_a_flagged_file",
     {"-c", "-q", "{}"},
     base + good_image,
     "{}:35: warning: the file ends after its last block without a trailer [no-trailer]\n"
     "{}: flagged: GIF89a 2x2, 1 image, 1 warning\n",
     4},
    {"cannot_open",
     {"-c", "no-such.gif"},
     "",
     "no-such.gif:0: error: cannot be opened: No such file or directory [cannot-open]\n"
     "no-such.gif: rejected: 1 error\n",
     1},
    {"not_gif",
     {"-c", "{}"},
     "\x89PNG\r\n"s,
     "{}:0: error: not a GIF file: it does not start with \"GIF\" [not-gif]\n"
     "{}: rejected: 1 error\n",
     1},
    {"several_files_worst_status_wins",
     {"-c", "{}", "no-such.gif", "{}"},
     base + good_image,
     "{}:35: warning: the file ends after its last block without a trailer [no-trailer]\n"
     "{}: flagged: GIF89a 2x2, 1 image, 1 warning\n"
     "no-such.gif:0: error: cannot be opened: No such file or directory [cannot-open]\n"
     "no-such.gif: rejected: 1 error\n"
     "{}:35: warning: the file ends after its last block without a trailer [no-trailer]\n"
     "{}: flagged: GIF89a 2x2, 1 image, 1 warning\n",
     1},
    {"echo_goes_to_standard_error",
     {"-cD", "{}"},
     base + good_image + ";",
     "{}: ok: GIF89a 2x2, 1 image\n",
     0,
     "Filename: {}\n"},

    // ---- the list of images (-v) ----
    {"verbose_lists_each_image_and_the_blocks_between",
     {"-c", "-v", "{}"},
     base + loop_extension(0) + "!\xfe\x02hi\x00"s + control(0x09, 10, 1) + good_image +
         control(0, 0) + ",\0\0\0\0\x02\0\x02\0\xc0"s + gif::color_table(2) + "\x02\x03"s +
         four_pixels + "\x00"s + "!\xff\x0bXMP DataXMP\x01x\x00"s + ";",
     "  image 1 at 52: 2x2 at 0,0, delay 0.10 s, disposal 2 (background), transparent 1, global "
     "table, 4 of 4 pixels, after application NETSCAPE2.0, comment\n"
     "  image 2 at 76: 2x2 at 0,0, delay 0.00 s (plays 0.10 s), disposal 0 (none), local table "
     "(2), interlaced, 4 of 4 pixels\n"
     "  after the last image: application XMP DataXMP\n"
     "{}: ok: GIF89a 2x2, 2 images, loops forever, 0.10 s (played as 0.20 s)\n",
     0},
    {"verbose_list_after_the_findings_with_the_pixels_shown",
     {"--check", "--verbose", "{}"},
     base + good_image.substr(0, 13),
     "{}:19: error: image 1: data ends after 1 of 4 pixels (row 0 of 2) [lzw-short]\n"
     "{}:32: error: the file ends inside an image's data sub-block [truncated]\n"
     "  image 1 at 19: 2x2 at 0,0, no delay (plays 0.10 s), disposal 0 (none), global table, 1 "
     "of 4 pixels\n"
     "{}: truncated: GIF89a 2x2, 1 image, 2 errors\n",
     2},
    {"verbose_quiet_hides_an_ok_file", {"-cqv", "{}"}, base + good_image + ";", "", 0},
    {"verbose_code_size_not_decoded",
     {"-cv", "{}"},
     base + ",\0\0\0\0\x02\0\x02\0\0\x0c\x01\x00\x00;"s,
     "{}:29: error: image 1's LZW minimum code size is 12, outside 2 to 8 [code-size]\n"
     "  image 1 at 19: 2x2 at 0,0, no delay (plays 0.10 s), disposal 0 (none), global table, 4 "
     "pixels not decoded\n"
     "{}: flagged: GIF89a 2x2, 1 image, 1 error\n",
     4},

    // ---- the end of the file ----
    {"cut_inside_the_screen_descriptor",
     {"-c", "{}"},
     "GIF89a\x02\x00"s,
     "{}:8: error: the file ends inside the logical screen descriptor [truncated]\n"
     "{}: truncated: GIF89a, 0 images, 1 error\n",
     3},
    {"cut_inside_the_version",
     {"-c", "{}"},
     "GIF8",
     "{}:4: error: the file ends inside the signature and version [truncated]\n"
     "{}: truncated: 1 error\n",
     3},
    {"cut_inside_the_global_table",
     {"-c", "{}"},
     base.substr(0, 16),
     "{}:16: error: the file ends inside the global colour table [truncated]\n"
     "{}: truncated: GIF89a 2x2, 0 images, 1 error\n",
     3},
    {"cut_inside_an_image_descriptor",
     {"-c", "{}"},
     base + good_image.substr(0, 5),
     "{}:24: error: the file ends inside an image descriptor [truncated]\n"
     "{}: truncated: GIF89a 2x2, 0 images, 1 error\n",
     3},
    {"cut_where_a_label_belongs",
     {"-c", "{}"},
     base + "!",
     "{}:20: error: the file ends where an extension label belongs [truncated]\n"
     "{}: truncated: GIF89a 2x2, 0 images, 1 error\n",
     3},
    {"cut_inside_image_data",
     {"-c", "{}"},
     base + good_image.substr(0, 13),
     "{}:19: error: image 1: data ends after 1 of 4 pixels (row 0 of 2) [lzw-short]\n"
     "{}:32: error: the file ends inside an image's data sub-block [truncated]\n"
     "{}: truncated: GIF89a 2x2, 1 image, 2 errors\n",
     2},
    {"cut_where_a_sub_block_length_belongs",
     {"-c", "{}"},
     base + "!\xfe\x01x"s,
     "{}:23: error: the file ends where an extension's next sub-block length belongs [truncated]\n"
     "{}: truncated: GIF89a 2x2, 0 images, 1 error\n",
     3},
    {"no_trailer",
     {"-c", "{}"},
     base + good_image,
     "{}:35: warning: the file ends after its last block without a trailer [no-trailer]\n"
     "{}: flagged: GIF89a 2x2, 1 image, 1 warning\n",
     4},
    {"after_the_trailer_nothing_is_parsed",
     {"-c", "{}"},
     base + good_image + ";" + good_image + "!",
     "{}:36: warning: 17 bytes after the trailer [trailing-data]\n"
     "{}: flagged: GIF89a 2x2, 1 image, 1 warning\n",
     4},
    {"long_stray_run_counted_in_thousands",
     {"-c", "{}"},
     base + std::string(1234, 'x') + good_image + ";",
     "{}:19: warning: 1,234 bytes of stray data between blocks [stray-data]\n"
     "{}: flagged: GIF89a 2x2, 1 image, 1 warning\n",
     4},
    {"stray_data_between_blocks",
     {"-c", "{}"},
     base + "ab" + good_image + ";",
     "{}:19: warning: 2 bytes of stray data between blocks [stray-data]\n"
     "{}: flagged: GIF89a 2x2, 1 image, 1 warning\n",
     4},

    // ---- the header ----
    {"unknown_version_escaped",
     {"-c", "{}"},
     "GIF9\x1b"
     "a" +
         base.substr(6) + good_image + ";",
     "{}:3: warning: version \"9\\x1Ba\" is neither 87a nor 89a [unknown-version]\n"
     "{}: flagged: GIF9\\x1Ba 2x2, 1 image, 1 warning\n",
     4},
    {"delete_byte_escaped",
     {"-c", "{}"},
     "GIF8\x7f"
     "a" +
         base.substr(6) + good_image + ";",
     "{}:3: warning: version \"8\\x7Fa\" is neither 87a nor 89a [unknown-version]\n"
     "{}: flagged: GIF8\\x7Fa 2x2, 1 image, 1 warning\n",
     4},
    {"reserved_bits_of_87a",
     {"-c", "{}"},
     "GIF87a" + gif::screen(2, 2, 0x88, 0, 49).substr(6) + gif::color_table(2) +
         image(four_pixels, 2, 2, 0x20) + ";",
     "{}:10: warning: reserved bit 0x08 of the screen flags is set in a GIF87a file "
     "[reserved-bits]\n"
     "{}:12: warning: reserved byte after the background index is 49, not 0 [reserved-bits]\n"
     "{}:28: warning: reserved bits 0x20 of image 1's flags are set [reserved-bits]\n"
     "{}: flagged: GIF87a 2x2, 1 image, 3 warnings\n",
     4},
    {"sort_flags_and_aspect_are_fields_in_89a",
     {"-c", "{}"},
     gif::screen(2, 2, 0x88, 0, 49) + gif::color_table(2) + image(four_pixels, 2, 2, 0x20) + ";",
     "{}: ok: GIF89a 2x2, 1 image\n",
     0},
    {"image_reserved_bit_0x08_in_89a",
     {"-c", "{}"},
     base + image(four_pixels, 2, 2, 0x08) + ";",
     "{}:28: warning: reserved bits 0x08 of image 1's flags are set [reserved-bits]\n"
     "{}: flagged: GIF89a 2x2, 1 image, 1 warning\n",
     4},
    {"background_index",
     {"-c", "{}"},
     gif::screen(2, 2, 0x80, 2) + gif::color_table(2) + good_image + ";",
     "{}:11: warning: background index 2 is not in the 2-colour global table [background-index]\n"
     "{}: flagged: GIF89a 2x2, 1 image, 1 warning\n",
     4},

    // ---- images ----
    {"code_size_out_of_range",
     {"-c", "{}"},
     base + good_image.substr(0, 10) + "\x09" + good_image.substr(11) + ";",
     "{}:29: error: image 1's LZW minimum code size is 9, outside 2 to 8 [code-size]\n"
     "{}: flagged: GIF89a 2x2, 1 image, 1 error\n",
     4},
    {"code_size_1_is_a_warning",
     {"-c", "{}"},
     base + good_image.substr(0, 10) + "\x01" + good_image.substr(11) + ";",
     "{}:29: warning: image 1's LZW minimum code size is 1, outside 2 to 8 [code-size]\n"
     "{}: flagged: GIF89a 2x2, 1 image, 1 warning\n",
     4},
    {"no_color_table",
     {"-c", "{}"},
     gif::screen(2, 2, 0x00) + good_image + ";",
     "{}:13: error: image 1 has no local colour table and the file has no global one "
     "[no-color-table]\n"
     "{}: flagged: GIF89a 2x2, 1 image, 1 error\n",
     4},
    {"empty_frame",
     {"-c", "{}"},
     base + image(four_pixels, 0, 2) + ";",
     "{}:19: warning: image 1 is 0x2: it shows nothing [empty-frame]\n"
     "{}:19: warning: image 1: data decodes to 4 pixels, 4 more than 0x2 [lzw-extra]\n"
     "{}: flagged: GIF89a 2x2, 1 image, 2 warnings\n",
     4},
    {"frame_outside_screen",
     {"-c", "{}"},
     base + image(four_pixels, 2, 2, 0, 1) + ";",
     "{}:19: warning: image 1 at offset 19 reaches x 3 on a 2-wide screen [frame-outside-screen]\n"
     "{}: flagged: GIF89a 2x2, 1 image, 1 warning\n",
     4},
    {"frame_below_screen",
     {"-c", "{}"},
     base + image(four_pixels, 2, 2, 0, 0, 65535) + ";",
     "{}:19: warning: image 1 at offset 19 reaches y 65537 on a 2-high screen "
     "[frame-outside-screen]\n"
     "{}: flagged: GIF89a 2x2, 1 image, 1 warning\n",
     4},

    // ---- extensions ----
    {"unknown_extension",
     {"-c", "{}"},
     base + "!\x42\x00"s + good_image + ";",
     "{}:19: warning: unknown extension label 0x42 [unknown-extension]\n"
     "{}: flagged: GIF89a 2x2, 1 image, 1 warning\n",
     4},
    {"extension_in_87a",
     {"-c", "{}"},
     base_87a + "!\xfe\x01x\x00"s + good_image + ";",
     "{}:19: warning: extension 0xFE in a GIF87a file, which has no extensions [extension-in-87a]\n"
     "{}: flagged: GIF87a 2x2, 1 image, 1 warning\n",
     4},
    {"gce_size",
     {"-c", "{}"},
     base + "!\xf9\x03\x00\x0a\x00\x00"s + good_image + ";",
     "{}:19: error: graphic control extension holds 3 bytes in 1 sub-block(s), not 4 in one "
     "[gce-size]\n"
     "{}: flagged: GIF89a 2x2, 1 image, 1 error\n",
     4},
    {"gce_duplicate",
     {"-c", "{}"},
     base + control(0, 10) + control(0, 20) + good_image + ";",
     "{}:27: warning: second graphic control extension for the same image; the one at offset 19 is "
     "overridden [gce-duplicate]\n"
     "{}: flagged: GIF89a 2x2, 1 image, 0.20 s, 1 warning\n",
     4},
    {"gce_unused_told_in_file_order",
     {"-c", "{}"},
     base + good_image + control(0, 10) + "!\x42\x00"s + ";",
     "{}:35: warning: graphic control extension that no image follows [gce-unused]\n"
     "{}:43: warning: unknown extension label 0x42 [unknown-extension]\n"
     "{}: flagged: GIF89a 2x2, 1 image, 2 warnings\n",
     4},
    {"gce_reaches_past_a_comment",
     {"-c", "{}"},
     base + control(0, 10) + "!\xfe\x01x\x00"s + good_image + ";",
     "{}: ok: GIF89a 2x2, 1 image, 0.10 s\n",
     0},
    {"disposal_and_reserved_bits_of_a_gce",
     {"-c", "{}"},
     base + control(0xF0, 10) + good_image + ";",
     "{}:19: warning: disposal method 4 is reserved (0 to 3 are defined) [disposal-reserved]\n"
     "{}:22: warning: reserved bits 0xE0 of the graphic control flags are set [reserved-bits]\n"
     "{}: flagged: GIF89a 2x2, 1 image, 0.10 s, 2 warnings\n",
     4},
    {"transparent_index",
     {"-c", "{}"},
     base + control(0x01, 10, 5) + good_image + ";",
     "{}:19: warning: transparent index 5 is not in image 1's 2-colour table [transparent-index]\n"
     "{}: flagged: GIF89a 2x2, 1 image, 0.10 s, 1 warning\n",
     4},
    {"app_size",
     {"-c", "{}"},
     base +
         "!\xff\x03"
         "abc\x00"s +
         good_image + ";",
     "{}:19: warning: application extension's first sub-block holds 3 bytes, not 11 [app-size]\n"
     "{}: flagged: GIF89a 2x2, 1 image, 1 warning\n",
     4},
    {"loop_extension_malformed_and_second",
     {"-c", "{}"},
     base + "!\xff\x0bNETSCAPE2.0\x02\x01\x00\x00"s + loop_extension(5) + good_image + ";",
     "{}:19: warning: loop extension's sub-block is not 3 bytes starting with 1 [loop-extension]\n"
     "{}:37: warning: a second loop extension; viewers take the first [loop-extension]\n"
     "{}: flagged: GIF89a 2x2, 1 image, 2 warnings\n",
     4},
    {"plain_text_size",
     {"-c", "{}"},
     base +
         "!\x01\x03"
         "abc\x00"s +
         good_image + ";",
     "{}:19: warning: plain text extension's first sub-block holds 3 bytes, not 12 "
     "[plain-text-size]\n"
     "{}: flagged: GIF89a 2x2, 1 image, 1 warning\n",
     4},

    // ---- image data ----
    {"lzw_short",
     {"-c", "{}"},
     base + image("\x44\x01"s) + ";",
     "{}:19: error: image 1: data ends after 1 of 4 pixels (row 0 of 2) [lzw-short]\n"
     "{}: flagged: GIF89a 2x2, 1 image, 1 error\n",
     4},
    {"lzw_short_interlaced",
     {"-c", "{}"},
     base + image("\x44\x01"s, 1, 16, 0x40) + ";",
     "{}:19: warning: image 1 at offset 19 reaches y 16 on a 2-high screen [frame-outside-screen]\n"
     "{}:19: error: image 1: data ends after 1 of 16 pixels (interlaced: row 1 of 2 in pass 1 of "
     "4) "
     "[lzw-short]\n"
     "{}: flagged: GIF89a 2x2, 1 image, 1 error, 1 warning\n",
     4},
    {"lzw_bad_code",
     {"-c", "{}"},
     base + image("\x3c\x00"s) + ";",
     "{}:19: error: image 1: data ends after 0 of 4 pixels (row 0 of 2) [lzw-short]\n"
     "{}:31: error: image 1: a code beyond the LZW table after 0 of 4 pixels; decoders stop there "
     "[lzw-bad-code]\n"
     "{}: flagged: GIF89a 2x2, 1 image, 2 errors\n",
     4},
    {"lzw_no_end",
     {"-c", "{}"},
     base + image("\x04\x00"s) + ";",
     "{}:19: warning: image 1: the data ends without an end-of-information code [lzw-no-end]\n"
     "{}: flagged: GIF89a 2x2, 1 image, 1 warning\n",
     4},
    {"lzw_extra_pixels",
     {"-c", "{}"},
     base + image("\x04\x00\x50"s) + ";",
     "{}:19: warning: image 1: data decodes to 5 pixels, 1 more than 2x2 [lzw-extra]\n"
     "{}: flagged: GIF89a 2x2, 1 image, 1 warning\n",
     4},
    {"lzw_extra_data_after_the_end_code",
     {"-c", "{}"},
     base + image(four_pixels + "\x00\x00"s) + ";",
     "{}:19: warning: image 1: 2 bytes of data after the end-of-information code [lzw-extra]\n"
     "{}: flagged: GIF89a 2x2, 1 image, 1 warning\n",
     4},
    {"lzw_index",
     {"-c", "{}"},
     base + image("\xdc\x36\x05"s) + ";",
     "{}:19: warning: image 1: pixel index 3 is not in its 2-colour table [lzw-index]\n"
     "{}: flagged: GIF89a 2x2, 1 image, 1 warning\n",
     4},

    // ---- the command line of the modes ----
    {"version", {"--version"}, "", "pixlor 1.2.0\n", 0},
    {"other_long_options_are_rejected",
     {"--checks", "{}"},
     "",
     "",
     1,
     PIXLOR_PATH + ": illegal option -- -\n"s},
};

class Check : public testing::TestWithParam<check_case> {};

TEST_P(Check, PrintsExactly) {
  const check_case& c = GetParam();
  const run_result got = run_pixlor(c.args, c.input);
  EXPECT_EQ(got.out, with_input_path(c.out, got));
  EXPECT_EQ(got.err, with_input_path(c.err, got));
  EXPECT_EQ(got.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Table, Check, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<check_case>& param_info) {
                           return param_info.param.name;
                         });

// --help names every option and both modes, and the statuses.
TEST(Help, NamesEveryOptionAndStatus) {
  const run_result got = run_pixlor({"--help"});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.err, "");
  for (const char* text : {"-c, --check", "-j, --json", "-d ", "-h ", "-p ", "-q ", "-D ", "--help",
                           "-v, --verbose", "--frames=DIR", "--max-pixels=N", "--version", "  0 ",
                           "  1 ", "  2 ", "  3 ", "  4 ", "  5 "}) {
    EXPECT_NE(got.out.find(text), std::string::npos) << text << " in:\n" << got.out;
  }
}

}  // namespace
