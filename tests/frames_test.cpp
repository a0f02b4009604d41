// Frames mode: the LZW decoder's indexes against giflib's, the canvas as
// browsers compose it on tiny files whose every pixel is written out by
// hand, and the C API's frames held to its pictures; the canvas limit, many
// files, the page and memory on many frames.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pixlore/pixlore.h>
#include <spng.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "frames/frames_report.h"
#include "frames/html_page.h"
#include "frames/lzw_decode.h"
#include "gif_bytes.h"
#include "lzw_data.h"
#include "program_runs.h"

#ifdef PIXLORE_HAVE_GIFLIB
#include "giflib_memory.h"
#endif

using namespace std::string_literals;

namespace {

// ---- the decoder ----

// Decodes `data` fed in pieces of `piece` bytes into room of `room`
// pixels at a time, as frames mode does with a row buffer.
std::vector<std::uint8_t> decode(const std::string& data, int min_code_size, std::size_t piece,
                                 std::size_t room, pixlore::lzw_decoder& decoder) {
  pixlore::lzw_decode_start(decoder, static_cast<std::uint8_t>(min_code_size));
  std::vector<std::uint8_t> pixels;
  std::vector<std::uint8_t> buffer(room);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  for (std::size_t at = 0; at < data.size(); at += piece) {
    const std::uint8_t* p = bytes + at;
    const std::uint8_t* end = bytes + std::min(data.size(), at + piece);
    for (;;) {
      const std::size_t got = pixlore::lzw_decode(decoder, p, end, buffer.data(), room);
      pixels.insert(pixels.end(), buffer.begin(), buffer.begin() + static_cast<long>(got));
      if (got < room) break;
    }
  }
  return pixels;
}

struct decode_case {
  int min_code_size;
  std::size_t count;
  std::size_t mean_run;
  bench::lzw_options options;
};

// Streams of every width change, clear codes when the table fills, a full
// table kept at 12 bits, long strings (runs) and short ones.
const decode_case decode_cases[] = {
    {2, 5000, 1, {}},         {2, 20000, 40, {}},        {3, 9000, 3, {}},
    {4, 30000, 1, {0, true}}, {5, 7000, 200, {}},        {7, 15000, 2, {}},
    {8, 60000, 1, {}},        {8, 60000, 1, {0, false}}, {8, 50000, 900, {512, true}},
};

#ifdef PIXLORE_HAVE_GIFLIB
// giflib's pixels for a one-row image of `count` pixels holding `data`.
std::vector<std::uint8_t> giflib_pixels(const std::string& data, int min_code_size,
                                        std::size_t count) {
  const std::string gif = gif_around(data, min_code_size, count);
  memory_reader reader{gif};
  int error = 0;
  GifFileType* file = DGifOpen(&reader, read_memory, &error);
  std::vector<std::uint8_t> pixels;
  if (file != nullptr && DGifSlurp(file) == GIF_OK && file->ImageCount == 1) {
    const GifByteType* raster = file->SavedImages[0].RasterBits;
    pixels.assign(raster, raster + count);
  }
  DGifCloseFile(file, &error);
  return pixels;
}
#endif

TEST(LzwDecode, WritesTheIndexesGiflibDecodes) {
#ifndef PIXLORE_HAVE_GIFLIB
  GTEST_SKIP() << "giflib (gif_lib.h and libgif) was not found when the tests were configured";
#else
  auto decoder = std::make_unique<pixlore::lzw_decoder>();
  std::uint64_t seed = 23;
  for (const decode_case& c : decode_cases) {
    const std::vector<std::uint8_t> pixels =
        bench::random_pixels(seed++, c.count, c.min_code_size, c.mean_run);
    const std::string data = bench::lzw_encode(pixels, c.min_code_size, c.options);
    SCOPED_TRACE(testing::Message() << "code size " << c.min_code_size << ", " << c.count
                                    << " pixels in runs of " << c.mean_run);
    const std::vector<std::uint8_t> from_giflib = giflib_pixels(data, c.min_code_size, c.count);
    ASSERT_EQ(from_giflib, pixels);
    // Whole strings, strings split by the room, the data a byte at a time.
    for (const auto& [piece, room] :
         {std::pair<std::size_t, std::size_t>{255, 1 << 20}, {255, 7}, {1, 4096}, {13, 1}}) {
      EXPECT_EQ(decode(data, c.min_code_size, piece, room, *decoder), from_giflib)
          << piece << "-byte pieces into room of " << room;
      EXPECT_TRUE(decoder->end_code_seen);
      EXPECT_FALSE(decoder->bad_code);
    }
  }
#endif
}

// Codes made by hand: the code of the entry being made, a code beyond it,
// a code right after a clear that names no entry yet, and the end.
TEST(LzwDecode, StopsAtABadCodeAndTheEndCode) {
  using bench::packed_codes;
  struct stream_case {
    const char* name;
    std::string data;
    std::vector<std::uint8_t> pixels;
    bool bad_code;
  };
  const stream_case cases[] = {
      // clear, 1, entry 6 (1 1): 1 1 1; then 7 (1 1 1), end.
      {"entry_being_made",
       packed_codes({{4, 3}, {1, 3}, {6, 3}, {7, 3}, {5, 3}}),
       {1, 1, 1, 1, 1, 1},
       false},
      {"beyond_the_next_entry", packed_codes({{4, 3}, {1, 3}, {7, 3}, {0, 3}}), {1}, true},
      {"entry_right_after_clear", packed_codes({{4, 3}, {6, 3}, {0, 3}}), {}, true},
      {"data_after_the_end_code", packed_codes({{4, 3}, {2, 3}, {5, 3}, {3, 3}}), {2}, false},
  };
  pixlore::lzw_decoder decoder;
  for (const stream_case& c : cases) {
    EXPECT_EQ(decode(c.data, 2, 255, 64, decoder), c.pixels) << c.name;
    EXPECT_EQ(decoder.bad_code, c.bad_code) << c.name;
  }
}

// ---- the page's words and names ----

struct text_case {
  std::string in;
  std::string out;
};

// A file name or a message in the page: markup characters as entities,
// control bytes as \xHH as check mode writes them; a name's other bytes
// from 0x80 up too, since a name's bytes need not be UTF-8, but the
// program's own × in a message as it is.
TEST(Page, EscapesNamesAndMessages) {
  const text_case names[] = {
      {"a <b>&c.gif", "a &lt;b&gt;&amp;c.gif"},
      {"say \"hi\".gif", "say &quot;hi&quot;.gif"},
      {"a\x7f"
       "b\x1b"
       "c",
       "a\\x7Fb\\x1Bc"},
      {"caf\xc3\xa9", "caf\\xC3\\xA9"},
  };
  for (const text_case& c : names) EXPECT_EQ(pixlore::html_text(c.in), c.out) << c.in;
  const text_case messages[] = {
      {"16 pixels, 8 more than its 4\u00d72", "16 pixels, 8 more than its 4\u00d72"},
      {"a <b> & \"c\"", "a &lt;b&gt; &amp; &quot;c&quot;"},
      {"\x7f\n", "\\x7F\\x0A"},
  };
  for (const text_case& c : messages) {
    EXPECT_EQ(pixlore::html_message(c.in.data(), c.in.size()), c.out) << c.in;
  }
}

// A picture's link: its name with every byte but letters, digits and
// -._~ percent-encoded.
TEST(Page, LinksPicturesByTheirNames) {
  const text_case links[] = {
      {"a~z-0001.png", "a~z-0001.png"},
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b/c?%#", "a%20b%2Fc%3F%25%23"},
      {"caf\xc3\xa9\x7f", "caf%C3%A9%7F"},
  };
  for (const text_case& c : links) EXPECT_EQ(pixlore::url_path(c.in), c.out) << c.in;
}

// The name a file's frames take.
TEST(Page, FramesTakeTheNameOfTheFile) {
  const text_case stems[] = {
      {"a/b/anim.gif", "anim"},
      {"anim.GIF", "anim"},
      {"x.gif/", "x"},
      {"dir//", "dir"},
      {"a.gif.gif", "a.gif"},
      {"gif", "gif"},
      // A name that is all suffix keeps it: the pictures are then hidden
      // (.gif-0001.png), as the file itself is.
      {".gif", ".gif"},
      {"/", "frames"},
      {"..", "frames"},
      // Standard input.
      {"-", "stdin"},
      {"./-", "-"},
  };
  for (const text_case& c : stems) EXPECT_EQ(pixlore::frame_stem(c.in.c_str()), c.out) << c.in;
}

// ---- pictures ----

struct picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

picture read_png(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(stream)), {});
  picture p;
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, bytes.data(), bytes.size());
  spng_ihdr header{};
  std::size_t size = 0;
  if (spng_get_ihdr(ctx, &header) == 0 &&
      spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0) {
    p.rgba.resize(size);
    if (spng_decode_image(ctx, p.rgba.data(), size, SPNG_FMT_RGBA8, 0) == 0) {
      p.width = header.width;
      p.height = header.height;
    }
  }
  spng_ctx_free(ctx);
  return p;
}

