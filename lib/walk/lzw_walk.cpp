#include "lib/walk/lzw_walk.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>
#include <utility>

namespace pixlore {

namespace {

constexpr std::uint32_t table_size = 4096;

// A group is eight codes: `width` bytes, so that every group of a run
// begins at the same bit of its first byte, and one shift by it serves
// them all.
constexpr std::uint32_t group_codes = 8;

// Narrower codes come too few before the width grows to fill a group.
constexpr std::uint32_t min_group_width = 5;

// A group's codes are read from one or two loads of eight bytes, each
// shifted by the run's bit (up to 7): each load holds at least 57 bits.
constexpr std::uint32_t load_bits = 57;

// The first byte of a group's second load: the byte holding the first
// code that the first load does not hold whole (0: there is none).
constexpr std::uint32_t second_load_byte(std::uint32_t width) {
  for (std::uint32_t k = 0; k < group_codes; ++k)
    if ((k + 1) * width > load_bits) return k * width / 8;
  return 0;
}

// A group is read only where both its loads can be read: this many bytes
// or more before the end of what can be read (the span and its padding).
constexpr std::size_t group_reach = lzw_feed_padding;

// Entries `first` to `last` zeroed, 128 bytes at a time, so up to 63 more
// past `last` (0 already, or spare) by stores made here: for 8 KiB the
// library's memset uses `rep stosb`, which instruction counts count a
// byte at a time, hiding the walk's own cost.
void zero_lengths(lzw_walk& walk, std::uint32_t first, std::uint32_t last) {
  const std::uint16_t* const end = walk.lengths + last;
  for (std::uint16_t* at = walk.lengths + first; at <= end; at += 64) std::memset(at, 0, 128);
}

// The table as a clear code leaves it: the literals and nothing else. Only
// entries up to `next` can have been written since the last reset.
void reset_table(lzw_walk& walk) {
  zero_lengths(walk, walk.clear + 1, walk.next);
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

// The file offset of the span's byte `at`: in the last piece beginning at or
// before it.
std::int64_t file_offset(const lzw_pieces& pieces, std::uint64_t at) {
  const lzw_piece* piece =
      std::upper_bound(pieces.first, pieces.first + pieces.count, at,
                       [](std::uint64_t byte, const lzw_piece& p) { return byte < p.at; });
  --piece;
  return piece->offset + static_cast<std::int64_t>(at - piece->at);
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

// A run of groups, where the width stays: where it begins, how far it may
// go, and what it made.
struct group_run {
  const std::uint8_t* first;  // the first group's first byte
  std::uint32_t shift;        // the bit of it where each group begins
  std::size_t groups;         // whole groups to take
  std::uint32_t partial;      // codes to take after them, fewer than a group
  std::uint16_t* entry;       // the first code's new entry
  std::size_t next_length;    // its length
  std::uint64_t pixels;
  // What the run did.
  std::size_t codes = 0;  // codes taken, before any clear, end or bad code
  bool stopped = false;   // at such a code
  std::size_t code = 0;   // that code
};

// Takes the run's groups of eight `width`-bit codes, then its partial
// group, up to a clear, end or bad code. Below a full table each code
// makes an entry (its length is known before the code is: a code equal to
// the entry being made then finds its length like any other); a full one
// makes none. Inlined: as a call of its own it took 0.6 instructions a
// code fewer (no spills) but ran 6% longer on large images and 11% on
// small frames.
template <std::uint32_t width, bool full_table>
[[gnu::always_inline]] inline group_run take_groups(group_run run, std::uint16_t* lengths,
                                                    std::uint8_t* seen) {
  constexpr std::size_t code_mask = (std::size_t{1} << width) - 1;
  constexpr std::uint32_t high_byte = second_load_byte(width);
  const std::uint8_t* at = run.first;
  const std::uint8_t* const whole_end = run.first + run.groups * width;
  const std::uint32_t shift = run.shift;
  std::uint16_t* entry = run.entry;
  std::uint64_t decoded = run.pixels;
  std::uint32_t taken = 0;  // of the group that ended the run, if any
  // Each code gives the next one's entry its length at once.
  if constexpr (!full_table) entry[0] = static_cast<std::uint16_t>(run.next_length);
  // Takes the group at `at`, or only its first `count` codes when partial;
  // false at a special code.
  bool stopped = false;
  std::size_t stop_code = 0;
  const auto take_group = [&]<bool partial>(std::bool_constant<partial>, std::uint32_t count) {
    const std::uint64_t low = little_endian_64(at) >> shift;
    const std::uint64_t high = high_byte == 0 ? 0 : little_endian_64(at + high_byte) >> shift;
    const auto take = [&]<std::uint32_t k>(std::integral_constant<std::uint32_t, k>) {
      if constexpr (partial) {
        if (k == count) {
          taken = k;
          return false;
        }
      }
      std::size_t code = 0;
      if constexpr ((k + 1) * width <= load_bits)
        code = static_cast<std::size_t>(low >> (k * width)) & code_mask;
      else
        code = static_cast<std::size_t>(high >> (k * width - high_byte * 8)) & code_mask;
      const std::size_t length = lengths[code];
      if (length == 0) [[unlikely]] {
        taken = k;
        stopped = true;
        stop_code = code;
        return false;
      }
      seen[code] = 1;
      decoded += length;
      if constexpr (!full_table) entry[k + 1] = static_cast<std::uint16_t>(length + 1);
      return true;
    };
    const bool whole = [&]<std::uint32_t... k>(std::integer_sequence<std::uint32_t, k...>) {
      return (take(std::integral_constant<std::uint32_t, k>{}) && ...);
    }
    (std::make_integer_sequence<std::uint32_t, group_codes>{});
    if constexpr (!full_table) entry += whole ? group_codes : taken;
    return whole;
  };
  while (at != whole_end && take_group(std::false_type{}, group_codes)) at += width;
  if (!stopped && run.partial != 0) take_group(std::true_type{}, run.partial);
  run.stopped = stopped;
  run.code = stop_code;
  run.codes = static_cast<std::size_t>(at - run.first) / width * group_codes + taken;
  if constexpr (!full_table) {
    run.next_length = *entry;
  }
  run.pixels = decoded;
  return run;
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
//    for the clear and end codes and every entry past `next` (but the
//    spare ones past a full table): so a code is bad exactly when its
//    length is 0. lengths[next] is 0 or, after a run of groups, already
//    `next_length`, which a code gives it before looking its own up.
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
  const std::uint8_t* const readable_end;  // the span's padding too, never taken from
  const span_start& start;                 // the walk as the span found it
  const std::uint8_t* p;                   // the next byte to take one at a time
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

  span_walk(lzw_walk& w, const std::uint8_t* span, std::size_t span_size, std::size_t padding,
            const span_start& before)
      : walk(w),
        data(span),
        size(span_size),
        end(span + span_size),
        readable_end(end + padding),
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
  // no bits are carried in the register, and the group's loads lie in the
  // span.
  bool groups_fit() const {
    const auto bits_taken = static_cast<std::size_t>(p - data) * 8;
    if (width < min_group_width || room < group_codes || bit_count > bits_taken) return false;
    const std::size_t bit = bits_taken - bit_count;
    return bit / 8 + group_reach <= size + static_cast<std::size_t>(readable_end - end) &&
           bit + group_codes * width <= size * 8;
  }

  // The groups' loop for each width, and for a full table.
  bool walk_groups() {
    switch (width) {
      case 5: return walk_groups_of<5, false>();
      case 6: return walk_groups_of<6, false>();
      case 7: return walk_groups_of<7, false>();
      case 8: return walk_groups_of<8, false>();
      case 9: return walk_groups_of<9, false>();
      case 10: return walk_groups_of<10, false>();
      case 11: return walk_groups_of<11, false>();
      default: return next < table_size ? walk_groups_of<12, false>() : walk_groups_of<12, true>();
    }
  }

  // Takes groups while they fit; true at a clear, end or bad code, after
  // which the walk goes on byte by byte.
  template <std::uint32_t code_width, bool full_table>
  bool walk_groups_of() {
    const std::size_t bit = static_cast<std::size_t>(p - data) * 8 - bit_count;
    const std::uint8_t* const first = data + bit / 8;
    // The codes the width has room for (a full table's has no end), that
    // end in the span, and that lie in groups whose loads can be read; the
    // last group perhaps partial.
    const std::size_t loads =
        (static_cast<std::size_t>(readable_end - first) - group_reach) / code_width * group_codes +
        group_codes;
    const std::size_t in_span = (size * 8 - bit) / code_width;
    const std::size_t codes = std::min({full_table ? SIZE_MAX : std::size_t{room}, in_span, loads});
    walk.run_bit = bit;
    group_run run{first,
                  static_cast<std::uint32_t>(bit % 8),
                  codes / group_codes,
                  static_cast<std::uint32_t>(codes % group_codes),
                  walk.lengths + next,
                  next_length,
                  pixels};
    run = take_groups<code_width, full_table>(run, walk.lengths, walk.seen);
    if constexpr (!full_table) next += run.codes;
    next_length = run.next_length;
    pixels = run.pixels;
    check_own_end_in_run(run.codes);
    const std::size_t run_end = bit + run.codes * code_width;
    if (run.stopped) {
      code = run.code;
      resume_at(run_end + code_width);
      return true;
    }
    resume_at(run_end);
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

  // The end code or a bad code stops the walk; `pieces` place the span's
  // bytes in the file.
  void stop_at_code(const lzw_pieces& pieces) {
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
                                   ? file_offset(pieces, first_byte - walk.bytes_fed)
                                   : walk.first_bit_offset;
    }
  }

  // A span walked to its end: where the first bit not yet taken lies in
  // the file, when it lies in this span, for a bad code that begins there.
  void note_first_unread_bit(const lzw_pieces& pieces) {
    const std::uint64_t first_byte = ((walk.bytes_fed + size) * 8 - bit_count) / 8;
    if (first_byte >= walk.bytes_fed)
      walk.first_bit_offset = file_offset(pieces, first_byte - walk.bytes_fed);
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
  // The first start zeroes the table; later ones clear only what the last
  // image wrote. Images of many small frames mostly share a code size,
  // whose literals then keep their lengths, and only the entries the last
  // image added are cleared.
  const std::uint32_t clear = 1U << min_code_size;
  if (clear != walk.clear) {
    zero_lengths(walk, 0, walk.clear == 0 ? table_size : walk.next);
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

namespace {

// Walks a span, reading up to `padding` bytes past it but taking no code
// from them.
void feed_span(lzw_walk& walk, const std::uint8_t* data, std::size_t size, std::size_t padding,
               const lzw_pieces& pieces) {
  if (walk.stopped) {
    if (walk.counts.end_code_seen) walk.counts.bytes_after_end += size;
    return;
  }
  // Read again only where the image's last own pixel falls in the span.
  const span_start start{walk.bits, walk.bit_count, walk.width, walk.next, walk.counts.max_index};
  span_walk span(walk, data, size, padding, start);
  for (;;) {
    if (!span.walk_to_special_code()) {
      span.note_first_unread_bit(pieces);
      break;
    }
    if (span.code != walk.clear) {
      span.stop_at_code(pieces);
      break;
    }
    span.clear_table();
  }
  span.write_back();
  span.count_indices();
}

}  // namespace

void lzw_feed(lzw_walk& walk, const std::uint8_t* data, std::size_t size, std::int64_t offset) {
  const lzw_piece whole{0, offset};
  feed_span(walk, data, size, 0, {&whole, 1});
}

void lzw_feed_joined(lzw_walk& walk, const std::uint8_t* data, std::size_t size,
                     const lzw_pieces& pieces) {
  feed_span(walk, data, size, lzw_feed_padding, pieces);
}

const lzw_counts& lzw_result(const lzw_walk& walk) { return walk.counts; }

}  // namespace pixlore
