// Fix mode: the copy of each small file that holds one fault, its lines and
// status, and the files it writes (a temporary name renamed, --force).
#include <gtest/gtest.h>
#include <pixlore/pixlore.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gif_bytes.h"
#include "lzw_data.h"
#include "program_runs.h"

namespace {

using namespace std::string_literals;
using bench::packed_codes;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << stream.rdbuf();
  return bytes.str();
}

std::set<std::string> names_in(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.insert(entry.path().filename().string());
  return names;
}

// Sub-blocks of up to 255 bytes of `data`, and the terminator.
std::string sub_blocks_of(const std::string& data) {
  std::string blocks;
  for (std::size_t at = 0; at < data.size(); at += 255) {
    const std::string piece = data.substr(at, 255);
    blocks += static_cast<char>(piece.size());
    blocks += piece;
  }
  return blocks + '\0';
}

// An image of code size `code_size` whose data are `data`.
std::string image_of(std::uint16_t width, std::uint16_t height, std::uint8_t flags,
                     std::uint8_t code_size, const std::string& data, std::uint16_t left = 0,
                     std::uint16_t top = 0) {
  std::string bytes = ",";
  for (const std::uint16_t field : {left, top, width, height}) bytes += gif::word(field);
  bytes += {static_cast<char>(flags), static_cast<char>(code_size)};
  return bytes + sub_blocks_of(data);
}

std::string control(std::uint8_t flags, std::uint16_t delay, std::uint8_t transparent) {
  return "!\xf9\x04"s + static_cast<char>(flags) + gif::word(delay) +
         static_cast<char>(transparent) + '\0';
}

// A 4-colour screen of 4×4 (the header and the table: 25 bytes).
const std::string head = gif::screen(4, 4, 0xF1) + gif::color_table(4);

// The 2×2 image 0 1 / 2 3 at code size 2, and its data with one pixel too
// many, without an end code, and with a string (code 6, "0 1") that runs
// past its last pixel.
const std::string pixels_0123 = packed_codes({{4, 3}, {0, 3}, {1, 3}, {2, 3}, {3, 4}, {5, 4}});
const std::string pixels_01230 =
    packed_codes({{4, 3}, {0, 3}, {1, 3}, {2, 3}, {3, 4}, {0, 4}, {5, 4}});
const std::string pixels_0123_no_end = packed_codes({{4, 3}, {0, 3}, {1, 3}, {2, 3}, {3, 4}});
const std::string pixels_0120_1 = packed_codes({{4, 3}, {0, 3}, {1, 3}, {2, 3}, {6, 4}, {5, 4}});
const std::string pixels_0120 = packed_codes({{4, 3}, {0, 3}, {1, 3}, {2, 3}, {0, 4}, {5, 4}});
const std::string small = image_of(2, 2, 0, 2, pixels_0123);
const std::string no_area = image_of(2, 0, 0, 2, packed_codes({{4, 3}, {5, 3}}));
const std::string whole = head + small + ";";

// 16 pixels of four colours, and the first 6 of them alone (no end code).
const std::vector<std::uint8_t> pattern = {0, 1, 2, 3, 1, 2, 3, 0, 2, 3, 0, 1, 3, 0, 1, 2};
std::string encoded(const std::vector<std::uint8_t>& pixels, int code_size = 2) {
  return bench::lzw_encode(pixels, code_size);
}
std::string first_pixels(std::size_t count) {
  bench::lzw_encoder encoder = bench::start_encoder(2);
  bench::encode_pixels(encoder, std::span(pattern.data(), count));
  return bench::finish_encoder(encoder, false);
}

// 256 pixels of indexes 0 to 255 of an image of 512, and no more data.
std::string all_colours_cut_short() {
  std::vector<std::uint8_t> pixels(256);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i);
  bench::lzw_encoder encoder = bench::start_encoder(8);
  bench::encode_pixels(encoder, pixels);
  return gif::screen(32, 16, 0xF7) + gif::color_table(256) +
         image_of(32, 16, 0, 8, bench::finish_encoder(encoder, false)) + ";";
}
const std::string all_colours_cut = all_colours_cut_short();

