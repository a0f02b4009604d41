// Pieces of report lines written straight into the output buffer: constant
// text whose size the compiler knows, and decimal numbers whose digits are
// counted first and then written into place. A caller makes room for a whole
// line (or block of lines) once with reserve_room and then writes without
// further checks; see line_room for the room a number takes.
#ifndef PIXLORE_LINE_WRITER_H
#define PIXLORE_LINE_WRITER_H

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lib/io/report_output.h"

namespace pixlore {

// The most bytes a 64-bit number takes in decimal, with its sign.
inline constexpr std::size_t max_decimal_length = 20;

// "00" to "99": decimal numbers are written two digits a step.
inline constexpr std::array<char, 200> digit_pairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Writes the digits of `value` to end just before `end`; returns the first.
// Inlined at each of the dozen numbers a frame's lines hold, as the helpers
// below are.
[[gnu::always_inline]] inline char* decimal_digits_before(char* end, std::uint64_t value) {
  for (; value >= 100; value /= 100) {
    end -= 2;
    std::memcpy(end, &digit_pairs[value % 100 * 2], 2);
  }
  if (value >= 10) {
    end -= 2;
    std::memcpy(end, &digit_pairs[static_cast<std::size_t>(value) * 2], 2);
    return end;
  }
  *--end = static_cast<char>('0' + value);
  return end;
}

// The digits in `value`: a guess from its bit width, put right with one
// comparison, so that no loop runs over the digits twice.
inline std::size_t decimal_length(std::uint64_t value) {
  static constexpr std::array<std::uint64_t, 20> powers_of_ten = [] {
    std::array<std::uint64_t, 20> powers{};
    std::uint64_t power = 1;
    for (std::uint64_t& p : powers) {
      p = power;
      power *= 10;
    }
    return powers;
  }();
  // 0 counts as 1, which has its length; no other power of ten is odd.
  const std::uint64_t at_least_one = value | 1;
  const auto guess = static_cast<std::size_t>(std::bit_width(at_least_one) * 1233 >> 12);
  return guess + 1 - (at_least_one < powers_of_ten[guess] ? 1 : 0);
}

// Makes room for `size` more bytes, flushing if need be, and returns where
// they go; at most the buffer's size. Commit what was written with
// commit_room.
inline char* reserve_room(report_output& out, std::size_t size) {
  if (size > sizeof out.buffer - out.used) {
    // Whole lines go first; an unfinished line too, when it is in the way.
    flush_lines(out);
    if (size > sizeof out.buffer - out.used) flush_report(out);
  }
  return out.buffer + out.used;
}

inline void commit_room(report_output& out, const char* end) {
  out.used = static_cast<std::size_t>(end - out.buffer);
}

// Copies a string literal without its NUL; the size is a constant.
template <std::size_t size>
[[gnu::always_inline]] inline char* put_text(char* at, const char (&text)[size]) {
  std::memcpy(at, text, size - 1);
  return at + size - 1;
}

// printf's "%u" and "%llu".
[[gnu::always_inline]] inline char* put_unsigned(char* at, std::uint64_t value) {
  char* const end = at + decimal_length(value);
  decimal_digits_before(end, value);
  return end;
}

// printf's "%d" and "%lld".
[[gnu::always_inline]] inline char* put_signed(char* at, std::int64_t value) {
  if (value >= 0) return put_unsigned(at, static_cast<std::uint64_t>(value));
  *at = '-';
  return put_unsigned(at + 1, 0 - static_cast<std::uint64_t>(value));
}

// printf's "%<width>d": right-aligned in at least `width` bytes, width <= 8.
template <std::size_t width>
[[gnu::always_inline]] inline char* put_signed_in(char* at, std::int64_t value) {
  static_assert(width <= 8);
  const bool negative = value < 0;
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  const std::size_t length = decimal_length(magnitude) + (negative ? 1 : 0);
  // Spaces over the whole field, then the number over its right end.
  std::memcpy(at, "        ", width);
  char* const end = at + (length > width ? length : width);
  char* const first = decimal_digits_before(end, magnitude);
  if (negative) first[-1] = '-';
  return end;
}

}  // namespace pixlore

#endif  // PIXLORE_LINE_WRITER_H