// Pixels as letters, rows split by '/': R, G, B, W the fixtures' table,
// K opaque black, M the damage colour, '.' transparent black.
std::string as_letters(const picture& p) {
  std::string text;
  for (std::uint32_t y = 0; y < p.height; ++y) {
    if (y != 0) text += '/';
    for (std::uint32_t x = 0; x < p.width; ++x) {
      const std::uint8_t* c = &p.rgba[4 * (std::size_t{y} * p.width + x)];
      const auto is = [c](int r, int g, int b, int a) {
        return c[0] == r && c[1] == g && c[2] == b && c[3] == a;
      };
      text += is(255, 0, 0, 255)       ? 'R'
              : is(0, 255, 0, 255)     ? 'G'
              : is(0, 0, 255, 255)     ? 'B'
              : is(255, 255, 255, 255) ? 'W'
              : is(0, 0, 0, 255)       ? 'K'
              : is(255, 0, 255, 255)   ? 'M'
              : is(96, 0, 96, 255)     ? 'D'
              : is(0, 0, 0, 0)         ? '.'
                                       : '?';
    }
  }
  return text;
}

const std::string rgbw = "\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff"s;

// A screen with the four-colour table R, G, B, W.
std::string screen(std::uint16_t width, std::uint16_t height) {
  return gif::screen(width, height, 0x81) + rgbw;
}

std::string control(std::uint8_t disposal, int transparent = -1, std::uint16_t delay_cs = 10) {
  const char flags = static_cast<char>(disposal << 2 | (transparent >= 0 ? 1 : 0));
  return "!\xf9\x04"s + flags + gif::word(delay_cs) + static_cast<char>(transparent & 0xFF) +
         "\x00"s;
}

std::string sub_blocks(const std::string& data) {
  std::string out;
  for (std::size_t at = 0; at < data.size(); at += 255) {
    out += static_cast<char>(std::min<std::size_t>(255, data.size() - at));
    out += data.substr(at, 255);
  }
  return out + '\0';
}

// `count` times `text`.
std::string times(std::size_t count, const std::string& text) {
  std::string all;
  for (std::size_t i = 0; i < count; ++i) all += text;
  return all;
}

// Rows of letters, as as_letters writes a picture: `rows` rows, each
// `row`, after the `first` ones.
std::string rows_of(std::size_t rows, const std::string& row,
                    const std::vector<std::string>& first = {}) {
  std::string text;
  for (const std::string& r : first) text += (text.empty() ? "" : "/") + r;
  for (std::size_t i = 0; i < rows; ++i) text += (text.empty() ? "" : "/") + row;
  return text;
}

// An image of `digits` (its indexes in data order), with code size 2. With
// `encoded` smaller than the pixel count, the data end early after that
// many pixels and an end code.
std::string frame(std::uint16_t left, std::uint16_t top, std::uint16_t width, std::uint16_t height,
                  const std::string& digits, std::uint8_t flags = 0,
                  std::size_t encoded = SIZE_MAX) {
  std::vector<std::uint8_t> pixels;
  for (const char d : digits.substr(0, encoded))
    pixels.push_back(static_cast<std::uint8_t>(d - '0'));
  std::string bytes = ",";
  bytes += gif::word(left) + gif::word(top) + gif::word(width) + gif::word(height);
  bytes += static_cast<char>(flags);
  bytes += '\x02';
  return bytes + sub_blocks(bench::lzw_encode(pixels, 2));
}

// An image with a local colour table of `entries` (a power of two, 2 to
// 256) colours, each `rgb`, and every pixel index `index`, in code size 3.
std::string frame_with_local_table(std::uint16_t left, std::uint16_t width, std::uint16_t height,
                                   int entries, const std::string& rgb, std::uint8_t index) {
  std::string bytes = ",";
  bytes += gif::word(left) + gif::word(0) + gif::word(width) + gif::word(height);
  bytes += static_cast<char>(0x80 | (std::bit_width(static_cast<unsigned>(entries)) - 2));
  bytes += times(static_cast<std::size_t>(entries), rgb);
  bytes += '\x03';
  const std::vector<std::uint8_t> pixels(std::size_t{width} * height, index);
  return bytes + sub_blocks(bench::lzw_encode(pixels, 3));
}

struct compose_case {
  const char* name;
  std::string gif;
  std::vector<std::string> frames;  // as letters
  std::vector<std::string> damage;  // "" where no damage map is written
};

void PrintTo(const compose_case& c, std::ostream* os) { *os << c.name; }

const compose_case compose_cases[] = {
    // Keep, keep, clear to transparent, restore what was before, then a
    // frame over the restored canvas.
    {"disposal_0_to_3",
     screen(3, 1) + control(0) + frame(0, 0, 3, 1, "000") + control(1) + frame(1, 0, 1, 1, "1") +
         control(2) + frame(2, 0, 1, 1, "2") + control(3) + frame(0, 0, 1, 1, "3") + control(0) +
         frame(1, 0, 1, 1, "2") + ";",
     {"RRR", "RGR", "RGB", "WG.", "RB."},
     {"", "", "", "", ""}},
    {"disposal_4_restores_and_5_keeps",
     screen(2, 1) + control(5) + frame(0, 0, 2, 1, "00") + control(4) + frame(0, 0, 1, 1, "1") +
         control(0) + frame(1, 0, 1, 1, "2") + ";",
     {"RR", "GR", "RB"},
     {"", "", ""}},
    {"transparency_over_the_last_frame",
     screen(3, 1) + control(0) + frame(0, 0, 3, 1, "012") + control(0, 2) +
         frame(0, 0, 3, 1, "232") + ";",
     {"RGB", "RWB"},
     {"", ""}},
    {"no_background_colour_only_transparent_black",
     gif::screen(3, 1, 0x81, 3) + rgbw + frame(1, 0, 1, 1, "1") + ";",
     {".G."},
     {""}},
    {"a_later_frame_clipped_to_the_canvas",
     screen(2, 2) + control(0) + frame(0, 0, 2, 2, "0000") + control(0) +
         frame(1, 1, 2, 2, "1231") + ";",
     {"RR/RR", "RR/RG"},
     {"", ""}},
    {"the_screen_grown_to_the_first_frame",
     screen(1, 1) + frame(1, 0, 1, 2, "12") + ";",
     {".G/.B"},
     {""}},
    {"interlaced_rows_in_four_passes",
     screen(1, 5) + frame(0, 0, 1, 5, "01232", 0x40) + ";",
     {"R/W/B/B/G"},
     {""}},
    {"indexes_past_the_table_are_opaque_black",
     gif::screen(4, 1, 0x80) + rgbw.substr(0, 6) + frame(0, 0, 4, 1, "0123") + ";",
     {"RGKK"},
     {""}},
    {"no_colour_table_at_all", gif::screen(2, 1, 0) + frame(0, 0, 2, 1, "01") + ";", {"KK"}, {""}},
    // A whole-canvas frame is drawn from nothing: what its data never
    // reach is transparent, not the last frame.
    {"short_data_on_a_whole_canvas_frame",
     screen(4, 2) + control(0) + frame(0, 0, 4, 2, "00000000") + control(0) +
         frame(0, 0, 4, 2, "11111111", 0, 5) + ";",
     {"RRRR/RRRR", "GGGG/G..."},
     {"", "GGGG/GDDM"}},
    // Also after a frame that was itself drawn over another.
    {"short_data_on_a_whole_canvas_frame_after_a_small_one",
     screen(2, 1) + control(0) + frame(0, 0, 2, 1, "00") + control(0) + frame(1, 0, 1, 1, "1") +
         control(0) + frame(0, 0, 2, 1, "22", 0, 1) + ";",
     {"RR", "RG", "B."},
     {"", "", "BM"}},
    // A smaller frame is drawn over the last one, which shows through.
    {"short_data_on_a_small_frame",
     screen(4, 3) + control(0) + frame(0, 0, 4, 3, "000000000000") + control(0) +
         frame(1, 0, 2, 3, "111111", 0, 3) + ";",
     {"RRRR/RRRR/RRRR", "RGGR/RGRR/RRRR"},
     {"", "RGGR/RGDR/RDMR"}},
    // A first frame's rows fill the rows below that later passes bring (8,
    // 4, 2), as browsers show it while it loads; they stay where the data
    // stop. A part row fills nothing.
    {"interlaced_first_frame_ending_in_the_third_pass",
     screen(1, 16) + frame(0, 0, 1, 16, "0011222233333333", 0x40, 5) + ";",
     {"R/R/B/B/G/G/G/G/R/R/R/R/G/G/G/G"},
     {"R/M/B/D/G/M/D/D/R/M/D/D/G/M/D/D"}},
    {"interlaced_first_frame_ending_inside_a_row",
     screen(2, 8) + frame(0, 0, 2, 8, "0011222222333333", 0x40, 3) + ";",
     {"RR/RR/RR/RR/GR/RR/RR/RR"},
     {"RR/MD/DD/DM/GM/MD/DD/DM"}},
    {"interlaced_first_frame_transparent_pixels_clear_the_rows_filled",
     screen(1, 4) + control(0, 3) + frame(0, 0, 1, 4, "0231", 0x40) + ";",
     {"R/./B/G"},
     {""}},
    // Later frames are drawn row by row only.
    {"interlaced_later_frame_ending_in_the_second_pass",
     screen(1, 8) + control(0) + frame(0, 0, 1, 8, "33333333") + control(0) +
         frame(0, 0, 1, 8, "01111111", 0x40, 2) + ";",
     {"W/W/W/W/W/W/W/W", "R/./././G/././."},
     {"", "R/M/D/D/G/M/D/D"}},
    {"bad_code",
     screen(3, 1) + ",\0\0\0\0\x03\0\x01\0\0\x02"s +
         sub_blocks(bench::packed_codes({{4, 3}, {1, 3}, {7, 3}})) + ";",
     {"G.."},
     {"GMD"}},
    // Browsers leave a cleared area as it was when the next frame covers it
    // with opaque pixels: only where that frame's data stop short it shows.
    {"a_cleared_area_under_an_opaque_frame_cut_short",
     screen(3, 1) + control(0) + frame(0, 0, 3, 1, "000") + control(2) + frame(1, 0, 1, 1, "1") +
         control(0) + frame(0, 0, 2, 1, "22", 0, 1) + ";",
     {"RRR", "RGR", "BGR"},
     {"", "", "BMR"}},
    {"a_cleared_area_under_a_see_through_frame_cut_short",
     screen(3, 1) + control(0) + frame(0, 0, 3, 1, "000") + control(2) + frame(1, 0, 1, 1, "1") +
         control(0, 3) + frame(0, 0, 2, 1, "22", 0, 1) + ";",
     {"RRR", "RGR", "B.R"},
     {"", "", "BMR"}},
    // Where browsers stop reading a file, no frame is written: at stray
    // bytes, at a graphic control extension of the wrong size (before the
    // first image they refuse the file), at a version they do not know, and
    // after an image whose code size they do not decode (it shows nothing).
    {"stray_data_stops_the_frames",
     screen(2, 1) + control(0) + frame(0, 0, 2, 1, "00") + "\x55\x55" + control(0) +
         frame(0, 0, 2, 1, "11") + ";",
     {"RR"},
     {""}},
    {"a_control_extension_of_the_wrong_size_stops_the_frames",
     screen(2, 1) + control(0) + frame(0, 0, 2, 1, "00") + "!\xf9\x03\x00\x0a\x00\x00"s +
         frame(0, 0, 2, 1, "11") + ";",
     {"RR"},
     {""}},
    {"a_control_extension_of_the_wrong_size_first_writes_nothing",
     screen(2, 1) + "!\xf9\x05\x00\x0a\x00\x00\x00\x00"s + frame(0, 0, 2, 1, "11") + ";",
     {},
     {}},
    {"an_unknown_version_writes_nothing",
     "GIF88a" + screen(2, 1).substr(6) + frame(0, 0, 2, 1, "11") + ";",
     {},
     {}},
    {"a_code_size_past_8_shows_nothing_and_stops",
     screen(2, 1) + control(0) + frame(0, 0, 2, 1, "00") + ",\0\0\0\0\x02\0\x01\0\0\x09"s +
         sub_blocks(bench::packed_codes({{512, 10}, {1, 10}, {1, 10}, {513, 10}})) +
         frame(0, 0, 2, 1, "11") + ";",
     {"RR", ".."},
     {"", "MM"}},
    // Browsers count an image whose data the end of the file cuts off
    // before they begin.
    {"an_image_cut_inside_its_local_table",
     screen(2, 1) + control(0) + frame(0, 0, 2, 1, "00") + ",\0\0\0\0\x02\0\x01\0\x81\xff"s,
     {"RR", ".."},
     {"", "MM"}},
};

