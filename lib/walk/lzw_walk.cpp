#include "lib/walk/lzw_walk.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace pixlore {

namespace {

constexpr std::uint32_t table_size = 4096;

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

// Eight bytes, the first the lowest: a single load where that is the
// machine's order.
std::uint64_t little_endian_64(const std::uint8_t* bytes) {
  std::uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, bytes, sizeof word);
  } else {
    for (int i = 7; i >= 0; --i) word = (word << 8) | bytes[i];
  }
  return word;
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

// Where a span's walk began: what the walk held before its first byte.
struct span_start {
  std::uint64_t bits;
  std::uint32_t bit_count;
  std::uint32_t width;
  std::uint32_t next;
  std::int16_t max_index;  // before the span
};

// The largest literal among the span's codes that end at or before the
// stream bit `end_bit` (the carried bits first, then the span's bytes).
// Only the codes' values and widths are needed, not the table, which the
// span may have cleared and refilled since.
[[gnu::cold, gnu::noinline]] std::int16_t largest_literal_until(const lzw_walk& walk,
                                                                const span_start& start,
                                                                const std::uint8_t* data,
                                                                std::uint64_t end_bit) {
  std::uint64_t bits = start.bits;
  std::uint32_t bit_count = start.bit_count;
  std::uint32_t width = start.width;
  std::uint32_t next = start.next;
  std::int16_t largest = start.max_index;
  for (std::uint64_t bit = 0; bit < end_bit;) {
    if (next < table_size && next == 1U << width) ++width;
    while (bit_count < width) {
      bits |= std::uint64_t{*data++} << bit_count;
      bit_count += 8;
    }
    const auto code = static_cast<std::uint32_t>(bits & ((1U << width) - 1));
    bits >>= width;
    bit_count -= width;
    bit += width;
    if (code == walk.clear) {
      width = std::bit_width(walk.clear);
      next = walk.clear + 1;
      continue;
    }
    if (code < walk.clear) largest = std::max(largest, static_cast<std::int16_t>(code));
    next = std::min(next + 1, table_size);
  }
  return largest;
}

// Where the code that decoded the image's last own pixel ends (a stream
// bit), in a run of `codes` codes of `width` bits from the span's bit
// `run_bit` that left `pixels` decoded. Looked for from the run's end,
// where it mostly is; the run added no entry that its codes had not
// already read, so the table still gives their lengths.
[[gnu::cold, gnu::noinline]] std::uint64_t own_end_in_run(
    const lzw_walk& walk, const std::uint8_t* data, std::uint32_t carried_bits, std::size_t run_bit,
    std::size_t codes, std::uint32_t width, std::uint64_t pixels) {
  const std::size_t mask = (std::size_t{1} << width) - 1;
  for (std::size_t i = codes; i-- > 0;) {
    const std::size_t bit = run_bit + i * width;
    // A code of up to 12 bits lies in at most three bytes; read no more, as
    // the span may end there.
    std::size_t word = 0;
    for (std::size_t b = (bit + width - 1) / 8 + 1; b-- > bit / 8;) word = word << 8 | data[b];
    pixels -= walk.lengths[(word >> (bit % 8)) & mask];
    if (pixels < walk.own_end) return carried_bits + bit + width;
  }
  return carried_bits + run_bit;
}

}  // namespace

void lzw_start(lzw_walk& walk, std::uint8_t min_code_size, std::uint64_t own_pixels) {
  // A walk is zeroed when made: only what the last image wrote needs
  // clearing. Images of many small frames mostly share a code size, whose
  // literals then keep their lengths, and only the entries the last image
  // added are cleared.
  const std::uint32_t clear = 1U << min_code_size;
  if (clear != walk.clear) {
    std::fill(walk.lengths, walk.lengths + walk.next + 1, std::uint16_t{0});
    walk.clear = clear;
    std::fill(walk.lengths, walk.lengths + clear, std::uint16_t{1});
    walk.next = clear + 1;
  }
  std::fill(walk.seen, walk.seen + clear, std::uint8_t{0});
  reset_table(walk);
  walk.counts = {};
  walk.bits = 0;
  walk.bit_count = 0;
  walk.largest_literal = 0;
  walk.bytes_fed = 0;
  walk.first_bit_offset = -1;
  walk.stopped = false;
  // An image of no pixels has none of its own to take.
  walk.own_max_taken = own_pixels == 0;
  walk.own_end = walk.own_max_taken ? UINT64_MAX : own_pixels;
}

