#include "lzw_walk.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace pixlore {

namespace {

constexpr std::uint32_t table_size = 4096;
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
  walk.grow_at = 1U << walk.width;
  walk.next_length = 0;
}

// Looks for literals marked above the largest one known, from the top down.
void update_largest_literal(lzw_walk& walk) {
  std::uint32_t top = walk.clear;  // seen[top - 1] is the next to look at
  while (top > walk.largest_literal + 1) {
    if (top % 8 == 0) {
      std::uint64_t eight = 0;
      std::memcpy(&eight, walk.seen + top - 8, sizeof eight);
      if (eight == 0) {
        top -= 8;
        continue;
      }
    }
    --top;
    if (walk.seen[top] != 0) {
      walk.largest_literal = top;
      return;
    }
  }
}

}  // namespace

void lzw_start(lzw_walk& walk, std::uint8_t min_code_size) {
  // A walk is zeroed when made: only what the last image wrote needs clearing.
  std::fill(walk.lengths, walk.lengths + walk.next + 1, std::uint16_t{0});
  walk.clear = 1U << min_code_size;
  std::fill(walk.lengths, walk.lengths + walk.clear, std::uint16_t{1});
  std::fill(walk.seen, walk.seen + walk.clear, std::uint8_t{0});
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
  // The loop works on copies, which the compiler keeps in registers; the
  // tables are reached from `walk` alone, which saves a register.
  std::uint64_t bits = walk.bits;
  std::uint32_t bit_count = walk.bit_count;
  std::uint32_t width = walk.width;
  std::uint32_t next = walk.next;
  std::uint32_t grow_at = walk.grow_at;
  std::uint32_t next_length = walk.next_length;
  std::uint64_t pixels = counts.pixels;
  const std::uint8_t* p = data;
  const std::uint8_t* const end = data + size;
  std::uint32_t code = 0;

  // Takes one code (bit_count >= width); false at a clear, end or bad code,
  // which the code after the loop sees to.
  const auto take_code = [&]() -> bool {
    code = static_cast<std::uint32_t>(bits) & (grow_at - 1);
    bits >>= width;
    bit_count -= width;
    // The entry `next` is not in the table yet; its code stands for the last
    // string and that string's first pixel.
    std::uint32_t length = walk.lengths[code];
    length = code == next ? next_length : length;
    if (length == 0) [[unlikely]]
      return false;
    pixels += length;
    walk.seen[code] = 1;
    walk.lengths[next] = static_cast<std::uint16_t>(next_length);
    next += next < table_size ? 1U : 0U;
    next_length = length + 1;
    // A full table comes here for every code, and stays as it is: no entry
    // is added and the width stays until a clear.
    if (next == grow_at && width < widest) [[unlikely]] {
      ++width;
      grow_at = 1U << width;
    }
    return true;
  };

  for (;;) {
    // Eight bytes at a time: the register then holds at least 56 bits, four
    // codes of up to 12. The bytes only partly taken stay in the register's
    // top bits and are loaded again, over the same bits, next time.
    while (end - p >= 8) {
      std::uint64_t word = 0;
      for (int i = 7; i >= 0; --i) word = (word << 8) | p[i];
      bits |= word << bit_count;
      p += (63 - bit_count) >> 3;
      bit_count |= 56;
      if (!take_code() || !take_code() || !take_code() || !take_code()) goto special_code;
    }
    // The last few bytes one at a time; the bits of a code cut by the end of
    // the span wait in the register for the next feed.
    for (;;) {
      while (bit_count >= width) {
        if (!take_code()) goto special_code;
      }
      if (p == end) goto span_done;
      bits |= std::uint64_t{*p++} << bit_count;
      bit_count += 8;
    }
  special_code:
    if (code != walk.clear) break;
    walk.next = next;
    reset_table(walk);
    width = walk.width;
    next = walk.next;
    grow_at = walk.grow_at;
    next_length = walk.next_length;
  }

  {
    // The end code or a bad code: the walk stops here.
    walk.stopped = true;
    const std::uint64_t taken =
        (walk.bytes_fed + static_cast<std::uint64_t>(p - data)) * 8 - bit_count;
    if (code == walk.clear + 1) {
      counts.end_code_seen = true;
      const std::uint64_t end_byte = (taken - 1) / 8;
      counts.bytes_after_end = walk.bytes_fed + size - end_byte - 1;
    } else {
      const std::uint64_t first_byte = (taken - width) / 8;
      counts.bad_code_offset = first_byte >= walk.bytes_fed
                                   ? offset + static_cast<std::int64_t>(first_byte - walk.bytes_fed)
                                   : walk.first_bit_offset;
    }
  }

span_done:
  if (!walk.stopped) {
    const std::uint64_t first_byte = ((walk.bytes_fed + size) * 8 - bit_count) / 8;
    if (first_byte >= walk.bytes_fed) {
      walk.first_bit_offset = offset + static_cast<std::int64_t>(first_byte - walk.bytes_fed);
    }
  }
  walk.bits = bits;
  walk.bit_count = bit_count;
  walk.width = width;
  walk.next = next;
  walk.grow_at = grow_at;
  walk.next_length = next_length;
  walk.bytes_fed += size;
  counts.pixels = pixels;
  update_largest_literal(walk);
  counts.max_index =
      pixels > 0 ? static_cast<std::int16_t>(walk.largest_literal) : std::int16_t{-1};
}

const lzw_counts& lzw_result(const lzw_walk& walk) { return walk.counts; }

}  // namespace pixlore