// The interlaced 8 x 8 frame of rows W, R, B, W, R, B, W, R, in data
// order (rows 0, 4, 2, 6, then the odd ones).
const std::string interlaced_rows = times(8, "3") + times(8, "0") + times(8, "2") + times(8, "3") +
                                    times(8, "0") + times(8, "3") + times(8, "2") + times(8, "0");

// Frames that take their colours and their canvas from the ones before,
// and frames cut short where the rows a browser reached are told apart.
const compose_case composition_cases[] = {
    // Frame 2's area is rows 12 to 15: cleared, it leaves rows 8 to 11.
    {"a_frame_low_on_a_tall_canvas_clears_only_its_rows",
     screen(8, 16) + control(1) + frame(0, 0, 8, 16, times(128, "0")) + control(2) +
         frame(0, 12, 8, 4, times(32, "2")) + control(1) + frame(0, 0, 1, 1, "3") + ";",
     {rows_of(16, "RRRRRRRR"), rows_of(4, "BBBBBBBB", std::vector<std::string>(12, "RRRRRRRR")),
      rows_of(4, "........", {"WRRRRRRR", rows_of(11, "RRRRRRRR")})},
     {"", "", ""}},
    // After restores alone there is no frame to draw from: frame 2 is drawn
    // from nothing, and so is frame 3, opaque over it and cut short, whose
    // undrawn pixels stay transparent, not frame 2's red.
    {"after_restores_alone_frames_are_drawn_from_nothing",
     screen(8, 8) + control(3) + frame(0, 0, 2, 2, "2222") + control(2) +
         frame(2, 2, 4, 4, times(16, "0")) + control(1) + frame(1, 1, 6, 6, times(36, "3"), 0, 6) +
         ";",
     {rows_of(6, "........", {"BB......", "BB......"}),
      "......../......../..RRRR../..RRRR../..RRRR../..RRRR../......../........",
      rows_of(6, "........", {"........", ".WWWWWW."})},
     {"", "", "......../.WWWWWW./.DMMDDM./.MMDDMM./.MDDMMD./.DDMMDD./.DMMDDM./........"}},
    // Frame 2, see-through over the whole canvas, is cleared: frame 3 is
    // drawn from nothing (it becomes the frame to draw from, though
    // cleared too), and so is frame 4, opaque over it and cut short.
    {"after_a_cleared_whole_canvas_frames_are_drawn_from_nothing",
     screen(8, 8) + control(1) + frame(0, 0, 8, 8, times(64, "3")) + control(2, 0) +
         frame(0, 0, 8, 8, times(64, "0")) + control(2) + frame(2, 2, 4, 4, times(16, "0")) +
         control(1) + frame(1, 1, 6, 6, times(36, "2"), 0, 6) + ";",
     {rows_of(8, "WWWWWWWW"), rows_of(8, "WWWWWWWW"),
      "......../......../..RRRR../..RRRR../..RRRR../..RRRR../......../........",
      rows_of(6, "........", {"........", ".BBBBBB."})},
     {"", "", "", "......../.BBBBBB./.DMMDDM./.MMDDMM./.MDDMMD./.DDMMDD./.DMMDDM./........"}},
    // Index 4 is past image 2's table of 4, however large image 1's was.
    {"an_index_past_a_smaller_table_than_the_last_is_opaque_black",
     gif::screen(4, 2, 0) + frame_with_local_table(0, 2, 2, 8, "\xff\xff\xff", 0) +
         frame_with_local_table(2, 2, 2, 4, "\xff\x00\x00"s, 4) + ";",
     {"WW../WW..", "WWKK/WWKK"},
     {"", ""}},
    // Its rows filled below reach the frame's bottom, not its height.
    {"interlaced_first_frame_low_on_the_canvas_cut_after_a_row",
     screen(8, 16) + frame(0, 8, 8, 8, times(64, "0"), 0x40, 8) + ";",
     {rows_of(8, "RRRRRRRR", std::vector<std::string>(8, "........"))},
     {rows_of(0, "", std::vector<std::string>(8, "........")) +
      "/RRRRRRRR/MDDMMDDM/DDMMDDMM/DMMDDMMD/MMDDMMDD/MDDMMDDM/DDMMDDMM/DMMDDMMD"}},
    // Cut after rows 0, 4 and 2: rows 6, 1, 3, 5, 7 were never reached.
    {"interlaced_first_frame_cut_in_the_third_pass",
     screen(8, 8) + frame(0, 0, 8, 8, interlaced_rows, 0x40, 24) + ";",
     {rows_of(2, "WWWWWWWW") + "/" + rows_of(2, "BBBBBBBB") + "/" + rows_of(4, "RRRRRRRR")},
     {"WWWWWWWW/MDDMMDDM/BBBBBBBB/DMMDDMMD/RRRRRRRR/MDDMMDDM/DDMMDDMM/DMMDDMMD"}},
    // Code size 1, which browsers decode: literals, each after a clear. The
    // first code after a clear is 2 bits wide, the next one 3 (the first
    // free entry is already 4).
    {"code_size_1_is_decoded",
     screen(2, 2) + ",\0\0\0\0\x02\0\x02\0\0\x01"s +
         sub_blocks(bench::packed_codes(
             {{2, 2}, {0, 2}, {2, 3}, {1, 2}, {2, 3}, {1, 2}, {2, 3}, {0, 2}, {3, 3}})) +
         ";",
     {"RG/GR"},
     {""}},
};

