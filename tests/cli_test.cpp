// End-to-end runs of the built program: exact standard output, standard
// error and exit status for each row.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "gif_bytes.h"
#include "program_runs.h"

using namespace std::string_literals;

namespace {

// One row is one run of the program. ReportsExactly runs it with args and input, then compares
// both output streams and the status in full. In the expected texts "{}" stands for the path of
// the input file, which is put in after the run.
struct cli_case {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores, as GoogleTest demands.
  const char* name;
  // The arguments after the program's own name, in order. "{}" marks where the input file's path
  // belongs, and it may appear before or after other operands.
  std::vector<std::string> args;
  // The bytes of the input file, zero bytes included. Rows that never mention "{}" leave it empty,
  // but in empty_file_is_not_a_gif the empty content is itself what is tested.
  std::string input;
  // Compared byte for byte, so spaces before a line break and blank lines count too.
  std::string out;
  std::string err;
  // In the rows below, 0 goes with a report that flags nothing, 1 with bad usage, a file that
  // cannot be opened or one that is no GIF, 2 with an end of file inside a data block, 3 with an
  // end of file in the screen header or before a closing zero count, and 4 with other findings.
  int status;
};

// GoogleTest finds this by the argument's type, so it has to stay in the same namespace as
// cli_case. Without it a failing row would be shown as a dump of the struct's raw bytes.
void PrintTo(const cli_case& c, std::ostream* os) { *os << c.name; }

// Option errors begin with the path the program was started by, so the expected texts are built
// from the same macro. This and the strings below must stay above the cases table: namespace-scope
// objects of one source file are initialised in the order they are defined, and the table copies
// from them.
const std::string program = PIXLOR_PATH;

// Expected on standard output with status 0 when there are no arguments at all. Options without a
// file name get a short message on standard error and status 1 instead.
const std::string usage =
    "\nUSAGE:    pixlore  color_opt  filename\n"
    "\ncolor_opt   specifies how color lookup table"
    "\n            definitions are displayed"
    "\n  -h  :     output as hexidecimal (0 - FF) (default)"
    "\n  -d  :     output as decimal (0 - 255)"
    "\n  -p  :     output as percentage (0 - 100)\n";

// A 10 x 10 screen with 8 bits per pixel and no global table: 13 bytes.
const std::string plain_screen = gif::screen(10, 10, 0x07);
// The flag byte 0x07 yields these lines: the top bit is clear, so there is no global map; the
// three bits below it are 0, shown as resolution 1; the low three bits are 7, shown as 8 bits per
// pixel and 2^8 = 256 colours. Positions in reports count from 1, so the block after these 13
// bytes is at byte 14.
const std::string plain_screen_report =
    "\nVersion: GIF89a"
    "\nScreen Width:         10\tScreen Height:        10"
    "\nGlobal Color Map: No"
    "\nColor resolution:      1\tBackground index:      0"
    "\nBits per pixel:        8\t# colors:            256\n";

// A 2 x 2 image with one sub-block of 2 bytes: 15 bytes.
const std::string small_image = gif::image(2, 2, 0x00, 2, {2});
// Gives the lines expected for small_image when it follows plain_screen, whose 8 bits per pixel
// carry over to an image without its own table: 2 x 2 pixels of 8 bits make the 4 possible bytes.
// The position is that of the separator byte, counted from 1. After an image at byte 14, 15 bytes
// long, and 3 stray bytes, the next one is at 14 + 15 + 3 = 32.
std::string small_image_report(int number, int position) {
  // The two spaces after "#" already include the padding for a number of one digit, so number must
  // be from 1 to 9.
  return "\nImage #  " + std::to_string(number) + " separator located at byte " +
         std::to_string(position) +
         ".\nImage Left:         0\t\tImage Top:         0"
         "\nImage Width:        2\t\tImage Height:      2"
         "\nInterlaced: No"
         "\nLocal Color Map: No"
         "\nLZW min code size (bits):    2"
         "\n Record size 2"
         "\nTotal number of bytes in image:  2 out of possible  4\n";
}

// Rows cut this at fixed offsets: the first 19 bytes are the header and a table of two entries, 13
// + 2 * 3, and the first 42 reach to the end of the image. A change to the example's layout has to
// be carried into those rows.
const std::string sample = gif::small_example();
// The report expected for the sample with the table in hexadecimal. Other rows cut pieces out of
// it by searching for its headings, so a change in the golden file reaches them as well.
const std::string sample_report = golden("sample-h.txt");
// The sample's report up to the end of its image, without the trailer line.
const std::string sample_report_to_image =
    sample_report.substr(0, sample_report.rfind("\nGIF term"));

// The header of a file holding only "G": every field read past the end.
std::string only_g_report(const std::string& table) {
  // A read past the end yields -1. That gives 0xff for each missing version character, -1 for the
  // numbers, and a flag byte with all bits set, hence the map, the reserved bit and 8 bits per
  // pixel. When only the low byte of the width is there, it is joined to a high part of -256: 0x40
  // gives 64 - 256 = -192, and the "E" of GARBAGE gives 69 - 256 = -187. The literal is split
  // after the last \xff, and the table's text comes last, where the caller chooses its form.
  return "\nVersion: G\xff\xff\xff\xff\xff"
         "\nScreen Width:         -1\tScreen Height:        -1"
         "\nGlobal Color Map: Yes"
         "\n? -- Reserved zero bit is not zero.\n"
         "\nColor resolution:      8\tBackground index:     -1"
         "\nBits per pixel:        8\t# colors:            256\n"
         "\n? -- Reserved byte after Background index is not zero.\n" +
         table;
}

// 256 entries read past the end, listed in hexadecimal.
std::string exhausted_hex_table() {
  // The heading's spelling is the program's own output and must be kept as it is. It begins and
  // ends with a line break, so the first entry starts a fresh line.
  std::string table = "\nColor definitions in hexidecimal    (index #, R, G, B)\n";
  // A flag byte read past the end asks for 8 bits per pixel, so the table has 2^8 = 256 entries
  // although the file holds none of them.
  for (int i = 0; i < 256; ++i) {
    std::string index = std::to_string(i);
    // Pads the index on the left to three places: 7 becomes "  7" and 255 stays as it is. The
    // subtraction cannot wrap, because indices up to 255 have at most three digits. A component of
    // -1 appears as four hexadecimal digits, ffff, and three spaces follow each entry even at the
    // end of a line.
    table += std::string(3 - index.size(), ' ') + index + " - ffff ffff ffff   ";
    // Breaks the line after entries 3, 7, 11 and so on up to 255, which makes 256 / 4 = 64 lines
    // and leaves the table ending in a line break. Without a colour option only these breaks
    // remain, which is why other rows expect 64 bare line breaks.
    if (i % 4 == 3) table += "\n";
  }
  return table;
}

// Left open for the row to add the position and " in file.\n". The position counts reads, even
// those past the end: the one-byte file "G" still goes through 13 header bytes and 256 * 3 table
// bytes, which makes 781. A file cut after a real table of two entries gives 13 + 6 = 19.
const std::string missing_trailer_at =
    "\n? -- GIF file terminator ';' was not found.\n     Expected at byte ";

// Rows are independent, and their order matters only for reading. Most positions can be checked by
// adding block lengths: plain_screen has 13 bytes, small_image 15, and a trailer right after
// plain_screen is at byte 14. The possible size of an image is width times height times bits per
// pixel, divided by 8: 300 x 200 gives 7500 at 1 bit and 30000 at 3 bits. The depth comes from the
// local table if the image has one, else from the screen, and a local depth does not carry over to
// the next image.
const cli_case cases[] = {
    // ---- command line ----
    {"no_arguments_print_usage", {}, "", usage, "", 0},
    {"options_without_file_name", {"-q"}, "", "", "Missing filename(s)\nType pixlor for help\n", 1},
    {"illegal_option", {"-x", "{}"}, sample, "", program + ": illegal option -- x\n", 1},
    {"illegal_option_after_good_one",
     {"-dx", "{}"},
     sample,
     "",
     program + ": illegal option -- x\n",
     1},
    {"colon_is_never_an_option", {"-:", "{}"}, sample, "", program + ": illegal option -- :\n", 1},
    {"double_dash_makes_next_a_file", {"--", "-d"}, "", "", "Can't open file -d\n", 1},
    {"lone_dash_is_a_file_name", {"-h", "-"}, "", "", "Can't open file -\n", 1},
    {"echo_then_open_failure",
     {"-D", "no-such.gif"},
     "",
     "",
     "Filename: no-such.gif\nCan't open file no-such.gif\n",
     1},
    {"long_file_name_shown_whole",
     {"a-file-name-well-past-twenty-four-bytes.gif"},
     "",
     "",
     "Can't open file a-file-name-well-past-twenty-four-bytes.gif\n",
     1},
    {"directory_cannot_be_opened", {"/"}, "", "", "Can't open file /\n", 1},
    {"echo_of_a_good_file", {"-hD", "{}"}, sample, sample_report, "Filename: {}\n", 0},
    {"every_operand_scanned_under_its_heading",
     {"-h", "{}", "no-such.gif"},
     sample,
     "\nFile: {}\n" + sample_report + "\nFile: no-such.gif\n",
     "Can't open file no-such.gif\n",
     1},
    {"last_colour_option_wins_hex", {"-dh", "{}"}, sample, sample_report, "", 0},
    {"last_colour_option_wins_decimal",
     {"-hd", "{}"},
     gif::screen(2, 2, 0x80) + "\x0a\x00\xff\x01\x02\x03"s + ";",
     "\nVersion: GIF89a"
     "\nScreen Width:          2\tScreen Height:         2"
     "\nGlobal Color Map: Yes"
     "\nColor resolution:      1\tBackground index:      0"
     "\nBits per pixel:        1\t# colors:              2\n"
     "\nColor definitions in decimal   (index #, R, G, B)\n"
     "  0 -  10   0 255    1 -   1   2   3  \n"
     "\nGIF terminator located at byte 20.\n",
     "",
     0},
    {"options_stop_at_first_operand",
     {"{}", "-d"},
     sample,
     [] {
       // No colour option: the 2-entry table prints only its line break.
       std::string report = sample_report;
       // The table's text starts with the line break before its heading, so that break is part of
       // what gets replaced.
       const auto start = report.find("\nColor definitions");
       // An entry ends in three spaces, and only the last one on a line has a line break right
       // behind them. The search therefore stops at the end of the single line that two entries
       // fill, and the 4 steps over the three spaces and the break.
       const auto end = report.find("   \n", start) + 4;
       // The whole table gives way to one line break. With two operands each report stands under a
       // "File:" heading, and "-d" gets one too: after the first operand it is taken as a file
       // name and not as an option.
       return "\nFile: {}\n" + report.replace(start, end - start, "\n") + "\nFile: -d\n";
     }(),
     "Can't open file -d\n",
     1},

    // Long options as getopt_long takes them: the value after '=' or in the
    // next argument, whatever that holds; any prefix of one name alone.
    {"long_value_in_the_next_argument",
     {"-c", "--ignore", "lzw-short", "{}"},
     sample,
     "{}: ok: GIF89a 2×2, 1 image\n",
     "",
     0},
    {"long_value_of_a_prefix_after_equals",
     {"-c", "--ign=lzw-short", "{}"},
     sample,
     "{}: ok: GIF89a 2×2, 1 image\n",
     "",
     0},
    {"jobs_value_apart_is_no_operand",
     {"-c", "--jobs", "2", "{}"},
     sample,
     "{}:27: error: image 1's data run out: viewers show 1 of 4 pixels (0 of 2 rows whole) "
     "[lzw-short]\n"
     "{}: flagged: GIF89a 2×2, 1 image, 1 error\n",
     "",
     4},
    {"next_argument_taken_whatever_it_holds",
     {"-c", "--ignore", "--strict", "{}"},
     sample,
     "",
     program + ": --ignore: no finding has the id \"--strict\"\n",
     1},
    {"prefix_of_one_name", {"--vers"}, "", "pixlor 1.2.0\n", "", 0},
    {"prefix_named_in_full",
     {"--stri", "{}"},
     sample,
     "",
     program + ": --strict needs -c, -j or --frames\n",
     1},
    {"unknown_long_option_and_the_nearest",
     {"--stict", "{}"},
     sample,
     "",
     program + ": unknown option '--stict'; did you mean '--strict'?\n",
     1},
    {"unknown_long_option_shown_with_its_value",
     {"--stict=1", "{}"},
     sample,
     "",
     program + ": unknown option '--stict=1'; did you mean '--strict'?\n",
     1},
    {"swapped_letters_one_edit_from_a_long_name",
     {"--fiels0-form=list"},
     "",
     "",
     program + ": unknown option '--fiels0-form=list'; did you mean '--files0-from'?\n",
     1},
    {"unknown_long_option_near_none",
     {"--xyz", "{}"},
     sample,
     "",
     program + ": unknown option '--xyz'\n",
     1},
    {"short_unknown_long_option_near_none",
     {"--ab"},
     "",
     "",
     program + ": unknown option '--ab'\n",
     1},
    {"empty_long_name_is_unknown", {"--=x"}, "", "", program + ": unknown option '--=x'\n", 1},
    {"ambiguous_prefix",
     {"--j", "{}"},
     sample,
     "",
     program + ": option '--j' is ambiguous; possibilities: '--jobs' '--json'\n",
     1},
    {"ambiguous_prefix_with_a_value",
     {"--ver=1"},
     "",
     "",
     program + ": option '--ver=1' is ambiguous; possibilities: '--verbose' '--version'\n",
     1},
    {"long_option_without_a_value_given_one",
     {"--strict=1", "{}"},
     sample,
     "",
     program + ": option '--strict' doesn't allow an argument\n",
     1},
    {"long_option_missing_its_value",
     {"-c", "--frames"},
     "",
     "",
     program + ": option '--frames' requires an argument\n",
     1},
    {"double_dash_ends_long_options_too",
     {"--", "--stict"},
     "",
     "",
     "Can't open file --stict\n",
     1},
    // An option the mode does not take is named as it was given: the first
    // such on the command line, with the modes that take it.
    {"all_needs_a_mode_with_findings",
     {"--all", "{}"},
     sample,
     "",
     program + ": --all needs -c, -j or --frames\n",
     1},
    {"first_misfit_named_as_given",
     {"-q", "-P", "2", "--strict", "{}"},
     sample,
     "",
     program + ": -P needs -c, -j, --fix or --fix-suffix\n",
     1},
    {"jobs_named_in_its_long_form",
     {"--jobs=2", "{}"},
     sample,
     "",
     program + ": --jobs needs -c, -j, --fix or --fix-suffix\n",
     1},
    {"frames_takes_strict_but_no_list",
     {"--frames=/nonexistent/dir", "--strict", "--files0-from=list", "{}"},
     sample,
     "",
     program + ": --files0-from needs -c, -j, --fix or --fix-suffix\n",
     1},
    {"version_with_a_check_option",
     {"--strict", "--all", "--version"},
     "",
     "pixlor 1.2.0\n",
     "",
     0},
    {"frames_refuses_jobs_even_for_version",
     {"--frames=/nonexistent/dir", "-P2", "--version"},
     "",
     "",
     program + ": -P needs -c, -j, --fix or --fix-suffix\n",
     1},

    // ---- screen header ----
    {"nul_in_version_ends_its_text",
     {"{}"},
     [] {
       // A copy, because plain_screen is shared by other rows and must keep its version text.
       std::string bytes = plain_screen;
       // Index 4 is the "9" of "GIF89a", so the text shown ends after "GIF8". The file keeps its
       // length, and the fields behind the version are still read from their usual places.
       bytes[4] = '\0';
       // The trailer follows the 13 header bytes, which puts it at byte 14 as the expected report
       // says.
       return bytes + ";";
     }(),
     "\nVersion: GIF8" + plain_screen_report.substr(std::string("\nVersion: GIF89a").size()) +
         "\nGIF terminator located at byte 14.\n",
     "",
     0},
    {"empty_file_is_not_a_gif", {"{}"}, "", "\n? -- NOT a GIF file\n", "", 1},
    {"wrong_first_byte", {"-h", "{}"}, "gif89a"s, "\n? -- NOT a GIF file\n", "", 1},
    {"only_g_reads_every_field_past_the_end",
     {"-h", "{}"},
     "G",
     only_g_report(exhausted_hex_table()) + missing_trailer_at + "781 in file.\n",
     "",
     3},
    {"garbage_signature_without_colour_option",
     {"{}"},
     "GARBAGE",
     "\nVersion: GARBAG"
     "\nScreen Width:       -187\tScreen Height:        -1"
     "\nGlobal Color Map: Yes"
     "\n? -- Reserved zero bit is not zero.\n"
     "\nColor resolution:      8\tBackground index:     -1"
     "\nBits per pixel:        8\t# colors:            256\n"
     "\n? -- Reserved byte after Background index is not zero.\n" +
         std::string(64, '\n') + missing_trailer_at + "781 in file.\n",
     "",
     3},
    {"wide_screen_is_unsigned",
     {"{}"},
     gif::screen(40000, 65535, 0x00) + ";",
     "\nVersion: GIF89a"
     "\nScreen Width:      40000\tScreen Height:     65535"
     "\nGlobal Color Map: No"
     "\nColor resolution:      1\tBackground index:      0"
     "\nBits per pixel:        1\t# colors:              2\n"
     "\nGIF terminator located at byte 14.\n",
     "",
     0},
    {"aspect_ratio_flagged_percent_table",
     {"-p", "{}"},
     gif::screen(1, 1, 0x91, 3, 49) + "\x00\x01\x7f\xff\x80\x03\x02\x00\x00\x00\x00\x00"s + ";",
     "\nVersion: GIF89a"
     "\nScreen Width:          1\tScreen Height:         1"
     "\nGlobal Color Map: Yes"
     "\nColor resolution:      2\tBackground index:      3"
     "\nBits per pixel:        2\t# colors:              4\n"
     "\n? -- Reserved byte after Background index is not zero.\n"
     "\nColor definitions by percentage   (index #, R, G, B)\n"
     "  0 -   0   0  49    1 - 100  50   1    2 -   0   0   0    3 -   0   0   0  \n"
     "\nGIF terminator located at byte 26.\n",
     "",
     4},
    {"sorted_flag_draws_reserved_bit",
     {"-q", "{}"},
     gif::screen(1, 1, 0x88) + std::string(6, '\0') + ";",
     "\nVersion: GIF89a"
     "\nScreen Width:          1\tScreen Height:         1"
     "\nGlobal Color Map: Yes"
     "\n? -- Reserved zero bit is not zero.\n"
     "\nColor resolution:      1\tBackground index:      0"
     "\nBits per pixel:        1\t# colors:              2\n"
     "\nGIF terminator located at byte 20.\n",
     "",
     4},
    {"width_cut_after_low_byte",
     {"-q", "{}"},
     "GIF89a\x40"s,
     "\nVersion: GIF89a"
     "\nScreen Width:       -192\tScreen Height:        -1"
     "\nGlobal Color Map: Yes"
     "\n? -- Reserved zero bit is not zero.\n"
     "\nColor resolution:      8\tBackground index:     -1"
     "\nBits per pixel:        8\t# colors:            256\n"
     "\n? -- Reserved byte after Background index is not zero.\n" +
         missing_trailer_at + "781 in file.\n",
     "",
     3},

    // ---- the block walk ----
    {"small_example", {"-h", "{}"}, sample, sample_report, "", 0},
    {"other_data_in_place_of_trailer",
     {"-h", "{}"},
     sample.substr(0, 42) + "xy",
     sample_report_to_image + missing_trailer_at +
         "44 in file.\n"
         "\n? -- 2 bytes of unexpected data found at"
         "\n     or after expected GIF terminator byte.\n",
     "",
     4},
    {"header_and_table_only",
     {"-q", "{}"},
     sample.substr(0, 19),
     sample_report.substr(0, sample_report.find("\nColor definitions")) + missing_trailer_at +
         "19 in file.\n",
     "",
     4},
    {"stray_bytes_before_second_image",
     {"{}"},
     plain_screen + small_image + "abc" + small_image + ";",
     plain_screen_report + small_image_report(1, 14) +
         "\n? -- 3 bytes of unexpected data found before"
         "\n     image 2.\n" +
         small_image_report(2, 32) + "\nGIF terminator located at byte 47.\n",
     "",
     4},
    {"stray_bytes_across_extensions_reach_trailer",
     {"{}"},
     plain_screen + "ab" + gif::extension(254, {}) + "c" + gif::extension(1, {3, 1}) + "d;",
     plain_screen_report + "\nGIF extension code 254 located at byte 17"
                           "\nTotal number of bytes in extension:  0\n"
                           "\nGIF extension code 1 located at byte 21"
                           "\nTotal number of bytes in extension:  4\n"
                           "\n? -- 4 bytes of unexpected data found before"
                           "\n     GIF file terminator.\n"
                           "\nGIF terminator located at byte 30.\n",
     "",
     4},
    {"stray_bytes_after_trailer_and_blocks_after_it",
     {"{}"},
     plain_screen + ";" + small_image + ";zz",
     plain_screen_report + "\nGIF terminator located at byte 14.\n" + small_image_report(1, 15) +
         "\nGIF terminator located at byte 30.\n"
         "\n? -- 2 bytes of unexpected data found after"
         "\n     GIF file terminator.\n",
     "",
     4},
    {"stray_bytes_between_two_trailers",
     {"{}"},
     plain_screen + ";ab;",
     plain_screen_report + "\nGIF terminator located at byte 14.\n"
                           "\n? -- 2 bytes of unexpected data found before"
                           "\n     GIF file terminator.\n"
                           "\nGIF terminator located at byte 17.\n",
     "",
     4},
    {"stray_count_and_positions_past_16_bits",
     {"{}"},
     plain_screen + std::string(99986, 'x') + ";",
     plain_screen_report + "\n? -- 99986 bytes of unexpected data found before"
                           "\n     GIF file terminator.\n"
                           "\nGIF terminator located at byte 100000.\n",
     "",
     4},

    // ---- extensions ----
    {"extension_cut_inside_data",
     {"{}"},
     plain_screen + "!\xfe\x05"
                    "ab",
     plain_screen_report + "\nGIF extension code 254 located at byte 15"
                           "\n? -- EOF was reached inside extension data block.\n"
                           "\n     Located 18 bytes into file.\n",
     "",
     2},
    {"extension_cut_before_terminator",
     {"{}"},
     plain_screen + "!\xff\x02"
                    "ab",
     plain_screen_report + "\nGIF extension code 255 located at byte 15"
                           "\nTotal number of bytes in extension:  2\n"
                           "\n? -- EOF was reached before zero byte count"
                           "\n     of extension was read.\n"
                           "\n     Located 18 bytes into file.\n",
     "",
     3},
    {"extension_cut_after_introducer",
     {"{}"},
     plain_screen + "!",
     plain_screen_report + "\nGIF extension code -1 located at byte 15"
                           "\nTotal number of bytes in extension:  0\n"
                           "\n? -- EOF was reached before zero byte count"
                           "\n     of extension was read.\n"
                           "\n     Located 15 bytes into file.\n",
     "",
     3},

    // ---- images ----
    {"image_cut_inside_data",
     {"{}"},
     plain_screen + gif::image(2, 2, 0, 2, {3}).substr(0, 14),
     plain_screen_report + "\nImage #  1 separator located at byte 14."
                           "\nImage Left:         0\t\tImage Top:         0"
                           "\nImage Width:        2\t\tImage Height:      2"
                           "\nInterlaced: No"
                           "\nLocal Color Map: No"
                           "\nLZW min code size (bits):    2"
                           "\n Record size 3"
                           "\n? -- EOF reached inside image data block.\n"
                           "\n     Located 27 bytes into file.\n",
     "",
     2},
    {"image_cut_before_terminator_quiet",
     {"-q", "{}"},
     plain_screen + gif::image(300, 200, 0x40, 8, {255, 1}).substr(0, 269),
     plain_screen_report + "\nImage #  1 separator located at byte 14."
                           "\nImage Left:         0\t\tImage Top:         0"
                           "\nImage Width:      300\t\tImage Height:    200"
                           "\nInterlaced: Yes"
                           "\nLocal Color Map: No"
                           "\nLZW min code size (bits):    8"
                           "\nTotal number of bytes in image:  256 out of possible  60000\n"
                           "\n? -- EOF reached before zero byte count"
                           "\n     of image was read.\n"
                           "\n     Located 282 bytes into file.\n",
     "",
     3},
    {"image_cut_after_separator",
     {"{}"},
     gif::screen(1, 1, 0x00) + ",",
     "\nVersion: GIF89a"
     "\nScreen Width:          1\tScreen Height:         1"
     "\nGlobal Color Map: No"
     "\nColor resolution:      1\tBackground index:      0"
     "\nBits per pixel:        1\t# colors:              2\n"
     "\nImage #  1 separator located at byte 14."
     "\nImage Left:        -1\t\tImage Top:        -1"
     "\nImage Width:       -1\t\tImage Height:     -1"
     "\nInterlaced: Yes"
     "\nLocal Color Map: Yes"
     "\n? -- Reserved zero bits in image not zeros.\n"
     "\nBits per pixel:     8\t\t# colors :       256" +
         std::string(64, '\n') +
         "\n? -- Code size -1 at start of image"
         "\n     is out of range (2-8).\n"
         "\nTotal number of bytes in image:  0 out of possible  4294836225\n"
         "\n? -- EOF reached before zero byte count"
         "\n     of image was read.\n"
         "\n     Located 792 bytes into file.\n",
     "",
     3},
    {"local_table_depth_holds_for_one_image",
     {"-d", "{}"},
     plain_screen + gif::image(16, 4, 0x81, 9, {}, 65535, 40000).insert(10, gif::color_table(4)) +
         gif::image(16, 4, 0x00, 8, {1}) + ";",
     plain_screen_report +
         "\nImage #  1 separator located at byte 14."
         "\nImage Left:     65535\t\tImage Top:     40000"
         "\nImage Width:       16\t\tImage Height:      4"
         "\nInterlaced: No"
         "\nLocal Color Map: Yes"
         "\nBits per pixel:     2\t\t# colors :         4"
         "\nColor definitions in decimal   (index #, R, G, B)\n"
         "  0 -   0 255   0    1 -   1 254   0    2 -   2 253   1    3 -   3 252   1  \n"
         "\n? -- Code size 9 at start of image"
         "\n     is out of range (2-8).\n"
         "\nTotal number of bytes in image:  0 out of possible  16\n"
         "\nImage #  2 separator located at byte 38."
         "\nImage Left:         0\t\tImage Top:         0"
         "\nImage Width:       16\t\tImage Height:      4"
         "\nInterlaced: No"
         "\nLocal Color Map: No"
         "\nLZW min code size (bits):    8"
         "\n Record size 1"
         "\nTotal number of bytes in image:  1 out of possible  64\n"
         "\nGIF terminator located at byte 52.\n",
     "",
     4},
    {"possible_size_at_one_and_three_bits",
     {"{}"},
     gif::screen(300, 200, 0x00) + gif::image(300, 200, 0x38, 2, {}) +
         gif::image(300, 200, 0x82, 2, {}).insert(10, std::string(24, '\0')) + ";",
     "\nVersion: GIF89a"
     "\nScreen Width:        300\tScreen Height:       200"
     "\nGlobal Color Map: No"
     "\nColor resolution:      1\tBackground index:      0"
     "\nBits per pixel:        1\t# colors:              2\n"
     "\nImage #  1 separator located at byte 14."
     "\nImage Left:         0\t\tImage Top:         0"
     "\nImage Width:      300\t\tImage Height:    200"
     "\nInterlaced: No"
     "\nLocal Color Map: No"
     "\n? -- Reserved zero bits in image not zeros.\n"
     "\nLZW min code size (bits):    2"
     "\nTotal number of bytes in image:  0 out of possible  7500\n"
     "\nImage #  2 separator located at byte 26."
     "\nImage Left:         0\t\tImage Top:         0"
     "\nImage Width:      300\t\tImage Height:    200"
     "\nInterlaced: No"
     "\nLocal Color Map: Yes"
     "\nBits per pixel:     3\t\t# colors :         8" +
         std::string(2, '\n') +
         "\nLZW min code size (bits):    2"
         "\nTotal number of bytes in image:  0 out of possible  30000\n"
         "\nGIF terminator located at byte 62.\n",
     "",
     4},
    {"image_reserved_bit_0x08_alone",
     {"{}"},
     plain_screen + gif::image(2, 2, 0x08, 2, {2}) + ";",
     plain_screen_report + "\nImage #  1 separator located at byte 14."
                           "\nImage Left:         0\t\tImage Top:         0"
                           "\nImage Width:        2\t\tImage Height:      2"
                           "\nInterlaced: No"
                           "\nLocal Color Map: No"
                           "\n? -- Reserved zero bits in image not zeros.\n"
                           "\nLZW min code size (bits):    2"
                           "\n Record size 2"
                           "\nTotal number of bytes in image:  2 out of possible  4\n"
                           "\nGIF terminator located at byte 29.\n",
     "",
     4},
    {"code_size_1_out_of_range",
     {"{}"},
     plain_screen + gif::image(2, 2, 0x00, 1, {2}) + ";",
     plain_screen_report + "\nImage #  1 separator located at byte 14."
                           "\nImage Left:         0\t\tImage Top:         0"
                           "\nImage Width:        2\t\tImage Height:      2"
                           "\nInterlaced: No"
                           "\nLocal Color Map: No"
                           "\n? -- Code size 1 at start of image"
                           "\n     is out of range (2-8).\n"
                           "\n Record size 2"
                           "\nTotal number of bytes in image:  2 out of possible  4\n"
                           "\nGIF terminator located at byte 29.\n",
     "",
     4},
    {"largest_image_possible_size",
     {"{}"},
     plain_screen + gif::image(65535, 65535, 0, 8, {}) + ";",
     plain_screen_report + "\nImage #  1 separator located at byte 14."
                           "\nImage Left:         0\t\tImage Top:         0"
                           "\nImage Width:    65535\t\tImage Height:  65535"
                           "\nInterlaced: No"
                           "\nLocal Color Map: No"
                           "\nLZW min code size (bits):    8"
                           "\nTotal number of bytes in image:  0 out of possible  4294836225\n"
                           "\nGIF terminator located at byte 26.\n",
     "",
     0},
};

// Needs no set-up of its own; it only ties the rows of cases to the test below.
class Cli : public testing::TestWithParam<cli_case> {};

// The three checks are EXPECT and not ASSERT, so a failing row shows its output, its error text
// and its status together.
TEST_P(Cli, ReportsExactly) {
  const cli_case& c = GetParam();
  // The result is kept whole because it is also needed to turn the placeholders of the expected
  // texts into the path this run used.
  const run_result got = run_pixlor(c.args, c.input);
  // The expected text is adapted to the run, not the output to the table, so the program's own
  // bytes are compared untouched.
  EXPECT_EQ(got.out, with_input_path(c.out, got));
  EXPECT_EQ(got.err, with_input_path(c.err, got));
  EXPECT_EQ(got.status, c.status);
}

// The name generator gives tests such as Table/Cli.ReportsExactly/small_example, which can be
// picked by name with a filter. Without it they would carry only their index, which shifts when a
// row is inserted.
INSTANTIATE_TEST_SUITE_P(Table, Cli, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<cli_case>& param_info) {
                           return param_info.param.name;
                         });