void lzw_feed(lzw_walk& walk, const std::uint8_t* data, std::size_t size, std::int64_t offset) {
  lzw_counts& counts = walk.counts;
  if (walk.stopped) {
    if (counts.end_code_seen) counts.bytes_after_end += size;
    return;
  }
  // The loops work on copies, which the compiler keeps in registers; the
  // tables are reached from `walk` alone, which saves a register.
  std::uint64_t bits = walk.bits;
  std::uint32_t bit_count = walk.bit_count;
  std::uint32_t width = walk.width;
  // Table indexes are as wide as pointers, which spares the compiler from
  // widening them at every use.
  std::size_t next = walk.next;
  std::size_t next_length = walk.next_length;
  std::uint64_t pixels = counts.pixels;
  // Read again only where the image's last own pixel falls in the span.
  const span_start start{walk.bits, walk.bit_count, walk.width, walk.next, counts.max_index};
  // Where the last own pixel's code ends, if in this span, and the pixels
  // decoded then.
  std::uint64_t own_end_bit = 0;
  std::uint64_t own_end_pixels = 0;
  // The hot counts are passed by value, so that they stay in registers.
  const auto own_end_at = [&own_end_bit, &own_end_pixels, &walk](std::uint64_t end_bit,
                                                                 std::uint64_t pixels_then) {
    own_end_bit = end_bit;
    own_end_pixels = pixels_then;
    walk.own_end = UINT64_MAX;
  };
  const std::uint8_t* p = data;
  const std::uint8_t* const end = data + size;
  std::size_t code = 0;
  std::size_t mask = 0;
  std::uint32_t room = 0;  // codes still to come at this width
  // Once `next` has reached 1 << width, the codes after are a bit wider.
  const auto start_run = [&] {
    room = codes_at_width(width, next);
    if (room == 0) room = codes_at_width(++width, next);
    mask = (std::size_t{1} << width) - 1;
  };
  start_run();

  // Takes one code from the low bits of `from` (the caller counts the bits
  // taken) and gives the entry `entry` its length first: that is known
  // before the code is, and a code equal to the entry being made (its
  // string is the last one and that one's first pixel) then finds its
  // length like any other. False at a clear, end or bad code, which the
  // code after the loop sees to.
  const auto take_code = [&](std::uint64_t& from, std::size_t entry) -> bool {
    code = static_cast<std::size_t>(from) & mask;
    from >>= width;
    walk.lengths[entry] = static_cast<std::uint16_t>(next_length);
    const std::size_t length = walk.lengths[code];
    if (length == 0) [[unlikely]]
      return false;
    pixels += length;
    walk.seen[code] = 1;
    next_length = length + 1;
    return true;
  };
  // Goes on byte by byte from the bit `bit` of the span.
  const auto resume_at = [&](std::size_t bit) {
    p = data + bit / 8;
    bits = 0;
    bit_count = 0;
    if (bit % 8 != 0) {
      bits = std::uint64_t{*p++} >> (bit % 8);
      bit_count = static_cast<std::uint32_t>(8 - bit % 8);
    }
  };

  for (;;) {
    // One code at a time from bytes taken one at a time: at the start of
    // the span (the register holds bits of the last one), near a change of
    // width, and at the end (the bits of a code cut by it wait in the
    // register for the next feed).
    while (bit_count >= width) {
      bit_count -= width;
      if (!take_code(bits, next)) goto special_code;
      if (pixels >= walk.own_end) [[unlikely]]
        own_end_at(start.bit_count + static_cast<std::uint64_t>(p - data) * 8 - bit_count, pixels);
      next = std::min<std::size_t>(next + 1, table_size);
      if (--room == 0) start_run();
    }
    // Then groups of four codes while the width cannot change among them,
    // read by where they begin in the span: the eight bytes from the one
    // holding a group's first bit hold at least 57 bits of it, four codes of
    // up to 12.
    if (const auto bits_taken = static_cast<std::size_t>(p - data) * 8;
        room >= 4 && bit_count <= bits_taken && bits_taken - bit_count + 56 < size * 8) {
      const std::uint32_t group_bits = 4 * width;
      std::size_t bit = bits_taken - bit_count;
      const std::size_t stop_bit =
          std::min<std::size_t>(size * 8 - 56, bit + room / 4 * group_bits);
      // A full table adds no entries: its groups write the spare ones past
      // the table, over and over.
      const std::size_t new_entries = next < table_size ? 4 : 0;
      walk.run_bit = bit;
      // The image's last own pixel is looked for after the run, not in it.
      const auto own_end_reached = [&walk, &own_end_at, data, &start](std::size_t codes,
                                                                      std::uint32_t run_width,
                                                                      std::uint64_t pixels_now) {
        if (pixels_now >= walk.own_end) [[unlikely]] {
          own_end_at(own_end_in_run(walk, data, start.bit_count, walk.run_bit, codes, run_width,
                                    pixels_now),
                     pixels_now);
        }
      };
      while (bit < stop_bit) {
        std::uint64_t word = little_endian_64(data + bit / 8) >> (bit % 8);
        for (std::uint32_t k = 0; k < 4; ++k) {
          if (!take_code(word, next + k)) {
            own_end_reached((bit - walk.run_bit) / width + k, width, pixels);
            resume_at(bit + (k + 1) * width);
            next += k;
            goto special_code;
          }
        }
        bit += group_bits;
        next += new_entries;
      }
      own_end_reached((bit - walk.run_bit) / width, width, pixels);
      resume_at(bit);
      start_run();
      continue;
    }
    if (p == end) goto span_done;
    bits |= std::uint64_t{*p++} << bit_count;
    bit_count += 8;
    continue;

  special_code:
    if (code != walk.clear) break;
    walk.next = static_cast<std::uint32_t>(next);
    reset_table(walk);
    width = walk.width;
    next = walk.next;
    next_length = walk.next_length;
    start_run();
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
  walk.next = static_cast<std::uint32_t>(next);
  walk.next_length = static_cast<std::uint32_t>(next_length);
  walk.bytes_fed += size;
  counts.pixels = pixels;
  update_largest_literal(walk);
  counts.max_index =
      pixels > 0 ? static_cast<std::int16_t>(walk.largest_literal) : std::int16_t{-1};
  if (own_end_bit != 0) {
    // Nothing decoded after the last own pixel: its largest index is all's.
    counts.own_max_index = pixels == own_end_pixels
                               ? counts.max_index
                               : largest_literal_until(walk, start, data, own_end_bit);
    walk.own_max_taken = true;
  } else if (!walk.own_max_taken) {
    counts.own_max_index = counts.max_index;
  }
}

const lzw_counts& lzw_result(const lzw_walk& walk) { return walk.counts; }

}  // namespace pixlore