class Compose : public testing::TestWithParam<compose_case> {};

TEST_P(Compose, DrawsWhatBrowsersDraw) {
  const compose_case& c = GetParam();
  scratch_dir dir;
  const std::string input = dir.file("in.gif", c.gif);
  const run_result got = run_pixlor({"--frames=" + dir.path + "/out", input});
  EXPECT_EQ(got.err, "");
  for (std::size_t i = 0; i < c.frames.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/out/in-%04zu", i + 1);
    EXPECT_EQ(as_letters(read_png(dir.path + name + ".png")), c.frames[i]) << "frame " << i + 1;
    const std::string damage = dir.path + name + "-damage.png";
    if (c.damage[i].empty()) {
      EXPECT_FALSE(std::filesystem::exists(damage)) << damage;
    } else {
      EXPECT_EQ(as_letters(read_png(damage)), c.damage[i]) << "damage of frame " << i + 1;
    }
  }
  char next[32];
  std::snprintf(next, sizeof next, "/out/in-%04zu.png", c.frames.size() + 1);
  EXPECT_FALSE(std::filesystem::exists(dir.path + next));
}

// ---- the C API's frames: the pictures frames mode writes ----

struct api_frame {
  pixlore_frame told;  // its pointers are cleared once copied
  picture canvas;
  picture damage;  // 0 x 0 when there is none
};

struct api_frames {
  int result = 0;
  std::vector<api_frame> frames;
  pixlore_summary summary{};
  pixlore_frames_summary made{};
};

picture copied(const pixlore_frame& f, const std::uint8_t* rgba) {
  picture p;
  if (rgba == nullptr) return p;
  p.width = f.width;
  p.height = f.height;
  p.rgba.assign(rgba, rgba + std::size_t{4} * f.width * f.height);
  return p;
}

int keep_frame(void* user, const pixlore_frame* f) {
  api_frame frame{*f, copied(*f, f->rgba), copied(*f, f->damage)};
  frame.told.rgba = nullptr;
  frame.told.damage = nullptr;
  static_cast<std::vector<api_frame>*>(user)->push_back(std::move(frame));
  return 0;
}

std::int64_t read_pieces(void* source, void* buffer, std::size_t capacity) {
  return read_piecemeal(source, static_cast<std::uint8_t*>(buffer), capacity);
}

// From a buffer, and from a stream read in pieces of 1 to 7 bytes in turn.
std::vector<api_frames> api_frames_of(const std::string& gif, std::uint64_t max_pixels = 0) {
  std::vector<api_frames> got(2);
  got[0].result = pixlore_frames_buffer(gif.data(), gif.size(), nullptr, max_pixels, keep_frame,
                                        &got[0].frames, &got[0].summary, &got[0].made);
  piecemeal source(gif, 7);
  source.varied = true;
  got[1].result = pixlore_frames_stream(read_pieces, &source, nullptr, max_pixels, keep_frame,
                                        &got[1].frames, &got[1].summary, &got[1].made);
  return got;
}

// The JSON line's image blocks, by number.
std::map<std::int64_t, nlohmann::json> image_blocks(const std::string& gif) {
  std::string line;
  pixlore_json_buffer(
      gif.data(), gif.size(), nullptr, nullptr,
      [](void* sink, const char* data, std::size_t size) {
        static_cast<std::string*>(sink)->append(data, size);
        return 0;
      },
      &line, nullptr);
  std::map<std::int64_t, nlohmann::json> images;
  const nlohmann::json parsed = nlohmann::json::parse(line);
  for (const nlohmann::json& block : parsed.at("blocks")) {
    if (block.at("type") == "image") images[block.at("number").get<std::int64_t>()] = block;
  }
  return images;
}

std::int64_t or_none(const nlohmann::json& value, std::int64_t none) {
  return value.is_null() ? none : value.get<std::int64_t>();
}

// A frame's place, delay and pixels as the JSON line has its image; an
// image the file cuts off before its data has no block there.
void expect_as_json(const pixlore_frame& frame,
                    const std::map<std::int64_t, nlohmann::json>& images) {
  const auto found = images.find(frame.number);
  if (found == images.end()) {
    EXPECT_EQ(frame.pixels_shown, 0) << "image " << frame.number << " has no block";
    return;
  }
  const nlohmann::json& image = found->second;
  EXPECT_EQ(frame.offset, image.at("offset"));
  EXPECT_EQ(frame.left, image.at("left"));
  EXPECT_EQ(frame.top, image.at("top"));
  EXPECT_EQ(frame.image_width, image.at("width"));
  EXPECT_EQ(frame.image_height, image.at("height"));
  // null where browsers decode nothing (a code size past 8)
  EXPECT_EQ(frame.pixels_shown, or_none(image.at("pixels_decoded"), 0));
  EXPECT_EQ(frame.delay_cs, or_none(image.at("delay_cs"), -1));
  EXPECT_EQ(frame.disposal, or_none(image.at("disposal"), 0));
  EXPECT_EQ(frame.transparent_index, or_none(image.at("transparent_index"), -1));
}

// Byte for byte the pictures and the damage maps that frames mode writes,
// as many, with the status it gives and where its line says browsers stop;
// each frame's place, delay and pixels as the JSON line has its image.
TEST_P(Compose, TheCApiGivesThePicturesFramesModeWrites) {
  const compose_case& c = GetParam();
  scratch_dir dir;
  const std::string out = dir.path + "/out";
  const run_result program = run_pixlor({"--frames=" + out, dir.file("in.gif", c.gif)});
  const auto images = image_blocks(c.gif);
  for (const api_frames& got : api_frames_of(c.gif)) {
    EXPECT_EQ(got.result, program.status);
    EXPECT_EQ(got.summary.status, program.status);
    ASSERT_EQ(got.frames.size(), c.frames.size());
    EXPECT_EQ(got.made.frames, static_cast<std::int64_t>(c.frames.size()));
    const std::string stopped = got.made.stopped;
    EXPECT_NE(program.out.find(stopped.empty() ? "png" : " (" + stopped + ")\n"), std::string::npos)
        << program.out;
    std::int64_t damaged = 0;
    for (std::size_t i = 0; i < got.frames.size(); ++i) {
      const api_frame& frame = got.frames[i];
      char name[32];
      std::snprintf(name, sizeof name, "/in-%04zu", i + 1);
      const picture plain = read_png(out + name + ".png");
      EXPECT_EQ(frame.canvas.rgba, plain.rgba) << "frame " << i + 1;
      EXPECT_EQ(frame.told.width, plain.width);
      EXPECT_EQ(frame.told.height, plain.height);
      const std::string damage_file = out + name + "-damage.png";
      EXPECT_EQ(frame.damage.rgba, std::filesystem::exists(damage_file)
                                       ? read_png(damage_file).rgba
                                       : std::vector<std::uint8_t>{})
          << "damage of frame " << i + 1;
      damaged += frame.damage.rgba.empty() ? 0 : 1;
      expect_as_json(frame.told, images);
    }
    EXPECT_EQ(got.made.damaged, damaged);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Compose, testing::ValuesIn(compose_cases),
                         [](const testing::TestParamInfo<compose_case>& param_info) {
                           return param_info.param.name;
                         });
INSTANTIATE_TEST_SUITE_P(LaterFrames, Compose, testing::ValuesIn(composition_cases),
                         [](const testing::TestParamInfo<compose_case>& param_info) {
                           return param_info.param.name;
                         });

// ---- runs ----

std::string file_text(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), {}};
}

// A 6 x 6 canvas: the 4 x 4 screen grown to the first frame.
const std::string grown = screen(4, 4) + frame(2, 2, 4, 4, "1111111111111111") + ";";