// Ties the sample file to the bytes built in code. The rows above use the built bytes while the
// README's runs use the samples directory, so a difference between the two would make them speak
// of different files.
TEST(Sample, ShippedFileIsTheSmallExample) { EXPECT_EQ(sample_file(), sample); }

// The README shows the sample's report as the program prints it (the row
// small_example holds the program to the same golden file).
TEST(Sample, ReadmeShowsTheGoldenReport) {
  // Binary mode keeps line breaks as they are in the file. If the file cannot be opened, the text
  // stays empty and the search below fails with its message.
  std::ifstream file(PIXLORE_README, std::ios::binary);
  // Stream buffer iterators take raw characters and, unlike formatted reading, skip no white
  // space. The empty braces are the end-of-stream iterator.
  const std::string readme{std::istreambuf_iterator<char>(file), {}};
  // Includes the sentence before the block as well as the opening fence, so that another block of
  // the README is not taken by mistake. Rewording that sentence means changing this string too.
  const std::string opening = "samples/sample.gif` prints:\n\n```\n";
  const std::size_t start = readme.find(opening);
  // Has to stop the test here: adding to npos would wrap round to a small offset, and some
  // unrelated part of the README would be compared.
  ASSERT_NE(start, std::string::npos) << "the README shows no run of the sample";
  const std::size_t text = start + opening.size();
  // The closing fence is searched from the start of the report, and the difference of the two
  // offsets is the length. The line break before the fence belongs to the report.
  EXPECT_EQ(readme.substr(text, readme.find("```", text) - text), sample_report);
}