struct fix_case {
  const char* name;
  std::string input;
  // The lines, with IN for the file's path and OUT for the copy's.
  std::string out;
  int status;
  // The copy's bytes; empty: judged by its frames and its check alone.
  std::string copy;
};

const fix_case cases[] = {
    {"no_trailer", head + small,
     "IN:41: fixed: trailer added [no-trailer]\nOUT: ok: GIF89a 4×4, 1 image\n", 0, whole},
    {"trailing_data_dropped", whole + "junk",
     "IN:42: fixed: the bytes after the trailer dropped [trailing-data]\n"
     "OUT: ok: GIF89a 4×4, 1 image\n",
     0, whole},
    {"stray_data_dropped", head + "xy" + small + ";",
     "IN:25: fixed: the stray bytes dropped; browsers now reach image 1 [stray-data]\n"
     "OUT: ok: GIF89a 4×4, 1 image\n",
     0, whole},
    // The fields are the first four bytes; the fifth goes.
    {"gce_size", head + "!\xf9\x05\x08\x0a\x00\x02\x07\x00"s + small + ";",
     "IN:25: fixed: graphic control extension written as one sub-block of 4 bytes; browsers now "
     "reach image 1 [gce-size]\n"
     "OUT: ok: GIF89a 4×4, 1 image, 0.10 s\n",
     0, head + control(0x08, 10, 2) + small + ";"},
    // Three bytes: the delay's, and no transparent index.
    {"gce_size_short", head + "!\xf9\x03\x09\x0a\x00\x00"s + small + ";",
     "IN:25: fixed: graphic control extension written as one sub-block of 4 bytes; browsers now "
     "reach image 1 [gce-size]\n"
     "OUT: ok: GIF89a 4×4, 1 image, 0.10 s\n",
     0, head + control(0x08, 10, 0) + small + ";"},
    {"unknown_version_87a", "GIF88a" + whole.substr(6),
     "IN:3: fixed: version set to 87a, which the file's blocks need; browsers now reach image 1 "
     "[unknown-version]\n"
     "OUT: ok: GIF87a 4×4, 1 image\n",
     0, "GIF87a" + whole.substr(6)},
    {"unknown_version_89a", "GIF88a" + head.substr(6) + control(0, 5, 0) + small + ";",
     "IN:3: fixed: version set to 89a, which the file's blocks need; browsers now reach image 1 "
     "[unknown-version]\n"
     "OUT: ok: GIF89a 4×4, 1 image, 0.05 s\n",
     0, head + control(0, 5, 0) + small + ";"},
    {"lzw_extra_trimmed", head + image_of(2, 2, 0, 2, pixels_01230) + ";",
     "IN:25: fixed: image 1's data ended at its last pixel, with an end code [lzw-extra]\n"
     "OUT: ok: GIF89a 4×4, 1 image\n",
     0, whole},
    // The string that runs past the last pixel gives way to its first pixel.
    {"lzw_extra_string_cut", head + image_of(2, 2, 0, 2, pixels_0120_1) + ";",
     "IN:25: fixed: image 1's data ended at its last pixel, with an end code [lzw-extra]\n"
     "OUT: ok: GIF89a 4×4, 1 image\n",
     0, head + image_of(2, 2, 0, 2, pixels_0120) + ";"},
    // The sub-block the data filled is kept; the end code takes one more.
    {"lzw_no_end", head + image_of(2, 2, 0, 2, pixels_0123_no_end) + ";",
     "IN:25: fixed: image 1's data ended at its last pixel, with an end code [lzw-no-end]\n"
     "OUT: ok: GIF89a 4×4, 1 image\n",
     0, head + small.substr(0, 11) + "\x02" + pixels_0123_no_end + "\x01\x05\0;"s},
    // No table at all: a local one of black.
    {"no_color_table", gif::screen(4, 4, 0x00) + small + ";",
     "IN:13: fixed: image 1 given a local colour table of 4 entries, black past none "
     "[no-color-table]\n"
     "OUT: ok: GIF89a 4×4, 1 image\n",
     0,
     gif::screen(4, 4, 0x00) + small.substr(0, 9) + "\x81"s + std::string(12, '\0') +
         small.substr(10) + ";"},
    // Indexes 2 and 3 past a global table of 2: its colours, then black.
    {"lzw_index", gif::screen(4, 4, 0xF0) + gif::color_table(2) + small + ";",
     "IN:19: fixed: image 1 given a local colour table of 4 entries, black past the table in "
     "force [lzw-index]\n"
     "OUT: ok: GIF89a 4×4, 1 image\n",
     0,
     gif::screen(4, 4, 0xF0) + gif::color_table(2) + small.substr(0, 9) + "\x81"s +
         gif::color_table(2) + std::string(6, '\0') + small.substr(10) + ";"},
    {"transparent_index", head + control(1, 0, 6) + small + ";",
     "IN:25: fixed: image 1 given a local colour table of 8 entries, black past the table in "
     "force [transparent-index]\n"
     "OUT: ok: GIF89a 4×4, 1 image\n",
     0,
     head + control(1, 0, 6) + small.substr(0, 9) + "\x82"s + gif::color_table(4) +
         std::string(12, '\0') + small.substr(10) + ";"},
    // The findings of an image of no area on a screen of none come after
    // the next image: both get their tables.
    {"findings_held_by_an_empty_screen", gif::screen(0, 0, 0x00) + no_area + small + ";",
     "IN:13: fixed: image 1 given a local colour table of 2 entries, black past none "
     "[no-color-table]\n"
     "IN:27: fixed: image 2 given a local colour table of 4 entries, black past none "
     "[no-color-table]\n"
     "OUT: ok: GIF89a 0×0, 2 images, 0.00 s (played as 0.20 s), 3 warnings\n",
     0,
     gif::screen(0, 0, 0x00) + no_area.substr(0, 9) + "\x80"s + std::string(6, '\0') +
         no_area.substr(10) + small.substr(0, 9) + "\x81"s + std::string(12, '\0') +
         small.substr(10) + ";"},
    // No image has an area: the screen takes the images' extent, 1 wide at
    // least; the image's data end before their first pixel.
    {"empty_screen",
     gif::screen(0, 0, 0xF1) + gif::color_table(4) + image_of(0, 3, 0, 2, pixels_0123) + ";",
     "IN:6: fixed: the logical screen set to 1×3, the images' canvas; browsers now reach image 1 "
     "[empty-screen]\n"
     "IN:25: fixed: image 1's data ended at its last pixel, with an end code [lzw-extra]\n"
     "OUT: ok: GIF89a 1×3, 1 image, 1 warning\n",
     0, gif::screen(1, 3, 0xF1) + gif::color_table(4) + image_of(0, 3, 0, 2, "\x05") + ";"},
    {"screen_too_large", gif::screen(65535, 65535, 0xF1) + gif::color_table(4) + small + ";",
     "IN:6: fixed: the logical screen set to 2×2, the images' canvas; browsers now reach image 1 "
     "[screen-too-large]\n"
     "OUT: ok: GIF89a 2×2, 1 image\n",
     0, gif::screen(2, 2, 0xF1) + gif::color_table(4) + small + ";"},
    // Cut inside a comment after the image: the comment goes.
    {"cut_in_extension",
     whole.substr(0, whole.size() - 1) + "!\xfe\x05"
                                         "ab"s,
     "IN:46: fixed: the 5 cut bytes dropped, and the trailer added [truncated]\n"
     "OUT: ok: GIF89a 4×4, 1 image\n",
     0, whole},
    // Cut right after a sub-block's length: the data hold nothing, and end
    // with the end code alone.
    {"cut_after_a_length", head + ",\0\0\0\0\x04\0\0\0\0\x02\x05"s,
     "IN:37: fixed: image 1 ended with the pixels it holds, and the trailer added [truncated]\n"
     "OUT: ok: GIF89a 4×4, 1 image, 1 warning\n",
     0, head + ",\0\0\0\0\x04\0\0\0\0\x02\x01\x05\0;"s},
    // Nothing is there to show: the copy says so, as whole as it can be.
    {"no_image", head + ";",
     "IN:25: not fixed: the file holds no image: there is nothing to show [no-image]\n"
     "OUT: flagged: GIF89a 4×4, 0 images, 1 error\n",
     4, head + ";"},
    // Written anew, judged by their frames.
    // The padding's zero bits are read as one more pixel, as browsers read
    // them.
    {"lzw_short", head + image_of(4, 4, 0, 2, first_pixels(6)) + ";",
     "IN:25: fixed: image 1 written anew from the 7 of 16 pixels browsers draw, the rest "
     "transparent as they leave them [lzw-short]\n"
     "OUT: ok: GIF89a 4×4, 1 image\n",
     0, ""},
    // Browsers give the image the graphic control before a plain text
    // extension: the copy keeps its delay and disposal, made transparent.
    {"lzw_short_after_plain_text",
     head + control(0x0C, 12, 0) + "!\x01\x0c"s + std::string(12, '\0') + "\x01x\0"s +
         image_of(4, 4, 0, 2, first_pixels(6)) + ";",
     "IN:51: fixed: image 1 written anew from the 7 of 16 pixels browsers draw, the rest "
     "transparent as they leave them [lzw-short]\n"
     "OUT: ok: GIF89a 4×4, 1 image, 0.12 s\n",
     0, ""},
    {"lzw_bad_code", head + image_of(4, 4, 0, 2, packed_codes({{4, 3}, {0, 3}, {7, 3}})) + ";",
     "IN:37: fixed: image 1 written anew from the 1 of 16 pixels browsers draw, the rest "
     "transparent as they leave them [lzw-bad-code]\n"
     "OUT: ok: GIF89a 4×4, 1 image\n",
     0, ""},
    {"cut_in_image_data", (head + image_of(4, 4, 0, 2, encoded(pattern))).substr(0, 40),
     "IN:25: fixed: image 1 written anew from the 7 of 16 pixels browsers draw, the rest "
     "transparent as they leave them [lzw-short]\n"
     "IN:40: fixed: image 1 ended with the pixels it holds, and the trailer added [truncated]\n"
     "OUT: ok: GIF89a 4×4, 1 image\n",
     0, ""},
    // A later frame over the whole canvas is drawn on its own: browsers show
    // its missing pixels transparent, so the frame before clears its area.
    {"lzw_short_over_the_canvas",
     head + image_of(4, 4, 0, 2, encoded(std::vector<std::uint8_t>(16, 3))) +
         image_of(4, 4, 0, 2, first_pixels(5)) + ";",
     "IN:42: fixed: image 2 written anew from the 6 of 16 pixels browsers draw, the rest "
     "transparent as they leave them; image 1 now clears its area after it [lzw-short]\n"
     "OUT: ok: GIF89a 4×4, 2 images, 0.00 s (played as 0.20 s)\n",
     0, ""},
    // A smaller one shows the frame before where its pixels are missing.
    {"lzw_short_over_a_frame",
     head + image_of(4, 4, 0, 2, encoded(std::vector<std::uint8_t>(16, 3))) +
         image_of(2, 2, 0, 2, packed_codes({{4, 3}, {0, 3}}), 1, 1) + ";",
     "IN:42: fixed: image 2 written anew from the 1 of 4 pixels browsers draw, the rest "
     "transparent as they leave them [lzw-short]\n"
     "OUT: ok: GIF89a 4×4, 2 images, 0.00 s (played as 0.20 s)\n",
     0, ""},
    // Code size 0, which Chromium reads; and 9, after which it stops.
    {"code_size_0",
     head + image_of(2, 2, 0, 0, packed_codes({{1, 2}, {0, 2}, {0, 2}, {0, 2}, {0, 3}, {2, 3}})) +
         ";",
     "IN:25: fixed: image 1 written anew at a code size of 2 to 8 from the pixels browsers draw "
     "[lzw-no-end]\n"
     "IN:25: fixed: image 1 written anew at a code size of 2 to 8 from the pixels browsers draw "
     "[lzw-extra]\n"
     "IN:35: fixed: image 1 written anew at a code size of 2 to 8 from the pixels browsers draw "
     "[code-size]\n"
     "OUT: ok: GIF89a 4×4, 1 image\n",
     0, ""},
    {"code_size_9_then_an_image", head + image_of(2, 2, 0, 9, pixels_0123) + small + ";",
     "IN:35: fixed: image 1 written anew at a code size of 2 to 8 from the pixels browsers draw, "
     "the "
     "rest transparent as they leave them; browsers now reach image 2 [code-size]\n"
     "OUT: ok: GIF89a 4×4, 2 images, 0.00 s (played as 0.20 s)\n",
     0, ""},
    // Its drawn pixels take every index: none is left for the others.
    {"all_256_colours_cut_short", all_colours_cut,
     "IN:781: not fixed: image 1 left as it is: it uses all 256 colours, and none is left for the "
     "pixels browsers never reach [lzw-short]\n"
     "OUT: flagged: GIF89a 32×16, 1 image, 1 error\n",
     4, all_colours_cut},
};