// The limit counts the canvas as grown, and a file refused writes nothing
// (its findings are still told on the page) while the next file goes on.
TEST(FramesRun, RefusesACanvasOverTheLimit) {
  scratch_dir dir;
  const std::string big = dir.file("big.gif", grown);
  const std::string small = dir.file("small.gif", screen(1, 1) + frame(0, 0, 1, 1, "2") + ";");
  const std::string out = dir.path + "/out";
  const run_result refused = run_pixlor({"--max-pixels=35", "--frames=" + out, big, small});
  EXPECT_EQ(refused.out, big +
                             ": rejected: 0 of 1 images written as big-NNNN.png (the canvas is "
                             "over the limit of --max-pixels)\n" +
                             small + ": ok: 1 of 1 images written as small-NNNN.png\n");
  EXPECT_EQ(refused.err, "pixlor: " + big +
                             ": the canvas is 6×6, 36 pixels, over the limit of 35 "
                             "(--max-pixels): no frames written\n");
  EXPECT_EQ(refused.status, 1);
  EXPECT_FALSE(std::filesystem::exists(out + "/big-0001.png"));
  EXPECT_EQ(as_letters(read_png(out + "/small-0001.png")), "B");
  EXPECT_NE(file_text(out + "/index.html").find("over the limit of 35"), std::string::npos);

  // Long options take their values apart as well.
  const run_result allowed = run_pixlor({"--frames", out, "--max-pixels", "36", big});
  EXPECT_EQ(allowed.err, "");
  EXPECT_EQ(allowed.status, 0);
  EXPECT_EQ(read_png(out + "/big-0001.png").width, 6U);

  for (const api_frames& got : api_frames_of(grown, 35)) {
    EXPECT_EQ(got.result, PIXLORE_REJECTED);
    EXPECT_STREQ(got.summary.verdict, "rejected");
    EXPECT_EQ(got.made.refused, 1);
    EXPECT_EQ(got.made.width, 6U);
    EXPECT_EQ(got.made.height, 6U);
    EXPECT_TRUE(got.frames.empty());
  }
  for (const api_frames& got : api_frames_of(grown, 36)) {
    EXPECT_EQ(got.result, PIXLORE_OK);
    EXPECT_EQ(got.made.refused, 0);
    EXPECT_EQ(got.frames.size(), 1U);
  }
}

TEST(FramesRun, RejectsBadValues) {
  const struct {
    const char* option;
    std::string message;
  } cases[] = {
      {"--max-pixels=", "--max-pixels must be a number of pixels, not \"\""},
      {"--max-pixels=12x", "--max-pixels must be a number of pixels, not \"12x\""},
      {"--max-pixels=-1", "--max-pixels must be a number of pixels, not \"-1\""},
      {"--frames=", "--frames needs a directory"},
  };
  for (const auto& c : cases) {
    const run_result got = run_pixlor({c.option, "--frames=/nonexistent/x", "{}"}, grown);
    EXPECT_EQ(got.err, PIXLOR_PATH + ": "s + c.message + "\n") << c.option;
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.status, 1);
  }
  const run_result jobs = run_pixlor({"--frames=/nonexistent/x", "-P", "2", "{}"}, grown);
  EXPECT_EQ(jobs.err, PIXLOR_PATH + ": -P needs -c, -j, --fix or --fix-suffix\n"s);
  EXPECT_EQ(jobs.status, 1);
  // Parents are made, but not through a file.
  scratch_dir dir;
  const std::string under_a_file = dir.file("plain", "x") + "/x";
  const run_result no_dir = run_pixlor({"--frames=" + under_a_file, "{}"}, grown);
  EXPECT_EQ(no_dir.err, "pixlor: cannot make directory " + under_a_file + ": Not a directory\n");
  EXPECT_EQ(no_dir.status, 5);
}

// Each file's frames under its own name, also when two names would give the
// same one; a file that cannot be opened still gets its line and its place
// on the page.
TEST(FramesRun, ManyFilesEachUnderItsOwnName) {
  scratch_dir dir;
  const std::string a =
      dir.file("anim.gif", screen(1, 1) + frame(0, 0, 1, 1, "0") + frame(0, 0, 1, 1, "1") + ";");
  const std::string b = dir.file("anim.GIF", screen(1, 1) + frame(0, 0, 1, 1, "3") + ";");
  const std::string missing = dir.path + "/missing.gif";
  const std::string out = dir.path + "/out";
  const run_result got = run_pixlor({"--frames=" + out, a, missing, b});
  EXPECT_EQ(got.out, a + ": ok: 2 of 2 images written as anim-NNNN.png\n" + missing +
                         ": rejected: 0 of 0 images written as missing-NNNN.png (cannot be "
                         "opened: No such file or directory)\n" +
                         b + ": ok: 1 of 1 images written as anim-2-NNNN.png\n");
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(as_letters(read_png(out + "/anim-0001.png")), "R");
  EXPECT_EQ(as_letters(read_png(out + "/anim-0002.png")), "G");
  EXPECT_EQ(as_letters(read_png(out + "/anim-2-0001.png")), "W");
  const std::string page = file_text(out + "/index.html");
  EXPECT_NE(page.find("cannot be opened: No such file or directory [cannot-open]"),
            std::string::npos);
}

// The directory is made with its parents; `-` is standard input; a second
// run's pictures of a file replace the first run's, and pictures of other
// files, or files that are no pictures, stay.
TEST(FramesRun, ParentsStandardInputAndASecondRun) {
  scratch_dir dir;
  const std::string out = dir.path + "/a/b";
  const std::string two = screen(1, 1) + frame(0, 0, 1, 1, "0") + frame(0, 0, 1, 1, "1") + ";";
  run_options on_stdin;
  on_stdin.input_on_stdin = true;
  const run_result first = run_pixlor({"--frames=" + out, "-"}, two, on_stdin);
  EXPECT_EQ(first.out, "-: ok: 2 of 2 images written as stdin-NNNN.png\n");
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(as_letters(read_png(out + "/stdin-0002.png")), "G");
  for (const char* kept : {"other-0001.png", "stdin-12.png", "stdin-0001.txt"})
    dir.file(std::string("a/b/") + kept, "x");
  dir.file("a/b/stdin-0003-damage.png", "x");
  const std::string one = dir.file("stdin.gif", screen(1, 1) + frame(0, 0, 1, 1, "3") + ";");
  const run_result second = run_pixlor({"--frames=" + out, one});
  EXPECT_EQ(second.status, 0);
  std::set<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(out))
    left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"index.html", "other-0001.png", "stdin-0001.png",
                                         "stdin-0001.txt", "stdin-12.png"}));
  EXPECT_EQ(as_letters(read_png(out + "/stdin-0001.png")), "W");
}

// A picture that cannot be written ends the run, status 5: no file after
// it is read, and the page is still ended.
TEST(FramesRun, APictureThatCannotBeWrittenEndsTheRun) {
  scratch_dir dir;
  const std::string one = dir.file("one.gif", screen(1, 1) + frame(0, 0, 1, 1, "0") + ";");
  const std::string two = dir.file("two.gif", screen(1, 1) + frame(0, 0, 1, 1, "1") + ";");
  const std::string out = dir.path + "/out";
  std::filesystem::create_directories(out + "/one-0001.png");
  const run_result got = run_pixlor({"--frames=" + out, one, two});
  EXPECT_EQ(got.err, "pixlor: cannot write " + out + "/one-0001.png: Is a directory\n");
  EXPECT_EQ(got.status, 5);
  EXPECT_FALSE(std::filesystem::exists(out + "/two-0001.png"));
  EXPECT_NE(file_text(out + "/index.html").find("</html>"), std::string::npos);
}

// `count` pixel indexes of code size 2 in no pattern deflate finds much
// of: a picture that takes room.
std::string noise(std::size_t count) {
  std::string digits;
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < count; ++i) {
    state = state * 1103515245 + 12345;
    digits += static_cast<char>('0' + (state >> 16) % 4);
  }
  return digits;
}

// Frames of a 128 x 128 canvas: two plain ones, whose pictures are small,
// then one of noise, whose picture is not.
const std::string small_then_large = screen(128, 128) + frame(0, 0, 128, 128, times(16384, "1")) +
                                     frame(0, 0, 128, 128, times(16384, "2")) +
                                     frame(0, 0, 128, 128, noise(16384)) + ";";

// A picture that the file system refuses part way (a full disk; here the
// size a process may write) is not left cut under its name: the line says
// the write failed and counts the pictures there, the page links no other,
// and the run ends, status 5. Nothing is left under another name either.
TEST(FramesRun, APictureNotWrittenWholeIsNotLeft) {
  scratch_dir dir;
  const std::string input = dir.file("one.gif", small_then_large);
  const std::string next = dir.file("two.gif", screen(1, 1) + frame(0, 0, 1, 1, "1") + ";");
  const std::string out = dir.path + "/out";
  run_options limited;
  limited.limits = {{RLIMIT_FSIZE, 8000}};
  const run_result got = run_pixlor({"--frames=" + out, input, next}, "", limited);
  EXPECT_EQ(got.out, input + ": write failed: 2 images written as one-NNNN.png\n");
  EXPECT_EQ(got.err, "pixlor: cannot write " + out + "/one-0003.png: File too large\n");
  EXPECT_EQ(got.status, 5);
  EXPECT_EQ(names_in(out),
            (std::vector<std::string>{"index.html", "one-0001.png", "one-0002.png"}));
  EXPECT_EQ(as_letters(read_png(out + "/one-0002.png")), rows_of(128, times(128, "B")));
  const std::string page = file_text(out + "/index.html");
  EXPECT_NE(page.find("<img src=\"one-0002.png\""), std::string::npos);
  EXPECT_EQ(page.find("one-0003.png"), std::string::npos);
  EXPECT_TRUE(page.ends_with("</html>\n"));
}

