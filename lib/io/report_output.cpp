#include "lib/io/report_output.h"

#include <string.h>  // strchrnul, memrchr

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "lib/io/line_writer.h"

namespace pixlore {

namespace {

// The general formatter, for conversions the fast one below does not know.
__attribute__((format(printf, 2, 0))) void append_formatted(report_output& out, const char* format,
                                                            std::va_list args) {
  for (;;) {
    const std::size_t room = sizeof out.buffer - out.used;
    std::va_list attempt;
    va_copy(attempt, args);
    const int length = std::vsnprintf(out.buffer + out.used, room, format, attempt);
    va_end(attempt);
    if (length < 0) return;
    if (static_cast<std::size_t>(length) < room) {
      out.used += static_cast<std::size_t>(length);
      return;
    }
    // Report lines are far shorter than the buffer, so one flush makes room.
    if (out.used == 0) return;
    flush_lines(out);
  }
}

// Most pieces of a report line are this short or shorter.
constexpr std::size_t short_piece = 32;

// Copies up to short_piece bytes with fixed-size moves, which the compiler
// inlines: a call to memcpy for each piece would cost more than the copy.
void copy_short(char* to, const char* from, std::size_t size) {
  if (size >= 16) {
    std::memcpy(to, from, 16);
    std::memcpy(to + size - 16, from + size - 16, 16);
  } else if (size >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + size - 8, from + size - 8, 8);
  } else if (size >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + size - 4, from + size - 4, 4);
  } else {
    for (std::size_t i = 0; i < size; ++i) to[i] = from[i];
  }
}

// Text that does not fit in the room left: fills the buffer, flushes, and
// goes on. Kept apart from append_bytes so that its common case stays small.
[[gnu::noinline]] void append_in_pieces(report_output& out, const char* data, std::size_t size) {
  for (;;) {
    const std::size_t step = std::min(size, sizeof out.buffer - out.used);
    std::memcpy(out.buffer + out.used, data, step);
    out.used += step;
    if (step == size) return;
    data += step;
    size -= step;
    flush_lines(out);
  }
}

// This and the other helpers of append marked always_inline are called
// for every piece of every line; inlined, a report of small images is
// written in a tenth less time.
[[gnu::always_inline]] inline void append_bytes(report_output& out, const char* data,
                                                std::size_t size) {
  if (size > sizeof out.buffer - out.used) {
    append_in_pieces(out, data, size);
    return;
  }
  if (size <= short_piece)
    copy_short(out.buffer + out.used, data, size);
  else
    std::memcpy(out.buffer + out.used, data, size);
  out.used += size;
}

void append_spaces(report_output& out, std::size_t count) {
  static constexpr char spaces[] = "                                ";
  for (; count > sizeof spaces - 1; count -= sizeof spaces - 1) {
    append_bytes(out, spaces, sizeof spaces - 1);
  }
  append_bytes(out, spaces, count);
}

// A conversion as the report writes them: %[width][l|ll](d|u|x|s).
struct conversion {
  std::size_t width = 0;
  int long_count = 0;
  char letter = '\0';
  const char* rest = nullptr;  // the format after the conversion
};

// Reads the conversion that starts after a '%'; false for one of any other form.
bool parse_conversion(const char* directive, conversion& c) {
  for (; *directive >= '0' && *directive <= '9'; ++directive) {
    // A leading 0 is the zero-padding flag, not part of a width.
    if (*directive == '0' && c.width == 0) return false;
    c.width = c.width * 10 + static_cast<std::size_t>(*directive - '0');
  }
  for (; *directive == 'l' && c.long_count < 2; ++directive) ++c.long_count;
  c.letter = *directive;
  c.rest = directive + 1;
  return c.letter == 'd' || c.letter == 'u' || c.letter == 'x' || c.letter == 's';
}

[[gnu::always_inline]] inline void append_padded(report_output& out, const char* text,
                                                 std::size_t length, std::size_t width) {
  if (width > length) append_spaces(out, width - length);
  append_bytes(out, text, length);
}

char* hex_digits(char* end, std::uint64_t value) {
  do {
    *--end = "0123456789abcdef"[value % 16];
    value /= 16;
  } while (value != 0);
  return end;
}

[[gnu::always_inline]] inline void append_signed(report_output& out, std::int64_t value,
                                                 std::size_t width) {
  char text[24];
  char* const end = text + sizeof text;
  const std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  char* first = decimal_digits_before(end, magnitude);
  if (value < 0) *--first = '-';
  append_padded(out, first, static_cast<std::size_t>(end - first), width);
}

[[gnu::always_inline]] inline void append_unsigned(report_output& out, std::uint64_t value,
                                                   bool hex, std::size_t width) {
  char text[24];
  char* const end = text + sizeof text;
  char* const first = hex ? hex_digits(end, value) : decimal_digits_before(end, value);
  append_padded(out, first, static_cast<std::size_t>(end - first), width);
}