class Fix : public testing::TestWithParam<fix_case> {};

std::string with_paths(std::string text, const std::string& in, const std::string& out) {
  for (const auto& [mark, path] : {std::pair{"IN"s, in}, std::pair{"OUT"s, out}}) {
    for (std::size_t at = text.find(mark + ":"); at != std::string::npos;
         at = text.find(mark + ":", at + path.size()))
      text.replace(at, mark.size(), path);
  }
  return text;
}

// The frames --frames draws of `path`, by name, damage maps left out.
std::vector<std::pair<std::string, std::string>> frames_of(const std::string& path,
                                                           const std::string& directory) {
  run_pixlor({"--frames=" + directory, path});
  std::vector<std::pair<std::string, std::string>> frames;
  for (const std::string& name : names_in(directory)) {
    if (name.ends_with(".png") && !name.ends_with("-damage.png"))
      frames.emplace_back(name, read_file(std::filesystem::path(directory) / name));
  }
  return frames;
}

// Each case's lines, status and copy; every copy checks as its status
// says, --fix of it changes nothing, and --frames draws of it each frame
// it draws of the file.
TEST_P(Fix, MendsTheFault) {
  const fix_case& c = GetParam();
  const scratch_dir dir;
  std::filesystem::create_directory(dir.path + "/copy");
  const std::string in = dir.file("in.gif", c.input);
  const std::string out = dir.path + "/copy/in.gif";
  const run_result got = run_pixlor({"--fix=" + out, in});
  EXPECT_EQ(got.out, with_paths(c.out, in, out));
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.status, c.status) << got.out;
  EXPECT_EQ(read_file(in), c.input);
  const std::string copy = read_file(out);
  if (!c.copy.empty()) {
    EXPECT_EQ(copy, c.copy);
  }
  EXPECT_EQ(names_in(dir.path + "/copy"), std::set<std::string>{"in.gif"});

  const run_result checked = run_pixlor({"-c", out});
  EXPECT_EQ(checked.status, c.status) << checked.out;
  const std::string again = dir.path + "/again.gif";
  run_pixlor({"--fix=" + again, out});
  EXPECT_EQ(read_file(again), copy);

  const auto shown = frames_of(in, dir.path + "/shown");
  const auto drawn = frames_of(out, dir.path + "/drawn");
  ASSERT_LE(shown.size(), drawn.size());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].first, drawn[i].first);
    EXPECT_TRUE(shown[i].second == drawn[i].second) << shown[i].first << " differs";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Fix, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<fix_case>& param_info) {
                           return param_info.param.name;
                         });

