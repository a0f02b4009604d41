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
  walk.next_length = 0;
}

// Codes that can still come at this width: until `next` reaches 1 << width,
// or, once the table is full, as many as come (the width stays until a clear).
std::uint32_t codes_at_width(std::uint32_t width, std::size_t next) {
  return next < table_size ? static_cast<std::uint32_t>((std::size_t{1} << width) - next)
                           : UINT32_MAX;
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
  // Table indexes are as wide as pointers, which spares the compiler from
  // widening them at every use.
  std::size_t next = walk.next;
  std::size_t mask = (std::size_t{1} << width) - 1;
  std::uint32_t room = codes_at_width(width, next);
  std::size_t next_length = walk.next_length;
  std::uint64_t pixels = counts.pixels;
  const std::uint8_t* p = data;
  const std::uint8_t* const end = data + size;
  std::size_t code = 0;

  // Takes one code (bit_count >= width; the caller counts the bits taken)
  // and gives the entry `entry` its length first: that is known before the
  // code is, and a code equal to the entry being made (its string is the
  // last one and that one's first pixel) then finds its length like any
  // other. False at a clear, end or bad code, which the code after the loop
  // sees to.
  const auto take_code = [&](std::size_t entry) -> bool {
    code = static_cast<std::size_t>(bits) & mask;
    bits >>= width;
    walk.lengths[entry] = static_cast<std::uint16_t>(next_length);
    const std::size_t length = walk.lengths[code];
    if (length == 0) [[unlikely]] return false;
    pixels += length;
    walk.seen[code] = 1;
    next_length = length + 1;
    return true;
  };
  // After `taken` codes: a full table adds no entries, and the width grows
  // between runs only.
  const auto advance = [&](std::uint32_t taken) {
    next = std::min<std::size_t>(next + taken, table_size);
    room -= taken;
    if (room == 0) [[unlikely]] {
      if (width < widest) ++width;
      mask = (std::size_t{1} << width) - 1;
      room = codes_at_width(width, next);
    }
  };

  for (;;) {
    // Eight bytes at a time: the register then holds at least 56 bits, four
    // codes of up to 12. The bytes only partly taken stay in the register's
    // top bits and are loaded again, over the same bits, next time. Four
    // codes go at once while the width cannot change among them, one at a
    // time near a change.
    while (end - p >= 8) {
      std::uint64_t word = 0;
      for (int i = 7; i >= 0; --i) word = (word << 8) | p[i];
      bits |= word << bit_count;
      p += (63 - bit_count) >> 3;
      bit_count |= 56;
      if (room >= 4) [[likely]] {
        for (std::uint32_t k = 0; k < 4; ++k) {
          if (!take_code(next + k)) {
            bit_count -= (k + 1) * width;
            next = std::min<std::size_t>(next + k, table_size);
            goto special_code;
          }
        }
        bit_count -= 4 * width;
        advance(4);
      } else {
        bit_count -= width;
        if (!take_code(next)) goto special_code;
        advance(1);
      }
    }
    // The last few bytes one at a time; the bits of a code cut by the end of
    // the span wait in the register for the next feed.
    for (;;) {
      while (bit_count >= width) {
        bit_count -= width;
        if (!take_code(next)) goto special_code;
        advance(1);
      }
      if (p == end) goto span_done;
      bits |= std::uint64_t{*p++} << bit_count;
      bit_count += 8;
    }
  special_code:
    if (code != walk.clear) break;
    walk.next = static_cast<std::uint32_t>(next);
    reset_table(walk);
    width = walk.width;
    next = walk.next;
    mask = (std::size_t{1} << width) - 1;
    room = codes_at_width(width, next);
    next_length = walk.next_length;
  }

  {
    // The end code or a bad code: the walk stops here.
    walk.stopped = true;
    const std::uint64_t taken = (walk.bytes_fed + static_cast<std::uint64_t>(p - data)) * 8 - bit_count;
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
  walk.next = static_cast<std::uint32_t>(next);
  walk.next_length = static_cast<std::uint32_t>(next_length);
  walk.bytes_fed += size;
  counts.pixels = pixels;
  update_largest_literal(walk);
  counts.max_index = pixels > 0 ? static_cast<std::int16_t>(walk.largest_literal) : std::int16_t{-1};
}

const lzw_counts& lzw_result(const lzw_walk& walk) { return walk.counts; }

}  // namespace pixlore