// A page that cannot be written whole is not left either: the pictures
// are there, and status 5 says the page is not.
TEST(FramesRun, APageNotWrittenWholeIsNotLeft) {
  scratch_dir dir;
  const std::string input =
      dir.file("in.gif", screen(1, 1) + times(100, frame(0, 0, 1, 1, "1")) + ";");
  const std::string out = dir.path + "/out";
  run_options limited;
  limited.limits = {{RLIMIT_FSIZE, 8000}};
  const run_result got = run_pixlor({"--frames=" + out, input}, "", limited);
  EXPECT_EQ(got.out, input + ": ok: 100 of 100 images written as in-NNNN.png\n");
  EXPECT_EQ(got.err, "pixlor: cannot write " + out + "/index.html: File too large\n");
  EXPECT_EQ(got.status, 5);
  const std::vector<std::string> names = names_in(out);
  EXPECT_EQ(names.size(), 100U);
  EXPECT_EQ(names.front(), "in-0001.png");
  EXPECT_EQ(names.back(), "in-0100.png");
}

// Names in DIR that are symbolic links, to a picture's name or the page's,
// are replaced by the files, never written through.
TEST(FramesRun, WritesThroughNoLinkInTheDirectory) {
  scratch_dir dir;
  const std::string input = dir.file("one.gif", screen(1, 1) + frame(0, 0, 1, 1, "1") + ";");
  const std::string picture_target = dir.file("picture-target", "kept");
  const std::string page_target = dir.file("page-target", "kept");
  const std::string out = dir.path + "/out";
  std::filesystem::create_directory(out);
  std::filesystem::create_symlink(picture_target, out + "/one-0001.png");
  std::filesystem::create_symlink(page_target, out + "/index.html");
  const run_result got = run_pixlor({"--frames=" + out, input});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(file_text(picture_target), "kept");
  EXPECT_EQ(file_text(page_target), "kept");
  EXPECT_FALSE(std::filesystem::is_symlink(out + "/one-0001.png"));
  EXPECT_EQ(as_letters(read_png(out + "/one-0001.png")), "G");
  EXPECT_TRUE(file_text(out + "/index.html").ends_with("</html>\n"));
}

// Waits until `path` is there, up to ten seconds.
bool appears(const std::string& path) {
  for (int i = 0; i < 2000 && !std::filesystem::exists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return std::filesystem::exists(path);
}

// SIGINT or SIGTERM while the run waits for a stream's data (here a FIFO
// whose writer wrote one frame and part of a comment): the run ends the page and leaves only
// whole files, its lines told, no file after read; then the signal ends
// it (status 128 + its number).
struct signal_case {
  int number;
  const char* name;
};

TEST(FramesRun, ASignalLeavesOnlyWholeFiles) {
  for (const signal_case c : {signal_case{SIGTERM, "SIGTERM"}, signal_case{SIGINT, "SIGINT"}}) {
    scratch_dir dir;
    const std::string first = dir.file("a.gif", screen(1, 1) + frame(0, 0, 1, 1, "0") + ";");
    const std::string fifo = dir.path + "/f.gif";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string last = dir.file("b.gif", screen(1, 1) + frame(0, 0, 1, 1, "1") + ";");
    const std::string out = dir.path + "/out";
    int writer = -1;
    run_options options;
    options.time_limit = std::chrono::seconds(20);
    options.while_running = [&](pid_t pid) {
      if (!appears(out + "/a-0001.png")) return;
      writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
      // Past the first 64 bytes, which are read before the walk: a frame,
      // then a comment that goes on.
      const std::string part = screen(1, 1) + frame(0, 0, 1, 1, "2") + "!\xfe\x28" + times(40, "x");
      if (::write(writer, part.data(), part.size()) != static_cast<ssize_t>(part.size())) return;
      if (appears(out + "/f-0001.png")) ::kill(pid, c.number);
    };
    const run_result got = run_pixlor({"--frames=" + out, first, fifo, last}, "", options);
    ::close(writer);
    EXPECT_EQ(got.status, 128 + c.number) << c.name;
    std::string lines = first + ": ok: 1 of 1 images written as a-NNNN.png\n";
    lines += fifo + ": stopped by " + c.name + ": 1 images written as f-NNNN.png\n";
    EXPECT_EQ(got.out, lines) << c.name;
    EXPECT_EQ(names_in(out), (std::vector<std::string>{"a-0001.png", "f-0001.png", "index.html"}))
        << c.name;
    EXPECT_EQ(as_letters(read_png(out + "/f-0001.png")), "B") << c.name;
    const std::string page = file_text(out + "/index.html");
    const std::string note = "stopped by "s + c.name + " here";
    EXPECT_NE(page.find(note), std::string::npos) << c.name;
    EXPECT_TRUE(page.ends_with("</html>\n")) << c.name;
  }
}

// A signal while a file's pictures are written ends the run after the
// picture in hand: those written are whole, and the line counts them.
TEST(FramesRun, ASignalBetweenPicturesEndsTheRunThere) {
  constexpr std::size_t frames = 40;
  scratch_dir dir;
  // Pictures of a 2000 x 2000 canvas take a while each.
  const std::string input =
      dir.file("in.gif", screen(2000, 2000) + times(frames, frame(0, 0, 1, 1, "1")) + ";");
  const std::string out = dir.path + "/out";
  run_options options;
  options.time_limit = std::chrono::seconds(60);
  options.while_running = [&](pid_t pid) {
    if (appears(out + "/in-0001.png")) ::kill(pid, SIGTERM);
  };
  const run_result got = run_pixlor({"--frames=" + out, input}, "", options);
  EXPECT_EQ(got.status, 128 + SIGTERM);
  const std::vector<std::string> names = names_in(out);
  ASSERT_GE(names.size(), 2U);
  const std::size_t pictures = names.size() - 1;
  EXPECT_LT(pictures, frames);
  EXPECT_EQ(got.out, input + ": stopped by SIGTERM: " + std::to_string(pictures) +
                         " images written as in-NNNN.png\n");
  for (const std::string& name : names) {
    const std::string bytes = file_text((std::filesystem::path(out) / name).string());
    EXPECT_TRUE(name == "index.html"
                    ? bytes.ends_with("</html>\n")
                    : name.ends_with(".png") && bytes.ends_with("IEND\xae\x42\x60\x82"))
        << name;
  }
}

// The copy that disposal 3 keeps of a frame's area counts with the canvas
// in --max-pixels: from the frame whose copy would pass it, no frame is
// written, as for a canvas over the limit; disposal 2 keeps none.
struct copy_case {
  const char* name;
  std::string gif;
  const char* max_pixels;
  std::string line;   // after "NAME: "
  std::string error;  // after "pixlor: NAME: "
  int status;
};

const copy_case copy_cases[] = {
    {"canvas_and_copy_at_the_limit",
     screen(2, 2) + control(3) + frame(0, 0, 2, 2, "0000") + control(3) + frame(0, 0, 1, 1, "1") +
         ";",
     "8", "ok: 2 of 2 images written as in-NNNN.png", "", 0},
    {"first_copy_past_it",
     screen(2, 2) + control(3) + frame(0, 0, 2, 2, "0000") + control(3) + frame(0, 0, 1, 1, "1") +
         ";",
     "7",
     "rejected: 0 of 2 images written as in-NNNN.png (the canvas and a copy for disposal 3 "
     "are over the limit of --max-pixels)",
     "image 1's disposal would keep a copy of 4 pixels, over the limit of 7 (--max-pixels) with "
     "the canvas: no more frames written",
     1},
    {"a_later_copy_past_it",
     screen(2, 2) + control(3) + frame(0, 0, 1, 1, "0") + control(3) + frame(0, 0, 2, 2, "1111") +
         ";",
     "6",
     "rejected: 1 of 2 images written as in-NNNN.png (the canvas and a copy for disposal 3 "
     "are over the limit of --max-pixels)",
     "image 2's disposal would keep a copy of 4 pixels, over the limit of 6 (--max-pixels) with "
     "the canvas: no more frames written",
     1},
    {"no_copy_for_disposal_2", screen(2, 2) + control(2) + frame(0, 0, 2, 2, "0000") + ";", "4",
     "ok: 1 of 1 images written as in-NNNN.png", "", 0},
};

TEST(FramesRun, CountsTheCopyOfDisposal3InTheLimit) {
  for (const copy_case& c : copy_cases) {
    scratch_dir dir;
    const std::string input = dir.file("in.gif", c.gif);
    const run_result got =
        run_pixlor({"--frames=" + dir.path + "/out", "--max-pixels="s + c.max_pixels, input});
    EXPECT_EQ(got.out, input + ": " + c.line + "\n") << c.name;
    EXPECT_EQ(got.err, c.error.empty() ? "" : "pixlor: " + input + ": " + c.error + "\n") << c.name;
    EXPECT_EQ(got.status, c.status) << c.name;
  }
}

// Memory that cannot be had (here: past the address space the process may
// take) ends the file's frames with a message and status 5, not the
// program: the next file is written.
TEST(FramesRun, MemoryShortEndsTheFileNotTheRun) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit";
#endif
  scratch_dir dir;
  const std::string big = dir.file("big.gif", screen(20000, 20000) + frame(0, 0, 1, 1, "1") + ";");
  const std::string small = dir.file("small.gif", screen(1, 1) + frame(0, 0, 1, 1, "2") + ";");
  const std::string out = dir.path + "/out";
  run_options limited;
  limited.limits = {{RLIMIT_AS, rlim_t{1} << 30}};
  const run_result got =
      run_pixlor({"--frames=" + out, "--max-pixels=400000000", big, small}, "", limited);
  EXPECT_EQ(got.out, big + ": out of memory: 0 images written as big-NNNN.png\n" + small +
                         ": ok: 1 of 1 images written as small-NNNN.png\n");
  EXPECT_EQ(got.err, "pixlor: " + big + ": out of memory: no more frames written\n");
  EXPECT_EQ(got.status, 5);
  EXPECT_EQ(as_letters(read_png(out + "/small-0001.png")), "B");
  EXPECT_TRUE(file_text(out + "/index.html").ends_with("</html>\n"));
}