// What the C API's repair gives of some bytes: its lines as pixlor --fix
// prints them under IN (the summary line's verdict, version and screen),
// the copy and the status.
struct api_fix {
  std::string lines;
  std::string copy;
  int status;
};

api_fix fix_with_api(const std::string& input) {
  api_fix got{"", "", 0};
  const auto on_change = [](void* user, const pixlore_change* c) {
    auto& lines = *static_cast<std::string*>(user);
    lines += "IN:" + std::to_string(c->offset) + (c->fixed != 0 ? ": fixed: " : ": not fixed: ") +
             c->what + " [" + c->id + "]\n";
    return 0;
  };
  const auto write = [](void* sink, const char* data, std::size_t size) {
    static_cast<std::string*>(sink)->append(data, size);
    return 0;
  };
  pixlore_summary summary;
  got.status = pixlore_fix_buffer(input.data(), input.size(), write, &got.copy, on_change,
                                  &got.lines, &summary);
  got.lines += "OUT: "s + summary.verdict + ": " + summary.version + " " +
               std::to_string(summary.width) + "×" + std::to_string(summary.height) + ", ";
  return got;
}

// pixlore_fix_buffer over the table: the changes, the copy's bytes, its
// summary and the status that pixlor --fix gives the same file.
TEST_P(Fix, TheLibraryMendsAsTheProgram) {
  const fix_case& c = GetParam();
  const scratch_dir dir;
  const std::string in = dir.file("in.gif", c.input);
  const std::string out = dir.path + "/out.gif";
  const run_result program = run_pixlor({"--fix=" + out, in});
  const api_fix library = fix_with_api(c.input);
  const std::string lines = with_paths(library.lines, in, out);
  EXPECT_EQ(lines, program.out.substr(0, lines.size()));
  EXPECT_TRUE(library.copy == read_file(out)) << "the copies differ";
  EXPECT_EQ(library.status, program.status);
}

