#include "cli/classic_report.h"

#include <algorithm>
#include <cstdarg>

#include "cli/classic_lines.h"
#include "lib/walk/block_walk.h"

namespace pixlore {

namespace {

// ---- Colour tables ----------------------------------------------------------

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
    case COLOR_DECIMAL: print(out, decimal_entry, index, red, green, blue); break;
    case COLOR_PERCENT:
      print(out, decimal_entry, index, percentage(red), percentage(green), percentage(blue));
      break;
    case COLOR_HEX:
      print(out, "%3d - %2x %2x %2x   ", index, hex_digits(red), hex_digits(green),
            hex_digits(blue));
      break;
    default: break;
  }
}

// ---- Screen header and images -------------------------------------------------

// The uncompressed size the report compares the data with: width x height
// divided by the whole number of pixels per byte (8 / bpp, truncated), so
// 3 bits per pixel count as 2 pixels a byte and 5 to 8 as one. Each side is
// taken as unsigned 16-bit, the product in 64 bits so it cannot wrap.
std::uint64_t possible_size(std::int32_t width, std::int32_t height, std::int16_t bpp) {
  const std::uint64_t pixels =
      std::uint64_t{static_cast<std::uint16_t>(width)} * static_cast<std::uint16_t>(height);
  // A depth is 1 to 8; a view that has read no table yet holds 0.
  const auto pixels_per_byte = static_cast<std::uint64_t>(8 / std::clamp<std::int16_t>(bpp, 1, 8));
  return pixels / pixels_per_byte;
}

// ---- Stray data ---------------------------------------------------------------

// Where stray bytes stood, in the two lines that report them; indexed by
// -1 - code for the STRAY_* codes.
struct stray_wording {
  const char* preposition;
  const char* second_line;
};

constexpr stray_wording stray_wordings[] = {
    {"before", "\n     GIF file terminator.\n"},                // STRAY_BEFORE_TRAILER
    {"after", "\n     GIF file terminator.\n"},                 // STRAY_AFTER_TRAILER
    {"at", "\n     or after expected GIF terminator byte.\n"},  // STRAY_AT_END, or any other code
};

// ---- Early ends ---------------------------------------------------------------

// The diagnostic and its continuation (may be null) for an end of file
// that cuts a block short.
struct early_end_wording {
  const char* diagnostic;
  const char* continuation;
};

const early_end_wording* early_end(walk_end end) {
  static constexpr early_end_wording extension_data{
      "\n? -- EOF was reached inside extension data block.\n", nullptr};
  static constexpr early_end_wording extension_length{
      "\n? -- EOF was reached before zero byte count", "\n     of extension was read.\n"};
  static constexpr early_end_wording image_data{"\n? -- EOF reached inside image data block.\n",
                                                nullptr};
  static constexpr early_end_wording image_length{"\n? -- EOF reached before zero byte count",
                                                  "\n     of image was read.\n"};
  switch (end) {
    case walk_end::in_extension_data: return &extension_data;
    case walk_end::at_extension_length: return &extension_length;
    case walk_end::in_image_data: return &image_data;
    case walk_end::at_image_length: return &image_length;
    default: return nullptr;
  }
}

// ---- The view -------------------------------------------------------------------

// The handlers marked always_inline are called once per block, each from
// one place in the walk (walk_pieces.h), and inlined there.
struct classic_view final : walk_view {
  report_output& out;
  const classic_options options;
  std::int16_t global_bpp = 0;
  std::int16_t image_bpp = 0;
  std::int32_t image_width = 0;
  std::int32_t image_height = 0;
  std::int64_t stray_count = 0;  // 64-bit, to stay exact in files of any size
  bool trailer_seen = false;
  bool flagged = false;  // a "? --" line was printed

  classic_view(report_output& output, const classic_options& chosen)
      : out(output), options(chosen) {
    // Line breaks between entries are printed even when no entry is.
    wants_colors = !options.quiet;
    wants_image_sub_blocks = !options.quiet;
  }

  // A "? --" line: a departure from the format, which flags the file.
  __attribute__((format(printf, 2, 3))) void diagnostic(const char* format, ...) {
    flagged = true;
    std::va_list args;
    va_start(args, format);
    print_args(out, format, args);
    va_end(args);
  }

