// The lines of the classic report that repeat for every block, each written
// into place at `at` (which must have line_room bytes free); each returns
// the end of what it wrote. The comment on each gives its text as a printf
// format, which tests/classic_line_formats.h holds them to.
#ifndef PIXLORE_CLASSIC_LINES_H
#define PIXLORE_CLASSIC_LINES_H

#include <cstdint>

#include "lib/io/line_writer.h"

namespace pixlore {

// Room for the longest of these lines: the longest text and two numbers.
inline constexpr std::size_t line_room = 64 + 2 * max_decimal_length;

// "\nGIF extension code %d located at byte %lld"
inline char* put_extension_line(char* at, std::int16_t label, std::int64_t position) {
  at = put_text(at, "\nGIF extension code ");
  at = put_signed(at, label);
  at = put_text(at, " located at byte ");
  return put_signed(at, position);
}

// "\nTotal number of bytes in extension:  %lld\n"
inline char* put_extension_total_line(char* at, std::int64_t data_bytes) {
  at = put_text(at, "\nTotal number of bytes in extension:  ");
  at = put_signed(at, data_bytes);
  return put_text(at, "\n");
}

// "\nImage # %2lld separator located at byte %lld."
inline char* put_image_line(char* at, std::int64_t number, std::int64_t position) {
  at = put_text(at, "\nImage # ");
  at = put_signed_in<2>(at, number);
  at = put_text(at, " separator located at byte ");
  at = put_signed(at, position);
  return put_text(at, ".");
}

// "\nImage Left:     %5d\t\tImage Top:     %5d"
inline char* put_image_position_line(char* at, std::int32_t left, std::int32_t top) {
  at = put_text(at, "\nImage Left:     ");
  at = put_signed_in<5>(at, left);
  at = put_text(at, "\t\tImage Top:     ");
  return put_signed_in<5>(at, top);
}

// "\nImage Width:    %5d\t\tImage Height:  %5d"
inline char* put_image_size_line(char* at, std::int32_t width, std::int32_t height) {
  at = put_text(at, "\nImage Width:    ");
  at = put_signed_in<5>(at, width);
  at = put_text(at, "\t\tImage Height:  ");
  return put_signed_in<5>(at, height);
}

// "\nInterlaced: Yes" or "\nInterlaced: No"
inline char* put_interlaced_line(char* at, bool interlaced) {
  return interlaced ? put_text(at, "\nInterlaced: Yes") : put_text(at, "\nInterlaced: No");
}

// "\nLocal Color Map: Yes" or "\nLocal Color Map: No"
inline char* put_local_map_line(char* at, bool has_local_table) {
  return has_local_table ? put_text(at, "\nLocal Color Map: Yes")
                         : put_text(at, "\nLocal Color Map: No");
}

// "\nBits per pixel: %5d\t\t# colors :     %5d"
inline char* put_local_depth_line(char* at, std::int16_t bits_per_pixel, std::int32_t colors) {
  at = put_text(at, "\nBits per pixel: ");
  at = put_signed_in<5>(at, bits_per_pixel);
  at = put_text(at, "\t\t# colors :     ");
  return put_signed_in<5>(at, colors);
}

// "\nLZW min code size (bits):  %3d"
inline char* put_code_size_line(char* at, std::int16_t size) {
  at = put_text(at, "\nLZW min code size (bits):  ");
  return put_signed_in<3>(at, size);
}

// "\n Record size %d"
inline char* put_record_size_line(char* at, std::uint8_t length) {
  at = put_text(at, "\n Record size ");
  return put_unsigned(at, length);
}

// "\nTotal number of bytes in image:  %lld out of possible  %llu\n"
inline char* put_image_total_line(char* at, std::int64_t data_bytes, std::uint64_t possible) {
  at = put_text(at, "\nTotal number of bytes in image:  ");
  at = put_signed(at, data_bytes);
  at = put_text(at, " out of possible  ");
  at = put_unsigned(at, possible);
  return put_text(at, "\n");
}

}  // namespace pixlore

#endif  // PIXLORE_CLASSIC_LINES_H
