#include "lzw_walk.h"

#include <algorithm>
#include <bit>

namespace pixlore {

namespace {

constexpr std::uint32_t widest = 12;

// The table as a clear code leaves it: the literals and nothing else. Only
// entries up to `next` can have been written since the last reset.
void reset_table(lzw_walk& walk) {
  std::fill(walk.lengths + walk.clear + 1, walk.lengths + walk.next + 1, std::uint16_t{0});
  walk.width = std::bit_width(walk.clear);
  // The first code after a clear adds no entry: pretending the end code is
  // the next free entry lets it "add" one there (of length 0, changing
  // nothing) like any other code.
  walk.next = walk.clear + 1;
  walk.next_step = 1;
  walk.grow_at = 1U << walk.width;
  walk.next_length = 0;
}

}  // namespace

void lzw_start(lzw_walk& walk, std::uint8_t min_code_size) {
  // A walk is zeroed when made: only what the last image wrote needs clearing.
  std::fill(walk.lengths, walk.lengths + walk.next + 1, std::uint16_t{0});
  walk.clear = 1U << min_code_size;
  std::fill(walk.lengths, walk.lengths + walk.clear, std::uint16_t{1});
  walk.next = walk.clear + 1;
  reset_table(walk);
  walk.counts = {};
  walk.bits = 0;
  walk.bit_count = 0;
  walk.largest_literal = 0;
  walk.bytes_fed = 0;
  walk.first_bit_offset = -1;
  walk.stopped = false;
}

void lzw_feed(lzw_walk& walk, const std::uint8_t* data, std::size_t size, std::int64_t offset) {
  lzw_counts& counts = walk.counts;
  if (walk.stopped) {
    if (counts.end_code_seen) counts.bytes_after_end += size;
    return;
  }
  // The loop works on copies, which the compiler keeps in registers.
  std::uint16_t* const lengths = walk.lengths;
  const std::uint32_t clear = walk.clear;
  std::uint64_t bits = walk.bits;
  std::uint32_t bit_count = walk.bit_count;
  std::uint32_t width = walk.width;
  std::uint64_t mask = (std::uint64_t{1} << width) - 1;
  std::uint32_t next = walk.next;
  std::uint32_t next_step = walk.next_step;
  std::uint32_t grow_at = walk.grow_at;
  std::uint32_t next_length = walk.next_length;
  std::uint32_t largest_literal = walk.largest_literal;
  std::uint64_t pixels = counts.pixels;
  const std::uint8_t* p = data;
  const std::uint8_t* const end = data + size;

  // Position in the data of the first bit not yet taken.
  const auto bit_position = [&] {
    return (walk.bytes_fed + static_cast<std::uint64_t>(p - data)) * 8 - bit_count;
  };

  // Takes one code (bit_count >= width); false at the end code or a bad code.
  const auto take_code = [&]() -> bool {
    const auto code = static_cast<std::uint32_t>(bits & mask);
    bits >>= width;
    bit_count -= width;
    // The entry `next` is not in the table yet (its length is 0); its code
    // stands for the last string and that string's first pixel.
    std::uint32_t length = lengths[code] | (next_length & (0U - (code == next ? 1U : 0U)));
    if (length == 0) [[unlikely]] {
      if (code == clear) {
        walk.next = next;
        walk.clear = clear;
        reset_table(walk);
        width = walk.width;
        mask = (std::uint64_t{1} << width) - 1;
        next = walk.next;
        next_step = walk.next_step;
        grow_at = walk.grow_at;
        next_length = walk.next_length;
        return true;
      }
      walk.stopped = true;
      const std::uint64_t after = bit_position();
      if (code == clear + 1) {
        counts.end_code_seen = true;
        const std::uint64_t end_byte = (after - 1) / 8;
        counts.bytes_after_end = walk.bytes_fed + size - end_byte - 1;
        return false;
      }
      const std::uint64_t first_byte = (after - width) / 8;
      counts.bad_code_offset = first_byte >= walk.bytes_fed
                                   ? offset + static_cast<std::int64_t>(first_byte - walk.bytes_fed)
                                   : walk.first_bit_offset;
      return false;
    }
    pixels += length;
    lengths[next] = static_cast<std::uint16_t>(next_length);
    next += next_step;
    next_length = length + 1;
    largest_literal = std::max(largest_literal, code < clear ? code : 0U);
    if (next == grow_at) [[unlikely]] {
      if (width < widest) {
        ++width;
        mask = (std::uint64_t{1} << width) - 1;
        grow_at = 1U << width;
      } else {
        next_step = 0;  // full: the width stays until a clear
        grow_at = 0;
      }
    }
    return true;
  };

  bool going = true;
  // Eight bytes at a time: the register then holds at least 56 bits, four
  // codes of up to 12. The bytes only partly taken stay in the register's
  // top bits and are loaded again, over the same bits, next time.
  while (going && end - p >= 8) {
    std::uint64_t word = 0;
    for (int i = 7; i >= 0; --i) word = (word << 8) | p[i];
    bits |= word << bit_count;
    p += (63 - bit_count) >> 3;
    bit_count |= 56;
    going = take_code() && take_code() && take_code() && take_code();
  }
  // The last few bytes one at a time; the bits of a code cut by the end of
  // the span wait in the register for the next feed.
  while (going) {
    while (going && bit_count >= width) going = take_code();
    if (!going || p == end) break;
    bits |= std::uint64_t{*p++} << bit_count;
    bit_count += 8;
  }

  if (going) {
    const std::uint64_t first_byte = bit_position() / 8;
    if (first_byte >= walk.bytes_fed) {
      walk.first_bit_offset = offset + static_cast<std::int64_t>(first_byte - walk.bytes_fed);
    }
  }
  walk.bits = bits;
  walk.bit_count = bit_count;
  walk.width = width;
  walk.next = next;
  walk.next_step = next_step;
  walk.grow_at = grow_at;
  walk.next_length = next_length;
  walk.largest_literal = largest_literal;
  walk.bytes_fed += size;
  counts.pixels = pixels;
  counts.max_index = pixels > 0 ? static_cast<std::int16_t>(largest_literal) : std::int16_t{-1};
}

const lzw_counts& lzw_result(const lzw_walk& walk) { return walk.counts; }

}  // namespace pixlore