// What the README shows after "$ COMMAND": the lines up to the next command
// or the end of the block.
std::string readme_transcript(const std::string& command) {
  // Read again on each call, which keeps the tests independent of one another at little cost.
  std::ifstream file(PIXLORE_README, std::ios::binary);
  const std::string readme{std::istreambuf_iterator<char>(file), {}};
  // The prompt in front and the line break behind make the whole command line match. A command
  // that is only the beginning of a longer one is therefore not found in its place.
  const std::string shown = "$ " + command + "\n";
  const std::size_t start = readme.find(shown);
  // ASSERT cannot be used in a function that returns a value. The message takes the place of the
  // transcript instead, so the comparison in the caller fails and shows which command is lacking.
  if (start == std::string::npos) return "no \"" + command + "\" in the README";
  const std::size_t text = start + shown.size();
  // Found at the line break that ends the last line of output; the + 1 below keeps that break in
  // the result, since the program printed it.
  const std::size_t next = readme.find("\n$ ", text);
  // The end is whichever comes first, the next prompt or the closing fence. npos is the largest
  // value of its type, so std::min drops a search that found nothing. The test before the + 1 is
  // needed because npos + 1 would wrap to 0 and win.
  const std::size_t end =
      std::min(next == std::string::npos ? next : next + 1, readme.find("```", text));
  return readme.substr(text, end - text);
}

