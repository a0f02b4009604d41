#include "lib/walk/lzw_walk.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace pixlore {

namespace {

constexpr std::uint32_t table_size = 4096;

// A group of codes is read as the eight bytes from the one holding its
// first bit, which hold at least 57 bits of it: it may begin only this many
// bits or more before the span's end.
constexpr std::size_t group_load_reach = 56;

// As many codes as those 57 bits hold: four of 12 bits, eleven of 5.
constexpr std::uint32_t codes_per_load(std::uint32_t width) { return 57 / width; }

// Narrower codes come too few before the width grows to fill a group.
constexpr std::uint32_t min_group_width = 5;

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

// Codes that can still come at this width: until `next` reaches 1 << width
// (none once past it, as the first code after a clear leaves it at code
// size 0), or, once the table is full, as many as come (the width stays
// until a clear).
std::uint32_t codes_at_width(std::uint32_t width, std::size_t next) {
  if (next >= table_size) return UINT32_MAX;
  const std::size_t limit = std::size_t{1} << width;
  return next < limit ? static_cast<std::uint32_t>(limit - next) : 0;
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
    // As start_run: only at code size 0, right after a clear, is a code read
    // where the table has no room at its width.
    if (codes_at_width(width, next) == 0 && !(width == 1 && next == walk.clear + 1)) ++width;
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

// Where the code that decoded the image's last own pixel ends.
struct own_end_found {
  std::uint64_t end_bit;  // a stream bit
  std::uint64_t pixels;   // decoded when that code is taken
};

// The code that decoded the image's last own pixel, in a run of `codes`
// codes of `width` bits from the span's bit `run_bit` that left `pixels`
// decoded. Looked for from the run's end, where it mostly is; the run added
// no entry that its codes had not already read, so the table still gives
// their lengths.
[[gnu::cold, gnu::noinline]] own_end_found own_end_in_run(
    const lzw_walk& walk, const std::uint8_t* data, std::uint32_t carried_bits, std::size_t run_bit,
    std::size_t codes, std::uint32_t width, std::uint64_t pixels) {
  const std::size_t mask = (std::size_t{1} << width) - 1;
  for (std::size_t i = codes; i-- > 0;) {
    const std::size_t bit = run_bit + i * width;
    // A code of up to 12 bits lies in at most three bytes; read no more, as
    // the span may end there.
    std::size_t word = 0;
    for (std::size_t b = (bit + width - 1) / 8 + 1; b-- > bit / 8;) word = word << 8 | data[b];
    const std::uint64_t after = pixels;
    pixels -= walk.lengths[(word >> (bit % 8)) & mask];
    if (pixels < walk.own_end) return {carried_bits + bit + width, after};
  }
  return {carried_bits + run_bit, pixels};
}

// The walk over one span, its state copied into locals that the compiler
// keeps in registers, and written back to the lzw_walk at the span's end.
// The tables are reached from `walk` alone, which saves a register; table
// indexes are as wide as pointers, which spares the compiler from widening
// them at every use.
//
// Between codes these hold:
//  - `bits` holds `bit_count` unread bits, the first the lowest; the bits
//    before them, from the carried ones to the byte before `p`, are taken.
//  - lengths[e] is the length of entry e's string for every e < next, and 0
//    for the clear and end codes and every entry from `next` on (but the
//    four past a full table): so a code is bad exactly when its length is 0.
//  - `next_length` is the length the next code's entry gets, the last
//    string's plus one; 0 right after a clear, which adds none.
//  - `room` codes can still come at `width` bits (`mask` their mask) before
//    the next one is a bit wider.
//  - `pixels` counts the pixels decoded so far, in all spans.
//  - walk.own_end is the image's own pixels until a code decodes its last,
//    then the most there is; that code's end is kept in own_end_bit.
struct span_walk {
  lzw_walk& walk;
  const std::uint8_t* const data;
  const std::size_t size;
  const std::uint8_t* const end;
  const span_start& start;  // the walk as the span found it
  const std::uint8_t* p;    // the next byte to take one at a time
  std::uint64_t bits;
  std::uint32_t bit_count;
  std::uint32_t width;
  std::size_t next;
  std::size_t next_length;
  std::uint64_t pixels;
  std::size_t code = 0;  // the last code read
  std::size_t mask = 0;
  std::uint32_t room = 0;
  // Where the code that decoded the image's last own pixel ends (a stream
  // bit: the carried bits first, then the span's), if in this span, and the
  // pixels decoded then.
  std::uint64_t own_end_bit = 0;
  std::uint64_t own_end_pixels = 0;

  span_walk(lzw_walk& w, const std::uint8_t* span, std::size_t span_size, const span_start& before)
      : walk(w),
        data(span),
        size(span_size),
        end(span + span_size),
        start(before),
        p(span),
        bits(w.bits),
        bit_count(w.bit_count),
        width(w.width),
        next(w.next),
        next_length(w.next_length),
        pixels(w.counts.pixels) {
    start_run();
  }

  // The codes at the width now, or, once `next` has reached 1 << width,
  // at a bit more.
  // Right after a clear at code size 0 the table has no room at 1 bit, yet
  // the first code is read at 1 bit, as browsers read it.
  void start_run() {
    room = codes_at_width(width, next);
    if (room == 0) room = next_length == 0 ? 1 : codes_at_width(++width, next);
    mask = (std::size_t{1} << width) - 1;
  }

  // Takes one code from the low bits of `from` (the caller counts the bits
  // taken) and gives the entry `entry` its length first: that is known
  // before the code is, and a code equal to the entry being made (its
  // string is the last one and that one's first pixel) then finds its
  // length like any other. False at a clear, end or bad code.
  bool take_code(std::uint64_t& from, std::size_t entry) {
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
  }

  void own_end_at(own_end_found found) {
    own_end_bit = found.end_bit;
    own_end_pixels = found.pixels;
    walk.own_end = UINT64_MAX;
  }

  // Goes on byte by byte from the bit `bit` of the span.
  void resume_at(std::size_t bit) {
    p = data + bit / 8;
    bits = 0;
    bit_count = 0;
    if (bit % 8 != 0) {
      bits = std::uint64_t{*p++} >> (bit % 8);
      bit_count = static_cast<std::uint32_t>(8 - bit % 8);
    }
  }

  // Walks to the next clear, end or bad code (true, and `code` holds it) or
  // to the end of the span (false).
  bool walk_to_special_code() {
    for (;;) {
      // One code at a time from bytes taken one at a time: at the start of
      // the span (the register holds bits of the last one), near a change of
      // width, and at the end (the bits of a code cut by it wait in the
      // register for the next feed).
      while (bit_count >= width) {
        bit_count -= width;
        if (!take_code(bits, next)) return true;
        if (pixels >= walk.own_end) [[unlikely]]
          own_end_at(
              {start.bit_count + static_cast<std::uint64_t>(p - data) * 8 - bit_count, pixels});
        next = std::min<std::size_t>(next + 1, table_size);
        if (--room == 0) start_run();
      }
      if (groups_fit()) {
        if (walk_groups()) return true;
        continue;
      }
      if (p == end) return false;
      bits |= std::uint64_t{*p++} << bit_count;
      bit_count += 8;
    }
  }

  // Groups of codes can be read where the width cannot change among them,
  // no bits are carried in the register, and the group's eight bytes lie in
  // the span.
  bool groups_fit() const {
    const auto bits_taken = static_cast<std::size_t>(p - data) * 8;
    return width >= min_group_width && room >= codes_per_load(width) && bit_count <= bits_taken &&
           bits_taken - bit_count + group_load_reach < size * 8;
  }

  // The groups' loop for each width, its shifts and mask constants, each
  // inlined here: called through a table, the walk's registers went to
  // memory around every call.
  bool walk_groups() {
    switch (width) {
      case 5: return walk_groups_of<5>();
      case 6: return walk_groups_of<6>();
      case 7: return walk_groups_of<7>();
      case 8: return walk_groups_of<8>();
      case 9: return walk_groups_of<9>();
      case 10: return walk_groups_of<10>();
      case 11: return walk_groups_of<11>();
      default: return walk_groups_of<12>();
    }
  }

  // Takes groups of as many codes as one load holds, read by where they
  // begin in the span, while they fit; true at a clear, end or bad code,
  // after which the walk goes on byte by byte. The registers it changes
  // are kept in locals, which the compiler keeps out of memory whether or
  // not this is inlined.
  template <std::uint32_t code_width>
  [[gnu::always_inline]] bool walk_groups_of() {
    constexpr std::uint32_t group_codes = codes_per_load(code_width);
    constexpr std::uint32_t group_bits = group_codes * code_width;
    constexpr std::size_t code_mask = (std::size_t{1} << code_width) - 1;
    std::size_t bit = static_cast<std::size_t>(p - data) * 8 - bit_count;
    // In 64 bits: a full table's room (UINT32_MAX) in bits passes 32, and
    // wrapped it would end the groups before they begin where size_t has
    // 32 bits (WebAssembly).
    const auto stop_bit = static_cast<std::size_t>(std::min<std::uint64_t>(
        size * 8 - group_load_reach, bit + std::uint64_t{room} / group_codes * group_bits));
    // A full table (only at 12 bits, four codes a group) adds no entries:
    // its groups write the spare ones past the table, over and over.
    const std::size_t new_entries = next < table_size ? group_codes : 0;
    const std::uint8_t* const bytes = data;
    std::uint16_t* const lengths = walk.lengths;
    std::uint8_t* const seen = walk.seen;
    std::uint16_t* entry = lengths + next;
    std::size_t length_now = next_length;
    std::uint64_t decoded = pixels;
    walk.run_bit = bit;
    while (bit < stop_bit) {
      std::uint64_t word = little_endian_64(bytes + bit / 8) >> (bit % 8);
      bit += group_bits;
#pragma GCC unroll 64
      for (std::uint32_t k = 0; k < group_codes; ++k) {
        const std::size_t taken = static_cast<std::size_t>(word) & code_mask;
        word >>= code_width;
        // The entry's length before the code's: a code equal to the entry
        // being made then finds its length like any other.
        entry[k] = static_cast<std::uint16_t>(length_now);
        const std::size_t length = lengths[taken];
        if (length == 0) [[unlikely]] {
          code = taken;
          next = static_cast<std::size_t>(entry - lengths) + k;
          next_length = length_now;
          pixels = decoded;
          bit -= group_bits;
          check_own_end_in_run((bit - walk.run_bit) / code_width + k);
          resume_at(bit + (k + 1) * code_width);
          return true;
        }
        decoded += length;
        seen[taken] = 1;
        length_now = length + 1;
      }
      entry += new_entries;
    }
    next = static_cast<std::size_t>(entry - lengths);
    next_length = length_now;
    pixels = decoded;
    check_own_end_in_run((bit - walk.run_bit) / code_width);
    resume_at(bit);
    start_run();
    return false;
  }

  // The image's last own pixel is looked for after a run of `codes` codes
  // from walk.run_bit, not in it; the codes of the run after it decode no
  // own pixel.
  void check_own_end_in_run(std::size_t codes) {
    if (pixels >= walk.own_end) [[unlikely]]
      own_end_at(own_end_in_run(walk, data, start.bit_count, walk.run_bit, codes, width, pixels));
  }

  // A clear code: the table as it leaves it.
  void clear_table() {
    walk.next = static_cast<std::uint32_t>(next);
    reset_table(walk);
    width = walk.width;
    next = walk.next;
    next_length = walk.next_length;
    start_run();
  }

  // ---- the end of the span ----

  // The end code or a bad code stops the walk; `offset` is the file offset
  // of the span's first byte.
  void stop_at_code(std::int64_t offset) {
    lzw_counts& counts = walk.counts;
    walk.stopped = true;
    // The bits of all spans taken so far.
    const std::uint64_t taken =
        (walk.bytes_fed + static_cast<std::uint64_t>(p - data)) * 8 - bit_count;
    if (code == walk.clear + 1) {
      counts.end_code_seen = true;
      const std::uint64_t end_byte = (taken - 1) / 8;
      counts.bytes_after_end = walk.bytes_fed + size - end_byte - 1;
    } else {
      // The bad code's first bit is in this span or in one before.
      const std::uint64_t first_byte = (taken - width) / 8;
      counts.bad_code_offset = first_byte >= walk.bytes_fed
                                   ? offset + static_cast<std::int64_t>(first_byte - walk.bytes_fed)
                                   : walk.first_bit_offset;
    }
  }

  // A span walked to its end: where the first bit not yet taken lies in
  // the file, when it lies in this span, for a bad code that begins there.
  void note_first_unread_bit(std::int64_t offset) {
    const std::uint64_t first_byte = ((walk.bytes_fed + size) * 8 - bit_count) / 8;
    if (first_byte >= walk.bytes_fed)
      walk.first_bit_offset = offset + static_cast<std::int64_t>(first_byte - walk.bytes_fed);
  }

  // The registers back into the walk, for the next span.
  void write_back() {
    walk.bits = bits;
    walk.bit_count = bit_count;
    walk.width = width;
    walk.next = static_cast<std::uint32_t>(next);
    walk.next_length = static_cast<std::uint32_t>(next_length);
    walk.bytes_fed += size;
    walk.counts.pixels = pixels;
  }

  // The largest pixel indices, of all pixels and of the image's own,
  // after the span.
  void count_indices() {
    lzw_counts& counts = walk.counts;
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
};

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
  if (walk.stopped) {
    if (walk.counts.end_code_seen) walk.counts.bytes_after_end += size;
    return;
  }
  // Read again only where the image's last own pixel falls in the span.
  const span_start start{walk.bits, walk.bit_count, walk.width, walk.next, walk.counts.max_index};
  span_walk span(walk, data, size, start);
  for (;;) {
    if (!span.walk_to_special_code()) {
      span.note_first_unread_bit(offset);
      break;
    }
    if (span.code != walk.clear) {
      span.stop_at_code(offset);
      break;
    }
    span.clear_table();
  }
  span.write_back();
  span.count_indices();
}

const lzw_counts& lzw_result(const lzw_walk& walk) { return walk.counts; }

}  // namespace pixlore
