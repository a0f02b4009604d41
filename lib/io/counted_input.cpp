#include "lib/io/counted_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace pixlore {

namespace {

// The room a read into `capacity` bytes at file offset `at` may fill: one
// byte past the limit at most, which tells that the input passes it.
std::size_t room_to_read(const input_stream& in, std::int64_t at, std::size_t capacity) {
  if (in.limit < 0) return capacity;
  return static_cast<std::size_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(capacity), in.limit + 1 - at));
}

// Bytes read past the limit are dropped, and the input ends there.
void cut_at_limit(input_stream& in) {
  if (in.limit < 0 || in.start_offset + (in.end - in.start) <= in.limit) return;
  in.end = in.start + (in.limit - in.start_offset);
  in.limit_passed = true;
  in.end_ahead = true;
}

}  // namespace

void limit_input(input_stream& in, std::uint64_t limit) {
  in.limit = static_cast<std::int64_t>(
      std::min<std::uint64_t>(limit, std::numeric_limits<std::int64_t>::max() - 1));
  cut_at_limit(in);
}

bool refill(input_stream& in) {
  if (in.exhausted) return false;
  if (in.read_some != nullptr && !in.end_ahead) {
    const std::int64_t at = in.start_offset + (in.end - in.start);
    const std::int64_t got = in.read_some(in.source, in.buffer, room_to_read(in, at, in.capacity));
    if (got > 0) {
      in.start_offset = at;
      in.start = in.buffer;
      in.next = in.buffer;
      in.end = in.buffer + got;
      cut_at_limit(in);
      if (in.next != in.end) return true;
    }
    if (got < 0) in.read_error = errno != 0 ? errno : EIO;
  }
  if (in.end_ahead) in.read_error = in.error_ahead;
  in.exhausted = true;
  return false;
}

std::size_t fill_ahead(input_stream& in, std::size_t count) {
  // No more than the buffer holds: a read into no room would look like the end.
  if (in.read_some != nullptr) count = std::min(count, in.capacity);
  while (static_cast<std::size_t>(in.end - in.next) < count && !in.exhausted && !in.end_ahead &&
         in.read_some != nullptr) {
    // The unread bytes move to the buffer's start, and the read goes after them.
    const auto kept = static_cast<std::size_t>(in.end - in.next);
    if (kept != 0) std::memmove(in.buffer, in.next, kept);
    in.start_offset += in.next - in.start;
    in.start = in.buffer;
    in.next = in.buffer;
    in.end = in.buffer + kept;
    const std::int64_t got = in.read_some(
        in.source, in.buffer + kept,
        room_to_read(in, in.start_offset + static_cast<std::int64_t>(kept), in.capacity - kept));
    if (got > 0) {
      in.end += got;
      cut_at_limit(in);
      continue;
    }
    if (got < 0) in.error_ahead = errno != 0 ? errno : EIO;
    in.end_ahead = true;
  }
  return std::min(count, static_cast<std::size_t>(in.end - in.next));
}

input_stream memory_input(const std::uint8_t* data, std::size_t size) {
  input_stream in;
  in.next = data;
  in.end = data + size;
  in.start = data;
  in.size = static_cast<std::int64_t>(size);
  return in;
}

input_stream stream_input(read_function read_some, void* source, std::uint8_t* buffer,
                          std::size_t capacity) {
  input_stream in;
  in.read_some = read_some;
  in.source = source;
  in.buffer = buffer;
  in.capacity = capacity;
  return in;
}

std::int32_t read_word(input_stream& in) {
  const std::int16_t low = read_byte(in);
  const std::int16_t high = read_byte(in);
  if (high == end_of_input) {
    // Kept as the 16-bit signed value the two reads make (-1 when the low
    // byte is missing too), so that a cut-off field prints as negative.
    return static_cast<std::int16_t>(0xFF00 | static_cast<std::uint16_t>(low));
  }
  return (high << 8) | low;
}

std::uint64_t skip_bytes(input_stream& in, std::uint64_t count) {
  std::uint64_t skipped = 0;
  while (skipped < count) {
    if (in.next == in.end && !refill(in)) break;
    const auto available = static_cast<std::uint64_t>(in.end - in.next);
    const std::uint64_t step = std::min(available, count - skipped);
    in.next += step;
    skipped += step;
  }
  return skipped;
}

std::uint64_t skip_to_any_of(input_stream& in, const char* stops) {
  return pass_to_any_of(in, stops, [](const std::uint8_t*, std::size_t, std::int64_t) {});
}

}  // namespace pixlore
