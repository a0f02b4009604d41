#include "frames/lzw_decode.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace pixlore {

namespace {

constexpr std::uint32_t table_size = 4096;
constexpr std::uint32_t max_width = 12;

void reset_table(lzw_decoder& decoder) {
  decoder.width = std::bit_width(decoder.clear);
  decoder.next = decoder.clear + 2;
  decoder.previous = -1;
}

// Writes the string of `code` backwards, its last pixel at to[length - 1].
void write_string(const lzw_decoder& decoder, std::uint32_t code, std::uint8_t* to) {
  std::uint8_t* at = to + decoder.length[code];
  while (code > decoder.clear) {
    *--at = decoder.suffix[code];
    code = decoder.prefix[code];
  }
  *--at = static_cast<std::uint8_t>(code);
}

// Hands out pending pixels; returns how many.
std::size_t take_pending(lzw_decoder& decoder, std::uint8_t* out, std::size_t room) {
  const std::size_t count = std::min<std::size_t>(room, decoder.pending_size - decoder.pending_at);
  std::memcpy(out, decoder.pending + decoder.pending_at, count);
  decoder.pending_at += static_cast<std::uint32_t>(count);
  return count;
}

}  // namespace

void lzw_decode_start(lzw_decoder& decoder, std::uint8_t min_code_size) {
  decoder.clear = 1U << min_code_size;
  for (std::uint32_t literal = 0; literal < decoder.clear; ++literal) {
    decoder.suffix[literal] = static_cast<std::uint8_t>(literal);
    decoder.first[literal] = static_cast<std::uint8_t>(literal);
    decoder.length[literal] = 1;
  }
  reset_table(decoder);
  decoder.pending_at = 0;
  decoder.pending_size = 0;
  decoder.bits = 0;
  decoder.bit_count = 0;
  decoder.end_code_seen = false;
  decoder.bad_code = false;
}

std::size_t lzw_decode(lzw_decoder& decoder, const std::uint8_t*& data, const std::uint8_t* end,
                       std::uint8_t* out, std::size_t room) {
  std::size_t written = take_pending(decoder, out, room);
  if (lzw_decode_stopped(decoder)) return written;
  std::uint64_t bits = decoder.bits;
  std::uint32_t bit_count = decoder.bit_count;
  const std::uint8_t* p = data;
  while (written < room) {
    while (bit_count < decoder.width && p != end) {
      bits |= std::uint64_t{*p++} << bit_count;
      bit_count += 8;
    }
    if (bit_count < decoder.width) break;
    const auto code = static_cast<std::uint32_t>(bits & ((1U << decoder.width) - 1));
    bits >>= decoder.width;
    bit_count -= decoder.width;
    if (code == decoder.clear) {
      reset_table(decoder);
      continue;
    }
    if (code == decoder.clear + 1) {
      decoder.end_code_seen = true;
      break;
    }
    // A code may name the entry about to be made (its string is the last
    // one and that one's first pixel), and nothing beyond it.
    if (code > decoder.next || (code == decoder.next && decoder.previous < 0)) {
      decoder.bad_code = true;
      break;
    }
    if (decoder.previous >= 0 && decoder.next < table_size) {
      const auto previous = static_cast<std::uint32_t>(decoder.previous);
      const std::uint32_t entry = decoder.next++;
      decoder.prefix[entry] = static_cast<std::uint16_t>(previous);
      decoder.suffix[entry] = code == entry ? decoder.first[previous] : decoder.first[code];
      decoder.first[entry] = decoder.first[previous];
      decoder.length[entry] = static_cast<std::uint16_t>(decoder.length[previous] + 1);
    }
    // Also after the first code after a clear, which makes no entry: at code
    // sizes 0 and 1 the free entries already reach 2^width then, and
    // browsers read the next code a bit wider.
    if (decoder.next >= 1U << decoder.width && decoder.width < max_width) ++decoder.width;
    decoder.previous = static_cast<std::int32_t>(code);
    const std::size_t length = decoder.length[code];
    if (length <= room - written) {
      write_string(decoder, code, out + written);
      written += length;
    } else {
      write_string(decoder, code, decoder.pending);
      decoder.pending_at = 0;
      decoder.pending_size = static_cast<std::uint32_t>(length);
      written += take_pending(decoder, out + written, room - written);
    }
  }
  decoder.bits = bits;
  decoder.bit_count = bit_count;
  data = p;
  return written;
}

}  // namespace pixlore
