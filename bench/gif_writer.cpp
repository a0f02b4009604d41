#include "gif_writer.h"

#include <algorithm>
#include <vector>

#include "lzw_data.h"

namespace bench {

namespace {

std::uint16_t random_between(std::uint64_t& state, std::uint16_t low, std::uint16_t high) {
  const std::uint64_t span = std::uint64_t{high} - low + 1;
  return static_cast<std::uint16_t>(low + next_random(state) % span);
}

void append_word(std::string& bytes, std::uint16_t value) {
  bytes += static_cast<char>(value & 0xFF);
  bytes += static_cast<char>(value >> 8);
}

void append_random_bytes(std::string& bytes, std::uint64_t& state, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) bytes += static_cast<char>(next_random(state));
}

// LZW data for `pixel_count` random pixels of `code_size` bits: every pixel
// is sent as a literal, and a clear code comes before the code table would
// grow past the starting width, so the width never changes.
std::string random_lzw_data(std::uint64_t& state, int code_size, std::uint64_t pixel_count) {
  const std::uint32_t clear = 1U << code_size;
  const int width = code_size + 1;
  // A decoder adds a table entry for every code after the first; stop two
  // short of the width change.
  const std::uint64_t literals_per_clear = (1U << width) - clear - 4;
  bit_packer packer;
  packer.bytes.reserve(pixel_count * static_cast<std::uint64_t>(width) / 8 + 16);
  std::uint64_t pixel_bits = 0;
  for (std::uint64_t sent = 0; sent < pixel_count; ++sent) {
    if (sent % literals_per_clear == 0) pack_code(packer, clear, width);
    if (sent % 8 == 0) pixel_bits = next_random(state);
    pack_code(packer, static_cast<std::uint32_t>(pixel_bits & (clear - 1)), width);
    pixel_bits >>= 8;
  }
  pack_code(packer, clear + 1, width);
  pack_padding(packer);
  return std::move(packer.bytes);
}

// A picture as real content gives it: flat runs of 64 colours (mean 48
// pixels) on the first row, and every row after it the one above with one
// run in eight moved or recoloured, so that rows repeat nearly whole and
// the encoder's strings grow long.
std::vector<std::uint8_t> flat_area_pixels(std::uint64_t& state, std::uint16_t width,
                                           std::uint16_t height) {
  constexpr std::uint64_t colours = 64;
  constexpr std::uint64_t mean_run = 48;
  std::vector<std::uint8_t> pixels(std::size_t{width} * height);
  std::size_t at = 0;
  while (at < width) {
    const std::uint64_t r = next_random(state);
    const std::size_t run = std::min<std::size_t>(1 + (r >> 8) % (2 * mean_run), width - at);
    std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>(at), run,
                static_cast<std::uint8_t>(r % colours));
    at += run;
  }
  for (std::size_t row = 1; row < height; ++row) {
    const auto above = pixels.begin() + static_cast<std::ptrdiff_t>((row - 1) * width);
    const auto line = above + width;
    std::copy_n(above, width, line);
    for (std::size_t changes = width / mean_run / 8; changes > 0; --changes) {
      const std::uint64_t r = next_random(state);
      const std::size_t start = (r >> 16) % width;
      const std::size_t run = std::min<std::size_t>(1 + (r >> 40) % mean_run, width - start);
      std::fill_n(line + static_cast<std::ptrdiff_t>(start), run,
                  static_cast<std::uint8_t>(r % colours));
    }
  }
  return pixels;
}

// The code size byte, the data in 255-byte sub-blocks and the terminator.
void append_image_data(std::string& bytes, int code_size, const std::string& data) {
  bytes += static_cast<char>(code_size);
  for (std::size_t start = 0; start < data.size(); start += 255) {
    const std::size_t length = std::min<std::size_t>(255, data.size() - start);
    bytes += static_cast<char>(length);
    bytes.append(data, start, length);
  }
  bytes += '\0';
}

constexpr std::uint16_t large_screen_side = 4096;
constexpr std::uint16_t small_screen_width = 320;
constexpr std::uint16_t small_screen_height = 240;

// One in this many small frames brings a 16-colour local table.
constexpr std::int64_t local_table_interval = 16;