// --max-bytes bounds the bytes of a file's pictures too: the picture that
// would pass it is not written, and it is over-limit at its image.
TEST(FramesRun, BoundsTheBytesOfTheFilesPictures) {
  // Pictures of a 200 x 200 canvas, each larger than the whole file.
  const std::string one = frame(0, 0, 1, 1, "1");
  const std::string gif = screen(200, 200) + one + one + one + ";";
  scratch_dir dir;
  const std::string input = dir.file("in.gif", gif);
  const std::string out = dir.path + "/out";
  ASSERT_EQ(run_pixlor({"--frames=" + out, input}).status, 0);
  std::uintmax_t pictures = 0;
  for (const char* name : {"/in-0001.png", "/in-0002.png", "/in-0003.png"})
    pictures += std::filesystem::file_size(out + name);
  ASSERT_GT(pictures / 3, gif.size());

  const run_result whole =
      run_pixlor({"--frames=" + out, "--max-bytes=" + std::to_string(pictures), input});
  EXPECT_EQ(whole.out, input + ": ok: 3 of 3 images written as in-NNNN.png\n");
  EXPECT_EQ(whole.status, 0);

  std::filesystem::remove_all(out);
  const std::string limit = std::to_string(pictures - 1);
  const run_result cut = run_pixlor({"--frames=" + out, "--max-bytes=" + limit, input});
  const std::string third = std::to_string(screen(200, 200).size() + 2 * one.size());
  EXPECT_EQ(cut.out, input + ": flagged: 2 images written as in-NNNN.png (over-limit at offset " +
                         third + ": the rest not read)\n");
  EXPECT_EQ(cut.err, "");
  EXPECT_EQ(cut.status, 4);
  EXPECT_FALSE(std::filesystem::exists(out + "/in-0003.png"));
  const std::string page = file_text(out + "/index.html");
  EXPECT_NE(page.find("image 3's picture would take the file's pictures past the limit of "),
            std::string::npos)
      << page;
}

// On one stream, as on a terminal, what went wrong with a file comes after
// the lines of the files before it and before its own line.
TEST(FramesRun, TellsWhatWentWrongBetweenTheLines) {
  scratch_dir dir;
  const std::string small = dir.file("small.gif", screen(1, 1) + frame(0, 0, 1, 1, "2") + ";");
  const std::string big = dir.file("big.gif", grown);
  const std::string out = dir.path + "/out";
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string blocked;  // a directory where a picture would go
    std::string error;
  } cases[] = {
      {"canvas refused",
       {"--max-pixels=35", "--frames=" + out, small, big},
       "",
       "pixlor: " + big +
           ": the canvas is 6×6, 36 pixels, over the limit of 35 (--max-pixels): no frames "
           "written\n"},
      {"picture not written",
       {"--frames=" + out, small, big},
       "/big-0001.png",
       "pixlor: cannot write " + out + "/big-0001.png: Is a directory\n"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(out);
    if (!c.blocked.empty()) std::filesystem::create_directories(out + c.blocked);
    run_options shared;
    shared.target = stdout_target::shared;
    const run_result got = run_pixlor(c.args, "", shared);
    const std::string before = small + ": ok: 1 of 1 images written as small-NNNN.png\n" + c.error;
    EXPECT_TRUE(got.out.starts_with(before)) << c.what << ":\n" << got.out;
    EXPECT_TRUE(got.out.substr(before.size()).starts_with(big + ": ")) << c.what << ":\n"
                                                                       << got.out;
  }
}

// The line of a file: its verdict, the frames written of the images it
// holds, the damage maps, and where browsers stop reading it.
struct line_case {
  const char* name;
  std::string gif;
  std::string line;  // after "NAME: "
  int status;
};

const line_case line_cases[] = {
    {"stray_data", screen(2, 1) + frame(0, 0, 2, 1, "00") + "\x55" + frame(0, 0, 2, 1, "11") + ";",
     "flagged: 1 of 2 images written as in-NNNN.png (browsers stop at the stray data at offset "
     "40)",
     4},
    // Browsers stop at the first, which the line tells.
    {"two_places_to_stop",
     screen(2, 1) + frame(0, 0, 2, 1, "00") + "\x07\x07" + "!\xf9\x05\x00\x0a\x00\x00\x00\x00"s +
         frame(0, 0, 2, 1, "11") + ";",
     "flagged: 1 of 2 images written as in-NNNN.png (browsers stop at the stray data at offset "
     "40)",
     4},
    {"damage_maps_counted",
     screen(8, 8) + frame(0, 0, 8, 8, interlaced_rows, 0x40, 24) + frame(0, 0, 1, 1, "1") + ";",
     "flagged: 2 of 2 images written as in-NNNN.png, 1 with a damage map", 4},
    // An image whose descriptor ends the file is counted as browsers count
    // it, among the images and among the frames written.
    {"descriptor_ends_the_file",
     screen(4, 4) + frame(0, 0, 4, 4, times(16, "1")) + ",\0\0\0\0\x04\0\x04\0\0"s,
     "truncated: 2 of 2 images written as in-NNNN.png, 1 with a damage map", 3},
};

TEST(FramesRun, TellsTheFramesWrittenAndWhereBrowsersStop) {
  for (const line_case& c : line_cases) {
    scratch_dir dir;
    const std::string input = dir.file("in.gif", c.gif);
    const run_result got = run_pixlor({"--frames=" + dir.path + "/out", input});
    EXPECT_EQ(got.out, input + ": " + c.line + "\n") << c.name;
    EXPECT_EQ(got.err, "") << c.name;
    EXPECT_EQ(got.status, c.status) << c.name;
  }
}

// The page shows every picture written, by a link relative to itself, each
// frame's delay, and the findings with their offsets; it loads nothing.
TEST(FramesRun, ThePageShowsEveryFrameAndItsFindings) {
  scratch_dir dir;
  const std::string cut = screen(2, 1) + control(0) + frame(0, 0, 2, 1, "00") + control(2, 3) +
                          frame(0, 0, 2, 1, "11", 0, 1) + ";";
  const std::string input = dir.file("a <b>&.gif", cut);
  const std::string out = dir.path + "/out";
  const run_result got = run_pixlor({"--frames=" + out, input});
  EXPECT_EQ(got.status, 4);
  const std::string page = file_text(out + "/index.html");
  const char* const short_data =
      "offset 56: error: image 2's data run out: viewers show 1 of 2 pixels (0 of 1 row whole) "
      "[lzw-short]";
  const char* const caption =
      "frame 2 at offset 56: 0,0 2&times;1, delay 0.10 s, disposal 2 (background), transparent 3, "
      "1 of 2 pixels; right: the damage map, pixels never reached in magenta\n";
  // A canvas of 2 x 1 is drawn 64 times larger, its pixels kept square.
  const char* const drawn_larger =
      "<img src=\"a%20%3Cb%3E%26-0002-damage.png\" width=\"128\" "
      "height=\"64\"";
  for (const char* text :
       {"<img src=\"a%20%3Cb%3E%26-0001.png\"", "<img src=\"a%20%3Cb%3E%26-0002.png\"",
        "<img src=\"a%20%3Cb%3E%26-0002-damage.png\"", "a &lt;b&gt;&amp;.gif</h2>", caption,
        short_data, drawn_larger,
        // The file's line, with where browsers stop, is shown under its name.
        "section>h2{order:-2}section>p.line{order:-1", "</div>\n<p class=\"line\">"}) {
    EXPECT_NE(page.find(text), std::string::npos) << text << " in:\n" << page;
  }
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("http"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(out + "/a <b>&-0002-damage.png"));
}

