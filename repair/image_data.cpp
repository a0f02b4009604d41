#include "repair/image_data.h"

#include <algorithm>
#include <memory>
#include <span>

#include "frames/frame_canvas.h"
#include "frames/lzw_decode.h"
#include "lzw_data.h"

namespace pixlore {

namespace {

constexpr std::size_t decode_step = std::size_t{1} << 20;
constexpr std::uint32_t table_size = 4096;
constexpr std::uint32_t max_width = 12;
constexpr std::size_t longest_sub_block = 255;

// Decodes up to `wanted` pixels of `data` into `out` with `decoder`;
// returns the bytes of the data it took.
std::size_t decode_into(lzw_decoder& decoder, const held_data& data, std::uint64_t wanted,
                        std::vector<std::uint8_t>& out) {
  const std::uint8_t* p = data.bytes.data();
  const std::uint8_t* const end = p + data.bytes.size();
  while (out.size() < wanted && !lzw_decode_stopped(decoder)) {
    const std::size_t at = out.size();
    const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(decode_step, wanted - at));
    out.resize(at + room);
    const std::size_t got = lzw_decode(decoder, p, end, out.data() + at, room);
    out.resize(at + got);
    if (got == 0) break;
  }
  return static_cast<std::size_t>(p - data.bytes.data());
}

// The decoder's table as codes written after the decoder's last one find
// it: the width they take.
struct decoder_table {
  std::uint32_t width;
  std::uint32_t next;
  bool has_string;

  // A literal code read: the decoder adds its entry, and widens its codes
  // once its free entries reach the width's limit, as lzw_decode does.
  void took_literal() {
    if (has_string && next < table_size) ++next;
    if (next >= 1U << width && width < max_width) ++width;
    has_string = true;
  }
};

// `count` pixels of the same index.
void encode_run(bench::lzw_encoder& encoder, std::uint8_t pixel, std::uint64_t count) {
  constexpr std::size_t piece = 4096;
  const std::vector<std::uint8_t> run(piece, pixel);
  while (count > 0) {
    const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(count, piece));
    bench::encode_pixels(encoder, std::span(run.data(), step));
    count -= step;
  }
}

void encode_pixels(bench::lzw_encoder& encoder, const std::uint8_t* pixels, std::size_t count) {
  bench::encode_pixels(encoder, std::span(pixels, count));
}

// The rows of an interlaced first frame as browsers show it where the data
// stop: for each image row, the data row it shows (its own, or the one a
// row above it spread over it), -1 for none.
std::vector<std::int64_t> rows_shown(std::int64_t height, std::int64_t rows_drawn) {
  std::vector<std::int64_t> shown(static_cast<std::size_t>(height), -1);
  for (std::int64_t decoded = 0; decoded < rows_drawn; ++decoded) {
    const std::int64_t row = image_row(decoded, height, true);
    shown[static_cast<std::size_t>(row)] = decoded;
    // Later passes fill rows below it; they never reach a row drawn before.
    const std::int64_t last = std::min(row + rows_filled(decoded, height), height);
    for (std::int64_t below = row + 1; below < last; ++below) {
      shown[static_cast<std::size_t>(below)] = decoded;
    }
  }
  return shown;
}

// An interlaced first frame, row by row in data order.
void encode_filled_rows(bench::lzw_encoder& encoder, const shown_image& image,
                        const std::vector<std::uint8_t>& drawn) {
  const std::int64_t width = image.width;
  const std::int64_t height = image.height;
  const auto drawn_count = static_cast<std::int64_t>(drawn.size());
  const std::int64_t whole_rows = drawn_count / width;
  const std::vector<std::int64_t> shown = rows_shown(height, whole_rows);
  const std::int64_t part = drawn_count % width;
  for (std::int64_t decoded = 0; decoded < height; ++decoded) {
    const std::int64_t row = image_row(decoded, height, true);
    const std::int64_t own = decoded < whole_rows ? decoded : -1;
    const std::int64_t source = own >= 0 ? own : shown[static_cast<std::size_t>(row)];
    std::int64_t x = 0;
    if (decoded == whole_rows && part != 0) {
      encode_pixels(encoder, drawn.data() + decoded * width, static_cast<std::size_t>(part));
      x = part;
    }
    if (source < 0) {
      encode_run(encoder, image.unreached, static_cast<std::uint64_t>(width - x));
    } else {
      encode_pixels(encoder, drawn.data() + source * width + x,
                    static_cast<std::size_t>(width - x));
    }
  }
}

}  // namespace

