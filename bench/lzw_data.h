// LZW data for the benchmarks, the tests and the fuzz seeds: a bit packer,
// a real encoder (variable width, a dictionary, clears when full or when
// asked) and random pixels to feed it.
#ifndef PIXLORE_BENCH_LZW_DATA_H
#define PIXLORE_BENCH_LZW_DATA_H

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace bench {

// splitmix64: fast, and good enough for picture sizes and pixels.
std::uint64_t next_random(std::uint64_t& state);

// Packs codes low bit first, as GIF does.
struct bit_packer {
  std::string bytes;
  std::uint64_t pending = 0;
  int pending_bits = 0;
  std::uint64_t bits_packed = 0;
};

void pack_code(bit_packer& packer, std::uint32_t code, int width);

// Fills the last byte with zero bits.
void pack_padding(bit_packer& packer);

// Codes of the given widths, packed and padded: for streams made by hand.
struct sized_code {
  std::uint32_t code;
  int width;
};
std::string packed_codes(std::initializer_list<sized_code> codes);

struct lzw_options {
  // A clear code goes out when the table reaches this many entries; with 0,
  // a full table is kept (codes go on at 12 bits) until send_clear.
  std::uint32_t clear_at = 4096;
  bool clear_first = true;  // begin with a clear code
  bool keep_marks = false;  // record a code_mark for every code sent
};

// Where a code ends in the data and how many pixels the codes up to it
// (itself included) stand for.
struct code_mark {
  std::uint64_t end_bit;
  std::uint64_t pixels;
};

struct lzw_encoder {
  lzw_options options;
  std::uint32_t clear = 0;
  bit_packer packer;
  // The dictionary as a tree: an entry's first extension and its siblings.
  std::vector<std::uint16_t> first_child;
  std::vector<std::uint16_t> next_sibling;
  std::vector<std::uint8_t> last_pixel;
  std::uint32_t next_entry = 0;
  std::uint32_t decoder_next = 0;   // the next free entry in the decoder's table
  bool decoder_has_string = false;  // the decoder has had a string since the last clear
  std::int32_t string_code = -1;    // the string matched so far, -1 for none
  std::uint64_t pixels_taken = 0;
  std::uint64_t codes_sent = 0;  // clear and end codes included
  std::vector<code_mark> marks;
};

lzw_encoder start_encoder(int min_code_size, lzw_options options = {});
void encode_pixels(lzw_encoder& encoder, std::span<const std::uint8_t> pixels);
// Sends the string matched so far and a clear code.
void send_clear(lzw_encoder& encoder);
// Sends the string matched so far and, unless told not to, the end code;
// returns the data, padded to a whole byte.
std::string finish_encoder(lzw_encoder& encoder, bool end_code = true);

// All of it at once.
std::string lzw_encode(std::span<const std::uint8_t> pixels, int min_code_size,
                       lzw_options options = {});

// `count` pixels of `colour_bits` bits in runs of 1 to 2 * mean_run - 1.
std::vector<std::uint8_t> random_pixels(std::uint64_t seed, std::size_t count, int colour_bits,
                                        std::size_t mean_run = 1);

}  // namespace bench

#endif  // PIXLORE_BENCH_LZW_DATA_H
