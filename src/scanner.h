#ifndef PIXLORE_SCANNER_H
#define PIXLORE_SCANNER_H

#include <cstddef>
#include <cstdint>

#include "exit_status.h"

namespace pixlore {

// How colour table entries are shown (options -d, -p, -h). Without one of
// these options a table's entries are not listed at all.
inline constexpr std::int16_t COLOR_NONE = 0;
inline constexpr std::int16_t COLOR_DECIMAL = 1;
inline constexpr std::int16_t COLOR_PERCENT = 2;
inline constexpr std::int16_t COLOR_HEX = 3;

// Where stray bytes stood, for report_stray_data; a positive value is the
// number of the image they stood before.
inline constexpr std::int64_t STRAY_BEFORE_TRAILER = -1;
inline constexpr std::int64_t STRAY_AFTER_TRAILER = -2;
inline constexpr std::int64_t STRAY_AT_END = -3;

// What read_byte returns once the input has no more bytes (or a read failed).
inline constexpr std::int16_t end_of_input = -1;

// Option -q: no colour table listings and no sub-block sizes.
extern bool quiet;

// ---- Input -----------------------------------------------------------------

// Fills `buffer` with up to `capacity` bytes from `source`. Returns the number
// of bytes read, 0 at the end of the input, or -1 with errno set on failure.
using read_function = std::int64_t (*)(void* source, std::uint8_t* buffer,
                                       std::size_t capacity);

// The file being scanned, read strictly forward. The bytes in [next, end) are
// buffered; when they run out, read_some refills the buffer (a null
// read_some means the buffered bytes are the whole input).
struct input_stream {
  const std::uint8_t* next = nullptr;
  const std::uint8_t* end = nullptr;
  read_function read_some = nullptr;
  void* source = nullptr;
  std::uint8_t* buffer = nullptr;
  std::size_t capacity = 0;
  bool exhausted = false;
  int read_error = 0;  // errno of the read that failed, 0 while none has
};

// An input over bytes already in memory.
input_stream memory_input(const std::uint8_t* data, std::size_t size);

// An input that reads the open descriptor `*fd` into `buffer`.
input_stream descriptor_input(int* fd, std::uint8_t* buffer, std::size_t capacity);

// The next byte, 0 to 255, or end_of_input from the end of the input on.
// Does not count: callers add to byte_pos.
std::int16_t read_byte(input_stream& in);

// A one-byte field of a fixed part of the format (a flags byte, a label, a
// code size): read_byte's value, and always adds 1 to byte_pos, since fixed
// fields are counted even when they lie past the end of the file.
std::int16_t read_field_byte(input_stream& in, std::int64_t& byte_pos);

// A little-endian 16-bit field; always adds 2 to byte_pos. Both bytes read:
// 0 to 65535. A missing low byte gives -1, a missing high byte alone gives
// the negative 16-bit value 0xFF00 | low, so a cut-off field shows as such.
std::int32_t read_word(input_stream& in, std::int64_t& byte_pos);

// Passes over up to `count` bytes and adds those obtained to byte_pos.
// Returns the number obtained, less than `count` only at the end of the input.
std::uint64_t skip_bytes(input_stream& in, std::uint64_t count, std::int64_t& byte_pos);

// Passes over bytes up to the next one that is in `stops` (a string of byte
// values, none of them 0), which is left to read, or to the end of the input.
// Adds the bytes passed over to byte_pos and returns their number.
std::uint64_t skip_to_any_of(input_stream& in, const char* stops, std::int64_t& byte_pos);

// A data sub-block: `length` is its length byte, or 0 for the terminator, or
// end_of_input; `complete` tells whether all its data bytes were there.
struct sub_block {
  std::int16_t length;
  bool complete;
};

// Reads a length byte and passes over the data it announces. The length byte
// and the data bytes obtained are counted; a terminator or end_of_input is
// not, so that the caller decides how to count it.
sub_block skip_sub_block(input_stream& in, std::int64_t& byte_pos);

// True once a read has failed: what follows is not an end of file.
bool input_failed(const input_stream& in);

// ---- Report output -----------------------------------------------------------

// Writes `size` bytes of `data` to `sink`; returns the number written or -1
// with errno set.
using write_function = std::int64_t (*)(void* sink, const char* data, std::size_t size);

// The report, collected in a buffer and written in large pieces.
struct report_output {
  write_function write_some = nullptr;
  void* sink = nullptr;
  std::size_t used = 0;
  int write_error = 0;  // errno of the write that failed, 0 while none has
  bool flagged = false;  // a "? --" line was printed
  char buffer[1 << 16];
};

// The report going to the open descriptor `*fd`.
void descriptor_output(report_output& out, int* fd);

// Appends printf-formatted text to the report.
void print(report_output& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// print() for a line that flags a departure from the format ("? -- ...").
void print_diagnostic(report_output& out, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Reports an end of file that cuts a block short: the diagnostic, its
// continuation line (may be null) and where the file ended. Returns `status`.
exit_status report_early_end(report_output& out, exit_status status, const char* diagnostic,
                             const char* continuation, std::int64_t byte_pos);

// Writes out what the report holds. False once any write has failed.
bool flush_report(report_output& out);

// ---- The report ------------------------------------------------------------

// Consumes a colour table of `count` entries, counting 3 bytes per entry even
// past the end of the input, and lists it in the `color_opt` form.
exit_status list_color_table(input_stream& in, report_output& out, std::int16_t color_opt,
                             std::int16_t count, std::int64_t& byte_pos);

// The signature, the logical screen descriptor and the global colour table.
// Sets global_bpp to the screen's bits per pixel, 1 to 8.
exit_status report_screen_header(input_stream& in, report_output& out, std::int16_t color_opt,
                                 std::int64_t& byte_pos, std::int16_t& global_bpp);

// An extension, from its label to its terminator; the introducer is counted.
exit_status report_extension(input_stream& in, report_output& out, std::int64_t& byte_pos);

// An image, from its descriptor to its terminator; the separator is counted.
exit_status report_image(input_stream& in, report_output& out, std::int16_t global_bpp,
                         std::int16_t color_opt, std::int64_t& byte_pos);

// Every block after the screen header, to the physical end of the input.
exit_status walk_blocks(input_stream& in, report_output& out, std::int16_t global_bpp,
                        std::int16_t color_opt, std::int64_t& byte_pos);

// Reports the stray bytes counted so far, where they stood, and clears the
// count. `position` is an image number or one of the STRAY_* codes.
void report_stray_data(report_output& out, std::int64_t& stray_count, std::int64_t position);

// The whole scan of one file: the screen header, then the block walk.
// A completed scan returns ok, or flagged when it printed a "? --" line.
exit_status scan_gif(input_stream& in, report_output& out, std::int16_t color_opt);

}  // namespace pixlore

#endif  // PIXLORE_SCANNER_H