// The call's own ends: no GIF gets no copy and its own summary; a stop
// from the change callback or a failed write ends it with an error and
// nothing more written.
TEST(FixApi, EndsWithoutACopy) {
  const api_fix text = fix_with_api("hello");
  EXPECT_EQ(text.status, PIXLORE_REJECTED);
  EXPECT_EQ(text.copy, "");
  EXPECT_EQ(text.lines, "OUT: rejected:  0×0, ");

  const auto stop = [](void*, const pixlore_change*) { return 1; };
  std::string written;
  const auto write = [](void* sink, const char* data, std::size_t size) {
    static_cast<std::string*>(sink)->append(data, size);
    return 0;
  };
  const std::string cut = head + small;
  EXPECT_EQ(pixlore_fix_buffer(cut.data(), cut.size(), write, &written, stop, nullptr, nullptr),
            PIXLORE_ERROR_STOPPED);
  EXPECT_EQ(written, "");
  const auto fail = [](void*, const char*, std::size_t) { return 1; };
  EXPECT_EQ(pixlore_fix_buffer(cut.data(), cut.size(), fail, nullptr, nullptr, nullptr, nullptr),
            PIXLORE_ERROR_WRITE);
  EXPECT_EQ(pixlore_fix_buffer(cut.data(), cut.size(), nullptr, nullptr, nullptr, nullptr, nullptr),
            PIXLORE_ERROR_INVALID);
  EXPECT_EQ(pixlore_fix_buffer(nullptr, 1, write, &written, nullptr, nullptr, nullptr),
            PIXLORE_ERROR_INVALID);
}

