#include "scanner.h"

namespace pixlore {

namespace {

constexpr std::int16_t local_table_flag = 0x80;
constexpr std::int16_t interlace_flag = 0x40;
constexpr std::int16_t reserved_bits = 0x38;
constexpr std::int16_t bits_per_pixel_bits = 0x07;

constexpr std::int16_t min_code_size = 2;
constexpr std::int16_t max_code_size = 8;

// The uncompressed size the report compares the data with: width x height
// divided by the whole number of pixels per byte (8 / bpp, truncated), so
// 3 bits per pixel count as 2 pixels a byte and 5 to 8 as one. Each side is
// taken as unsigned 16-bit, the product in 64 bits so it cannot wrap.
std::uint64_t possible_size(std::int32_t width, std::int32_t height, std::int16_t bpp) {
  const std::uint64_t pixels = std::uint64_t{static_cast<std::uint16_t>(width)} *
                               static_cast<std::uint16_t>(height);
  return pixels / static_cast<std::uint64_t>(8 / bpp);
}

}  // namespace

exit_status report_image(input_stream& in, report_output& out, std::int16_t global_bpp,
                         std::int16_t color_opt, std::int64_t& byte_pos) {
  // The descriptor is read without end-of-file tests: fields past the end
  // show as -1 and are counted all the same. A failed read is checked for
  // before each line, so that the report stops at the last one read whole.
  const std::int32_t left = read_word(in, byte_pos);
  const std::int32_t top = read_word(in, byte_pos);
  if (input_failed(in)) return exit_status::io_error;
  print(out, "\nImage Left:     %5d\t\tImage Top:     %5d", left, top);

  const std::int32_t width = read_word(in, byte_pos);
  const std::int32_t height = read_word(in, byte_pos);
  if (input_failed(in)) return exit_status::io_error;
  print(out, "\nImage Width:    %5d\t\tImage Height:  %5d", width, height);

  const std::int16_t flags = read_field_byte(in, byte_pos);
  if (input_failed(in)) return exit_status::io_error;
  print(out, (flags & interlace_flag) != 0 ? "\nInterlaced: Yes" : "\nInterlaced: No");
  const bool has_local_table = (flags & local_table_flag) != 0;
  print(out, has_local_table ? "\nLocal Color Map: Yes" : "\nLocal Color Map: No");
  if ((flags & reserved_bits) != 0) {
    print_diagnostic(out, "\n? -- Reserved zero bits in image not zeros.\n");
  }

  std::int16_t bpp = global_bpp;  // a local table's depth holds for this image only
  if (has_local_table) {
    bpp = static_cast<std::int16_t>((flags & bits_per_pixel_bits) + 1);
    const auto color_count = static_cast<std::int16_t>(1 << bpp);
    print(out, "\nBits per pixel: %5d\t\t# colors :     %5d", bpp, color_count);
    const exit_status listed = list_color_table(in, out, color_opt, color_count, byte_pos);
    if (listed != exit_status::ok) return listed;
  }

  const std::int16_t code_size = read_field_byte(in, byte_pos);
  if (input_failed(in)) return exit_status::io_error;
  if (code_size < min_code_size || code_size > max_code_size) {
    print_diagnostic(out, "\n? -- Code size %d at start of image", code_size);
    print(out, "\n     is out of range (2-8).\n");
  } else {
    print(out, "\nLZW min code size (bits):  %3d", code_size);
  }

  std::int64_t total = 0;  // 64-bit: an image may hold any number of sub-blocks
  sub_block block;
  while ((block = skip_sub_block(in, byte_pos)).length > 0) {
    total += block.length;
    if (!quiet) print(out, "\n Record size %d", block.length);
    if (block.complete) continue;
    if (input_failed(in)) return exit_status::io_error;
    return report_early_end(out, exit_status::end_inside_data,
                            "\n? -- EOF reached inside image data block.\n", nullptr, byte_pos);
  }
  if (input_failed(in)) return exit_status::io_error;

  print(out, "\nTotal number of bytes in image:  %lld out of possible  %llu\n",
        static_cast<long long>(total),
        static_cast<unsigned long long>(possible_size(width, height, bpp)));
  if (block.length == end_of_input) {
    return report_early_end(out, exit_status::end_before_terminator,
                            "\n? -- EOF reached before zero byte count",
                            "\n     of image was read.\n", byte_pos);
  }
  byte_pos += 1;  // the terminator
  return exit_status::ok;
}

}  // namespace pixlore
