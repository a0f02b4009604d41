// Check mode end to end: the exact lines and status for a small file that
// shows each finding, and the command line of the new modes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gif_bytes.h"
#include "program_runs.h"

using namespace std::string_literals;

namespace {

// Runs the pixlor program on small GIF byte strings and compares its output and exit status with
// expected text. The helpers below put the bytes together block by block, so the offsets in the
// expected lines can be added up from the block sizes. Each row of the table becomes a test of its
// own; the tests after it build longer inputs in loops or change the run, for instance with reads
// that fail. The marker {} stands for the input file in arguments and expected text alike, and in
// expected text it is resolved from the result of the run, so the comparison comes after the run.
struct check_case {
  // Becomes the last part of the googletest name, so it must be unique in the table and hold only
  // ASCII letters, digits and underscores; googletest stops the program at registration on a name
  // that breaks this.
  const char* name;
  // The command line after the program name, one element per argument. {} marks the input file and
  // may stand more than once, as in several_files_worst_status_wins, or not at all, as in the rows
  // that name a file that does not exist.
  std::vector<std::string> args;
  // The bytes of the file. A std::string and not a C string, because GIF blocks are full of zero
  // bytes; a literal with a zero byte in it needs the s suffix, or it is cut at the first one.
  std::string input;
  // The whole of standard output, not an extract: a row fails on an additional line, a changed
  // count in the summary or two findings in another order. An empty string asserts that nothing is
  // printed, which is what the -q rows for ok files rely on.
  std::string out;
  // The exit status of the run, which is the worst over its files and not the last one's. In
  // several_files_worst_status_wins the two readable files are ok and would give 0, but the
  // missing one between them makes it 1.
  int status;
  // Last and with a default, so that a row can end at its status. Leaving it out is still a check:
  // standard error must then be empty. The usage errors and the -D echo are the kind of row that
  // fills it in.
  std::string err = "";
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// check_case. Without it a failing row would be shown as a dump of the object's raw bytes; with it
// the message holds the row's name.
void PrintTo(const check_case& c, std::ostream* os) { *os << c.name; }

// A 2 x 2 screen with a 2-colour global table: 19 bytes.
const std::string base = gif::screen(2, 2, 0x80) + gif::color_table(2);
// The same as GIF87a.
const std::string base_87a = "GIF87a" + base.substr(6);

// LZW data (code size 2) written code by code: clear, four 0 pixels, end.
const std::string four_pixels = "\x04\x00\x05"s;

// ",", a descriptor, the local table its flags ask for, code size 2 and
// `data` in one sub-block.
std::string image(const std::string& data, std::uint16_t width = 2, std::uint16_t height = 2,
                  std::uint8_t flags = 0, std::uint16_t left = 0, std::uint16_t top = 0) {
  // Bit 0x80 announces a local table and the low three bits give its size as 2 << n: flags 0x80
  // ask for 2 colours, 0x81 for 4 and 0x82 for 8. Without bit 0x80 no table is written, whatever
  // the low bits hold, so rows can set 0x08, 0x20 or 0x40 alone and the image data still start
  // right after the flags byte.
  const std::string table = (flags & 0x80) != 0 ? gif::color_table(2 << (flags & 0x07)) : "";
  // The descriptor holds left and top before width and height, the reverse of the parameter order,
  // which puts the values rows change more often first. The length is one byte and nothing splits
  // the data, so `data` must be 1 to 255 bytes long. With the default flags the sum is 10 bytes of
  // descriptor, 1 of code size, 1 of length, the data and a closing zero: 16 for the 3 bytes of
  // four_pixels.
  return "," + gif::word(left) + gif::word(top) + gif::word(width) + gif::word(height) +
         static_cast<char>(flags) + table + "\x02" + static_cast<char>(data.size()) + data +
         "\x00"s;
}

// A 2 x 2 image of four pixels at offset 19 after `base`: 16 bytes.
const std::string good_image = image(four_pixels);

// A graphic control extension: 8 bytes.
std::string control(std::uint8_t flags, std::uint16_t delay, std::uint8_t transparent = 0) {
  // Length 4, then flags, two bytes of delay in hundredths of a second, the transparent index and
  // the closing zero. In the flags, bit 0x01 turns the transparent index on, bits 2 to 4 are the
  // disposal method and 0xE0 is reserved: 0x09 is disposal 2 with transparency, 0x0d is disposal 3
  // with transparency, and 0xF0 is disposal 4 with all the reserved bits set. The transparent
  // index is written even when bit 0x01 is clear.
  return "!\xf9\x04"s + static_cast<char>(flags) + gif::word(delay) +
         static_cast<char>(transparent) + "\x00"s;
}

// The application extension that tells viewers how often to play the animation; the rows expect a
// count of 0 to be reported as looping forever. It takes 19 bytes, so after `base` the next block
// starts at 38.
std::string loop_extension(std::uint16_t count) {
  // The first sub-block holds the 11 bytes of the application's name, the second the 3 bytes 1 and
  // count. A \x escape swallows all hex digits after it; here \x0b is followed by N, which is
  // none, so the literal need not be split as those before "abc" are.
  return "!\xff\x0bNETSCAPE2.0\x03\x01"s + gif::word(count) + "\x00"s;
}

// LZW data of one pixel of index 0 to 3 (clear, the index, end): 3-bit
// codes, code size 2.
std::string one_pixel(int index) { return {static_cast<char>(0x44 | index << 3), '\x01'}; }

// A 1 x 4 screen with a 2-colour table, for images one pixel wide.
const std::string tall = gif::screen(1, 4, 0x80) + gif::color_table(2);

// A graphic control extension that no image follows, then `count` unknown
// extensions and the trailer. Findings are held while the control waits
// for its image and told in file order, the unused control's first, unless
// a thousand are held: those are told as they stand, the first `told_before`.
check_case held_findings(const char* name, int count, int told_before, const char* warnings) {
  // The control is 8 bytes at offset 19, so the first unknown extension starts at 27. That 27 is
  // the base of the offsets computed below and must change with anything added here.
  std::string input = base + control(0, 0);
  // The expected lines are kept one by one and not joined, because the control's own line has to
  // be put in among them at a place that depends on told_before.
  std::vector<std::string> unknown;
  for (int i = 0; i < count; ++i) {
    // The smallest extension there is: introducer, label and a zero length that closes it at once.
    // Its three bytes give the step of 3 in the offsets, and since no image is among them the
    // control stays waiting through the whole loop.
    input += "!\x42\x00"s;
    // Extension i is at 27 + 3 * i: the first at 27, the second at 30, the last of 999 at 3021.
    // The line is built with {} like the other expected text, since the path is not known until
    // the program has run.
    unknown.push_back("{}:" + std::to_string(27 + 3 * i) +
                      ": warning: unknown extension label 0x42 [unknown-extension]\n");
  }
  // The expected output in three parts: the extensions told early, the control's line, and the
  // rest. With told_before 0 the first part is empty and the output is in plain file order.
  std::string out;
  // Past the limit of a thousand the held lines go out before the fate of the control is known, so
  // these come ahead of a finding with a lower offset. told_before must not be above count, or the
  // index runs past the vector.
  for (int i = 0; i < told_before; ++i) out += unknown[static_cast<std::size_t>(i)];
  // Offset 19 is where the control starts. That no image follows it is known only at the end of
  // the file, which is why the warnings after it had to be held at all.
  out += "{}:19: warning: graphic control extension that no image follows [gce-unused]\n";
  // Takes up where the first loop stopped, so each extension is expected exactly once: with 1500
  // and 1000, those numbered 1000 to 1499 follow the control's line.
  for (int i = told_before; i < count; ++i) out += unknown[static_cast<std::size_t>(i)];
  // The lack of an image is told at the trailer, which stands right after the last extension: 27 +
  // 3 * 999 = 3024 in the first of the two rows, 27 + 3 * 1500 = 4527 in the second.
  out += "{}:" + std::to_string(27 + 3 * count) +
         ": error: the file holds no image: viewers show nothing or refuse it [no-image]\n";
  // The number of warnings is one above `count`, as the unused control is a warning too: 999
  // extensions make "1,000 warnings" and 1500 make "1,501 warnings". The caller passes the words
  // ready made, so the thousands separator is checked against text and not against code that
  // formats it the same way.
  out += "{}: flagged: GIF89a 2×2, 0 images, 1 error, "s + warnings + "\n";
  // --all is needed because check mode otherwise prints 20 findings of each id and puts a note in
  // place of the others. The status is 4 for the missing image alone; the warnings would leave it
  // at 0.
  return {name, {"-c", "--all", "{}"}, input + ";", out, 4};
}

// New offsets can be added up from the pieces: `base` is 19 bytes, good_image 16, a control 8, a
// loop extension 19. An image after `base` thus ends at 35, where no-trailer is told, and
// cut_inside_image_data keeps 13 bytes of it, so its truncation is at 19 + 13 = 32. A cut inside a
// data sub-block gives status 2, a cut elsewhere 3. The rows are built at start-up from the
// constants above, in order of definition, so a constant used here must be defined before the
// table.
const check_case cases[] = {
    // ---- verdicts ----
    {"clean_still", {"-c", "{}"}, base + good_image + ";", "{}: ok: GIF89a 2×2, 1 image\n", 0},
    {"clean_animation_with_delays_and_loop",
     {"-c", "{}"},
     base + loop_extension(0) + control(0, 10) + good_image + control(0, 0) + good_image + ";",
     "{}: ok: GIF89a 2×2, 2 images, loops forever, 0.10 s (played as 0.20 s)\n",
     0},
    {"loop_count_and_delays_as_played",
     {"--check", "{}"},
     base + loop_extension(3) + control(0, 25) + good_image + control(0, 50) + good_image + ";",
     "{}: ok: GIF89a 2×2, 2 images, loop count 3, 0.75 s\n",
     0},
    {"quiet_ok_file_prints_nothing", {"-cq", "{}"}, base + good_image + ";", "", 0},
    {"quiet_leaves_out_a_file_with_warnings_only", {"-c", "-q", "{}"}, base + good_image, "", 0},
    // The warning waits until the error shows that the file is not ok.
    {"quiet_keeps_a_flagged_file_whole",
     {"-c", "-q", "{}"},
     base + "!\x42\x00"s + image("\x44\x01"s) + ";",
     "{}:19: warning: unknown extension label 0x42 [unknown-extension]\n"
     "{}:22: error: image 1's data run out: viewers show 1 of 4 pixels (0 of 2 rows whole) "
     "[lzw-short]\n"
     "{}: flagged: GIF89a 2×2, 1 image, 1 error, 1 warning\n",
     4},
    {"strict_counts_warnings",
     {"-c", "--strict", "{}"},
     base + good_image,
     "{}:35: warning: the file ends after its last block without a trailer [no-trailer]\n"
     "{}: flagged: GIF89a 2×2, 1 image, 1 warning\n",
     4},
    {"strict_quiet_keeps_a_file_with_warnings",
     {"-cq", "--strict", "{}"},
     base + good_image,
     "{}:35: warning: the file ends after its last block without a trailer [no-trailer]\n"
     "{}: flagged: GIF89a 2×2, 1 image, 1 warning\n",
     4},
    {"ignore_drops_ids_from_lines_counts_and_status",
     {"-c", "--ignore=lzw-short,no-trailer", "{}"},
     base + "!\x42\x00"s + image("\x44\x01"s),
     "{}:19: warning: unknown extension label 0x42 [unknown-extension]\n"
     "{}: ok: GIF89a 2×2, 1 image, 1 warning\n",
     0},
    {"ignore_an_unknown_id_is_a_usage_error",
     {"-c", "--ignore=no-trailer,lzw-shrt", "{}"},
     base,
     "",
     1,
     PIXLOR_PATH + ": --ignore: no finding has the id \"lzw-shrt\"\n"s},
    {"check_options_need_a_check_mode",
     {"--strict", "{}"},
     base,
     "",
     1,
     PIXLOR_PATH + ": --strict needs -c, -j or --frames\n"s},
    {"quiet_keeps_a_truncated_file",
     {"-cq", "{}"},
     base + "!",
     "{}:20: error: the file ends where an extension label belongs [truncated]\n"
     "{}: truncated: GIF89a 2×2, 0 images, 1 error\n",
     3},
    {"loop_count_of_1_is_told",
     {"-c", "{}"},
     base + loop_extension(1) + good_image + ";",
     "{}: ok: GIF89a 2×2, 1 image, loop count 1\n",
     0},
    {"loop_count_and_delay_of_two_bytes",
     {"-c", "{}"},
     base + loop_extension(300) + control(0, 300) + good_image + ";",
     "{}: ok: GIF89a 2×2, 1 image, loop count 300, 3.00 s\n",
     0},
    {"loop_count_from_the_second_sub_block_alone",
     {"-c", "{}"},
     base +
         "!\xff\x0bNETSCAPE2.0\x03\x01\x05\x00\x05"
         "abcde\x00"s +
         good_image + ";",
     "{}: ok: GIF89a 2×2, 1 image, loop count 5\n",
     0},
    {"delay_of_2_plays_as_it_says",
     {"-c", "{}"},
     base + control(0, 2) + good_image + ";",
     "{}: ok: GIF89a 2×2, 1 image, 0.02 s\n",
     0},
    {"cannot_open",
     {"-c", "no-such.gif"},
     "",
     "no-such.gif:0: error: cannot be opened: No such file or directory [cannot-open]\n"
     "no-such.gif: rejected: 1 error\n",
     1},
    {"not_gif",
     {"-c", "{}"},
     "\x89PNH\r\n"s,
     "{}:0: error: not a GIF file: it does not start with \"GIF\" [not-gif]\n"
     "{}: rejected: 1 error\n",
     1},
    {"a_space_in_a_name_is_no_control_byte",
     {"-c", "no such.gif"},
     "",
     "no such.gif:0: error: cannot be opened: No such file or directory [cannot-open]\n"
     "no such.gif: rejected: 1 error\n",
     1},
    {"control_bytes_of_a_name_escaped",
     {"-c", "new\nline\x1b[31m\x7f\xc3\xa9.gif"},
     "",
     "new\\x0Aline\\x1B[31m\\x7F\xc3\xa9.gif:0: error: cannot be opened: No such file or directory "
     "[cannot-open]\n"
     "new\\x0Aline\\x1B[31m\\x7F\xc3\xa9.gif: rejected: 1 error\n",
     1},
    {"several_files_worst_status_wins",
     {"-c", "{}", "no-such.gif", "{}"},
     base + good_image,
     "{}:35: warning: the file ends after its last block without a trailer [no-trailer]\n"
     "{}: ok: GIF89a 2×2, 1 image, 1 warning\n"
     "no-such.gif:0: error: cannot be opened: No such file or directory [cannot-open]\n"
     "no-such.gif: rejected: 1 error\n"
     "{}:35: warning: the file ends after its last block without a trailer [no-trailer]\n"
     "{}: ok: GIF89a 2×2, 1 image, 1 warning\n",
     1},
    {"echo_goes_to_standard_error",
     {"-cD", "{}"},
     base + good_image + ";",
     "{}: ok: GIF89a 2×2, 1 image\n",
     0,
     "Filename: {}\n"},

    // ---- the list of images (-v) ----
    {"verbose_lists_each_image_and_the_blocks_between",
     {"-c", "-v", "{}"},
     base + loop_extension(0) + "!\xfe\x02hi\x00"s + control(0x09, 10, 1) + good_image +
         control(0, 0) + ",\0\0\0\0\x02\0\x02\0\xc0"s + gif::color_table(2) + "\x02\x03"s +
         four_pixels + "\x00"s + "!\xff\x0bXMP DataXMP\x01x\x00"s + ";",
     "  image 1 at 52: 2×2 at 0,0, delay 0.10 s, disposal 2 (background), transparent 1, global "
     "table, 4 of 4 pixels, after application NETSCAPE2.0, comment \"hi\"\n"
     "  image 2 at 76: 2×2 at 0,0, delay 0.00 s (plays 0.10 s), disposal 0 (none), local table "
     "(2), interlaced, 4 of 4 pixels\n"
     "  after the last image: application XMP DataXMP\n"
     "{}: ok: GIF89a 2×2, 2 images, loops forever, 0.10 s (played as 0.20 s)\n",
     0},
    // No table in force; a comment's first 16 bytes, escaped.
    {"verbose_names_no_table_and_shows_a_comments_first_bytes",
     {"-cv", "{}"},
     gif::screen(2, 2, 0x00) + "!\xfe\x14made with \x1b[31m care\x00"s + good_image + ";",
     "{}:37: error: image 1 has no local colour table and the file has no global one: browsers "
     "draw it black [no-color-table]\n"
     "  image 1 at 37: 2×2 at 0,0, no delay (plays 0.10 s), disposal 0 (none), no colour table, 4 "
     "of 4 pixels, after comment \"made with \\x1B[31m ...\"\n"
     "{}: flagged: GIF89a 2×2, 1 image, 1 error\n",
     4},
    {"verbose_list_after_the_findings_with_the_pixels_shown",
     {"--check", "--verbose", "{}"},
     base + good_image.substr(0, 13),
     "{}:19: error: image 1's data run out: viewers show 1 of 4 pixels (0 of 2 rows whole) "
     "[lzw-short]\n"
     "{}:32: error: the file ends inside an image's data sub-block [truncated]\n"
     "  image 1 at 19: 2×2 at 0,0, no delay (plays 0.10 s), disposal 0 (none), global table, 1 "
     "of 4 pixels\n"
     "{}: truncated: GIF89a 2×2, 1 image, 2 errors\n",
     2},
    // Placed off the corner, restoring, transparent index 0; data of no
    // pixel, and data of more pixels than the image has.
    {"verbose_tells_position_disposal_3_transparent_0_and_capped_counts",
     {"-cv", "{}"},
     gif::screen(8, 4, 0x80) + gif::color_table(2) + control(0x0d, 10, 0) +
         image(four_pixels, 2, 2, 0, 3, 1) + image("\x2c"s) + image(four_pixels, 2, 1) + ";",
     "{}:43: error: image 2's data run out: viewers show 0 of 4 pixels (0 of 2 rows whole) "
     "[lzw-short]\n"
     "{}:57: warning: image 3's data decode to 4 pixels, 2 more than its 2×1; viewers drop the "
     "rest [lzw-extra]\n"
     "  image 1 at 27: 2×2 at 3,1, delay 0.10 s, disposal 3 (previous), transparent 0, global "
     "table, 4 of 4 pixels\n"
     "  image 2 at 43: 2×2 at 0,0, no delay (plays 0.10 s), disposal 0 (none), global table, 0 "
     "of 4 pixels\n"
     "  image 3 at 57: 2×1 at 0,0, no delay (plays 0.10 s), disposal 0 (none), global table, 2 "
     "of 2 pixels\n"
     "{}: flagged: GIF89a 8×4, 3 images, 0.10 s (played as 0.30 s), 1 error, 1 warning\n",
     4},
    {"verbose_quiet_hides_an_ok_file", {"-cqv", "{}"}, base + good_image + ";", "", 0},
    {"verbose_code_size_not_decoded",
     {"-cv", "{}"},
     base + ",\0\0\0\0\x02\0\x02\0\0\x0c\x01\x00\x00;"s,
     "{}:29: error: image 1's LZW minimum code size is 12, outside 2 to 8: browsers show none of "
     "it and stop there [code-size]\n"
     "  image 1 at 19: 2×2 at 0,0, no delay (plays 0.10 s), disposal 0 (none), global table, 4 "
     "pixels not decoded\n"
     "{}: flagged: GIF89a 2×2, 1 image, 1 error\n",
     4},

    // ---- the end of the file ----
    {"cut_inside_the_screen_descriptor",
     {"-c", "{}"},
     "GIF89a\x02\x00"s,
     "{}:8: error: the file ends inside the logical screen descriptor [truncated]\n"
     "{}: truncated: GIF89a, 0 images, 1 error\n",
     3},
    {"cut_after_the_version",
     {"-c", "{}"},
     "GIF89a",
     "{}:6: error: the file ends inside the logical screen descriptor [truncated]\n"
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
     "{}: truncated: GIF89a 2×2, 0 images, 1 error\n",
     3},
    {"cut_inside_an_image_descriptor",
     {"-c", "{}"},
     base + good_image.substr(0, 5),
     "{}:24: error: the file ends inside an image descriptor [truncated]\n"
     "{}: truncated: GIF89a 2×2, 0 images, 1 error\n",
     3},
    {"cut_where_a_label_belongs",
     {"-c", "{}"},
     base + "!",
     "{}:20: error: the file ends where an extension label belongs [truncated]\n"
     "{}: truncated: GIF89a 2×2, 0 images, 1 error\n",
     3},
    {"cut_inside_image_data",
     {"-c", "{}"},
     base + good_image.substr(0, 13),
     "{}:19: error: image 1's data run out: viewers show 1 of 4 pixels (0 of 2 rows whole) "
     "[lzw-short]\n"
     "{}:32: error: the file ends inside an image's data sub-block [truncated]\n"
     "{}: truncated: GIF89a 2×2, 1 image, 2 errors\n",
     2},
    {"cut_inside_extension_data",
     {"-c", "{}"},
     base + "!\xfe\x05"
            "ab"s,
     "{}:24: error: the file ends inside an extension's data sub-block [truncated]\n"
     "{}: truncated: GIF89a 2×2, 0 images, 1 error\n",
     2},
    {"cut_where_a_sub_block_length_belongs",
     {"-c", "{}"},
     base + "!\xfe\x01x"s,
     "{}:23: error: the file ends where an extension's next sub-block length belongs [truncated]\n"
     "{}: truncated: GIF89a 2×2, 0 images, 1 error\n",
     3},
    {"no_trailer",
     {"-c", "{}"},
     base + good_image,
     "{}:35: warning: the file ends after its last block without a trailer [no-trailer]\n"
     "{}: ok: GIF89a 2×2, 1 image, 1 warning\n",
     0},
    {"after_the_trailer_nothing_is_parsed",
     {"-c", "{}"},
     base + good_image + ";" + good_image + "!",
     "{}:36: warning: 17 bytes after the trailer [trailing-data]\n"
     "{}: ok: GIF89a 2×2, 1 image, 1 warning\n",
     0},
    {"long_stray_run_counted_in_thousands",
     {"-c", "{}"},
     base + good_image + std::string(1234, 'x') + ";",
     "{}:35: warning: 1,234 bytes of stray data between blocks [stray-data]\n"
     "{}: ok: GIF89a 2×2, 1 image, 1 warning\n",
     0},
    // Viewers stop at the first stray byte: the images after it are lost.
    // Findings after it wait for its severity, and stay in file order.
    held_findings("held_findings_told_in_file_order", 999, 0, "1,000 warnings"),
    held_findings("past_a_thousand_held_findings_they_are_told", 1500, 1000, "1,501 warnings"),
    {"stray_data_before_an_image_is_an_error",
     {"-c", "{}"},
     base + "a" + "!\x42\x00"s + good_image + "b" + ";",
     "{}:19: error: 1 byte of stray data between blocks: viewers show no image after it "
     "[stray-data]\n"
     "{}:20: warning: unknown extension label 0x42 [unknown-extension]\n"
     "{}:39: warning: 1 byte of stray data between blocks [stray-data]\n"
     "{}: flagged: GIF89a 2×2, 1 image, 1 error, 2 warnings\n",
     4},

    // Past the place where viewers stop, a message says where they stopped,
    // not what they show; the canvas is the screen's, and a second control
    // of the wrong size is never read.
    {"image_after_stray_data_is_not_shown",
     {"-c", "{}"},
     base + good_image + "x" + image(one_pixel(0)) + ";",
     "{}:35: error: 1 byte of stray data between blocks: viewers show no image after it "
     "[stray-data]\n"
     "{}:36: error: image 2's data run out: 1 of 4 pixels decoded, but viewers stop before it, at "
     "the stray data at offset 35 [lzw-short]\n"
     "{}: flagged: GIF89a 2×2, 2 images, 0.00 s (played as 0.20 s), 2 errors\n",
     4},
    {"images_after_a_wrong_size_control",
     {"-c", "{}"},
     base + good_image + "!\xf9\x03\x00\x0a\x00\x00"s + image(four_pixels + "\xff") +
         "!\xf9\x01\x00\x00"s + good_image + ";",
     "{}:35: error: graphic control extension holds 3 bytes in 1 sub-block, not 4 in one: viewers "
     "stop there [gce-size]\n"
     "{}:42: warning: image 2's data go on for 1 byte after the end-of-information code; viewers "
     "stop before it, at the wrong-size graphic control at offset 35 [lzw-extra]\n"
     "{}:59: warning: graphic control extension holds 1 byte in 1 sub-block, not 4 in one: "
     "viewers stop before it, at the wrong-size graphic control at offset 35 [gce-size]\n"
     "{}: flagged: GIF89a 2×2, 3 images, 0.00 s (played as 0.30 s), 1 error, 2 warnings\n",
     4},
    {"wrong_size_control_before_the_first_image",
     {"-c", "{}"},
     base + "!\xf9\x03\x00\x0a\x00\x00"s + image(one_pixel(3), 1, 1) + ";",
     "{}:19: error: graphic control extension holds 3 bytes in 1 sub-block, not 4 in one: viewers "
     "refuse the file [gce-size]\n"
     "{}:26: warning: image 1: pixel index 3 is not in its 2-colour table; viewers refuse the "
     "file for the wrong-size graphic control at offset 19 [lzw-index]\n"
     "{}: flagged: GIF89a 2×2, 1 image, 1 error, 1 warning\n",
     4},
    {"image_after_a_code_size_of_9",
     {"-c", "{}"},
     base + ",\0\0\0\0\x02\0\x02\0\0\x09\x01\x00\x00"s + image(one_pixel(0)) + ";",
     "{}:29: error: image 1's LZW minimum code size is 9, outside 2 to 8: browsers show none of "
     "it and stop there [code-size]\n"
     "{}:33: error: image 2's data run out: 1 of 4 pixels decoded, but viewers stop before it, at "
     "image 1's LZW code size of 9 [lzw-short]\n"
     "{}: flagged: GIF89a 2×2, 2 images, 0.00 s (played as 0.20 s), 2 errors\n",
     4},
    {"image_of_an_unknown_version",
     {"-c", "{}"},
     "GIF90a" + base.substr(6) + image(one_pixel(0)) + ";",
     "{}:3: error: version \"90a\" is neither 87a nor 89a: viewers refuse the file "
     "[unknown-version]\n"
     "{}:19: error: image 1's data run out: 1 of 4 pixels decoded, but viewers refuse the file "
     "[lzw-short]\n"
     "{}: flagged: GIF90a 2×2, 1 image, 2 errors\n",
     4},
    {"canvas_grown_past_stray_data_is_the_screen",
     {"-c", "{}"},
     gif::screen(16384, 32768, 0x80) + gif::color_table(2) + "x" +
         image(four_pixels, 2, 2, 0, 16383) + ";",
     "{}:19: error: 1 byte of stray data between blocks: viewers show no image after it "
     "[stray-data]\n"
     "{}:20: warning: image 1 reaches x 16,385 on a 16,384×32,768 screen [frame-outside-screen]\n"
     "{}: flagged: GIF89a 16,384×32,768, 1 image, 1 error, 1 warning\n",
     4},

    // ---- the header ----
    {"unknown_version_escaped",
     {"-c", "{}"},
     "GIF9\x1b"
     "a" +
         base.substr(6) + good_image + ";",
     "{}:3: error: version \"9\\x1Ba\" is neither 87a nor 89a: viewers refuse the file "
     "[unknown-version]\n"
     "{}: flagged: GIF9\\x1Ba 2×2, 1 image, 1 error\n",
     4},
    {"space_in_the_version_kept",
     {"-c", "{}"},
     "GIF8 a" + base.substr(6) + good_image + ";",
     "{}:3: error: version \"8 a\" is neither 87a nor 89a: viewers refuse the file "
     "[unknown-version]\n"
     "{}: flagged: GIF8 a 2×2, 1 image, 1 error\n",
     4},
    {"delete_byte_escaped",
     {"-c", "{}"},
     "GIF8\x7f"
     "a" +
         base.substr(6) + good_image + ";",
     "{}:3: error: version \"8\\x7Fa\" is neither 87a nor 89a: viewers refuse the file "
     "[unknown-version]\n"
     "{}: flagged: GIF8\\x7Fa 2×2, 1 image, 1 error\n",
     4},
    {"unknown_version_read_by_89a_rules",
     {"-c", "{}"},
     "GIF90a" + gif::screen(2, 2, 0x88, 0, 49).substr(6) + gif::color_table(2) + "!\xfe\x01x\x00"s +
         image(four_pixels, 2, 2, 0x20) + ";",
     "{}:3: error: version \"90a\" is neither 87a nor 89a: viewers refuse the file "
     "[unknown-version]\n"
     "{}: flagged: GIF90a 2×2, 1 image, 1 error\n",
     4},
    {"reserved_bits_of_87a_around_the_background_index",
     {"-c", "{}"},
     "GIF87a" + gif::screen(2, 2, 0x88, 2, 49).substr(6) + gif::color_table(2) +
         image(four_pixels, 2, 2, 0x30) + ";",
     "{}:10: warning: reserved bit 0x08 of the screen flags is set in a GIF87a file "
     "[reserved-bits]\n"
     "{}:11: warning: background index 2 is not in the 2-colour global table [background-index]\n"
     "{}:12: warning: reserved byte after the background index is 49, not 0 [reserved-bits]\n"
     "{}:28: warning: reserved bits 0x30 of image 1's flags are set [reserved-bits]\n"
     "{}: ok: GIF87a 2×2, 1 image, 4 warnings\n",
     0},
    {"sort_flags_and_aspect_are_fields_in_89a",
     {"-c", "{}"},
     gif::screen(2, 2, 0x88, 0, 49) + gif::color_table(2) + image(four_pixels, 2, 2, 0x20) + ";",
     "{}: ok: GIF89a 2×2, 1 image\n",
     0},
    {"image_reserved_bit_0x08_in_89a",
     {"-c", "{}"},
     base + image(four_pixels, 2, 2, 0x08) + ";",
     "{}:28: warning: reserved bit 0x08 of image 1's flags is set [reserved-bits]\n"
     "{}: ok: GIF89a 2×2, 1 image, 1 warning\n",
     0},
    {"background_index",
     {"-c", "{}"},
     gif::screen(2, 2, 0x80, 2) + gif::color_table(2) + good_image + ";",
     "{}:11: warning: background index 2 is not in the 2-colour global table [background-index]\n"
     "{}: ok: GIF89a 2×2, 1 image, 1 warning\n",
     0},

    // ---- images ----
    {"code_size_out_of_range",
     {"-c", "{}"},
     base + good_image.substr(0, 10) + "\x09" + good_image.substr(11) + ";",
     "{}:29: error: image 1's LZW minimum code size is 9, outside 2 to 8: browsers show none of it "
     "and stop there [code-size]\n"
     "{}: flagged: GIF89a 2×2, 1 image, 1 error\n",
     4},
    // Codes of sizes 0 and 1 as browsers read them: the first one bit wider
    // than the literals, one bit more once the next free entry reaches
    // 2^width. Size 0: 0 (1 bit), 0 (2 bits), then entry 3 ("0 0") and the
    // end code at 3 bits; size 1: 1 (2 bits), 0, entry 4 ("1 0") and the end
    // code at 3 bits. Each decodes to its four pixels.
    {"code_size_0_walked_as_browsers_read_it",
     {"-c", "{}"},
     base + good_image.substr(0, 10) + "\x00\x02\x98\x00\x00"s + ";",
     "{}:29: error: image 1's LZW minimum code size is 0, outside 2 to 8: browsers show the "
     "pixels counted here, other decoders other pixels [code-size]\n"
     "{}: flagged: GIF89a 2×2, 1 image, 1 error\n",
     4},
    {"code_size_1_walked_as_browsers_read_it",
     {"-c", "{}"},
     base + good_image.substr(0, 10) + "\x01\x02\x81\x03\x00"s + ";",
     "{}:29: error: image 1's LZW minimum code size is 1, outside 2 to 8: browsers show the "
     "pixels counted here, other decoders other pixels [code-size]\n"
     "{}: flagged: GIF89a 2×2, 1 image, 1 error\n",
     4},
    // Eight zero bits at code size 0: codes of 1, 2 and 3 bits, 3 pixels of 4.
    {"code_size_0_cut_short_is_counted",
     {"-c", "{}"},
     base + good_image.substr(0, 10) + "\x00\x01\x00\x00"s + ";",
     "{}:19: error: image 1's data run out: viewers show 3 of 4 pixels (1 of 2 rows whole) "
     "[lzw-short]\n"
     "{}:29: error: image 1's LZW minimum code size is 0, outside 2 to 8: browsers show the "
     "pixels counted here, other decoders other pixels [code-size]\n"
     "{}: flagged: GIF89a 2×2, 1 image, 2 errors\n",
     4},
    {"no_color_table",
     {"-c", "{}"},
     gif::screen(2, 2, 0x00) + good_image + ";",
     "{}:13: error: image 1 has no local colour table and the file has no global one: browsers "
     "draw it black [no-color-table]\n"
     "{}: flagged: GIF89a 2×2, 1 image, 1 error\n",
     4},
    {"no_color_table_past_stray_data",
     {"-c", "{}"},
     gif::screen(2, 2, 0x00) + "x" + good_image + ";",
     "{}:13: error: 1 byte of stray data between blocks: viewers show no image after it "
     "[stray-data]\n"
     "{}:14: error: image 1 has no local colour table and the file has no global one: viewers "
     "stop before it, at the stray data at offset 13 [no-color-table]\n"
     "{}: flagged: GIF89a 2×2, 1 image, 2 errors\n",
     4},
    {"empty_frame",
     {"-c", "{}"},
     base + image(four_pixels, 0, 2) + ";",
     "{}:19: warning: image 1 is 0×2: it shows nothing [empty-frame]\n"
     "{}:19: warning: image 1's data decode to 4 pixels, 4 more than its 0×2; viewers drop the "
     "rest [lzw-extra]\n"
     "{}: ok: GIF89a 2×2, 1 image, 2 warnings\n",
     0},
    {"empty_frame_of_height_0",
     {"-c", "{}"},
     base + image("\x2c"s, 1, 0) + ";",
     "{}:19: warning: image 1 is 1×0: it shows nothing [empty-frame]\n"
     "{}: ok: GIF89a 2×2, 1 image, 1 warning\n",
     0},
    // Screens higher than wide and wider than high, so that each axis is
    // held to its own side.
    {"frame_outside_screen",
     {"-c", "{}"},
     gif::screen(2, 3, 0x80) + gif::color_table(2) + image(four_pixels, 2, 2, 0, 1) + ";",
     "{}:19: warning: image 1 reaches x 3 on a 2×3 screen [frame-outside-screen]\n"
     "{}: ok: GIF89a 2×3, 1 image, 1 warning\n",
     0},
    {"frame_below_screen",
     {"-c", "{}"},
     gif::screen(3, 2, 0x80) + gif::color_table(2) + image(four_pixels, 2, 2, 0, 0, 65535) + ";",
     "{}:19: warning: image 1 reaches y 65,537 on a 3×2 screen [frame-outside-screen]\n"
     "{}: ok: GIF89a 3×2, 1 image, 1 warning\n",
     0},
    // Index 3 is in the first image's own 4-colour table, not in the
    // global one that the second image uses.
    {"table_in_force_local_then_global",
     {"-c", "{}"},
     base + image(one_pixel(3), 1, 1, 0x81) + image(one_pixel(3), 1, 1) + ";",
     "{}:46: warning: image 2: pixel index 3 is not in its 2-colour table; browsers draw those "
     "pixels black [lzw-index]\n"
     "{}: ok: GIF89a 2×2, 2 images, 0.00 s (played as 0.20 s), 1 warning\n",
     0},
    {"frame_outside_screen_on_both_axes",
     {"-c", "{}"},
     base + image(four_pixels, 2, 2, 0, 1, 1) + ";",
     "{}:19: warning: image 1 reaches x 3 and y 3 on a 2×2 screen [frame-outside-screen]\n"
     "{}: ok: GIF89a 2×2, 1 image, 1 warning\n",
     0},
    {"no_image",
     {"-c", "{}"},
     base + "!\xfe\x01x\x00;"s,
     "{}:24: error: the file holds no image: viewers show nothing or refuse it [no-image]\n"
     "{}: flagged: GIF89a 2×2, 0 images, 1 error\n",
     4},
    {"no_image_without_a_trailer",
     {"-c", "{}"},
     base,
     "{}:19: warning: the file ends after its last block without a trailer [no-trailer]\n"
     "{}:19: error: the file holds no image: viewers show nothing or refuse it [no-image]\n"
     "{}: flagged: GIF89a 2×2, 0 images, 1 error, 1 warning\n",
     4},
    // Told at offset 6, before what comes between it and the image that decides it.
    {"empty_screen",
     {"-c", "{}"},
     gif::screen(0, 43, 0x80, 2) + gif::color_table(2) + image(four_pixels, 2, 0) + ";",
     "{}:6: error: the logical screen is 0×43 and no image has an area to size the canvas: "
     "viewers refuse the file [empty-screen]\n"
     "{}:11: warning: background index 2 is not in the 2-colour global table [background-index]\n"
     "{}:19: warning: image 1 is 2×0: it shows nothing [empty-frame]\n"
     "{}:19: warning: image 1 reaches x 2 on a 0×43 screen [frame-outside-screen]\n"
     "{}:19: warning: image 1's data decode to 4 pixels, 4 more than its 2×0; viewers drop the "
     "rest [lzw-extra]\n"
     "{}: flagged: GIF89a 0×43, 1 image, 1 error, 4 warnings\n",
     4},
    {"empty_screen_sized_by_a_later_image",
     {"-c", "{}"},
     gif::screen(0, 0, 0x80) + gif::color_table(2) + image(four_pixels, 0, 2) + good_image + ";",
     "{}:19: warning: image 1 is 0×2: it shows nothing [empty-frame]\n"
     "{}:19: warning: image 1 reaches y 2 on a 0×0 screen [frame-outside-screen]\n"
     "{}:19: warning: image 1's data decode to 4 pixels, 4 more than its 0×2; viewers drop the "
     "rest [lzw-extra]\n"
     "{}:35: warning: image 2 reaches x 2 and y 2 on a 0×0 screen [frame-outside-screen]\n"
     "{}: ok: GIF89a 0×0, 2 images, 0.00 s (played as 0.20 s), 4 warnings\n",
     0},
    {"screen_too_large",
     {"-c", "{}"},
     gif::screen(23171, 23171, 0x80) + gif::color_table(2) + good_image + ";",
     "{}:6: error: the canvas is 23,171×23,171, 536,895,241 pixels, more than 2^29: viewers "
     "refuse the file [screen-too-large]\n"
     "{}: flagged: GIF89a 23,171×23,171, 1 image, 1 error\n",
     4},
    {"image_on_a_screen_too_large_is_not_shown",
     {"-c", "{}"},
     gif::screen(23171, 23171, 0x80) + gif::color_table(2) + image(one_pixel(0)) + ";",
     "{}:6: error: the canvas is 23,171×23,171, 536,895,241 pixels, more than 2^29: viewers "
     "refuse the file [screen-too-large]\n"
     "{}:19: error: image 1's data run out: 1 of 4 pixels decoded, but viewers refuse the file "
     "for its canvas of more than 2^29 pixels [lzw-short]\n"
     "{}: flagged: GIF89a 23,171×23,171, 1 image, 2 errors\n",
     4},
    {"screen_of_2_to_the_29_pixels_loads",
     {"-c", "{}"},
     gif::screen(16384, 32768, 0x80) + gif::color_table(2) + good_image + ";",
     "{}: ok: GIF89a 16,384×32,768, 1 image\n",
     0},
    // Browsers grow the canvas to hold the first image, not later ones.
    {"screen_grown_too_large_by_the_first_image",
     {"-c", "{}"},
     gif::screen(16384, 32768, 0x80) + gif::color_table(2) + image(four_pixels, 2, 2, 0, 16383) +
         image(four_pixels, 2, 2, 0, 0, 65000) + ";",
     "{}:19: error: image 1 grows the canvas to 16,385×32,768, 536,903,680 pixels, more than "
     "2^29: viewers refuse the file [screen-too-large]\n"
     "{}:19: warning: image 1 reaches x 16,385 on a 16,384×32,768 screen "
     "[frame-outside-screen]\n"
     "{}:35: warning: image 2 reaches y 65,002 on a 16,384×32,768 screen "
     "[frame-outside-screen]\n"
     "{}: flagged: GIF89a 16,384×32,768, 2 images, 0.00 s (played as 0.20 s), 1 error, 2 "
     "warnings\n",
     4},
    // The canvas too large at the image that grows it; the empty screen at
    // the screen, settled by the end of the file.
    {"empty_screen_grown_too_large_by_an_image_of_no_area",
     {"-c", "{}"},
     gif::screen(0, 43, 0x80) + gif::color_table(2) + image(four_pixels, 0, 2, 0, 30000, 30000) +
         ";",
     "{}:6: error: the logical screen is 0×43 and no image has an area to size the canvas: "
     "viewers refuse the file [empty-screen]\n"
     "{}:19: error: image 1 grows the canvas to 30,000×30,002, 900,060,000 pixels, more than "
     "2^29: viewers refuse the file [screen-too-large]\n"
     "{}:19: warning: image 1 is 0×2: it shows nothing [empty-frame]\n"
     "{}:19: warning: image 1 reaches x 30,000 and y 30,002 on a 0×43 screen "
     "[frame-outside-screen]\n"
     "{}:19: warning: image 1's data decode to 4 pixels, 4 more than its 0×2; viewers refuse the "
     "file for its canvas of more than 2^29 pixels [lzw-extra]\n"
     "{}: flagged: GIF89a 0×43, 1 image, 2 errors, 3 warnings\n",
     4},

    // ---- extensions ----
    {"unknown_extension",
     {"-c", "{}"},
     base + "!\x42\x00"s + good_image + ";",
     "{}:19: warning: unknown extension label 0x42 [unknown-extension]\n"
     "{}: ok: GIF89a 2×2, 1 image, 1 warning\n",
     0},
    {"extension_in_87a",
     {"-c", "{}"},
     base_87a + "!\xfe\x01x\x00"s + good_image + ";",
     "{}:19: warning: extension 0xFE in a GIF87a file, which has no extensions [extension-in-87a]\n"
     "{}: ok: GIF87a 2×2, 1 image, 1 warning\n",
     0},
    {"gce_size",
     {"-c", "{}"},
     base + "!\xf9\x03\x00\x0a\x00\x00"s + good_image + ";",
     "{}:19: error: graphic control extension holds 3 bytes in 1 sub-block, not 4 in one: viewers "
     "refuse the file [gce-size]\n"
     "{}: flagged: GIF89a 2×2, 1 image, 1 error\n",
     4},
    {"gce_size_after_the_first_image",
     {"-c", "{}"},
     base + good_image + "!\xf9\x01\x00\x00"s + good_image + ";",
     "{}:35: error: graphic control extension holds 1 byte in 1 sub-block, not 4 in one: viewers "
     "stop there [gce-size]\n"
     "{}: flagged: GIF89a 2×2, 2 images, 0.00 s (played as 0.20 s), 1 error\n",
     4},
    // Cut before its first sub-block: nothing proves the size wrong.
    {"gce_cut_before_its_data",
     {"-c", "{}"},
     base + "!\xf9"s,
     "{}:21: error: the file ends where an extension's next sub-block length belongs "
     "[truncated]\n"
     "{}: truncated: GIF89a 2×2, 0 images, 1 error\n",
     3},
    // With no image after it, a warning.
    {"short_gce_puts_nothing_in_force",
     {"-c", "{}"},
     base + "!\xf9\x03\x00\x0a\x00\x00"s + ";",
     "{}:19: warning: graphic control extension holds 3 bytes in 1 sub-block, not 4 in one: no "
     "image follows, so viewers lose nothing [gce-size]\n"
     "{}:26: error: the file holds no image: viewers show nothing or refuse it [no-image]\n"
     "{}: flagged: GIF89a 2×2, 0 images, 1 error, 1 warning\n",
     4},
    {"gce_with_every_finding_it_can_make",
     {"-c", "{}"},
     base + "!\xf9\x05\xf0\x0a\x00\x00\x00\x00"s + good_image + ";",
     "{}:19: error: graphic control extension holds 5 bytes in 1 sub-block, not 4 in one: viewers "
     "refuse the file [gce-size]\n"
     "{}:19: warning: disposal method 4 is reserved (0 to 3 are defined) [disposal-reserved]\n"
     "{}:22: warning: reserved bits 0xE0 of the graphic control flags are set [reserved-bits]\n"
     "{}: flagged: GIF89a 2×2, 1 image, 0.10 s, 1 error, 2 warnings\n",
     4},
    {"gce_in_87a_is_told_once",
     {"-c", "{}"},
     base_87a + control(0xE0, 0) + good_image + ";",
     "{}:19: warning: extension 0xF9 in a GIF87a file, which has no extensions [extension-in-87a]\n"
     "{}: ok: GIF87a 2×2, 1 image, 1 warning\n",
     0},
    {"plain_text_takes_the_gce",
     {"-c", "{}"},
     base + control(0, 10) + "!\x01\x0c"s + std::string(12, '\0') + "\x02hi\x00"s + ";",
     "{}:46: error: the file holds no image: viewers show nothing or refuse it [no-image]\n"
     "{}: flagged: GIF89a 2×2, 0 images, 1 error\n",
     4},
    // Browsers draw no text and give the control to the image after it;
    // a second control before that image replaces it.
    {"image_after_plain_text_keeps_its_control",
     {"-cv", "{}"},
     base + control(0x05, 50, 1) + "!\x01\x0c"s + std::string(12, '\0') + "\x02hi\x00"s +
         good_image + ";",
     "  image 1 at 46: 2×2 at 0,0, delay 0.50 s, disposal 1 (keep), transparent 1, global table, "
     "4 of 4 pixels, after plain text\n"
     "{}: ok: GIF89a 2×2, 1 image, 0.50 s\n",
     0},
    // What the image makes of the control is told at the control, before
    // the plain text block's own findings.
    {"control_before_plain_text_judged_by_the_image",
     {"-c", "{}"},
     base + control(0x05, 50, 9) + "!\x01\x0b"s + std::string(11, '\0') + "\x02hi\x00"s +
         good_image + ";",
     "{}:19: warning: transparent index 9 is not in image 1's 2-colour global table "
     "[transparent-index]\n"
     "{}:27: warning: plain text extension's first sub-block holds 11 bytes, not 12 "
     "[plain-text-size]\n"
     "{}: ok: GIF89a 2×2, 1 image, 0.50 s, 2 warnings\n",
     0},
    {"control_after_plain_text_replaces_the_one_before",
     {"-cv", "{}"},
     base + control(0x05, 50, 1) + "!\x01\x0c"s + std::string(12, '\0') + "\x02hi\x00"s +
         control(0, 20) + good_image + ";",
     "  image 1 at 54: 2×2 at 0,0, delay 0.20 s, disposal 0 (none), global table, 4 of 4 pixels, "
     "after plain text\n"
     "{}: ok: GIF89a 2×2, 1 image, 0.20 s\n",
     0},
    {"gce_duplicate",
     {"-c", "{}"},
     base + control(0, 10) + control(0, 20) + good_image + ";",
     "{}:27: warning: second graphic control extension for the same image; the one at offset 19 is "
     "overridden [gce-duplicate]\n"
     "{}: ok: GIF89a 2×2, 1 image, 0.20 s, 1 warning\n",
     0},
    {"gce_unused_told_in_file_order",
     {"-c", "{}"},
     base + good_image + control(0, 10) + "!\x42\x00"s + ";",
     "{}:35: warning: graphic control extension that no image follows [gce-unused]\n"
     "{}:43: warning: unknown extension label 0x42 [unknown-extension]\n"
     "{}: ok: GIF89a 2×2, 1 image, 2 warnings\n",
     0},
    {"gce_reaches_past_a_comment",
     {"-c", "{}"},
     base + control(0, 10) + "!\xfe\x01x\x00"s + good_image + ";",
     "{}: ok: GIF89a 2×2, 1 image, 0.10 s\n",
     0},
    {"disposal_and_reserved_bits_of_a_gce",
     {"-c", "{}"},
     base + control(0xF0, 10) + good_image + ";",
     "{}:19: warning: disposal method 4 is reserved (0 to 3 are defined) [disposal-reserved]\n"
     "{}:22: warning: reserved bits 0xE0 of the graphic control flags are set [reserved-bits]\n"
     "{}: ok: GIF89a 2×2, 1 image, 0.10 s, 2 warnings\n",
     0},
    {"transparent_index",
     {"-c", "{}"},
     base + control(0x01, 10, 5) + good_image + ";",
     "{}:19: warning: transparent index 5 is not in image 1's 2-colour global table "
     "[transparent-index]\n"
     "{}: ok: GIF89a 2×2, 1 image, 0.10 s, 1 warning\n",
     0},
    // The image's own table is the one in force, and the finding comes
    // before the flags byte that was read before it.
    {"transparent_index_against_the_local_table",
     {"-c", "{}"},
     gif::screen(2, 2, 0x81) + gif::color_table(4) + control(0xE1, 10, 3) +
         image(four_pixels, 2, 2, 0x80) + control(0x01, 10, 5) + image(four_pixels, 2, 2, 0x82) +
         ";",
     "{}:25: warning: transparent index 3 is not in image 1's 2-colour local table "
     "[transparent-index]\n"
     "{}:28: warning: reserved bits 0xE0 of the graphic control flags are set [reserved-bits]\n"
     "{}: ok: GIF89a 2×2, 2 images, 0.20 s, 2 warnings\n",
     0},
    {"app_size",
     {"-c", "{}"},
     base +
         "!\xff\x03"
         "abc\x00"s +
         good_image + ";",
     "{}:19: warning: application extension's first sub-block holds 3 bytes, not 11 [app-size]\n"
     "{}: ok: GIF89a 2×2, 1 image, 1 warning\n",
     0},
    {"loop_extension_malformed_and_second",
     {"-c", "{}"},
     base + "!\xff\x0bNETSCAPE2.0\x02\x01\x00\x00"s + loop_extension(5) + good_image + ";",
     "{}:19: warning: loop extension's sub-block is not 3 bytes starting with 1 [loop-extension]\n"
     "{}:37: warning: a second loop extension; viewers take the first [loop-extension]\n"
     "{}: ok: GIF89a 2×2, 1 image, 2 warnings\n",
     0},
    {"app_and_plain_text_longer_than_their_fields",
     {"-c", "{}"},
     base + "!\xff\x0cNETSCAPE2.0x\x03\x01\x00\x00\x00"s + "!\x01\x0d"s + std::string(13, '\0') +
         "\x00"s + good_image + ";",
     "{}:19: warning: application extension's first sub-block holds 12 bytes, not 11 [app-size]\n"
     "{}:39: warning: plain text extension's first sub-block holds 13 bytes, not 12 "
     "[plain-text-size]\n"
     "{}: ok: GIF89a 2×2, 1 image, 2 warnings\n",
     0},
    {"plain_text_size",
     {"-c", "{}"},
     base +
         "!\x01\x03"
         "abc\x00"s +
         good_image + ";",
     "{}:19: warning: plain text extension's first sub-block holds 3 bytes, not 12 "
     "[plain-text-size]\n"
     "{}: ok: GIF89a 2×2, 1 image, 1 warning\n",
     0},

    // ---- image data ----
    {"lzw_short",
     {"-c", "{}"},
     base + image("\x44\x01"s) + ";",
     "{}:19: error: image 1's data run out: viewers show 1 of 4 pixels (0 of 2 rows whole) "
     "[lzw-short]\n"
     "{}: flagged: GIF89a 2×2, 1 image, 1 error\n",
     4},
    {"lzw_short_interlaced",
     {"-c", "{}"},
     base + image("\x44\x01"s, 1, 16, 0x40) + ";",
     "{}:19: warning: image 1 reaches y 16 on a 2×2 screen [frame-outside-screen]\n"
     "{}:19: error: image 1's data run out: viewers show 1 of 16 pixels (interlaced: 1 of 2 rows "
     "whole in pass 1 of 4; browsers draw each over the 7 rows below it) [lzw-short]\n"
     "{}: flagged: GIF89a 2×2, 1 image, 1 error, 1 warning\n",
     4},
    // One fault, one finding: the bad code alone, not also lzw-short.
    {"lzw_short_row_of_a_narrow_image",
     {"-c", "{}"},
     gif::screen(2, 3, 0x80) + gif::color_table(2) + image(one_pixel(0), 2, 3) + ";",
     "{}:19: error: image 1's data run out: viewers show 1 of 6 pixels (0 of 3 rows whole) "
     "[lzw-short]\n"
     "{}: flagged: GIF89a 2×3, 1 image, 1 error\n",
     4},
    // Heights 2 to 4 have passes of no rows; the last image has two pixels.
    // Browsers draw the first image's rows over the rows later passes fill.
    {"lzw_short_interlaced_passes_of_short_images",
     {"-c", "{}"},
     tall + image(one_pixel(0), 1, 2, 0x40) + image(one_pixel(0), 1, 4, 0x40) +
         image(one_pixel(0), 1, 3, 0x40) + image("\x04\x0a"s, 1, 3, 0x40) + ";",
     "{}:19: error: image 1's data run out: viewers show 1 of 2 pixels (interlaced: 0 of 1 row "
     "whole in pass 4 of 4; browsers spread the rows decoded over all 2) [lzw-short]\n"
     "{}:34: error: image 2's data run out: viewers show 1 of 4 pixels (interlaced: 0 of 1 row "
     "whole in pass 3 of 4) [lzw-short]\n"
     "{}:49: error: image 3's data run out: viewers show 1 of 3 pixels (interlaced: 0 of 1 row "
     "whole in pass 3 of 4) [lzw-short]\n"
     "{}:64: error: image 4's data run out: viewers show 2 of 3 pixels (interlaced: 0 of 1 row "
     "whole in pass 4 of 4) [lzw-short]\n"
     "{}: flagged: GIF89a 1×4, 4 images, 0.00 s (played as 0.40 s), 4 errors\n",
     4},
    {"lzw_bad_code",
     {"-c", "{}"},
     base + image("\x3c\x00"s) + ";",
     "{}:31: error: image 1 is cut short by a bad code: viewers show 0 of 4 pixels (0 of 2 rows "
     "whole) [lzw-bad-code]\n"
     "{}: flagged: GIF89a 2×2, 1 image, 1 error\n",
     4},
    // Clear, 0, then 7 where 6 is the next free entry: after the last pixel.
    {"lzw_bad_code_after_the_last_pixel_is_extra",
     {"-c", "{}"},
     base + image("\xc4\x01"s, 1, 1) + ";",
     "{}:19: warning: image 1's data hold a bad code at offset 31, after its last pixel; viewers "
     "show it whole [lzw-extra]\n"
     "{}: ok: GIF89a 2×2, 1 image, 1 warning\n",
     0},
    {"lzw_no_end",
     {"-c", "{}"},
     base + image("\x04\x00"s) + ";",
     "{}:19: warning: image 1's data end without an end-of-information code [lzw-no-end]\n"
     "{}: ok: GIF89a 2×2, 1 image, 1 warning\n",
     0},
    // Clear, end: nothing of a one-pixel, one-row image.
    {"lzw_short_of_one_pixel",
     {"-c", "{}"},
     base + image("\x2c"s, 1, 1) + ";",
     "{}:19: error: image 1's data run out: viewers show 0 of 1 pixel (0 of 1 row whole) "
     "[lzw-short]\n"
     "{}: flagged: GIF89a 2×2, 1 image, 1 error\n",
     4},
    // Data that run out have no end code either: lzw-short alone.
    {"lzw_short_without_an_end_code",
     {"-c", "{}"},
     base + image("\x04"s) + ";",
     "{}:19: error: image 1's data run out: viewers show 1 of 4 pixels (0 of 2 rows whole) "
     "[lzw-short]\n"
     "{}: flagged: GIF89a 2×2, 1 image, 1 error\n",
     4},
    {"lzw_extra_pixels",
     {"-c", "{}"},
     base + image("\x04\x00\x50"s) + ";",
     "{}:19: warning: image 1's data decode to 5 pixels, 1 more than its 2×2; viewers drop the "
     "rest [lzw-extra]\n"
     "{}: ok: GIF89a 2×2, 1 image, 1 warning\n",
     0},
    {"lzw_extra_pixels_and_bytes_told_once",
     {"-c", "{}"},
     base + image("\x04\x0a\x00"s, 1, 1) + ";",
     "{}:19: warning: image 1's data decode to 2 pixels, 1 more than its 1×1; viewers drop the "
     "rest [lzw-extra]\n"
     "{}: ok: GIF89a 2×2, 1 image, 1 warning\n",
     0},
    {"lzw_extra_data_after_the_end_code",
     {"-c", "{}"},
     base + image(four_pixels + "\x00"s) + image(four_pixels + "\x00\x00"s) + ";",
     "{}:19: warning: image 1's data go on for 1 byte after the end-of-information code; viewers "
     "ignore it [lzw-extra]\n"
     "{}:36: warning: image 2's data go on for 2 bytes after the end-of-information code; "
     "viewers ignore them [lzw-extra]\n"
     "{}: ok: GIF89a 2×2, 2 images, 0.00 s (played as 0.20 s), 2 warnings\n",
     0},
    {"lzw_index",
     {"-c", "{}"},
     base + image("\xdc\x36\x05"s) + ";",
     "{}:19: warning: image 1: pixel index 3 is not in its 2-colour table; browsers draw those "
     "pixels black [lzw-index]\n"
     "{}: ok: GIF89a 2×2, 1 image, 1 warning\n",
     0},
    // Clear, four 0s and a 3 past the last pixel; then 3 as the last pixel.
    {"lzw_index_among_the_image_pixels_alone",
     {"-c", "{}"},
     base + image("\x04\x00\x53"s) + image("\x04\x30\x05"s) + ";",
     "{}:19: warning: image 1's data decode to 5 pixels, 1 more than its 2×2; viewers drop the "
     "rest [lzw-extra]\n"
     "{}:35: warning: image 2: pixel index 3 is not in its 2-colour table; browsers draw those "
     "pixels black [lzw-index]\n"
     "{}: ok: GIF89a 2×2, 2 images, 0.00 s (played as 0.20 s), 2 warnings\n",
     0},

    {"lzw_index_one_past_the_table",
     {"-c", "{}"},
     base + image(one_pixel(2), 1, 1) + ";",
     "{}:19: warning: image 1: pixel index 2 is not in its 2-colour table; browsers draw those "
     "pixels black [lzw-index]\n"
     "{}: ok: GIF89a 2×2, 1 image, 1 warning\n",
     0},

    // ---- the command line of the modes ----
    {"version", {"--version"}, "", "pixlor 1.2.0\n", 0},
    {"other_long_options_are_rejected",
     {"--checks", "{}"},
     "",
     "",
     1,
     PIXLOR_PATH + ": unknown option '--checks'; did you mean '--check'?\n"s},
};

// An empty fixture that only ties the parameter type to the tests. It keeps no state between rows,
// so a row can be run alone or in any order.
class Check : public testing::TestWithParam<check_case> {};

// Runs one row. The parts of the result are checked with EXPECT and not ASSERT, so a failing row
// reports its output, its error text and its status together, which helps to tell a changed
// message from a changed verdict.
TEST_P(Check, PrintsExactly) {
  // A reference is enough: googletest keeps the parameter alive for as long as the test runs.
  const check_case& c = GetParam();
  // The result is kept in a variable because the expected text needs it as well, not just the
  // comparison: the path behind {} belongs to this run.
  const run_result got = run_pixlor(c.args, c.input);
  // The expected text is the side that is changed, with the path put in for {}; the program's
  // output is compared as it came. A wrong path in the output therefore fails the row instead of
  // being smoothed over.
  EXPECT_EQ(got.out, with_input_path(c.out, got));
  // Checked for rows without an expected error text too, where a stray message on standard error
  // makes the row fail although output and status are right.
  EXPECT_EQ(got.err, with_input_path(c.err, got));
  // Not implied by the output: the same warning line goes with status 0 in no_trailer and with 4
  // in strict_counts_warnings, where --strict turns it into a failure.
  EXPECT_EQ(got.status, c.status);
}

// Makes one test per row, named like Table/Check.PrintsExactly/clean_still, so a single row can be
// picked with --gtest_filter. The type of the parameters comes from the fixture, and ValuesIn
// takes the rows in table order.
INSTANTIATE_TEST_SUITE_P(Table, Check, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<check_case>& param_info) {
                           // Takes the place of googletest's default suffix, the row's index,
                           // which would shift for later rows whenever one is put in before them.
                           return param_info.param.name;
                         });

// Bytes after the trailer whose read fails part way: the failure alone, not
// also a warning of the bytes read before it.
TEST(ReadFailure, AfterTheTrailerIsTheFailureAlone) {
  // The trailer is at 35 and the 100 stray bytes run from 36 to 135. Read without a failure, they
  // would give a trailing-data warning at 36, as the row after_the_trailer_nothing_is_parsed shows
  // for 17 bytes.
  const std::string input = base + good_image + ";" + std::string(100, 'J');
  // The failure at 86 comes after 50 of the 100 stray bytes. It has to lie beyond 36 and before
  // the end at 136: earlier it would hit the image or the trailer, later it would not be met.
  const run_result got = run_pixlor({"-c", "{}"}, input, failing_reads(86));
  // The summary is checked along with the finding. It counts one error and no warning, so the 50
  // bytes already read are left out of the counts as well as the lines. The image before the
  // trailer still counts, since it was read whole.
  EXPECT_EQ(got.out, with_input_path("{}:86: error: read failed: Input/output error [read-error]\n"
                                     "{}: unreadable: GIF89a 2×2, 1 image, 1 error\n",
                                     got));
  // 5 is the worst of the statuses, and the failure gives it even though the image and the trailer
  // had been read by then.
  EXPECT_EQ(got.status, 5);
}

// A file never read whole keeps its status and verdict when the id of its
// finding is ignored: only the finding's line goes, in check and JSON modes.
TEST(IgnoredFailure, KeepsTheFilesStatus) {
  // Each entry is a file that could not be read to its end or is no GIF, with the id of the
  // finding that says so. An ignored id normally drops out of the status too, as the row
  // ignore_drops_ids_from_lines_counts_and_status shows; these entries hold the exceptions.
  const struct {
    // The id given to --ignore. It is also added to the failure messages, because the entries
    // share one test and have no names of their own.
    const char* id;
    // The file argument: {} for the input below, or the plain name of a file that does not exist,
    // for which the input stays empty.
    std::string operand;
    // The last entry keeps 14 bytes of the image, not the 13 used in the table. That leaves two
    // data bytes, 16 bits: the clear code and three pixels at 3 bits, then the fourth pixel at 4
    // bits. All four pixels decode, so the truncation is the one finding and ignoring it leaves a
    // bare summary. With 13 bytes one pixel decodes, and an lzw-short line would remain.
    std::string input;
    // Both failing entries use 22. In the first that lies inside the image descriptor that starts
    // at 19; in the second the 3-byte extension ends there and the image would begin. Neither
    // image is counted, hence "0 images" in both summaries.
    long fail_after;  // -1: reads do not fail
    // All of standard output once the finding's line is gone, the same with and without -q. The
    // summary drops the count of the ignored error; for a file that gave neither a version nor a
    // size nothing is left to say, and the line ends at "rejected:".
    std::string line;
    // Used three times: as exit status in check mode, as exit status in JSON mode, and as the
    // number printed inside the JSON object.
    int status;
    // The word for the JSON object. The check mode summary holds the same word, but there it is
    // part of `line`.
    const char* verdict;
  } ignored[] = {
      {"read-error", "{}", base + good_image + ";", 22, "{}: unreadable: GIF89a 2×2, 0 images\n", 5,
       "unreadable"},
      // -q held the warning for a file that might turn out ok.
      {"read-error", "{}", base + "!\x42\x00"s + good_image + ";", 22,
       "{}:19: warning: unknown extension label 0x42 [unknown-extension]\n"
       "{}: unreadable: GIF89a 2×2, 0 images, 1 warning\n",
       5, "unreadable"},
      {"cannot-open", "no-such.gif", "", -1, "no-such.gif: rejected:\n", 1, "rejected"},
      {"not-gif", "{}", "\x89PNH\r\n"s, -1, "{}: rejected:\n", 1, "rejected"},
      {"truncated", "{}", base + "!", -1, "{}: truncated: GIF89a 2×2, 0 images\n", 3, "truncated"},
      {"truncated", "{}", base + good_image.substr(0, 14), -1,
       "{}: truncated: GIF89a 2×2, 1 image\n", 2, "truncated"},
  };
  // Three runs per entry, all on the same input and options and with the same id ignored, so that
  // a difference between them can come only from the mode.
  for (const auto& c : ignored) {
    // A negative number stands for the default options. It cannot be passed on as an offset, and 0
    // could not serve as the mark, since a read that fails at the very start is a case of its own.
    const run_options options = c.fail_after < 0 ? run_options{} : failing_reads(c.fail_after);
    // The s suffix makes the left side a std::string; two plain C strings cannot be joined with +.
    const std::string ignore = "--ignore="s + c.id;
    // Plain check mode first, to fix what the quiet run below is measured against.
    const run_result check = run_pixlor({"-c", ignore, c.operand}, c.input, options);
    // Compares the whole output, which shows two things at once: the ignored finding's line is
    // gone, and the summary still carries the verdict of a file that was not read in full.
    EXPECT_EQ(check.out, with_input_path(c.line, check)) << c.id;
    // Looks at the status apart from the text, since an ignored finding could leave the right
    // verdict in the summary and still let the run end with 0.
    EXPECT_EQ(check.status, c.status) << c.id;
    // With -q a file that is ok prints nothing, and here no error is left in the counts that would
    // mark the file as bad. The output therefore depends on the verdict alone.
    const run_result quiet = run_pixlor({"-cq", ignore, c.operand}, c.input, options);
    // The same text as without -q. In the second entry that includes the unknown-extension
    // warning, which -q had to hold back until the failed read settled that the file is not ok,
    // and then had to print before the summary.
    EXPECT_EQ(quiet.out, with_input_path(c.line, quiet)) << c.id << ": -q keeps a file not ok";
    // The JSON object has a different layout, so it cannot be compared with `line`; the checks
    // below look for pieces of it instead.
    const run_result json = run_pixlor({"-j", ignore, c.operand}, c.input, options);
    // Status and verdict are searched for as one piece of text, which also fixes their order and
    // that they follow the end of an array. For the first entry it is
    // ],"status":5,"verdict":"unreadable". The closing bracket keeps the search from being met by
    // the same keys at some other place in the object.
    EXPECT_NE(json.out.find("],\"status\":"s + std::to_string(c.status) + ",\"verdict\":\"" +
                            c.verdict + "\""),
              std::string::npos)
        << c.id << ": " << json.out;
    // The other half of the rule: the ignored id must not appear as a finding's id. The search
    // includes the key, so the bare word elsewhere, say within a file name, would not fail the
    // test.
    EXPECT_EQ(json.out.find("\"id\":\""s + c.id + "\""), std::string::npos) << json.out;
    // The number inside the object and the status of the process are separate results; this one
    // covers the process, the search above the object.
    EXPECT_EQ(json.status, c.status) << c.id;
  }
}

// --help names every option and both modes, and the statuses, each
// option's text in one column.
TEST(Help, NamesEveryOptionAndStatus) {
  // Needs neither an input nor a file name. A run without a file name is an error with status 1,
  // so --help has to be dealt with before the files are asked for.
  const run_result got = run_pixlor({"--help"});
  // Asking for help counts as a success, unlike the mistyped option in the table, which ends with
  // 1.
  EXPECT_EQ(got.status, 0);
  // The text belongs on standard output, where it can be piped to a pager; usage errors go to
  // standard error.
  EXPECT_EQ(got.err, "");
  // The whole text is compared, so a new option, a changed default or a shifted column has to be
  // entered here too. The literals are joined by the compiler with nothing between them, so each
  // must carry its own \n. The order given for the exit status, 5, 1, 2, 3, 4, 0, is the one by
  // which several files are combined: a missing file (1) outweighs a truncated one (2 or 3).
  EXPECT_EQ(got.out,
            "Usage: pixlor [-d | -h | -p] [-q] [-D] FILE...\n"
            "       pixlor -c [-q] [-v] [-D] [--strict] [--ignore=IDS] [--error=IDS] [--all]\n"
            "                 [--max-pixels=N] [--max-frames=N] [--max-bytes=N] [-P N]\n"
            "                 [-l [-Z]] [-r] [--files0-from=F] FILE...\n"
            "       pixlor -j [-d | -h | -p] [-D] [--strict] [--ignore=IDS] [--error=IDS]\n"
            "                 [--brief] [--max-pixels=N] [--max-frames=N] [--max-bytes=N]\n"
            "                 [-P N] [-l [-Z]] [-r] [--files0-from=F] FILE...\n"
            "       pixlor --frames=DIR [--max-pixels=N] [--max-frames=N] [--max-bytes=N]\n"
            "                 [-D] FILE...\n"
            "       pixlor --fix=OUT [--force] [-D] FILE\n"
            "       pixlor --fix-suffix=SUF [--force] [-D] [-P N] [--files0-from=F] FILE...\n"
            "Reports the block structure of GIF files, checks them or writes mended\n"
            "copies. In check mode and JSON Lines, the FILE - is standard input.\n"
            "\n"
            "  -c, --check    check mode: a line per finding and a summary line per file\n"
            "  -j, --json     JSON Lines: one object per file (wins over -c)\n"
            "  -d             colour tables in decimal (JSON: list the colours)\n"
            "  -h             colour tables in hexadecimal (JSON: list the colours)\n"
            "  -p             colour tables as percentages (JSON: list the colours)\n"
            "  -q             report: no colour tables or sub-block sizes;\n"
            "                 check mode: only the files that are not ok\n"
            "  -v, --verbose  check mode: a line per image before the summary\n"
            "  -D             write each file name on standard error before opening it\n"
            "      --strict   check and JSON: warnings fail a file as errors do\n"
            "      --ignore=ID[,ID...]\n"
            "                 check and JSON: leave out the findings of these ids\n"
            "      --error=ID[,ID...]\n"
            "                 check and JSON: warnings of these ids count as errors\n"
            "      --all      check mode: every finding (else 20 of each id per file)\n"
            "      --brief    JSON: no blocks\n"
            "  -P N, --jobs=N check, JSON and fix: N files at once (default: as many as\n"
            "                 nproc says), with the same output as one at a time\n"
            "      --files0-from=F\n"
            "                 check, JSON and fix: after the FILEs, those named in F (-\n"
            "                 for standard input), each ended by a NUL byte (find -print0)\n"
            "  -l, --files-with-errors\n"
            "                 check and JSON: only the name of each file whose status is\n"
            "                 not 0, one per line, in place of the findings\n"
            "  -Z, --null     with -l: a NUL after each name in place of the newline\n"
            "  -r, --recursive\n"
            "                 check and JSON: walk a directory FILE, in name order, not\n"
            "                 following symbolic links in it, checking the files named\n"
            "                 *.gif (any case) or starting with GIF8\n"
            "      --frames=DIR\n"
            "                 write each image as DIR/NAME-NNNN.png, the canvas a browser\n"
            "                 shows, NAME-NNNN-damage.png where its data stop early, and\n"
            "                 DIR/index.html showing them all (wins over -c and -j)\n"
            "      --max-pixels=N\n"
            "                 check and JSON: over-limit past a canvas or an image of N\n"
            "                 pixels (default: none); frames: refuse a canvas of more\n"
            "                 than N pixels with the copy that disposal 3 keeps\n"
            "                 (default 64000000)\n"
            "      --max-frames=N\n"
            "                 check, JSON and frames: over-limit at image N + 1, and\n"
            "                 nothing after it read (frames: default 10000, 0 none)\n"
            "      --max-bytes=N\n"
            "                 check, JSON and frames: over-limit past N bytes, and\n"
            "                 nothing after them read; frames: also past N bytes of a\n"
            "                 file's pictures (default 1000000000, 0 none)\n"
            "      --fix=OUT  write a mended copy of the one FILE to OUT (FILE is never\n"
            "                 changed): a line per change, then the copy's summary line\n"
            "      --fix-suffix=SUF\n"
            "                 as --fix, each FILE's copy written to FILE followed by SUF\n"
            "      --force    fix: replace a copy that exists\n"
            "      --help     show this text\n"
            "      --version  show the version\n"
            "\n"
            "Exit status, the worst over all files (5, 1, 2, 3, 4, 0 from worst to best):\n"
            "  0  report: no \"? --\" line; check and JSON: no error (warnings may\n"
            "     have been told; with --strict, no finding at all)\n"
            "  1  bad option, no file name, a file cannot be opened or is not a GIF,\n"
            "     a canvas over --max-pixels; fix: a copy's name taken, without --force\n"
            "  2  a file ends inside a data sub-block\n"
            "  3  a file ends elsewhere before its trailer\n"
            "  4  report: a \"? --\" line; check and JSON: an error (with --strict,\n"
            "     any finding); fix: an error the copy keeps\n"
            "  5  a read or a write failed; frames: memory ran short\n");
}

// What a file that is no GIF is, when its first bytes tell.
TEST(NotGif, SaysWhatTheFileIs) {
  // Entries come in near pairs, so that a guess from too few bytes fails. "BMW 320i" starts with
  // the letters of a bitmap and is still text, and a RIFF file counts as WebP by its WEBP tag, not
  // by RIFF alone. One HTML entry has a byte order mark, a newline and a space before its doctype,
  // the other is in capitals and has no doctype.
  const struct {
    // The first bytes of such a file, not a complete one. Entries with zero bytes use the s
    // suffix, and the ELF entry is split in two literals because its E would otherwise be read as
    // part of the \x7f escape.
    std::string input;
    // The end of the message, after "not a GIF file: ". Content that is not recognised falls back
    // to the general wording, "it does not start with", which the not_gif row in the table expects
    // as well.
    const char* what;
  } kinds[] = {
      {"", "it is empty"},
      {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, "it is a PNG image"},
      {"\xff\xd8\xff\xe0\0\x10JFIF"s, "it is a JPEG image"},
      {"RIFF\x24\0\0\0WEBPVP8 "s, "it is a WebP image"},
      {"BM\x36\0\0\0\0\0\0\0\x36\0"s, "it is a BMP image"},
      {"II*\0\x08\0\0\0"s, "it is a TIFF image"},
      {"MM\0*\0\0\0\x08"s, "it is a TIFF image"},
      {"\xef\xbb\xbf\n <!DOCTYPE html>\n<html>"s, "it is an HTML page"},
      {"<HTML><body>"s, "it is an HTML page"},
      {"BMW 320i\n"s, "it is text"},
      {"Names of GIF files:\n\ta.gif\r\n"s, "it is text"},
      {"RIFF\x24\0\0\0WAVEfmt "s, "it does not start with \"GIF\""},
      {"\x7f"
       "ELF\x02\x01\x01"s,
       "it does not start with \"GIF\""},
  };
  // All entries share one test. The expected text holds the entry's own wording, so a failure
  // shows which one it was without a label, and the loop goes on to the others.
  for (const auto& c : kinds) {
    const run_result got = run_pixlor({"-c", "{}"}, c.input);
    // The finding is always at offset 0 and the summary has neither version, size nor number of
    // images, since nothing of the file was taken as GIF. The id stays not-gif whatever the
    // wording, so --ignore works the same for all kinds.
    EXPECT_EQ(got.out, with_input_path("{}:0: error: not a GIF file: "s + c.what +
                                           " [not-gif]\n{}: rejected: 1 error\n",
                                       got));
    // The kind of file changes the message and not the result: even an empty file is rejected with
    // 1 and not reported as truncated with 3.
    EXPECT_EQ(got.status, 1);
  }
}

// A file of many faults: 20 lines per id, then a note at the first one
// left out, before the summary; --all prints every one.
TEST(ManyFindings, TwentyLinesPerIdThenANote) {
  // Starts with the 19 bytes of screen and table, so the offsets below begin at 19.
  std::string input = base;
  // Five more than the limit of 20, three bytes each, from 19 to 93.
  for (int i = 0; i < 25; ++i) input += "!\x42\x00"s;
  // A different label at 94 with the same finding id. It shows that the limit counts by id and not
  // by message: this one falls under the same note as the last five of label 0x42. The image and
  // the trailer keep other findings out of the output.
  input += "!\x43\x00"s + good_image + ";";
  // Built up in two steps: the first 20 lines serve the capped run, and the rest are added
  // afterwards for --all. The capped comparison has to stay before the second loop.
  std::string lines;
  // The lines that are still printed, at offsets 19 to 19 + 3 * 19 = 76.
  for (int i = 0; i < 20; ++i) {
    lines += "{}:" + std::to_string(19 + 3 * i) + ": warning: unknown extension label 0x42 " +
             "[unknown-extension]\n";
  }
  // Used for both runs. The summary counts all 26 findings, 25 of the first label and 1 of the
  // second, whether their lines are printed or not, and the verdict stays ok because they are
  // warnings.
  const std::string summary = "{}: ok: GIF89a 2×2, 1 image, 26 warnings\n";
  // Without --all, so the default limit applies.
  const run_result capped = run_pixlor({"-c", "{}"}, input);
  // The note carries the offset of the first line left out, the 21st: 19 + 3 * 20 = 79. It stands
  // for 26 - 20 = 6 findings and comes after the printed lines, just before the summary.
  EXPECT_EQ(capped.out, with_input_path(lines +
                                            "{}:79: note: 6 more [unknown-extension] findings "
                                            "not shown\n" +
                                            summary,
                                        capped));
  // Neither the number of warnings nor the note itself makes the file fail; that would take an
  // error or --strict.
  EXPECT_EQ(capped.status, 0);

  // The same bytes again, so that the lines differ from the first run only by what the limit had
  // left out.
  const run_result all = run_pixlor({"-c", "--all", "{}"}, input);
  // Adds the five lines missing from the first label, at offsets 79 to 91. The first of them is at
  // the offset the note gave.
  for (int i = 20; i < 25; ++i) {
    lines += "{}:" + std::to_string(19 + 3 * i) + ": warning: unknown extension label 0x42 " +
             "[unknown-extension]\n";
  }
  // The second label comes right after the 25 extensions: 19 + 3 * 25 = 94.
  lines += "{}:94: warning: unknown extension label 0x43 [unknown-extension]\n";
  // Compared as a whole, which also shows that no note is printed when nothing was left out.
  EXPECT_EQ(all.out, with_input_path(lines + summary, all));
}

// The notes of two ids come in the order of the first line each left out.
TEST(ManyFindings, NotesInFileOrder) {
  // The input is arranged so that two ids each go exactly one over the limit of 20.
  std::string input = base;
  // 22 controls give 21 duplicates, as the first one overrides nothing. They stand at 19 + 8 * i,
  // so the 21st duplicate, the one left out, is the last control at 19 + 8 * 21 = 187.
  for (int i = 0; i < 22; ++i) input += control(0, 0);
  // The controls end at 19 + 8 * 22 = 195. The 21st of these extensions, the one left out, is at
  // 195 + 3 * 20 = 255.
  for (int i = 0; i < 21; ++i) input += "!\x42\x00"s;
  // The image takes the last control. Without it that control would be unused and the file without
  // an image, which would add findings this test is not about.
  input += good_image + ";";
  const run_result got = run_pixlor({"-c", "{}"}, input);
  // Collects just the notes. The 40 warnings printed before them are covered by the test above and
  // would bury the order that matters here.
  std::string notes;
  // Walks the output line by line. `end` is the next newline and the following line starts one
  // past it; the loop stops when no newline is left, so text after the last newline would be
  // passed over.
  for (std::size_t at = 0, end; (end = got.out.find('\n', at)) != std::string::npos; at = end + 1) {
    // The + 1 keeps the newline, so that the collected notes can be compared with text written the
    // way the program prints it.
    const std::string line = got.out.substr(at, end - at + 1);
    // Searches with the colons and spaces of the severity field, so that the word "note" within a
    // message does not count.
    if (line.find(": note: ") != std::string::npos) notes += line;
  }
  // The note at 187 comes before the one at 255, by offset. Each stands for a single finding,
  // which also covers the singular "finding" where the test before has "findings".
  EXPECT_EQ(notes, with_input_path("{}:187: note: 1 more [gce-duplicate] finding not shown\n"
                                   "{}:255: note: 1 more [unknown-extension] finding not shown\n",
                                   got));
}

// Findings held for the file's order keep the order they came in at one
// offset, however many are held (more than a small sort's handful).
TEST(ManyFindings, HeldFindingsAtOneOffsetKeepTheirOrder) {
  // An empty screen (its finding at 6 comes last, so that all are sorted),
  // then 40 blocks of findings; at 52 a control of the wrong size, which is
  // also the second for its image.
  const std::string hex =
      "47494638396100000800f10000000000ffffffff00000000ff21ff0b4e45545343415045322e3003010000"
      "0021f904000500000021f905000a0000000021fe0268690021f9040005000000214201780021ff0b4e4554"
      "5343415045322e30030100000007070721fe0268690021fe0268690021ff0b4e45545343415045322e3003"
      "0103000021ff0b4e45545343415045322e30030100000021f904000500000021ff0b4e4554534341504532"
      "2e30030103000007070721ff0b4e45545343415045322e30030100000021ff0b4e45545343415045322e30"
      "030100000021f905000a0000000021420178003b";
  // Starts empty because the hex text is the complete file, header included; `base` is not used
  // here.
  std::string input;
  // Two digits make one byte, so the text must have an even number of digits. std::stoi gives 0 to
  // 255, and the cast turns the values from 128 up into the char with the same bits, which is what
  // the file needs.
  for (std::size_t at = 0; at < hex.size(); at += 2)
    input += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
  // --all is needed because the input repeats its faults many times: a finding past the twentieth
  // of its id would be left out, and one of the two lines looked for below might go with it.
  const run_result got = run_pixlor({"-c", "--all", "{}"}, input);
  // Searches from the offset on and not from the start of the line, so the path in front of it
  // need not be known. The position in the output stands for the order of printing.
  const std::size_t size = got.out.find("52: warning: graphic control extension holds 5 bytes");
  // The second finding about the same control, at the same offset 52. Sorting by offset alone
  // cannot tell the two apart, so their order shows whether the order of arrival was kept.
  const std::size_t duplicate = got.out.find("52: warning: second graphic control extension");
  // Must hold before the comparison at the end, which means something only for lines that were
  // found. ASSERT ends the test here, and the message shows the output that lacked the line.
  ASSERT_NE(size, std::string::npos) << got.out;
  // This one guards against a false pass: npos is the largest value of its type, so with the
  // duplicate's line missing, the comparison below would succeed.
  ASSERT_NE(duplicate, std::string::npos) << got.out;
  // The wrong size is found first and must be printed first. The order is the one the table's
  // expected lines show at a shared offset too, for instance in
  // gce_with_every_finding_it_can_make, where gce-size comes before disposal-reserved, both at 19.
  EXPECT_LT(size, duplicate) << got.out;
}

}  // namespace
