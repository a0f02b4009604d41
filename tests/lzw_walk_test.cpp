#include "lib/walk/lzw_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gif_bytes.h"
#include "lib/walk/lzw_joiner.h"
#include "lzw_data.h"

#ifdef PIXLORE_HAVE_GIFLIB
#include "giflib_memory.h"
#endif

namespace {

using bench::packed_codes;
using pixlore::lzw_counts;

struct expected_counts {
  std::uint64_t pixels;
  std::int16_t max_index;
  bool end_code_seen;
  std::int64_t bad_code_offset;  // in the data, from 0; -1 for none
  std::uint64_t bytes_after_end;
};

void expect_counts(const lzw_counts& got, const expected_counts& want) {
  EXPECT_EQ(got.pixels, want.pixels);
  EXPECT_EQ(got.max_index, want.max_index);
  EXPECT_EQ(got.end_code_seen, want.end_code_seen);
  EXPECT_EQ(got.bad_code_offset, want.bad_code_offset);
  EXPECT_EQ(got.bytes_after_end, want.bytes_after_end);
}

const std::uint8_t* bytes_of(const std::string& data) {
  return reinterpret_cast<const std::uint8_t*>(data.data());
}

// The data in pieces of the given sizes (the last one takes the rest), laid
// out as sub-blocks are: a length byte before each piece, the first at
// `base`. Each piece goes to the walk at once, or, given a joiner, through
// it. Returns the file offset of every data byte, and one past the end.
std::vector<std::int64_t> feed_in_pieces(pixlore::lzw_walk& walk, const std::string& data,
                                         const std::vector<std::size_t>& pieces, std::int64_t base,
                                         pixlore::lzw_joiner* joiner = nullptr) {
  std::vector<std::int64_t> offsets;
  std::size_t at = 0;
  std::int64_t offset = base;
  for (std::size_t i = 0; at < data.size() || i == 0; ++i) {
    const std::size_t size =
        i < pieces.size() ? std::min(pieces[i], data.size() - at) : data.size() - at;
    ++offset;  // the length byte
    if (joiner != nullptr)
      joiner->add(walk, bytes_of(data) + at, size, offset);
    else
      lzw_feed(walk, bytes_of(data) + at, size, offset);
    for (std::size_t k = 0; k < size; ++k) offsets.push_back(offset + static_cast<std::int64_t>(k));
    offset += static_cast<std::int64_t>(size);
    at += size;
  }
  if (joiner != nullptr) joiner->feed(walk);
  offsets.push_back(offset);
  return offsets;
}

lzw_counts walk_whole(const std::string& data, int min_code_size) {
  auto walk = std::make_unique<pixlore::lzw_walk>();
  lzw_start(*walk, static_cast<std::uint8_t>(min_code_size));
  lzw_feed(*walk, bytes_of(data), data.size(), 0);
  return lzw_result(*walk);
}

// Streams written code by code. With a minimum code size of 2 the clear
// code is 4, the end code 5 and the first free entry 6; after a clear, codes
// are 3 bits wide until the third code has added entry 7.
struct hand_made_case {
  const char* name;
  int min_code_size;
  std::string data;
  expected_counts counts;
};

void PrintTo(const hand_made_case& c, std::ostream* os) { *os << c.name; }

const hand_made_case hand_made_cases[] = {
    {"no_clear_at_start", 2, packed_codes({{1, 3}, {2, 3}, {5, 3}}), {2, 2, true, -1, 0}},
    // 6 and 7 are each the entry being made: "1 1", then "1 1 1"; adding 7
    // widens the codes, and the end code comes at 4 bits.
    {"code_equal_to_next_entry",
     2,
     packed_codes({{4, 3}, {1, 3}, {6, 3}, {7, 3}, {5, 4}}),
     {6, 1, true, -1, 0}},
    {"clear_as_last_code",
     2,
     packed_codes({{4, 3}, {1, 3}, {2, 3}, {4, 3}, {5, 3}}),
     {2, 2, true, -1, 0}},
    {"clear_after_clear", 2, packed_codes({{4, 3}, {4, 3}, {3, 3}, {5, 3}}), {1, 3, true, -1, 0}},
    // The clear code came where entry 7 was being made: 7 is unknown after it.
    {"clear_drops_the_entry_being_made",
     2,
     packed_codes({{4, 3}, {1, 3}, {2, 3}, {4, 3}, {7, 3}, {5, 3}}),
     {2, 2, false, 1, 0}},
    // After 1, 2, 0 the next entry is 8; code 9 (bits 12 to 15) is unknown,
    // and nothing after it counts.
    {"code_one_beyond_next",
     2,
     packed_codes({{4, 3}, {1, 3}, {2, 3}, {0, 3}, {9, 4}, {1, 4}, {5, 4}}),
     {3, 2, false, 1, 0}},
    {"next_entry_after_clear", 2, packed_codes({{4, 3}, {6, 3}, {5, 3}}), {0, -1, false, 0, 0}},
    {"next_entry_after_a_first_literal",
     2,
     packed_codes({{1, 3}, {6, 3}, {5, 3}}),
     {3, 1, true, -1, 0}},
    // After 10 and 20 the next entry is 259; 300 begins at bit 27.
    {"bad_code_at_nine_bits",
     8,
     packed_codes({{256, 9}, {10, 9}, {20, 9}, {300, 9}, {257, 9}}),
     {2, 20, false, 3, 0}},
    // 9 bits: the end code ends in the second byte; its other bits are padding.
    {"data_after_end", 2, packed_codes({{4, 3}, {1, 3}, {5, 3}}) + "\x07\xFF", {1, 1, true, -1, 2}},
    {"end_code_ends_a_byte", 3, packed_codes({{1, 4}, {9, 4}}) + "\x01", {1, 1, true, -1, 1}},
    // Two whole bytes: padding would be read as codes.
    {"no_end_code", 3, packed_codes({{8, 4}, {1, 4}, {2, 4}, {3, 4}}), {3, 3, false, -1, 0}},
    {"end_code_only", 2, packed_codes({{5, 3}}), {0, -1, true, -1, 0}},
    {"no_data", 2, "", {0, -1, false, -1, 0}},
    {"largest_literal_of_eight_bits",
     8,
     packed_codes({{256, 9}, {255, 9}, {257, 9}}),
     {1, 255, true, -1, 0}},
    // The lowest of the eight literals below the clear code that are looked
    // at together.
    {"largest_literal_at_the_bottom_of_the_top_eight",
     4,
     packed_codes({{16, 5}, {8, 5}, {17, 5}}),
     {1, 8, true, -1, 0}},
    // Sizes 0 and 1 as browsers read them: the first code after a clear one
    // bit wider than the literals, then one bit more whenever the next free
    // entry reaches 2^width.
    {"size_0_starts_at_one_bit",
     0,
     packed_codes({{0, 1}, {0, 2}, {3, 3}, {2, 3}}),
     {4, 0, true, -1, 0}},
    {"size_0_clear_goes_back_to_one_bit",
     0,
     packed_codes({{0, 1}, {1, 2}, {0, 1}, {0, 2}, {2, 3}}),
     {3, 0, true, -1, 0}},
    {"size_1_widens_after_its_first_code",
     1,
     packed_codes({{1, 2}, {0, 3}, {4, 3}, {3, 3}}),
     {4, 1, true, -1, 0}},
    {"size_1_bad_code_beyond_the_first_entry",
     1,
     packed_codes({{1, 2}, {6, 3}}),
     {1, 1, false, 0, 0}},
};

class HandMadeStream : public testing::TestWithParam<hand_made_case> {};

TEST_P(HandMadeStream, CountsWhatTheCodesSay) {
  const hand_made_case& c = GetParam();
  expect_counts(walk_whole(c.data, c.min_code_size), c.counts);
}

INSTANTIATE_TEST_SUITE_P(Lzw, HandMadeStream, testing::ValuesIn(hand_made_cases),
                         [](const testing::TestParamInfo<hand_made_case>& param_info) {
                           return std::string(param_info.param.name);
                         });

// The largest index among the image's own pixels, wherever the last of them
// falls: runs of 0 (strings of hundreds of pixels, read four codes at a
// time) with one 3 among them and clears between, fed whole, as sub-blocks
// are, or a byte at a time.
TEST(LzwWalk, LargestOwnIndexEndsAtTheImagesLastPixel) {
  constexpr std::size_t three_at = 150000;
  std::vector<std::uint8_t> pixels(200000, 0);
  pixels[three_at] = 3;
  const std::string data = bench::lzw_encode(pixels, 2, {.clear_at = 512});
  for (const std::size_t piece : {data.size(), std::size_t{255}, std::size_t{1}}) {
    for (const std::uint64_t own :
         {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{three_at}, std::uint64_t{three_at + 1},
          std::uint64_t{three_at + 2}, std::uint64_t{200000}}) {
      SCOPED_TRACE(testing::Message() << own << " own pixels, fed " << piece << " at a time");
      auto walk = std::make_unique<pixlore::lzw_walk>();
      lzw_start(*walk, 2, own);
      feed_in_pieces(*walk, data, std::vector<std::size_t>(data.size() / piece + 1, piece), 0);
      const lzw_counts& counts = lzw_result(*walk);
      EXPECT_EQ(counts.own_max_index, own == 0 ? -1 : own > three_at ? 3 : 0);
      EXPECT_EQ(counts.max_index, 3);
      EXPECT_EQ(counts.pixels, pixels.size());
    }
  }
}

// The last own pixel decoded by the first code of a group of four, the
// group the last one before the end code: the group's other codes are not
// the image's, however the data are split.
TEST(LzwWalk, LargestOwnIndexLeavesOutTheRestOfTheLastOwnPixelsGroup) {
  const std::string data =
      packed_codes({{11, 9}, {0, 9}, {128, 9}, {155, 9}, {257, 9}}) + std::string(4, '\0');
  for (const std::size_t piece : {data.size(), std::size_t{3}, std::size_t{1}}) {
    for (const auto& [own, largest] : {std::pair<std::uint64_t, int>{1, 11}, {2, 11}, {3, 128}}) {
      SCOPED_TRACE(testing::Message() << own << " own pixels, fed " << piece << " at a time");
      auto walk = std::make_unique<pixlore::lzw_walk>();
      lzw_start(*walk, 8, own);
      feed_in_pieces(*walk, data, std::vector<std::size_t>(data.size() / piece + 1, piece), 0);
      EXPECT_EQ(lzw_result(*walk).own_max_index, largest);
      EXPECT_EQ(lzw_result(*walk).max_index, 155);
    }
  }
}

// Images put through the encoder: widths from 3 or 9 bits up to 12, tables
// that fill and clear, or stay full until a late clear.
struct encoded_case {
  const char* name;
  int min_code_size;
  int colour_bits;
  std::size_t mean_run;
  std::size_t pixel_count;
  std::uint32_t clear_at;
  std::size_t clear_after;  // pixels; 0: no clear asked for
};

void PrintTo(const encoded_case& c, std::ostream* os) { *os << c.name; }

const encoded_case encoded_cases[] = {
    {"noise_256_colours", 8, 8, 1, 12000, 4096, 0},
    {"runs_of_2_colours", 2, 1, 6, 60000, 4096, 0},
    {"noise_4_colours", 2, 2, 1, 20000, 4096, 0},
    {"noise_32_colours_size_5", 5, 5, 1, 10000, 4096, 0},
    {"noise_3_colours_size_8", 8, 2, 1, 10000, 4096, 0},
    // The table fills and stays full for thousands of 12-bit codes.
    {"deferred_clear_8", 8, 8, 1, 15000, 0, 12000},
    {"deferred_clear_2", 2, 2, 2, 60000, 0, 50000},
    {"nine_bits_only", 8, 8, 1, 3000, 512, 0},
};

struct encoded_image {
  std::vector<std::uint8_t> pixels;
  std::string data;
  std::vector<bench::code_mark> marks;
};

encoded_image encode(const encoded_case& c, std::size_t pixel_count) {
  encoded_image image;
  image.pixels = bench::random_pixels(7, c.pixel_count, c.colour_bits, c.mean_run);
  image.pixels.resize(pixel_count);
  bench::lzw_encoder encoder = bench::start_encoder(
      c.min_code_size, {.clear_at = c.clear_at, .clear_first = true, .keep_marks = true});
  const std::size_t split = c.clear_after > 0 ? std::min(c.clear_after, pixel_count) : pixel_count;
  encode_pixels(encoder, std::span(image.pixels).first(split));
  if (c.clear_after > 0) send_clear(encoder);
  encode_pixels(encoder, std::span(image.pixels).subspan(split));
  image.data = finish_encoder(encoder);
  image.marks = std::move(encoder.marks);
  return image;
}

std::int16_t largest(const std::vector<std::uint8_t>& pixels, std::size_t count) {
  const auto last = pixels.begin() + static_cast<std::ptrdiff_t>(count);
  return count == 0 ? std::int16_t{-1} : std::int16_t{*std::max_element(pixels.begin(), last)};
}

class EncodedImage : public testing::TestWithParam<encoded_case> {};

// Fed a byte at a time, the walk counts after each byte the pixels of every
// code complete in the bytes so far, as the encoder recorded them.
TEST_P(EncodedImage, CountsEveryCodeCompleteSoFar) {
  const encoded_case& c = GetParam();
  const encoded_image image = encode(c, c.pixel_count);
  auto walk = std::make_unique<pixlore::lzw_walk>();
  lzw_start(*walk, static_cast<std::uint8_t>(c.min_code_size));
  std::size_t marks_done = 0;
  std::uint64_t pixels_done = 0;
  for (std::size_t k = 0; k < image.data.size(); ++k) {
    lzw_feed(*walk, bytes_of(image.data) + k, 1, static_cast<std::int64_t>(k));
    while (marks_done < image.marks.size() && image.marks[marks_done].end_bit <= 8 * (k + 1)) {
      pixels_done = image.marks[marks_done++].pixels;
    }
    const lzw_counts& counts = lzw_result(*walk);
    ASSERT_EQ(counts.pixels, pixels_done) << "after byte " << k;
    ASSERT_EQ(counts.max_index, largest(image.pixels, pixels_done)) << "after byte " << k;
    ASSERT_EQ(counts.bad_code_offset, -1) << "after byte " << k;
    ASSERT_EQ(counts.end_code_seen, k + 1 == image.data.size()) << "after byte " << k;
  }
  expect_counts(lzw_result(*walk),
                {c.pixel_count, largest(image.pixels, c.pixel_count), true, -1, 0});
}

INSTANTIATE_TEST_SUITE_P(Lzw, EncodedImage, testing::ValuesIn(encoded_cases),
                         [](const testing::TestParamInfo<encoded_case>& param_info) {
                           return std::string(param_info.param.name);
                         });

// The cases whose codes widen: all but the one whose table clears first.
std::vector<encoded_case> widening_cases() {
  std::vector<encoded_case> cases;
  for (const encoded_case& c : encoded_cases) {
    if (c.clear_at != 512) cases.push_back(c);
  }
  return cases;
}

class WideningImage : public testing::TestWithParam<encoded_case> {};

// The image cut where the code width changes (seen in the encoder's marks),
// and a code before and after, so that the end code comes at each side.
TEST_P(WideningImage, EndsAtEveryWidthChange) {
  const encoded_case& c = GetParam();
  const encoded_image full = encode(c, c.pixel_count);
  int changes = 0;
  for (std::size_t m = 2; m < full.marks.size(); ++m) {
    const auto width = [&](std::size_t i) {
      return full.marks[i].end_bit - full.marks[i - 1].end_bit;
    };
    if (width(m) == width(m - 1)) continue;
    ++changes;
    for (std::size_t end_after = m - 1; end_after <= m + 1 && end_after < full.marks.size();
         ++end_after) {
      const std::size_t pixel_count = full.marks[end_after].pixels;
      const encoded_image cut = encode(c, pixel_count);
      SCOPED_TRACE(testing::Message() << "ends after " << pixel_count << " pixels");
      expect_counts(walk_whole(cut.data, c.min_code_size),
                    {pixel_count, largest(cut.pixels, pixel_count), true, -1, 0});
    }
  }
  EXPECT_GT(changes, 0);
}

INSTANTIATE_TEST_SUITE_P(Lzw, WideningImage, testing::ValuesIn(widening_cases()),
                         [](const testing::TestParamInfo<encoded_case>& param_info) {
                           return std::string(param_info.param.name);
                         });

// Streams whose results must not depend on how they are split: valid ones,
// one with data after its end, and damaged ones (bits flipped), which end in
// a bad code somewhere or decode to something else.
std::vector<std::pair<int, std::string>> streams_to_split() {
  std::vector<std::pair<int, std::string>> streams;
  for (const hand_made_case& c : hand_made_cases) streams.emplace_back(c.min_code_size, c.data);
  for (const encoded_case& c : encoded_cases) {
    std::string data = encode(c, std::min<std::size_t>(c.pixel_count, 8000)).data;
    streams.emplace_back(c.min_code_size, data + "after");
    for (std::size_t at = 5; at < data.size(); at += data.size() / 7) {
      std::string damaged = data;
      damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
      streams.emplace_back(c.min_code_size, damaged);
    }
  }
  return streams;
}

TEST(LzwSplit, SameCountsWholeByteByByteAndInRandomPieces) {
  std::uint64_t random_state = 12345;
  for (const auto& [min_code_size, data] : streams_to_split()) {
    auto walk = std::make_unique<pixlore::lzw_walk>();
    lzw_start(*walk, static_cast<std::uint8_t>(min_code_size));
    feed_in_pieces(*walk, data, {}, 99);
    const lzw_counts whole = lzw_result(*walk);

    std::vector<std::vector<std::size_t>> splits = {std::vector<std::size_t>(data.size(), 1)};
    for (int s = 0; s < 4; ++s) {
      std::vector<std::size_t> pieces;
      for (std::size_t total = 0; total < data.size();) {
        pieces.push_back(bench::next_random(random_state) % (s == 0 ? 4 : 300));
        total += pieces.back();
      }
      splits.push_back(pieces);
    }
    // A piece too large to be held, which goes to the walk at once.
    splits.push_back({pixlore::lzw_joiner::capacity + 1, 7});
    // Each split fed piece by piece, and joined: many pieces to a feed.
    auto joiner = std::make_unique<pixlore::lzw_joiner>();
    for (const auto& pieces : splits) {
      for (pixlore::lzw_joiner* joining :
           {static_cast<pixlore::lzw_joiner*>(nullptr), joiner.get()}) {
        lzw_start(*walk, static_cast<std::uint8_t>(min_code_size));
        const std::vector<std::int64_t> offsets = feed_in_pieces(*walk, data, pieces, 99, joining);
        const lzw_counts& split = lzw_result(*walk);
        SCOPED_TRACE(testing::Message() << "size " << data.size() << ", " << pieces.size()
                                        << " pieces" << (joining != nullptr ? ", joined" : ""));
        EXPECT_EQ(split.pixels, whole.pixels);
        EXPECT_EQ(split.max_index, whole.max_index);
        EXPECT_EQ(split.end_code_seen, whole.end_code_seen);
        EXPECT_EQ(split.bytes_after_end, whole.bytes_after_end);
        // Whole, the data byte at index i is at offset 100 + i.
        EXPECT_EQ(split.bad_code_offset,
                  whole.bad_code_offset < 0
                      ? -1
                      : offsets[static_cast<std::size_t>(whole.bad_code_offset - 100)]);
      }
    }
  }
}

// A walk used for one image and started again for another counts the
// second as a fresh walk would: no entry or literal of the first is left,
// and every literal of the second's code size is there, whatever the
// first's.
TEST(LzwRestart, LeavesNothingOfTheLastImage) {
  const std::string noise = bench::lzw_encode(bench::random_pixels(3, 3000, 8), 8);
  const std::string two_colour_noise = bench::lzw_encode(bench::random_pixels(3, 3000, 2), 2);
  const struct {
    int first_code_size;
    std::string first_image;
    int min_code_size;
    std::string data;
    expected_counts counts;
  } second_images[] = {
      {8, noise, 8, packed_codes({{256, 9}, {1, 9}, {300, 9}}), {1, 1, false, 2, 0}},
      {8, noise, 2, packed_codes({{4, 3}, {7, 3}}), {0, -1, false, 0, 0}},
      // The end code came where entry 7 was being made.
      {2,
       packed_codes({{4, 3}, {1, 3}, {2, 3}, {5, 3}}),
       2,
       packed_codes({{4, 3}, {7, 3}}),
       {0, -1, false, 0, 0}},
      // The largest literal of the first image is no pixel of the second.
      {2,
       packed_codes({{4, 3}, {3, 3}, {5, 3}}),
       2,
       packed_codes({{4, 3}, {0, 3}, {5, 3}}),
       {1, 0, true, -1, 0}},
      // The same at another code size: entry 11, being made when the end
      // code came, is a bad code of the second image.
      {3,
       packed_codes({{8, 4}, {1, 4}, {2, 4}, {9, 4}}),
       2,
       packed_codes({{4, 3}, {0, 3}, {0, 3}, {0, 3}, {11, 4}}),
       {3, 0, false, 1, 0}},
      // A literal of the second's size beyond the first's literals.
      {2, two_colour_noise, 8, packed_codes({{256, 9}, {200, 9}, {257, 9}}), {1, 200, true, -1, 0}},
  };
  auto walk = std::make_unique<pixlore::lzw_walk>();
  for (const auto& second : second_images) {
    lzw_start(*walk, static_cast<std::uint8_t>(second.first_code_size));
    lzw_feed(*walk, bytes_of(second.first_image), second.first_image.size(), 0);
    ASSERT_TRUE(lzw_result(*walk).end_code_seen);
    lzw_start(*walk, static_cast<std::uint8_t>(second.min_code_size));
    lzw_feed(*walk, bytes_of(second.data), second.data.size(), 0);
    expect_counts(lzw_result(*walk), second.counts);
  }
}

#ifdef PIXLORE_HAVE_GIFLIB

struct giflib_result {
  std::uint64_t pixels = 0;  // delivered before it failed or finished
  bool complete = false;
  int max_index = -1;
  int error = 0;  // why it stopped short
};

giflib_result decode_with_giflib(const std::string& gif) {
  memory_reader reader{gif};
  int error = 0;
  GifFileType* file = DGifOpen(&reader, read_memory, &error);
  giflib_result result;
  if (file == nullptr) return result;
  GifRecordType record;
  if (DGifGetRecordType(file, &record) == GIF_OK && record == IMAGE_DESC_RECORD_TYPE &&
      DGifGetImageDesc(file) == GIF_OK) {
    const auto total = static_cast<std::uint64_t>(file->Image.Width) *
                       static_cast<std::uint64_t>(file->Image.Height);
    GifPixelType pixel = 0;
    // DGifGetPixel takes its pixel by value; a line of one pixel returns it.
    while (result.pixels < total && DGifGetLine(file, &pixel, 1) == GIF_OK) {
      ++result.pixels;
      result.max_index = std::max<int>(result.max_index, pixel);
    }
    result.complete = result.pixels == total;
    if (!result.complete) result.error = file->Error;
  }
  DGifCloseFile(file, &error);
  return result;
}

// giflib delivers the pixels of an image one by one until its data fails
// it. It agrees with the walk on every stream without a bad code: where the
// data or the image ends, with or without an end code (an early end code or
// data run out), data after it or not. Before a bad code it delivers what
// the walk counted; it stops there too at the next entry's code with no
// string before it, but a code beyond the next entry it decodes from
// whatever the table held, and goes on. Code sizes 0 and 1 it reads
// otherwise than browsers, which the walk follows (the hand-made cases and
// the browser fixtures hold those), so they are left out here.
TEST(LzwGiflib, DeliversThePixelsTheWalkCounts) {
  std::vector<std::pair<int, std::string>> streams = streams_to_split();
  for (const encoded_case& c : encoded_cases) {
    const std::string data = encode(c, std::min<std::size_t>(c.pixel_count, 8000)).data;
    for (std::size_t cut = 1; cut < data.size(); cut += 97)
      streams.emplace_back(c.min_code_size, data.substr(0, cut));
  }
  int compared = 0;
  for (const auto& [min_code_size, data] : streams) {
    if (min_code_size < 2) continue;
    const lzw_counts walked = walk_whole(data, min_code_size);
    // An image as large as the walk's count, and one pixel larger.
    for (const std::uint64_t size : {walked.pixels, walked.pixels + 1}) {
      if (size == 0 || size > 0xFFFF) continue;
      const giflib_result decoded = decode_with_giflib(gif_around(data, min_code_size, size));
      SCOPED_TRACE(testing::Message() << "code size " << min_code_size << ", " << data.size()
                                      << " bytes, image of " << size);
      if (walked.bad_code_offset >= 0) {
        EXPECT_GE(decoded.pixels, walked.pixels);
        continue;
      }
      ++compared;
      EXPECT_EQ(decoded.pixels, std::min(walked.pixels, size));
      EXPECT_EQ(decoded.complete, walked.pixels >= size);
      EXPECT_EQ(decoded.max_index, walked.max_index);
      if (!decoded.complete) {
        EXPECT_EQ(decoded.error,
                  walked.end_code_seen ? D_GIF_ERR_EOF_TOO_SOON : D_GIF_ERR_IMAGE_DEFECT);
      }
    }
  }
  EXPECT_GT(compared, 100);
}

#else

TEST(LzwGiflib, DeliversThePixelsTheWalkCounts) {
  GTEST_SKIP() << "giflib (gif_lib.h and libgif) was not found when the tests were configured";
}

#endif

}  // namespace