constexpr std::uint16_t compressed_width = 1920;
constexpr std::uint16_t compressed_height = 1080;

void append_descriptor(gif_writer& writer, std::string& bytes, std::uint16_t width,
                       std::uint16_t height, std::uint16_t screen_width,
                       std::uint16_t screen_height) {
  std::uint64_t& state = writer.random_state;
  bytes += ',';
  append_word(bytes, random_between(state, 0, static_cast<std::uint16_t>(screen_width - width)));
  append_word(bytes, random_between(state, 0, static_cast<std::uint16_t>(screen_height - height)));
  append_word(bytes, width);
  append_word(bytes, height);
}

void append_image(gif_writer& writer, std::string& bytes, std::uint16_t width, std::uint16_t height,
                  std::uint16_t screen_width, std::uint16_t screen_height, int local_table_bits) {
  std::uint64_t& state = writer.random_state;
  append_descriptor(writer, bytes, width, height, screen_width, screen_height);
  int code_size = 8;
  if (local_table_bits > 0) {
    bytes += static_cast<char>(0x80 | (local_table_bits - 1));
    append_random_bytes(bytes, state, std::size_t{3} << local_table_bits);
    code_size = std::max(2, local_table_bits);
  } else {
    bytes += '\0';
  }
  append_image_data(bytes, code_size,
                    random_lzw_data(state, code_size, std::uint64_t{width} * height));
}

void append_graphic_control(gif_writer& writer, std::string& bytes) {
  bytes += "!\xF9\x04";
  bytes += '\x05';  // left in place when done, with a transparent index
  append_word(bytes, random_between(writer.random_state, 2, 10));  // delay, 1/100 s
  bytes += static_cast<char>(next_random(writer.random_state));
  bytes += '\0';
}

}  // namespace

gif_writer start_gif(gif_kind kind, std::uint64_t seed) { return {kind, seed}; }

void append_header(gif_writer& writer, std::string& bytes) {
  const bool large = writer.kind == gif_kind::large_images;
  const bool small = writer.kind == gif_kind::small_frames;
  bytes += "GIF89a";
  append_word(bytes, large ? large_screen_side : small ? small_screen_width : compressed_width);
  append_word(bytes, large ? large_screen_side : small ? small_screen_height : compressed_height);
  bytes.append("\xF7\0\0", 3);  // a 256-colour global table, background 0, no aspect ratio
  append_random_bytes(bytes, writer.random_state, 3 * 256);
  // An animation loops forever.
  if (small) bytes.append("!\xFF\x0BNETSCAPE2.0\x03\x01\0\0\0", 19);
}

void append_next_block(gif_writer& writer, std::string& bytes) {
  std::uint64_t& state = writer.random_state;
  ++writer.frame_count;
  if (writer.kind == gif_kind::large_images) {
    const std::uint16_t width = random_between(state, 1024, 3072);
    const std::uint16_t height = random_between(state, 1024, 3072);
    append_image(writer, bytes, width, height, large_screen_side, large_screen_side, 0);
    return;
  }
  if (writer.kind == gif_kind::compressed_images) {
    append_descriptor(writer, bytes, compressed_width, compressed_height, compressed_width,
                      compressed_height);
    bytes += '\0';
    append_image_data(bytes, 8,
                      lzw_encode(flat_area_pixels(state, compressed_width, compressed_height), 8));
    return;
  }
  append_graphic_control(writer, bytes);
  const std::uint16_t width = random_between(state, 8, 32);
  const std::uint16_t height = random_between(state, 8, 32);
  const int local_table_bits = writer.frame_count % local_table_interval == 0 ? 4 : 0;
  append_image(writer, bytes, width, height, small_screen_width, small_screen_height,
               local_table_bits);
}

void append_trailer(std::string& bytes) { bytes += ';'; }

std::string whole_gif(gif_kind kind, std::uint64_t size) {
  gif_writer writer = start_gif(kind);
  std::string bytes;
  append_header(writer, bytes);
  while (bytes.size() + 1 < size) append_next_block(writer, bytes);
  append_trailer(bytes);
  return bytes;
}

}  // namespace bench
