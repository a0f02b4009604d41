/*
 * Turns pixels into variable-width LZW codes packed into bytes, and makes random pixels to feed
 * the encoder. A caller starts an encoder, hands it pixels in one or more batches, and finishes it
 * once; the string matched so far stays in the encoder between batches. The encoder's codes go
 * through send_code, which takes their width from a count of the decoder's table, kept apart from
 * the encoder's own dictionary. After the start, a clear code goes with a dictionary reset, or
 * later codes would name entries the decoder has dropped.
 */
#include "lzw_data.h"

#include <algorithm>
#include <bit>

namespace bench {

namespace {

constexpr std::uint32_t table_size = 4096;
constexpr std::uint16_t no_entry = 0;  // no entry below the clear code is ever a child

// With clear at 256 the count restarts at 258, so codes take 9 bits; the first string after a
// clear adds nothing, later ones add one each, and at 512 codes take 10 bits. A full table of 4096
// would give 13, hence the cap.
void send_code(lzw_encoder& encoder, std::uint32_t code) {
  // At the width the decoder will read it with, which follows the decoder's
  // table: that one gets its entry for a string only with the code after.
  pack_code(encoder.packer, code,
            std::min(12, static_cast<int>(std::bit_width(encoder.decoder_next))));
  ++encoder.codes_sent;
  if (code == encoder.clear) {
    encoder.decoder_next = encoder.clear + 2;
    encoder.decoder_has_string = false;
  } else if (code != encoder.clear + 1) {
    if (encoder.decoder_has_string && encoder.decoder_next < table_size) ++encoder.decoder_next;
    encoder.decoder_has_string = true;
  }
  if (encoder.options.keep_marks) {
    encoder.marks.push_back({encoder.packer.bits_packed, encoder.pixels_taken});
  }
}

// Clearing the child links of the literals is enough: a longer entry gets its links set anew when
// it is made, before any walk can reach it.
void reset_dictionary(lzw_encoder& encoder) {
  std::fill_n(encoder.first_child.begin(), encoder.clear, no_entry);
  encoder.next_entry = encoder.clear + 2;
}

// Sends the string matched so far, which every pixel taken is now part of.
void send_string(lzw_encoder& encoder) {
  if (encoder.string_code < 0) return;
  send_code(encoder, static_cast<std::uint32_t>(encoder.string_code));
  encoder.string_code = -1;
}

}  // namespace

std::uint64_t next_random(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Fewer than 8 bits stay pending between calls. The code must fit its width, or its extra bits
// would mix with the next code. Code 256 at 9 bits gives byte 0 and leaves a single 1 bit pending.
void pack_code(bit_packer& packer, std::uint32_t code, int width) {
  packer.pending |= std::uint64_t{code} << packer.pending_bits;
  packer.pending_bits += width;
  packer.bits_packed += static_cast<std::uint64_t>(width);
  while (packer.pending_bits >= 8) {
    packer.bytes += static_cast<char>(packer.pending & 0xFF);
    packer.pending >>= 8;
    packer.pending_bits -= 8;
  }
}

void pack_padding(bit_packer& packer) {
  if (packer.pending_bits > 0) pack_code(packer, 0, 8 - packer.pending_bits);
}

std::string packed_codes(std::initializer_list<sized_code> codes) {
  bit_packer packer;
  for (const sized_code& c : codes) pack_code(packer, c.code, c.width);
  pack_padding(packer);
  return std::move(packer.bytes);
}

lzw_encoder start_encoder(int min_code_size, lzw_options options) {
  lzw_encoder encoder;
  encoder.options = options;
  encoder.clear = 1U << min_code_size;
  encoder.first_child.resize(table_size);
  encoder.next_sibling.resize(table_size);
  encoder.last_pixel.resize(table_size);
  reset_dictionary(encoder);
  encoder.decoder_next = encoder.clear + 2;
  if (options.clear_first) send_code(encoder, encoder.clear);
  return encoder;
}

// Pixels must be below the clear code, as each one serves as its own literal code and as an index
// into the tree.
void encode_pixels(lzw_encoder& encoder, std::span<const std::uint8_t> pixels) {
  for (const std::uint8_t pixel : pixels) {
    if (encoder.string_code < 0) {
      encoder.string_code = pixel;
      ++encoder.pixels_taken;
      continue;
    }
    const auto prefix = static_cast<std::uint32_t>(encoder.string_code);
    std::uint16_t child = encoder.first_child[prefix];
    while (child != no_entry && encoder.last_pixel[child] != pixel) {
      child = encoder.next_sibling[child];
    }
    if (child != no_entry) {
      encoder.string_code = child;
      ++encoder.pixels_taken;
      continue;
    }
    // The pixel that broke the match is counted only after this, so a mark covers just the pixels
    // its code stands for.
    send_code(encoder, prefix);
    if (encoder.next_entry < table_size) {
      const auto entry = static_cast<std::uint16_t>(encoder.next_entry++);
      encoder.first_child[entry] = no_entry;
      encoder.last_pixel[entry] = pixel;
      encoder.next_sibling[entry] = encoder.first_child[prefix];
      encoder.first_child[prefix] = entry;
    }
    // With clear_at 512 and 8-bit pixels, the decoder's count is still 511 here, so the clear code
    // itself goes out at 9 bits. A clear_at of 0 never matches.
    if (encoder.next_entry == encoder.options.clear_at) {
      send_code(encoder, encoder.clear);
      reset_dictionary(encoder);
    }
    encoder.string_code = pixel;
    ++encoder.pixels_taken;
  }
}

void send_clear(lzw_encoder& encoder) {
  send_string(encoder);
  send_code(encoder, encoder.clear);
  reset_dictionary(encoder);
}

// Moves the bytes out, so the encoder is done after this, though its counters and marks can still
// be read.
std::string finish_encoder(lzw_encoder& encoder, bool end_code) {
  send_string(encoder);
  if (end_code) send_code(encoder, encoder.clear + 1);
  pack_padding(encoder.packer);
  return std::move(encoder.packer.bytes);
}

std::string lzw_encode(std::span<const std::uint8_t> pixels, int min_code_size,
                       lzw_options options) {
  lzw_encoder encoder = start_encoder(min_code_size, options);
  encode_pixels(encoder, pixels);
  return finish_encoder(encoder);
}

std::vector<std::uint8_t> random_pixels(std::uint64_t seed, std::size_t count, int colour_bits,
                                        std::size_t mean_run) {
  std::vector<std::uint8_t> pixels;
  pixels.reserve(count);
  const std::uint64_t colours = std::uint64_t{1} << colour_bits;
  while (pixels.size() < count) {
    const std::uint64_t r = next_random(seed);
    // A mean of 8 gives 1 + (0 to 14), so 1 to 15 pixels. The shift keeps the length clear of the
    // low bits that pick the colour.
    const std::size_t run = 1 + (mean_run > 1 ? (r >> 8) % (2 * mean_run - 1) : 0);
    pixels.insert(pixels.end(), std::min(run, count - pixels.size()),
                  static_cast<std::uint8_t>(r % colours));
  }
  return pixels;
}

}  // namespace bench
