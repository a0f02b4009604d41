#include "scanner.h"

namespace pixlore {

namespace {

constexpr char signature_letter = 'G';
constexpr int version_length = 6;

constexpr std::int16_t global_table_flag = 0x80;
constexpr std::int16_t color_resolution_bits = 0x70;
constexpr std::int16_t reserved_bit = 0x08;
constexpr std::int16_t bits_per_pixel_bits = 0x07;

}  // namespace

exit_status report_screen_header(input_stream& in, report_output& out, std::int16_t color_opt,
                                 std::int64_t& byte_pos, std::int16_t& global_bpp) {
  // Only the first byte is tested for the end of the file; every later field
  // is read regardless and shows as -1 when it lies past the end. A failed
  // read is checked for before each line, so that the report stops at the
  // last line whose fields were read.
  char version[version_length + 1] = {};
  version[0] = static_cast<char>(read_byte(in));
  if (input_failed(in)) return exit_status::io_error;
  if (version[0] != signature_letter) {
    print_diagnostic(out, "\n? -- NOT a GIF file\n");
    return exit_status::rejected;
  }
  for (int i = 1; i < version_length; ++i) version[i] = static_cast<char>(read_byte(in));
  byte_pos += version_length;
  if (input_failed(in)) return exit_status::io_error;
  print(out, "\nVersion: %s", version);

  const std::int32_t width = read_word(in, byte_pos);
  const std::int32_t height = read_word(in, byte_pos);
  if (input_failed(in)) return exit_status::io_error;
  print(out, "\nScreen Width:      %5d\tScreen Height:     %5d", width, height);

  const std::int16_t flags = read_field_byte(in, byte_pos);
  if (input_failed(in)) return exit_status::io_error;
  const bool has_global_table = (flags & global_table_flag) != 0;
  print(out, has_global_table ? "\nGlobal Color Map: Yes" : "\nGlobal Color Map: No");
  if ((flags & reserved_bit) != 0) print_diagnostic(out, "\n? -- Reserved zero bit is not zero.\n");
  const int color_resolution = ((flags & color_resolution_bits) >> 4) + 1;
  const std::int16_t background = read_field_byte(in, byte_pos);
  if (input_failed(in)) return exit_status::io_error;
  print(out, "\nColor resolution:  %5d\tBackground index:  %5d", color_resolution, background);

  global_bpp = static_cast<std::int16_t>((flags & bits_per_pixel_bits) + 1);
  const auto color_count = static_cast<std::int16_t>(1 << global_bpp);
  print(out, "\nBits per pixel:    %5d\t# colors:          %5d\n", global_bpp, color_count);
  const std::int16_t reserved = read_field_byte(in, byte_pos);
  if (input_failed(in)) return exit_status::io_error;
  if (reserved != 0) {
    // GIF89a keeps its pixel aspect ratio here; this reader takes the byte as reserved.
    print_diagnostic(out, "\n? -- Reserved byte after Background index is not zero.\n");
  }
  if (has_global_table) return list_color_table(in, out, color_opt, color_count, byte_pos);
  return exit_status::ok;
}

}  // namespace pixlore