// The command and the arguments describe the same run twice, once as text to look up and once in a
// form that can be started without a shell. They have to be changed together.
struct readme_run {
  // Ends in "; echo $?", so the transcript closes with a line holding the exit status, which the
  // test adds to the output itself.
  const char* command;            // as the README shows it, run from the source tree
  std::vector<std::string> args;  // "samples/" and "DIR" stand for the paths the test gives
};

// Makes a failure name the command, which matters here because these tests are otherwise known
// only by a number.
void PrintTo(const readme_run& run, std::ostream* os) { *os << run.command; }

// Carries one run per test, so one outdated transcript in the README does not hide the others.
class ReadmeRuns : public testing::TestWithParam<readme_run> {};

// The README's runs on the shipped samples print what it shows, status and all.
TEST_P(ReadmeRuns, PrintWhatTheReadmeShows) {
  // The directory of the shipped sample with a slash added, so that it can stand in for "samples/"
  // in both directions: into the arguments before the run and out of the output after it.
  const std::string samples = std::filesystem::path(PIXLORE_SAMPLE).parent_path().string() + "/";
  // Created before the arguments are built, since they name it, and kept until the end of the
  // test, so the program has a place to write during the run.
  const scratch_dir dir;
  std::vector<std::string> args;
  // Takes a copy of each argument, because the parameter is const and the replacements below work
  // in place.
  for (std::string arg : GetParam().args) {
    // The 8 is the length of "samples/"; the file name behind it stays.
    if (arg.starts_with("samples/")) arg.replace(0, 8, samples);
    // Turns "--frames=DIR" into the option with the test's directory by replacing its last three
    // characters. In the next replacement, 6 skips "--fix=" and 5 covers "build", so the slash and
    // the file name remain.
    if (arg.ends_with("=DIR")) arg.replace(arg.size() - 3, 3, dir.path);
    // A copy the README writes into build/ goes into the test's directory.
    if (arg.starts_with("--fix=build/")) arg.replace(6, 5, dir.path);
    args.push_back(arg);
  }
  // No input is passed, as these runs read the shipped samples by their real paths.
  const run_result got = run_pixlor(args);
  std::string out = got.out;
  // Puts the short name back wherever the full path was printed. Each turn removes one occurrence
  // and searches again from the start, so the loop ends only as long as the full path is not
  // itself contained in "samples/".
  for (std::size_t at; (at = out.find(samples)) != std::string::npos;)
    out.replace(at, samples.size(), "samples/");
  // Does the same for the test's directory, which the README calls "build". The path must not be
  // part of that word, or the loop would not end.
  for (std::size_t at; (at = out.find(dir.path)) != std::string::npos;)
    out.replace(at, dir.path.size(), "build");
  // The transcript is compared with standard output alone, so anything on standard error has to be
  // ruled out separately.
  EXPECT_EQ(got.err, "");
  // The status and a line break are added as "echo $?" would print them, after the last line of
  // output.
  EXPECT_EQ(out + std::to_string(got.status) + "\n", readme_transcript(GetParam().command));
}

