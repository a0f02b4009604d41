#include "scanner.h"

namespace pixlore {

namespace {

constexpr std::int16_t image_separator = ',';
constexpr std::int16_t extension_introducer = '!';
constexpr std::int16_t trailer = ';';
// The bytes that end a run of stray data.
constexpr char introducers[] = {image_separator, extension_introducer, trailer, '\0'};

// Where stray bytes stood, in the two lines that report them; indexed by
// -1 - code for the STRAY_* codes.
struct stray_wording {
  const char* preposition;
  const char* second_line;
};

constexpr stray_wording stray_wordings[] = {
    {"before", "\n     GIF file terminator.\n"},                 // STRAY_BEFORE_TRAILER
    {"after", "\n     GIF file terminator.\n"},                  // STRAY_AFTER_TRAILER
    {"at", "\n     or after expected GIF terminator byte.\n"},  // STRAY_AT_END, or any other code
};

}  // namespace

void report_stray_data(report_output& out, std::int64_t& stray_count, std::int64_t position) {
  const auto count = static_cast<long long>(stray_count);
  stray_count = 0;
  if (position > 0) {
    print_diagnostic(out, "\n? -- %lld bytes of unexpected data found before", count);
    print(out, "\n     image %lld.\n", static_cast<long long>(position));
    return;
  }
  const bool known = position >= STRAY_AT_END && position <= STRAY_BEFORE_TRAILER;
  const stray_wording& wording = stray_wordings[-(known ? position : STRAY_AT_END) - 1];
  print_diagnostic(out, "\n? -- %lld bytes of unexpected data found %s", count, wording.preposition);
  print(out, "%s", wording.second_line);
}

exit_status walk_blocks(input_stream& in, report_output& out, std::int16_t global_bpp,
                        std::int16_t color_opt, std::int64_t& byte_pos) {
  // Counts and positions are 64-bit so that they stay exact in files of any size.
  std::int64_t image_count = 0;
  std::int64_t stray_count = 0;
  bool trailer_seen = false;
  // The walk reads on past a trailer to the physical end of the file.
  for (std::int16_t introducer; (introducer = read_byte(in)) != end_of_input;) {
    byte_pos += 1;
    exit_status status = exit_status::ok;
    switch (introducer) {
      case image_separator:
        ++image_count;
        if (stray_count != 0) report_stray_data(out, stray_count, image_count);
        print(out, "\nImage # %2lld separator located at byte %lld.",
              static_cast<long long>(image_count), static_cast<long long>(byte_pos));
        status = report_image(in, out, global_bpp, color_opt, byte_pos);
        break;
      case extension_introducer:
        // Stray bytes before an extension wait for the next image, trailer or end.
        status = report_extension(in, out, byte_pos);
        break;
      case trailer:
        if (stray_count != 0) report_stray_data(out, stray_count, STRAY_BEFORE_TRAILER);
        trailer_seen = true;
        print(out, "\nGIF terminator located at byte %lld.\n", static_cast<long long>(byte_pos));
        break;
      default:
        // Stray bytes come in runs, often long ones: the rest of the run is
        // passed over at once.
        stray_count += 1 + static_cast<std::int64_t>(skip_to_any_of(in, introducers, byte_pos));
        break;
    }
    if (status != exit_status::ok) return status;
    // A report that can no longer be written is not worth scanning on for.
    if (out.write_error != 0) return exit_status::io_error;
  }
  if (input_failed(in)) return exit_status::io_error;

  if (!trailer_seen) {
    print_diagnostic(out, "\n? -- GIF file terminator ';' was not found.");
    print(out, "\n     Expected at byte %lld in file.\n", static_cast<long long>(byte_pos));
  }
  if (stray_count != 0) {
    report_stray_data(out, stray_count, trailer_seen ? STRAY_AFTER_TRAILER : STRAY_AT_END);
  }
  return exit_status::ok;
}

exit_status scan_gif(input_stream& in, report_output& out, std::int16_t color_opt) {
  std::int64_t byte_pos = 0;
  std::int16_t global_bpp = 0;
  exit_status status = report_screen_header(in, out, color_opt, byte_pos, global_bpp);
  if (status == exit_status::ok) status = walk_blocks(in, out, global_bpp, color_opt, byte_pos);
  if (status == exit_status::ok && out.flagged) status = exit_status::flagged;
  return status;
}

}  // namespace pixlore
