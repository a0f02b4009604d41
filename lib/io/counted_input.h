// The file being scanned, read strictly forward through a buffer.
#ifndef PIXLORE_COUNTED_INPUT_H
#define PIXLORE_COUNTED_INPUT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pixlore {

// What read_byte returns once the input has no more bytes (or a read failed).
inline constexpr std::int16_t end_of_input = -1;

// Fills `buffer` with up to `capacity` bytes from `source`. Returns the number
// of bytes read, 0 at the end of the input, or -1 with errno set on failure.
using read_function = std::int64_t (*)(void* source, std::uint8_t* buffer, std::size_t capacity);

// The bytes in [next, end) are buffered; when they run out, read_some refills
// the buffer (a null read_some means the buffered bytes are the whole input).
// `start` is where the buffered bytes begin and `start_offset` their offset
// in the file, so that the offset of `next` is always known.
struct input_stream {
  const std::uint8_t* next = nullptr;
  const std::uint8_t* end = nullptr;
  const std::uint8_t* start = nullptr;
  std::int64_t start_offset = 0;
  read_function read_some = nullptr;
  void* source = nullptr;
  std::uint8_t* buffer = nullptr;
  std::size_t capacity = 0;
  bool exhausted = false;
  int read_error = 0;  // errno of the read that failed, 0 while none has
  // fill_ahead met the end of the input (or a failed read, errno
  // error_ahead) past the buffered bytes: told when refill gets there.
  bool end_ahead = false;
  int error_ahead = 0;
  // The input's whole size when its source tells it without being read
  // (bytes in memory, a regular file), else -1.
  std::int64_t size = -1;
  // No byte from this offset on is read (-1: none), and whether the input
  // held one there.
  std::int64_t limit = -1;
  bool limit_passed = false;
};

// An input over bytes already in memory.
input_stream memory_input(const std::uint8_t* data, std::size_t size);

// An input that reads from `source` through `read_some` into `buffer`.
input_stream stream_input(read_function read_some, void* source, std::uint8_t* buffer,
                          std::size_t capacity);

// Reads no byte at `limit` or after it, but learns whether there is one:
// limit_passed. Set before the first read.
void limit_input(input_stream& in, std::uint64_t limit);

// The 0-based file offset of the next byte to read: the number of bytes
// obtained so far.
inline std::int64_t input_offset(const input_stream& in) {
  return in.start_offset + (in.next - in.start);
}

// Whether every byte before the limit is taken and the input held more: the
// reader stands at the limit. (limit_passed alone may come from reading
// ahead, while the bytes taken end well before it.)
inline bool limit_reached(const input_stream& in) {
  return in.limit_passed && input_offset(in) >= in.limit;
}

// Makes at least one byte available; false at the end of the input.
bool refill(input_stream& in);

// Makes up to `count` bytes (no more than the buffer holds) available from
// `next` on without taking them, reading more as needed; returns how many
// are, fewer only at the end of the input.
std::size_t fill_ahead(input_stream& in, std::size_t count);

// The next byte, 0 to 255, or end_of_input from the end of the input on.
inline std::int16_t read_byte(input_stream& in) {
  if (in.next == in.end && !refill(in)) return end_of_input;
  return *in.next++;
}

// A little-endian 16-bit field. Both bytes read: 0 to 65535. A missing low
// byte gives -1, a missing high byte alone gives the negative 16-bit value
// 0xFF00 | low, so a cut-off field shows as such.
std::int32_t read_word(input_stream& in);

// Passes over up to `count` bytes. Returns the number obtained, less than
// `count` only at the end of the input.
std::uint64_t skip_bytes(input_stream& in, std::uint64_t count);

// Passes over bytes up to the next one that is in `stops` (a string of byte
// values, none of them 0), which is left to read, or to the end of the input,
// handing them to on_span(bytes, size, offset) in spans of the buffer.
// Returns the number passed over.
template <class OnSpan>
std::uint64_t pass_to_any_of(input_stream& in, const char* stops, OnSpan on_span) {
  // Each stop byte is looked for with memchr over a window no longer than
  // the nearest stop found so far, so that a stop that does not occur costs
  // one window, not the rest of the buffer, every time.
  constexpr std::size_t window = 4096;
  std::uint64_t skipped = 0;
  for (;;) {
    if (in.next == in.end && !refill(in)) break;
    const std::uint8_t* limit =
        in.next + std::min<std::size_t>(window, static_cast<std::size_t>(in.end - in.next));
    bool stop_found = false;
    for (const char* stop = stops; *stop != '\0'; ++stop) {
      const void* found = std::memchr(in.next, *stop, static_cast<std::size_t>(limit - in.next));
      if (found == nullptr) continue;
      limit = static_cast<const std::uint8_t*>(found);
      stop_found = true;
    }
    const auto size = static_cast<std::size_t>(limit - in.next);
    if (size != 0) on_span(in.next, size, input_offset(in));
    skipped += size;
    in.next = limit;
    if (stop_found) break;
  }
  return skipped;
}

// pass_to_any_of for bytes that nobody looks at.
std::uint64_t skip_to_any_of(input_stream& in, const char* stops);

// True once a read has failed: what follows is not an end of file.
inline bool input_failed(const input_stream& in) { return in.read_error != 0; }

}  // namespace pixlore

#endif  // PIXLORE_COUNTED_INPUT_H