// Takes the argument of `c` from `args` and appends it.
[[gnu::always_inline]] inline void append_argument(report_output& out, const conversion& c,
                                                   std::va_list* args) {
  if (c.letter == 's') {
    const char* text = va_arg(*args, const char*);
    append_padded(out, text, std::strlen(text), c.width);
  } else if (c.letter == 'd') {
    const std::int64_t value = c.long_count == 0   ? va_arg(*args, int)
                               : c.long_count == 1 ? va_arg(*args, long)
                                                   : va_arg(*args, long long);
    append_signed(out, value, c.width);
  } else {
    const std::uint64_t value = c.long_count == 0   ? va_arg(*args, unsigned)
                                : c.long_count == 1 ? va_arg(*args, unsigned long)
                                                    : va_arg(*args, unsigned long long);
    append_unsigned(out, value, c.letter == 'x', c.width);
  }
}

// Formats as printf does, directly into the buffer: the report prints
// hundreds of thousands of short lines, where vsnprintf's set-up per call
// would cost more than reading the file. Conversions of other forms than the
// report's own go to vsnprintf with the arguments that remain. `args` is
// passed by address so that what the helpers take from it stays taken.
__attribute__((format(printf, 2, 0))) void append(report_output& out, const char* format,
                                                  std::va_list* args) {
  for (;;) {
    const char* literal_end = ::strchrnul(format, '%');
    append_bytes(out, format, static_cast<std::size_t>(literal_end - format));
    if (*literal_end == '\0') return;
    if (literal_end[1] == '%') {
      append_bytes(out, "%", 1);
      format = literal_end + 2;
      continue;
    }
    conversion c;
    if (!parse_conversion(literal_end + 1, c)) {
      // The rest of the caller's format, whose arguments the compiler has
      // checked at the call.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
      append_formatted(out, literal_end, *args);
#pragma GCC diagnostic pop
      return;
    }
    append_argument(out, c, args);
    format = c.rest;
  }
}

}  // namespace

void print(report_output& out, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  append(out, format, &args);
  va_end(args);
}

void print_args(report_output& out, const char* format, std::va_list args) {
  std::va_list taken;
  va_copy(taken, args);
  append(out, format, &taken);
  va_end(taken);
}

void append_text(report_output& out, const char* text, std::size_t size) {
  append_bytes(out, text, size);
}

bool at_line_start(const report_output& out) {
  return (out.used == 0 ? out.last_written : out.buffer[out.used - 1]) == '\n';
}

namespace {

// Writes all of `size` bytes in one piece, as far as the sink takes them.
int write_piece(write_function write_some, void* sink, const char* data, std::size_t size) {
  while (size != 0) {
    const std::int64_t step = write_some(sink, data, size);
    if (step <= 0) return step < 0 && errno != 0 ? errno : EIO;
    data += step;
    size -= static_cast<std::size_t>(step);
  }
  return 0;
}

// The end of the longest run of whole lines from `data` that fits in
// `limit` bytes, or of the first line when it alone is longer, or `end`
// when no line ends.
const char* piece_end(const char* data, const char* end, std::size_t limit) {
  const auto size = static_cast<std::size_t>(end - data);
  if (size <= limit) return end;
  const void* last = ::memrchr(data, '\n', limit);
  if (last != nullptr) return static_cast<const char*>(last) + 1;
  const void* first = std::memchr(data + limit, '\n', size - limit);
  return first != nullptr ? static_cast<const char*>(first) + 1 : end;
}

// Writes `size` bytes of `data` to `sink`, in writes that each end at a
// line end and hold at most `limit` bytes, unless one line is longer (it
// goes in one write) or `data` ends inside a line (the rest goes last).
// Returns 0, or the errno of the write that failed.
int write_in_lines(write_function write_some, void* sink, const char* data, std::size_t size,
                   std::size_t limit) {
  const char* const end = data + size;
  while (data != end) {
    const char* const piece = piece_end(data, end, limit);
    const int error = write_piece(write_some, sink, data, static_cast<std::size_t>(piece - data));
    if (error != 0) return error;
    data = piece;
  }
  return 0;
}

// Writes the first `size` bytes of the buffer and keeps the rest.
bool write_buffered(report_output& out, std::size_t size) {
  if (size != 0) out.last_written = out.buffer[size - 1];
  if (out.write_error == 0)
    out.write_error = write_in_lines(out.write_some, out.sink, out.buffer, size, out.write_limit);
  if (out.write_error != 0) {
    // After a failed write the rest of the report is dropped: it cannot
    // arrive in one piece any more.
    out.used = 0;
    return false;
  }
  std::memmove(out.buffer, out.buffer + size, out.used - size);
  out.used -= size;
  return true;
}

}  // namespace

bool flush_report(report_output& out) { return write_buffered(out, out.used); }

bool flush_lines(report_output& out) {
  const void* last = out.used == 0 ? nullptr : ::memrchr(out.buffer, '\n', out.used);
  const std::size_t whole =
      last == nullptr ? out.used
                      : static_cast<std::size_t>(static_cast<const char*>(last) - out.buffer) + 1;
  return write_buffered(out, whole);
}

}  // namespace pixlore