// Has no name generator, so the tests are numbered from 0 in this order. A run added here needs
// its command and its output in the README, letter for letter.
INSTANTIATE_TEST_SUITE_P(
    Samples, ReadmeRuns,
    testing::Values(
        readme_run{"./build/pixlor -c samples/good.gif samples/truncated.gif; echo $?",
                   {"-c", "samples/good.gif", "samples/truncated.gif"}},
        readme_run{"./build/pixlor -c samples/truncated.gif; echo $?",
                   {"-c", "samples/truncated.gif"}},
        readme_run{"./build/pixlor -c -v samples/truncated.gif; echo $?",
                   {"-c", "-v", "samples/truncated.gif"}},
        readme_run{"./build/pixlor --frames=build/frames samples/truncated.gif; echo $?",
                   {"--frames=DIR", "samples/truncated.gif"}},
        readme_run{"./build/pixlor --fix=build/mended.gif samples/truncated.gif; echo $?",
                   {"--fix=build/mended.gif", "samples/truncated.gif"}}));

// Looks into the program's file instead of running it. A string that no code uses can be dropped
// when the program is compiled or linked, and this test fails if that happens. The "@(#)" is the
// mark by which the Unix tool "what" finds such strings.
TEST(Binary, CarriesItsIdentificationUnprinted) {
  // Binary mode matters here, since a program file may hold bytes that text mode would change on
  // some platforms.
  std::ifstream file(PIXLOR_PATH, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(file), {}};
  // The space after the version number is part of the search, so a version such as 1.20 would not
  // pass for 1.2.
  EXPECT_NE(bytes.find("@(#)pixlor v1.2 "), std::string::npos);
}