// The copy's name: refused when it exists, unless --force; never the file
// itself; written under a temporary name that does not stay.
TEST(FixFiles, ReplacesACopyOnlyWithForce) {
  const scratch_dir dir;
  const std::string in = dir.file("in.gif", head + small);
  const std::string out = dir.file("out.gif", "old");
  const run_result refused = run_pixlor({"--fix=" + out, in});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "Can't write " + out + ": it exists (--force replaces it)\n");
  EXPECT_EQ(read_file(out), "old");

  const run_result forced = run_pixlor({"--force", "--fix=" + out, in});
  EXPECT_EQ(forced.status, 0);
  EXPECT_EQ(forced.err, "");
  EXPECT_EQ(read_file(out), whole);
  EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"in.gif", "out.gif"}));

  for (const std::string& same : {in, dir.path + "/./in.gif"}) {
    const run_result itself = run_pixlor({"--force", "--fix=" + same, in});
    EXPECT_EQ(itself.status, 1);
    EXPECT_EQ(itself.err, "Can't write " + same + ": it is the file being mended\n");
    EXPECT_EQ(read_file(in), head + small);
  }
}

// The copy takes the file's permission bits.
TEST(FixFiles, CopyHasTheFilesPermissions) {
  const scratch_dir dir;
  const std::string in = dir.file("in.gif", whole);
  ASSERT_EQ(::chmod(in.c_str(), 0640), 0);
  const std::string out = dir.path + "/out.gif";
  EXPECT_EQ(run_pixlor({"--fix=" + out, in}).status, 0);
  struct stat status {};
  ASSERT_EQ(::stat(out.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640U);
}

// A copy that cannot be made or whose file cannot be read leaves nothing.
TEST(FixFiles, FailuresLeaveNoCopy) {
  const scratch_dir dir;
  const std::string in = dir.file("in.gif", whole);
  const std::string nowhere = dir.path + "/none/out.gif";
  const run_result unmade = run_pixlor({"--fix=" + nowhere, in});
  EXPECT_EQ(unmade.status, 5);
  EXPECT_EQ(unmade.out, "");
  EXPECT_EQ(unmade.err, "Can't write " + nowhere + ": No such file or directory\n");

  // The second reading fails: the lines of the first are out, no copy.
  const std::string out = dir.path + "/out.gif";
  const run_result unread = run_pixlor({"--fix=" + out, "{}"}, whole + "junk",
                                       failing_reads(static_cast<long>(whole.size()) + 10));
  EXPECT_EQ(unread.status, 5);
  EXPECT_NE(unread.out.find(": fixed: the bytes after the trailer dropped [trailing-data]\n"),
            std::string::npos);
  EXPECT_TRUE(unread.err.starts_with("Error reading file ")) << unread.err;
  EXPECT_TRUE(unread.err.ends_with(": Input/output error\n")) << unread.err;
  EXPECT_EQ(names_in(dir.path), std::set<std::string>{"in.gif"});

  // No GIF: its check-mode lines, and no copy.
  const std::string text = dir.file("text.gif", "hello");
  const run_result not_gif = run_pixlor({"--fix=" + out, text});
  EXPECT_EQ(not_gif.status, 1);
  EXPECT_EQ(not_gif.out, text + ":0: error: not a GIF file: it is text [not-gif]\n" + text +
                             ": rejected: 1 error\n");
  EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"in.gif", "text.gif"}));
}

