// Each per-block line of the classic report beside the printf format it
// stands for, so that a test or the fuzz target can hold the two to the same
// text for any field values.
#ifndef PIXLORE_TESTS_CLASSIC_LINE_FORMATS_H
#define PIXLORE_TESTS_CLASSIC_LINE_FORMATS_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "cli/classic_lines.h"

namespace classic_lines {

// Both members have to come from the same converted field values, so that a difference between
// them can only lie in how the line was written. Whoever uses the table compares the two for
// equality.
struct written_pair {
  std::string fast;       // what the line's writer gave
  std::string reference;  // what snprintf gave for the format
};

// One line: its name, and both texts for two field values, each taken as
// the writer's parameter type (as the view passes it).
struct line_case {
  const char* name;
  // A plain function pointer is enough because the lambdas below capture nothing, and it lets the
  // table be constexpr. Rows whose line has a single field leave the second argument unnamed and
  // ignore it.
  written_pair (*write)(std::int64_t first, std::int64_t second);
};

// The writer fills the buffer and returns how many characters it put there. That count sets the
// string's length, so no terminating zero is needed, but a writer must never put more than
// line_room characters.
template <typename Put>
std::string written_by(Put put) {
  char text[pixlore::line_room];
  return std::string(text, put(text));
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// The format reaches snprintf as a parameter, which the compiler cannot check against the
// arguments, hence the silenced warning. Each caller must match its argument types to the format
// by hand.
template <typename... Args>
std::string printed(const char* format, Args... args) {
  // snprintf returns the length the whole text would need, even when it had to cut it, so the text
  // must stay below 256 characters. The longest here, the image total, has 53 fixed characters and
  // two numbers of at most 20, which makes 93.
  char text[256];
  const int length = std::snprintf(text, sizeof text, format, args...);
  return std::string(text, static_cast<std::size_t>(length));
}
#pragma GCC diagnostic pop

// Keeps the low 16 bits, so 65535 becomes -1 and 40000 becomes -25536. Any 64-bit test value thus
// turns into one the writer can be given.
inline std::int16_t i16(std::int64_t v) { return static_cast<std::int16_t>(v); }
// Keeps the low 32 bits in the same way: 4294967295 becomes -1.
inline std::int32_t i32(std::int64_t v) { return static_cast<std::int32_t>(v); }

inline constexpr line_case line_cases[] = {
    {"extension",
     [](std::int64_t a, std::int64_t b) {
       // Only the code is narrowed; the position keeps its 64 bits. The cast to long long is there
       // because int64_t may be another type of the same size, while %lld asks for long long
       // itself.
       return written_pair{
           written_by([&](char* at) { return pixlore::put_extension_line(at, i16(a), b); }),
           printed("\nGIF extension code %d located at byte %lld", i16(a),
                   static_cast<long long>(b))};
     }},
    {"extension total",
     [](std::int64_t a, std::int64_t) {
       return written_pair{
           written_by([&](char* at) { return pixlore::put_extension_total_line(at, a); }),
           printed("\nTotal number of bytes in extension:  %lld\n", static_cast<long long>(a))};
     }},
    {"image",
     [](std::int64_t a, std::int64_t b) {
       // The width of 2 is a minimum: image 1 is padded to " 1", and image 100 simply takes three
       // places.
       return written_pair{written_by([&](char* at) { return pixlore::put_image_line(at, a, b); }),
                           printed("\nImage # %2lld separator located at byte %lld.",
                                   static_cast<long long>(a), static_cast<long long>(b))};
     }},
    {"image position",
     [](std::int64_t a, std::int64_t b) {
       return written_pair{written_by([&](char* at) {
                             return pixlore::put_image_position_line(at, i32(a), i32(b));
                           }),
                           printed("\nImage Left:     %5d\t\tImage Top:     %5d", i32(a), i32(b))};
     }},
    {"image size",
     [](std::int64_t a, std::int64_t b) {
       return written_pair{
           written_by([&](char* at) { return pixlore::put_image_size_line(at, i32(a), i32(b)); }),
           printed("\nImage Width:    %5d\t\tImage Height:  %5d", i32(a), i32(b))};
     }},
    {"interlaced",
     [](std::int64_t a, std::int64_t) {
       // The parity of the value picks the flag, so arbitrary numbers reach both wordings.
       // Comparing with 0 also covers negative odd values, whose remainder is -1.
       return written_pair{
           written_by([&](char* at) { return pixlore::put_interlaced_line(at, a % 2 != 0); }),
           printed("%s", a % 2 != 0 ? "\nInterlaced: Yes" : "\nInterlaced: No")};
     }},
    {"local colour map",
     [](std::int64_t a, std::int64_t) {
       return written_pair{
           written_by([&](char* at) { return pixlore::put_local_map_line(at, a % 2 != 0); }),
           printed("%s", a % 2 != 0 ? "\nLocal Color Map: Yes" : "\nLocal Color Map: No")};
     }},
    {"local depth",
     [](std::int64_t a, std::int64_t b) {
       return written_pair{
           written_by([&](char* at) { return pixlore::put_local_depth_line(at, i16(a), i32(b)); }),
           printed("\nBits per pixel: %5d\t\t# colors :     %5d", i16(a), i32(b))};
     }},
    {"code size",
     [](std::int64_t a, std::int64_t) {
       return written_pair{
           written_by([&](char* at) { return pixlore::put_code_size_line(at, i16(a)); }),
           printed("\nLZW min code size (bits):  %3d", i16(a))};
     }},
    {"record size",
     [](std::int64_t a, std::int64_t) {
       // Only the low byte counts, so 256 becomes 0 and -1 becomes 255. Passed to snprintf it is
       // promoted to int, which is what %d reads.
       const auto length = static_cast<std::uint8_t>(a);
       return written_pair{
           written_by([&](char* at) { return pixlore::put_record_size_line(at, length); }),
           printed("\n Record size %d", length)};
     }},
    {"image total",
     [](std::int64_t a, std::int64_t b) {
       // A negative value wraps to a very large one, -1 to 18446744073709551615, which exercises
       // the full 20 digits of the unsigned field.
       const auto possible = static_cast<std::uint64_t>(b);
       return written_pair{
           written_by([&](char* at) { return pixlore::put_image_total_line(at, a, possible); }),
           printed("\nTotal number of bytes in image:  %lld out of possible  %llu\n",
                   static_cast<long long>(a), static_cast<unsigned long long>(possible))};
     }},
};

}  // namespace classic_lines

#endif  // PIXLORE_TESTS_CLASSIC_LINE_FORMATS_H