// Over several files the status is the worst of theirs, from worst to best
// 5, 1, 2, 3, 4, 0; each neighbouring pair of the order, in both orders.
TEST(ExitStatus, TheWorstOverAllFilesWins) {
  // The first byte is not "G", so the file is refused as no GIF, which gives 1.
  const std::string not_gif = "PNG";
  // The block announces 5 bytes and only 2 follow, so the file ends inside the data, which gives
  // 2. The literal is split because "a" and "b" are hexadecimal digits and would otherwise be read
  // as part of the \x05 escape.
  const std::string ends_inside_data = plain_screen +
                                       "!\xfe\x05"
                                       "ab";
  // Here the 2 announced bytes are present and only the closing zero count is missing, which gives
  // 3.
  const std::string ends_before_terminator = plain_screen +
                                             "!\xff\x02"
                                             "ab";
  // A complete header with nothing after it: the missing trailer is a finding but no cut block,
  // which gives 4.
  const std::string flagged = plain_screen;
  // The worse file of each pair stands first, so status is simply what the first one would give
  // alone. The pairs link 1, 2, 3, 4 and 0 like a chain; in the last one the faultless sample must
  // not hide the 4 of the other file.
  const struct {
    std::string first;
    std::string second;
    int status;
  } pairs[] = {
      {not_gif, ends_inside_data, 1},
      {ends_inside_data, ends_before_terminator, 2},
      {ends_before_terminator, flagged, 3},
      {flagged, sample, 4},
  };
  for (const auto& pair : pairs) {
    // Made anew for each pair. It carries the content of the second file, which the arguments name
    // as "{2}", while the first is passed directly.
    run_options options;
    options.second_input = pair.second;
    // The expected status is added to the message to tell which pair failed, since the loop runs
    // inside one test.
    EXPECT_EQ(run_pixlor({"-q", "{}", "{2}"}, pair.first, options).status, pair.status)
        << pair.status;
    // The same pair again with the files exchanged. A program that kept the status of the first or
    // of the last file would pass one of the two runs and fail the other.
    options.second_input = pair.first;
    EXPECT_EQ(run_pixlor({"-q", "{}", "{2}"}, pair.second, options).status, pair.status)
        << pair.status;
  }
}