// --fix-suffix over many files, on many jobs and from a list: the lines in
// the order of the names, a copy beside each GIF, none for the others.
TEST(FixFiles, SuffixNamesTheCopiesOfMany) {
  const scratch_dir dir;
  const std::string a = dir.file("a.gif", head + small);
  const std::string b = dir.file("b.gif", "text");
  const std::string c = dir.file("c.gif", whole);
  const std::string list = dir.file("list", c + '\0');
  const run_result got =
      run_pixlor({"-P", "3", "--fix-suffix=.fixed", "--files0-from=" + list, a, b});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.out, a + ":41: fixed: trailer added [no-trailer]\n" + a +
                         ".fixed: ok: GIF89a 4×4, 1 image\n" + b +
                         ":0: error: not a GIF file: it is text [not-gif]\n" + b +
                         ": rejected: 1 error\n" + c + ".fixed: ok: GIF89a 4×4, 1 image\n");
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"a.gif", "a.gif.fixed", "b.gif", "c.gif",
                                                       "c.gif.fixed", "list"}));
  EXPECT_EQ(read_file(a + ".fixed"), whole);
  EXPECT_EQ(read_file(c + ".fixed"), whole);
}

// --fix names the copy of one file alone.
TEST(FixFiles, OneCopyNameForOneFile) {
  const scratch_dir dir;
  const std::string a = dir.file("a.gif", whole);
  const run_result two = run_pixlor({"--fix=" + dir.path + "/out.gif", a, a});
  EXPECT_EQ(two.status, 1);
  EXPECT_EQ(two.err, PIXLOR_PATH + ": --fix=OUT mends one FILE; --fix-suffix=SUF mends several\n"s);
  const run_result both = run_pixlor({"--fix=x", "--fix-suffix=y", a});
  EXPECT_EQ(both.status, 1);
  EXPECT_EQ(both.err, PIXLOR_PATH + ": --fix and --fix-suffix cannot be given together\n"s);
  const run_result empty = run_pixlor({"--fix-suffix=", a});
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.err, PIXLOR_PATH + ": --fix-suffix needs a suffix\n"s);
  const run_result checked = run_pixlor({"-c", "--force", a});
  EXPECT_EQ(checked.status, 1);
  EXPECT_EQ(checked.err, PIXLOR_PATH + ": --force needs --fix or --fix-suffix\n"s);
  EXPECT_EQ(names_in(dir.path), std::set<std::string>{"a.gif"});
}

}  // namespace