  void report_stray(std::int64_t position) {
    report_stray_data(out, stray_count, position);
    flagged = true;
  }

  // A report that can no longer be written is not worth scanning on for.
  void halt_on_write_error() { halted = out.write_error != 0; }

  void screen(const screen_descriptor& s) override {
    if (s.fields_read < 1) return;
    print(out, "\nVersion: %s", s.version);
    if (s.fields_read < 2) return;
    print(out, "\nScreen Width:      %5d\tScreen Height:     %5d", s.width, s.height);
    if (s.fields_read < 3) return;
    print(out, has_color_table(s.flags) ? "\nGlobal Color Map: Yes" : "\nGlobal Color Map: No");
    // GIF87a's rules: the sort flag is a reserved bit.
    if ((s.flags & screen_sort_flag) != 0) {
      diagnostic("\n? -- Reserved zero bit is not zero.\n");
    }
    if (s.fields_read < 4) return;
    print(out, "\nColor resolution:  %5d\tBackground index:  %5d", color_resolution(s.flags),
          s.background);
    global_bpp = table_depth(s.flags);
    print(out, "\nBits per pixel:    %5d\t# colors:          %5d\n", global_bpp, 1 << global_bpp);
    if (s.fields_read < 5) return;
    if (s.aspect != 0) {
      // GIF89a keeps its pixel aspect ratio here; this report takes the byte as reserved.
      diagnostic("\n? -- Reserved byte after Background index is not zero.\n");
    }
  }

  void color_table_start(const color_table_info&) override {
    const std::int16_t mode = options.color_opt;
    if (!options.quiet && mode >= COLOR_DECIMAL && mode <= COLOR_HEX) {
      print(out, "%s", headings[mode]);
    }
  }

  void color(std::int16_t index, std::int16_t red, std::int16_t green, std::int16_t blue) override {
    print_entry(out, options.color_opt, index, red, green, blue);
    if ((index + 1) % entries_per_line == 0) print(out, "\n");
  }

  void color_table_end(const color_table_info& table) override {
    if (!options.quiet && table.entries % entries_per_line != 0) print(out, "\n");
  }

  [[gnu::always_inline]] void extension_start(std::int64_t offset, std::int16_t label) override {
    // The label's 1-based position: one past the introducer's.
    char* at = reserve_room(out, line_room);
    commit_room(out, put_extension_line(at, label, offset + 2));
  }

  [[gnu::always_inline]] void extension_end(const sub_blocks_summary& data) override {
    if (data.end == sub_blocks_end::terminator || data.end == sub_blocks_end::at_length) {
      char* at = reserve_room(out, line_room);
      commit_room(out, put_extension_total_line(at, data.data_bytes));
    }
    halt_on_write_error();
  }

  [[gnu::always_inline]] void image_start(std::int64_t offset, std::int64_t number) override {
    if (stray_count != 0) report_stray(number);
    char* at = reserve_room(out, line_room);
    commit_room(out, put_image_line(at, number, offset + 1));
  }

  [[gnu::always_inline]] void image_descriptor_read(const image_descriptor& image) override {
    if (image.fields_read < 1) return;
    // Room for all four lines at once.
    char* at = reserve_room(out, 4 * line_room);
    at = put_image_position_line(at, image.left, image.top);
    if (image.fields_read < 2) return commit_room(out, at);
    at = put_image_size_line(at, image.width, image.height);
    image_width = image.width;
    image_height = image.height;
    if (image.fields_read < 3) return commit_room(out, at);
    at = put_interlaced_line(at, (image.flags & interlace_flag) != 0);
    const bool has_local_table = has_color_table(image.flags);
    commit_room(out, put_local_map_line(at, has_local_table));
    // GIF87a's rules, as for the screen: the sort flag is a reserved bit.
    if ((image.flags & image_reserved_87a) != 0) {
      diagnostic("\n? -- Reserved zero bits in image not zeros.\n");
    }
    // A local table's depth holds for this image only.
    image_bpp = global_bpp;
    if (has_local_table) {
      image_bpp = table_depth(image.flags);
      at = reserve_room(out, line_room);
      commit_room(out, put_local_depth_line(at, image_bpp, 1 << image_bpp));
    }
  }