std::vector<std::uint8_t> drawn_pixels(const held_data& data, std::int16_t min_code_size,
                                       std::uint64_t wanted) {
  std::vector<std::uint8_t> pixels;
  if (min_code_size < 0 || min_code_size > 8) return pixels;
  const auto decoder = std::make_unique<lzw_decoder>();
  lzw_decode_start(*decoder, static_cast<std::uint8_t>(min_code_size));
  decode_into(*decoder, data, wanted, pixels);
  return pixels;
}

bool end_at_last_pixel(const held_data& data, std::uint8_t min_code_size, std::uint64_t wanted,
                       ended_data& ended) {
  const auto decoder = std::make_unique<lzw_decoder>();
  lzw_decode_start(*decoder, min_code_size);
  std::vector<std::uint8_t> pixels;
  std::size_t taken = decode_into(*decoder, data, wanted, pixels);
  if (pixels.size() < wanted) return false;
  // A string that runs past the last pixel: the data end before its code,
  // and its pixels up to the last one follow as literals.
  std::vector<std::uint8_t> literals;
  if (decoder->pending_at < decoder->pending_size) {
    literals.assign(decoder->pending, decoder->pending + decoder->pending_at);
    lzw_decode_start(*decoder, min_code_size);
    pixels.clear();
    taken = decode_into(*decoder, data, wanted - literals.size(), pixels);
  }
  // The unread bits of the last byte taken are its high ones.
  const std::uint32_t unread = decoder->bit_count;
  ended.kept = taken - (unread != 0 ? 1 : 0);
  bench::bit_packer packer;
  if (unread != 0) {
    const auto kept_bits = static_cast<int>(8 - unread);
    bench::pack_code(packer, data.bytes[ended.kept] & ((1U << kept_bits) - 1), kept_bits);
  }
  decoder_table table{decoder->width, decoder->next, decoder->previous >= 0};
  for (const std::uint8_t literal : literals) {
    bench::pack_code(packer, literal, static_cast<int>(table.width));
    table.took_literal();
  }
  bench::pack_code(packer, decoder->clear + 1, static_cast<int>(table.width));
  bench::pack_padding(packer);
  ended.tail.assign(packer.bytes.begin(), packer.bytes.end());
  return true;
}

void append_sub_blocks(std::vector<std::uint8_t>& out, const std::uint8_t* data, std::size_t size,
                       const std::vector<std::uint8_t>& original_lengths, std::size_t kept) {
  std::size_t at = 0;
  for (const std::uint8_t length : original_lengths) {
    if (at + length > kept) break;
    out.push_back(length);
    out.insert(out.end(), data + at, data + at + length);
    at += length;
  }
  while (at < size) {
    const std::size_t length = std::min(longest_sub_block, size - at);
    out.push_back(static_cast<std::uint8_t>(length));
    out.insert(out.end(), data + at, data + at + length);
    at += length;
  }
  out.push_back(0);
}

std::vector<std::uint8_t> shown_image_data(const shown_image& image,
                                           const std::vector<std::uint8_t>& drawn,
                                           std::uint8_t min_code_size) {
  bench::lzw_encoder encoder = bench::start_encoder(min_code_size);
  const std::uint64_t pixels = std::uint64_t{image.width} * image.height;
  if (image.fills_rows_below && image.width != 0) {
    encode_filled_rows(encoder, image, drawn);
  } else {
    encode_pixels(encoder, drawn.data(), drawn.size());
    encode_run(encoder, image.unreached, pixels - drawn.size());
  }
  const std::string data = bench::finish_encoder(encoder);
  return {data.begin(), data.end()};
}

}  // namespace pixlore