// Codes outside the walk's own take the end-of-file wording.
TEST(StrayData, EveryPositionCodeHasItsWording) {
  // A positive position is the number of the image the stray bytes stand before, as 7 shows. The
  // named constants choose the trailer and end-of-file wordings, and 0 and -9 are values that
  // match neither an image nor, by the expected text, a wording of their own.
  const struct {
    std::int64_t position;
    std::string lines;
  } codes[] = {
      {7, "\n? -- 5 bytes of unexpected data found before\n     image 7.\n"},
      {pixlore::STRAY_BEFORE_TRAILER,
       "\n? -- 5 bytes of unexpected data found before\n     GIF file terminator.\n"},
      {pixlore::STRAY_AFTER_TRAILER,
       "\n? -- 5 bytes of unexpected data found after\n     GIF file terminator.\n"},
      {pixlore::STRAY_AT_END,
       "\n? -- 5 bytes of unexpected data found at\n     or after expected GIF terminator byte.\n"},
      {0,
       "\n? -- 5 bytes of unexpected data found at\n     or after expected GIF terminator byte.\n"},
      {-9,
       "\n? -- 5 bytes of unexpected data found at\n     or after expected GIF terminator byte.\n"},
  };
  // Calls the report function directly, because a run of the program could not be made to pass
  // codes such as -9.
  for (const auto& code : codes) {
    // Declared before the output object that writes into it, so that it is destroyed after it.
    // Being inside the loop, it starts empty for each code.
    std::string report;
    const auto out = report_into(report);
    // Set anew in each turn, because the call takes the variable itself and leaves it at 0.
    std::int64_t stray_count = 5;
    pixlore::report_stray_data(*out, stray_count, code.position);
    // Has to come before the comparison: until the flush, the text may still be held back in the
    // output object and not yet be in the string.
    pixlore::flush_report(*out);
    EXPECT_EQ(report, code.lines) << code.position;
    // The count must be cleared once reported; otherwise the same bytes would be counted again
    // with the next stray data.
    EXPECT_EQ(stray_count, 0);
  }
}

}  // namespace