  void code_size(std::int64_t, std::int16_t size) override {
    if (!valid_lzw_code_size(size)) {
      diagnostic("\n? -- Code size %d at start of image", size);
      print(out, "\n     is out of range (2-8).\n");
    } else {
      char* at = reserve_room(out, line_room);
      commit_room(out, put_code_size_line(at, size));
    }
  }

  void sub_block(std::int64_t, std::uint8_t length) override {
    char* at = reserve_room(out, line_room);
    commit_room(out, put_record_size_line(at, length));
  }

  [[gnu::always_inline]] void image_end(const sub_blocks_summary& data) override {
    if (data.end == sub_blocks_end::terminator || data.end == sub_blocks_end::at_length) {
      char* at = reserve_room(out, line_room);
      commit_room(out, put_image_total_line(at, data.data_bytes,
                                            possible_size(image_width, image_height, image_bpp)));
    }
    halt_on_write_error();
  }

  void stray(std::int64_t, std::int64_t count) override {
    // Reported before the next image or trailer, or at the end.
    stray_count += count;
    halt_on_write_error();
  }

  void trailer(std::int64_t offset) override {
    if (stray_count != 0) report_stray(STRAY_BEFORE_TRAILER);
    trailer_seen = true;
    print(out, "\nGIF terminator located at byte %lld.\n", static_cast<long long>(offset + 1));
    halt_on_write_error();
  }

  void finished(const walk_result& result) override {
    if (result.end == walk_end::not_gif) {
      diagnostic("\n? -- NOT a GIF file\n");
      return;
    }
    if (const early_end_wording* wording = early_end(result.end)) {
      diagnostic("%s", wording->diagnostic);
      if (wording->continuation != nullptr) print(out, "%s", wording->continuation);
      print(out, "\n     Located %lld bytes into file.\n", static_cast<long long>(result.byte_pos));
      return;
    }
    if (result.end != walk_end::between_blocks) return;
    if (!trailer_seen) {
      diagnostic("\n? -- GIF file terminator ';' was not found.");
      print(out, "\n     Expected at byte %lld in file.\n",
            static_cast<long long>(result.byte_pos));
    }
    if (stray_count != 0) {
      report_stray(trailer_seen ? STRAY_AFTER_TRAILER : STRAY_AT_END);
    }
  }
};

exit_status classic_status(const walk_result& result, bool flagged) {
  switch (result.end) {
    case walk_end::not_gif: return exit_status::rejected;
    case walk_end::read_failed:
    case walk_end::halted: return exit_status::io_error;
    case walk_end::in_extension_data:
    case walk_end::in_image_data: return exit_status::end_inside_data;
    case walk_end::at_extension_length:
    case walk_end::at_image_length: return exit_status::end_before_terminator;
    default: break;
  }
  // A file cut inside its header or global table is cut short, although
  // the report reads on to its end.
  if (result.first_cut == walk_end::in_header || result.first_cut == walk_end::in_global_table) {
    return exit_status::end_before_terminator;
  }
  return flagged ? exit_status::flagged : exit_status::ok;
}

}  // namespace

void report_stray_data(report_output& out, std::int64_t& stray_count, std::int64_t position) {
  const auto count = static_cast<long long>(stray_count);
  stray_count = 0;
  if (position > 0) {
    print(out, "\n? -- %lld bytes of unexpected data found before", count);
    print(out, "\n     image %lld.\n", static_cast<long long>(position));
    return;
  }
  const bool known = position >= STRAY_AT_END && position <= STRAY_BEFORE_TRAILER;
  const stray_wording& wording = stray_wordings[-(known ? position : STRAY_AT_END) - 1];
  print(out, "\n? -- %lld bytes of unexpected data found %s", count, wording.preposition);
  print(out, "%s", wording.second_line);
}

exit_status classic_report(input_stream& in, report_output& out, const classic_options& options) {
  classic_view view(out, options);
  const walk_result result = walk_gif_as(in, view, walk_rules::classic);
  return classic_status(result, view.flagged);
}

}  // namespace pixlore