// The page's caption of each frame: its delay as browsers play it, its
// transparent index, the pixels its data reached of its own.
TEST(FramesRun, ThePageCaptionsEachFrame) {
  const struct {
    const char* name;
    std::string gif;
    std::vector<std::string> texts;
  } cases[] = {
      {"a_delay_of_1_plays_100_ms_and_index_0_is_transparent",
       screen(2, 2) + control(1, 0, 1) + frame(0, 0, 2, 2, "0123") + control(1, -1, 1) +
           frame(0, 0, 2, 2, "3333") + ";",
       {"2&times;2, delay 0.01 s (plays 0.10 s), disposal 1 (keep), transparent 0, 4 of 4 "
        "pixels\n",
        "2&times;2, delay 0.01 s (plays 0.10 s), disposal 1 (keep), 4 of 4 pixels\n"}},
      {"no_graphic_control_no_delay",
       screen(1, 1) + frame(0, 0, 1, 1, "1") + ";",
       {"1&times;1, no delay (plays 0.10 s), disposal 0 (none), 1 of 1 pixels\n"}},
      // Past 128 pixels a side the picture is drawn at its size (and the
      // page's styles fit it to the window).
      {"a_wide_canvas_is_drawn_at_its_size",
       screen(200, 1) + frame(0, 0, 200, 1, times(200, "0")) + ";",
       {"-0001.png\" width=\"200\" height=\"1\"", "max-width:calc(100vw - 6em)"}},
      // A frame cut short half off the canvas: of its 3 pixels never
      // reached, 2 lie past the right edge; a frame wholly on it has none.
      {"pixels_never_reached_off_the_canvas_are_told",
       screen(2, 2) + frame(0, 0, 2, 2, "0000") + frame(1, 0, 2, 2, "1111", 0, 1) +
           frame(0, 0, 2, 2, "2222", 0, 1) + ";",
       {"1 of 4 pixels; right: the damage map, pixels never reached in magenta, and 2 never "
        "reached off the canvas, which no map shows\n",
        "0,0 2&times;2, no delay (plays 0.10 s), disposal 0 (none), 1 of 4 pixels; right: the "
        "damage map, pixels never reached in magenta\n"}},
      // The data hold 16 pixels for a frame of 8: 8 are its own.
      {"pixels_past_the_frame_are_not_its_own",
       screen(4, 4) + frame(0, 0, 4, 2, times(16, "0")) + ";",
       {"4&times;2, no delay (plays 0.10 s), disposal 0 (none), 8 of 8 pixels\n",
        "image 1's data decode to 16 pixels, 8 more than its 4\u00d72; viewers drop the rest "
        "[lzw-extra]"}},
  };
  for (const auto& c : cases) {
    scratch_dir dir;
    const std::string input = dir.file("in.gif", c.gif);
    const run_result got = run_pixlor({"--frames=" + dir.path + "/out", input});
    EXPECT_EQ(got.err, "") << c.name;
    const std::string page = file_text(dir.path + "/out/index.html");
    for (const std::string& text : c.texts) {
      EXPECT_NE(page.find(text), std::string::npos) << c.name << ": " << text << " in:\n" << page;
    }
  }
}

// The figure of the picture `name` on the page.
std::string figure(const std::string& page, const std::string& name) {
  const std::size_t start = page.find("<figure id=\"" + name + "\">");
  if (start == std::string::npos) return "";
  return page.substr(start, page.find("</figure>", start) - start);
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// Each frame lists at most 20 of the findings told after it, then how many
// more; the next frame's count starts afresh.
TEST(FramesRun, ThePageListsTwentyFindingsAFrame) {
  scratch_dir dir;
  const std::string input =
      dir.file("many.gif", screen(2, 2) + frame(0, 0, 2, 2, "1111") + times(26, control(0, -1, 5)) +
                               frame(0, 0, 2, 2, "2222") + times(4, control(0, -1, 5)) +
                               frame(0, 0, 2, 2, "3333") + ";");
  const run_result got = run_pixlor({"--frames=" + dir.path + "/out", input});
  EXPECT_EQ(got.status, 0);
  const std::string page = file_text(dir.path + "/out/index.html");
  const std::string second = figure(page, "many-0002.png");
  EXPECT_EQ(count_of(second, "<li class=\"warning\">"), 20U) << second;
  EXPECT_EQ(count_of(second, "<li>5 more findings not shown</li>"), 1U) << second;
  const std::string third = figure(page, "many-0003.png");
  EXPECT_EQ(count_of(third, "<li class=\"warning\">"), 3U) << third;
  EXPECT_EQ(count_of(third, "more findings not shown"), 0U) << third;
}

// A directory of its own for many files, removed with them: in memory
// where the machine has a tmpfs, since 200,000 files on a disk take seconds
// more to write and to remove.
struct many_files_dir {
  std::string path;
  many_files_dir() {
    std::string name = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    name += "/pixlore-frames-XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = name;
  }
  ~many_files_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  many_files_dir(const many_files_dir&) = delete;
  many_files_dir& operator=(const many_files_dir&) = delete;
};

// Past --max-frames (10,000 unless given; 0: none) nothing is read: no
// frame of the image past the limit, and the line tells where the rest
// was left unread.
struct limit_case {
  const char* name;
  std::vector<std::string> options;
  std::size_t frames;
  std::string line;  // after "NAME: "
  int status;
};

// `count` frames of one pixel, in a file; a frame's bytes.
const std::string tiny_frame = frame(0, 0, 1, 1, "1");
std::string tiny_frames(std::size_t count) { return screen(1, 1) + times(count, tiny_frame) + ";"; }
std::string offset_of_frame(std::size_t number) {
  return std::to_string(screen(1, 1).size() + (number - 1) * tiny_frame.size());
}

const limit_case limit_cases[] = {
    {"past_max_frames",
     {"--max-frames=2"},
     3,
     "flagged: 2 images written as in-NNNN.png (over-limit at offset " + offset_of_frame(3) +
         ": the rest not read)",
     4},
    {"at_max_frames", {"--max-frames=3"}, 3, "ok: 3 of 3 images written as in-NNNN.png", 0},
    {"past_the_default",
     {},
     10001,
     "flagged: 10000 images written as in-NNNN.png (over-limit at offset " +
         offset_of_frame(10001) + ": the rest not read)",
     4},
    {"no_limit", {"--max-frames=0"}, 10001, "ok: 10001 of 10001 images written as in-NNNN.png", 0},
};

TEST(FramesRun, StopsAtTheLimitsOfFramesAndBytes) {
  for (const limit_case& c : limit_cases) {
    const many_files_dir dir;
    const std::string input = dir.path + "/in.gif";
    std::ofstream(input, std::ios::binary) << tiny_frames(c.frames);
    std::vector<std::string> args = c.options;
    args.insert(args.begin(), "--frames=" + dir.path + "/out");
    args.push_back(input);
    const run_result got = run_pixlor(args);
    EXPECT_EQ(got.out, input + ": " + c.line + "\n") << c.name;
    EXPECT_EQ(got.err, "") << c.name;
    EXPECT_EQ(got.status, c.status) << c.name;
  }
}

// One tiny frame after another: the program holds the canvas and one row,
// never the file, the frames or their findings.
TEST(FramesRun, MemoryStaysFlatOver200000Frames) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory says nothing about the program's";
#endif
  const std::string one = control(0) + frame(0, 0, 1, 1, "1");
  const auto measured = [&](std::size_t frames) {
    std::string gif = screen(1, 1);
    gif.reserve(gif.size() + one.size() * frames + 1);
    for (std::size_t i = 0; i < frames; ++i) gif += one;
    const many_files_dir dir;
    std::ofstream(dir.path + "/many.gif", std::ios::binary) << gif << ';';
    run_options options;
    options.measure_memory = true;
    // --max-frames=0: no bound on the frames of a file.
    const run_result got = run_pixlor(
        {"--frames=" + dir.path + "/out", "--max-frames=0", dir.path + "/many.gif"}, "", options);
    EXPECT_EQ(got.status, 0);
    EXPECT_TRUE(std::filesystem::exists(dir.path + "/out/many-" + std::to_string(frames) + ".png"));
    return got.max_rss_kb;
  };
  const long few = measured(2000);
  const long many = measured(200000);
  EXPECT_LT(many - few, 1024) << few << " KB for 2,000 frames, " << many << " for 200,000";
}

}  // namespace
