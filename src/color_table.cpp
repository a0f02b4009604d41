#include "scanner.h"

namespace pixlore {

namespace {

// Headings and entry formats by colour mode; COLOR_NONE lists no entries.
constexpr const char* headings[] = {
    nullptr,
    "\nColor definitions in decimal   (index #, R, G, B)\n",
    "\nColor definitions by percentage   (index #, R, G, B)\n",
    "\nColor definitions in hexidecimal    (index #, R, G, B)\n",
};

constexpr int entries_per_line = 4;

// Decimal and percentage entries share one format.
constexpr const char decimal_entry[] = "%3d - %3d %3d %3d  ";

// The percentage is taken in 16-bit unsigned arithmetic, product modulo
// 65536: a component read past the end of the file (-1) shows as 256.
int percentage(std::int16_t component) {
  const auto product = static_cast<std::uint16_t>(static_cast<std::uint16_t>(component) * 100U);
  return product / 255;
}

// "%2x" shows the component as a 16-bit value, so -1 prints as ffff.
unsigned hex_digits(std::int16_t component) { return static_cast<std::uint16_t>(component); }

void print_entry(report_output& out, std::int16_t color_opt, int index, std::int16_t red,
                 std::int16_t green, std::int16_t blue) {
  switch (color_opt) {
    case COLOR_DECIMAL:
      print(out, decimal_entry, index, red, green, blue);
      break;
    case COLOR_PERCENT:
      print(out, decimal_entry, index, percentage(red), percentage(green), percentage(blue));
      break;
    case COLOR_HEX:
      print(out, "%3d - %2x %2x %2x   ", index, hex_digits(red), hex_digits(green),
            hex_digits(blue));
      break;
    default:
      break;
  }
}

}  // namespace

exit_status list_color_table(input_stream& in, report_output& out, std::int16_t color_opt,
                             std::int16_t count, std::int64_t& byte_pos) {
  const bool known_mode = color_opt >= COLOR_DECIMAL && color_opt <= COLOR_HEX;
  if (!quiet && known_mode) print(out, "%s", headings[color_opt]);
  for (int index = 0; index < count; ++index) {
    const std::int16_t red = read_byte(in);
    const std::int16_t green = read_byte(in);
    const std::int16_t blue = read_byte(in);
    byte_pos += 3;
    if (input_failed(in)) return exit_status::io_error;
    if (quiet) continue;
    print_entry(out, color_opt, index, red, green, blue);
    // Line breaks are printed in every mode, even when no entries are.
    if ((index + 1) % entries_per_line == 0) print(out, "\n");
  }
  if (!quiet && count % entries_per_line != 0) print(out, "\n");
  return exit_status::ok;
}

}  // namespace pixlore
