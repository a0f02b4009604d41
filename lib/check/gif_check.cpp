#include "lib/check/gif_check.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "lib/check/extension_contents.h"
#include "lib/check/file_status.h"
#include "lib/check/finding_queue.h"
#include "lib/check/finding_words.h"
#include "lib/check/hidden_content.h"
#include "lib/check/pixel_relay.h"
#include "lib/check/summary_builder.h"
#include "lib/check/table_colors.h"
#include "lib/walk/block_walk.h"
#include "lib/walk/lzw_joiner.h"
#include "lib/walk/lzw_walk.h"
#include "lib/walk/scanner.h"

namespace pixlore {

namespace {

enum class gif_version : std::uint8_t { v87a, v89a, unknown };

// Enough of a file's first bytes to tell what it is when it is no GIF.
constexpr std::size_t sniffed_bytes = 64;

// Where an extension of `label` holds what hidden_content_finding names.
const char* hidden_place(std::int16_t label) {
  switch (label) {
    case comment_label: return "in a comment";
    case application_label: return "in application data";
    case plain_text_label: return "in plain text data";
    default: return "in an unknown extension";
  }
}

// The handlers marked always_inline are called once per block, each from
// one place in the walk (walk_pieces.h): inlined there, whatever their size,
// they spare every block a call and its saved registers.
struct checker final : walk_view {
  check_sink& sink;
  const check_rules& rules;
  const input_stream& in;
  // The pieces the rules call on: the order in which findings are told,
  // the summary, the tables' colours and frames mode's pixel data.
  finding_queue findings;
  file_summary_builder summary;
  table_colors colors;
  pixel_relay relay;
  // What the rules keep from block to block.
  gif_version version = gif_version::unknown;
  screen_facts screen_info;
  bool screen_told = false;
  graphic_control pending_control;  // the last one read, while question::control is open
  // A plain text block used pending_control: browsers, which draw no text,
  // still apply it to the next image, so the question stays open for it.
  bool control_after_text = false;
  std::int64_t loop_blocks = 0;
  // Where browsers stop reading the file, once they do.
  viewer_stop stop;
  // The block being read.
  extension_contents extension;
  comment_buffer comment_text;
  // Another kind of file in an extension's data, stray data or after the
  // trailer: fresh between them, each place's scan started anew at its end.
  hidden_scan hidden;
  bool scanning_extension = false;
  bool in_image = false;
  image_facts image;
  bool lzw_running = false;
  lzw_walk lzw;
  lzw_joiner joined;  // the image's data not yet fed to the walk

  checker(check_sink& chosen, const check_rules& chosen_rules, const input_stream& input)
      : sink(chosen), rules(chosen_rules), in(input), findings(chosen, rules), relay(chosen) {
    wants_colors = sink.wants_colors;
    wants_extension_sub_blocks = true;
    wants_stray_bytes = true;
    wants_trailing_bytes = true;
  }

  void add(const finding& f) { findings.add(f); }

  bool control_pending() const { return findings.is_open(question::control); }

  // ---- the screen ----

  // The screen is told once its global table was read, or at once when it
  // has none; blocks come only after that. Only a walk that ended in the
  // header (or a failed read in the table) leaves it to finished().
  void tell_screen() {
    if (screen_told) return;
    screen_told = true;
    sink.screen(screen_info);
  }

  void screen(const screen_descriptor& s) override {
    if (s.fields_read < 1) return;
    std::memcpy(screen_info.version, s.version, sizeof screen_info.version);
    screen_info.version_read = true;
    const char* number = s.version + 3;
    version = std::memcmp(number, "87a", 3) == 0   ? gif_version::v87a
              : std::memcmp(number, "89a", 3) == 0 ? gif_version::v89a
                                                   : gif_version::unknown;
    if (version == gif_version::unknown) {
      add(unknown_version_finding(number));
      stop_at({.what = viewer_stop::at::version, .refused = true, .offset = 3});
    }
    if (s.fields_read < 5) return;
    screen_info.screen_read = true;
    screen_info.width = static_cast<std::uint16_t>(s.width);
    screen_info.height = static_cast<std::uint16_t>(s.height);
    screen_info.color_resolution = static_cast<std::uint8_t>(color_resolution(s.flags));
    screen_info.background_index = static_cast<std::uint8_t>(s.background);
    screen_info.aspect_ratio = static_cast<std::uint8_t>(s.aspect);
    check_canvas_of_screen();
    if (version == gif_version::v87a && (s.flags & screen_sort_flag) != 0)
      add(screen_sort_flag_in_87a_finding());
    if (has_color_table(s.flags)) {
      screen_info.global_table.sorted =
          version != gif_version::v87a && (s.flags & screen_sort_flag) != 0;
      const std::int16_t entries = table_entries(s.flags);
      if (s.background >= entries) add(background_index_finding(s.background, entries));
    }
    if (version == gif_version::v87a && s.aspect != 0) add(aspect_byte_in_87a_finding(s.aspect));
    if (!has_color_table(s.flags)) tell_screen();
  }

  // The screen alone may be too large already; otherwise the first image
  // may grow it, as browsers grow the canvas.
  void check_canvas_of_screen() {
    const std::uint64_t area = std::uint64_t{screen_info.width} * screen_info.height;
    if (pixels_over_limit(area)) {
      add(canvas_over_limit_finding(6, screen_info.width, screen_info.height, rules.max_pixels));
      halted = true;
    }
    if (area > largest_canvas) {
      add(screen_too_large_finding(screen_info.width, screen_info.height, nullptr));
      stop_at({.what = viewer_stop::at::canvas, .refused = true});
    } else
      findings.open(question::canvas);
    if (area == 0) findings.hold_empty_screen(empty_screen_finding(screen_info));
  }

  // Only the first place where browsers stop counts.
  void stop_at(const viewer_stop& where) {
    if (stop.what == viewer_stop::at::none) stop = where;
  }

  // ---- the limits: past one, the walk stops ----

  bool pixels_over_limit(std::uint64_t pixels) const {
    return rules.max_pixels != 0 && pixels > rules.max_pixels;
  }

  // Whether the image whose descriptor was just read passes a limit, told.
  bool image_over_limit() {
    if (rules.max_frames != 0 && static_cast<std::uint64_t>(image.number) > rules.max_frames)
      add(image_count_over_limit_finding(image, rules.max_frames));
    else if (pixels_over_limit(std::uint64_t{image.width} * image.height))
      add(image_pixels_over_limit_finding(image, rules.max_pixels));
    else
      return false;
    halted = true;
    return true;
  }

  // ---- colour tables ----

  void color_table_start(const color_table_info& t) override {
    table_facts& table = t.global ? screen_info.global_table : image.local_table;
    table.present = true;
    table.offset = t.offset;
    table.entries = t.entries;
    colors.start(table, t.global, sink.wants_colors);
  }

  void color(std::int16_t index, std::int16_t red, std::int16_t green, std::int16_t blue) override {
    colors.color(index, red, green, blue);
  }

  void color_table_end(const color_table_info& t) override {
    if (t.global) tell_screen();
  }

  // ---- sub-blocks ----

  // Sub-block lengths come from extensions only; data from images only
  // while the LZW walk runs.
  void sub_block(std::int64_t, std::uint8_t length) override {
    contents_sub_block(extension, length);
  }

  void data(const std::uint8_t* bytes, std::size_t size, std::int64_t offset) override {
    if (!in_image) {
      contents_data(extension, bytes, size);
      if (scanning_extension) scan_hidden(hidden, bytes, size, offset);
      return;
    }
    relay.data(bytes, size);
    if (lzw_running) joined.add(lzw, bytes, size, offset);
  }

  // ---- extensions ----

  [[gnu::always_inline]] void extension_start(std::int64_t offset, std::int16_t label) override {
    findings.open(question::block);
    start_contents(extension, offset, label, comment_text);
    // A graphic control extension's four bytes hold no file.
    scanning_extension = label >= 0 && label != graphic_control_label;
    if (version == gif_version::v87a) add(extension_in_87a_finding(offset, label));
    // A label cut off by the end of the file is a truncation, not an unknown label.
    if (label >= 0 && label != plain_text_label && label != graphic_control_label &&
        label != comment_label && label != application_label) {
      add(unknown_extension_finding(offset, label));
    }
  }

  [[gnu::always_inline]] void extension_end(const sub_blocks_summary& data) override {
    const contents_findings found =
        decode_contents(extension, data, version == gif_version::v87a, summary.images() == 0);
    for (std::size_t i = 0; i < found.count; ++i) {
      if (found.items[i].id == finding_id::gce_size)
        control_size_wrong(found.items[i], data);
      else
        add(found.items[i]);
    }
    if (scanning_extension && hidden_found(hidden))
      add(hidden_content_finding(hidden, hidden_place(extension.facts.label)));
    // Stray data after the extension are a place of their own.
    start_hidden_scan(hidden);
    const extension_facts& facts = extension.facts;
    switch (facts.label) {
      case graphic_control_label: control_read(facts); break;
      case comment_label: summary.comment(); break;
      case application_label: loop_read(facts); break;
      case plain_text_label: text_used_control(); break;
      default: break;
    }
    findings.settle(question::block);
    sink.extension(facts);
    halted = sink.halted;
    findings.release_if_free();
  }

  void control_read(const extension_facts& facts) {
    if (control_pending() && !control_after_text)
      add(gce_duplicate_finding(facts.offset, pending_control.offset));
    if (!facts.control.present) return;
    pending_control = facts.control;
    control_after_text = false;
    findings.open(question::control);
  }

  // A graphic control of the wrong size stops browsers when an image
  // follows it; past a place where they stopped already, they never read it.
  void control_size_wrong(const finding& if_image_follows, const sub_blocks_summary& data) {
    const std::int64_t offset = if_image_follows.offset;
    if (stop.what != viewer_stop::at::none) {
      add(gce_size_unread_finding(offset, data, stop));
      return;
    }
    findings.hold_until_image(if_image_follows, gce_size_unread_finding(offset, data, stop));
    stop_at({.what = viewer_stop::at::control_size,
             .refused = summary.images() == 0,
             .offset = offset});
  }

  void loop_read(const extension_facts& facts) {
    if (!facts.loop_block) return;
    ++loop_blocks;
    if (loop_blocks > 1) {
      add(second_loop_extension_finding(facts.offset));
    } else {
      summary.first_loop(facts);
    }
  }

  // The pending graphic control extension applies to this block, whose
  // control `into` is as none left it. Copied in place: a copy returned by
  // value went through the stack in pieces of mixed widths, which stalled
  // every frame.
  void use_control(graphic_control& into) {
    if (control_pending()) into = pending_control;
    control_after_text = false;
    findings.settle(question::control);
  }

  void text_used_control() {
    if (control_pending()) control_after_text = true;
  }

  // ---- images ----

  [[gnu::always_inline]] void image_start(std::int64_t offset, std::int64_t number) override {
    image = image_facts{};
    image.offset = offset;
    image.number = number;
    in_image = true;
    relay.image_started();
    findings.open(question::block);
    lzw_running = false;
    wants_image_data = false;
    // Viewers show no image after stray data or a wrong-size control.
    findings.settle(question::image_follows);
  }

  // The first image grows the canvas to hold it, as browsers do, when they
  // read that far.
  void check_canvas_of_first_image() {
    if (!findings.is_open(question::canvas)) return;
    findings.settle(question::canvas);
    if (stop.what != viewer_stop::at::none) return;
    const std::uint64_t width =
        std::max<std::uint64_t>(screen_info.width, std::uint64_t{image.left} + image.width);
    const std::uint64_t height =
        std::max<std::uint64_t>(screen_info.height, std::uint64_t{image.top} + image.height);
    if (pixels_over_limit(width * height)) {
      add(canvas_over_limit_finding(image.offset, width, height, rules.max_pixels));
      halted = true;
    }
    if (width * height > largest_canvas) {
      add(screen_too_large_finding(width, height, &image));
      stop_at({.what = viewer_stop::at::canvas, .refused = true});
    }
  }

  std::int16_t entries_in_force() const {
    if (image.local_table.present) return image.local_table.entries;
    return screen_info.global_table.present ? screen_info.global_table.entries : 0;
  }

  [[gnu::always_inline]] void image_descriptor_read(const image_descriptor& d) override {
    if (d.fields_read < 3) return;
    image.left = static_cast<std::uint16_t>(d.left);
    image.top = static_cast<std::uint16_t>(d.top);
    image.width = static_cast<std::uint16_t>(d.width);
    image.height = static_cast<std::uint16_t>(d.height);
    image.interlaced = (d.flags & interlace_flag) != 0;
    // An image past a limit is not read: no frame of it either.
    if (image_over_limit()) return;
    relay.descriptor_read();
    check_canvas_of_first_image();
    if (image.width != 0 && image.height != 0) findings.settle(question::empty_screen);
    const bool has_local = has_color_table(d.flags);
    if (has_local) {
      image.local_table.entries = table_entries(d.flags);
      image.local_table.sorted = version != gif_version::v87a && (d.flags & image_sort_flag) != 0;
    }
    if (!has_local && !screen_info.global_table.present) add(no_color_table_finding(image, stop));
    if (image.width == 0 || image.height == 0) add(empty_frame_finding(image));
    if (screen_info.screen_read) check_frame_in_screen();
    const std::int16_t reserved =
        d.flags & (version == gif_version::v87a ? image_reserved_87a : image_reserved_89a);
    if (reserved != 0) add(image_reserved_bits_finding(image, reserved));
    use_control(image.control);
    // The table in force: the image's own when it has one.
    const std::int16_t entries = has_local ? image.local_table.entries
                                 : screen_info.global_table.present
                                     ? screen_info.global_table.entries
                                     : 0;
    if (image.control.transparent_index >= 0 && entries > 0 &&
        image.control.transparent_index >= entries) {
      add(transparent_index_finding(image, entries, has_local));
    }
  }

  void check_frame_in_screen() {
    const int right = image.left + image.width;
    const int bottom = image.top + image.height;
    const bool past_right = right > screen_info.width;
    const bool past_bottom = bottom > screen_info.height;
    if (past_right || past_bottom)
      add(frame_outside_screen_finding(image, screen_info, past_right, past_bottom));
  }

  void code_size(std::int64_t offset, std::int16_t size) override {
    image.lzw_min_code_size = size;
    if (relay.data_started(image)) {
      halted = sink.halted;
      wants_image_data = true;
    }
    if (!valid_lzw_code_size(size)) add(code_size_finding(offset, image, size, stop));
    if (size > max_lzw_code_size) {
      stop_at({.what = viewer_stop::at::code_size,
               .offset = offset,
               .image = image.number,
               .code_size = size});
      return;
    }
    lzw_start(lzw, static_cast<std::uint8_t>(size), std::uint64_t{image.width} * image.height);
    lzw_running = true;
    wants_image_data = true;
  }

  [[gnu::always_inline]] void image_end(const sub_blocks_summary& data) override {
    image.data_bytes = data.data_bytes;
    image.sub_blocks = data.sub_blocks;
    if (lzw_running) check_image_data(data.end == sub_blocks_end::terminator);
    summary.image(image.control);
    in_image = false;
    findings.settle(question::block);
    sink.image(image);
    halted = sink.halted;
    findings.release_if_free();
  }

  // One finding for how the data stop, one for what follows the last
  // pixel, and one for indices beyond the table.
  void check_image_data(bool complete) {
    joined.feed(lzw);
    const lzw_counts& counts = lzw_result(lzw);
    image.pixels_decoded = static_cast<std::int64_t>(counts.pixels);
    image.max_index = counts.max_index;
    const std::uint64_t expected = std::uint64_t{image.width} * image.height;
    const bool bad_code = counts.bad_code_offset >= 0;
    if (counts.pixels < expected) {
      // Data cut by a byte limit are not short: the rest was never read.
      if (bad_code)
        add(lzw_bad_code_finding(image, counts.pixels, counts.bad_code_offset, stop));
      else if (complete || !limit_reached(in))
        add(lzw_short_finding(image, counts.pixels, stop));
    } else if (complete) {
      if (!counts.end_code_seen && !bad_code) add(lzw_no_end_finding(image));
      check_after_last_pixel(counts, expected);
    }
    const std::int16_t entries = entries_in_force();
    if (entries > 0 && counts.own_max_index >= entries)
      add(lzw_index_finding(image, counts.own_max_index, entries, stop));
  }

  // Viewers stop at the last pixel: whatever follows is one warning.
  void check_after_last_pixel(const lzw_counts& counts, std::uint64_t expected) {
    if (counts.pixels > expected)
      add(lzw_extra_pixels_finding(image, counts.pixels, stop));
    else if (counts.bad_code_offset >= 0)
      add(lzw_bad_code_after_last_pixel_finding(image, counts.bad_code_offset, stop));
    else if (counts.bytes_after_end != 0)
      add(lzw_bytes_after_end_finding(image, counts.bytes_after_end, stop));
  }

  // ---- between blocks ----

  void stray_bytes(const std::uint8_t* bytes, std::size_t size, std::int64_t offset) override {
    scan_hidden(hidden, bytes, size, offset);
  }

  void stray(std::int64_t offset, std::int64_t count) override {
    findings.hold_until_image(stray_data_finding(offset, count, true),
                              stray_data_finding(offset, count, false));
    stop_at({.what = viewer_stop::at::stray_data, .offset = offset});
    if (hidden_found(hidden)) add(hidden_content_finding(hidden, "in stray data"));
    start_hidden_scan(hidden);
    sink.stray(offset, count);
    halted = sink.halted;
  }

  void unused_control() {
    if (!control_pending()) return;
    findings.settle(question::control);
    if (!control_after_text) findings.hold(gce_unused_finding(pending_control.offset));
  }

  // At the end of the blocks: what no later image can change any more.
  void judge_whole_file(std::int64_t offset) {
    unused_control();
    findings.settle_as_things_stand();
    if (summary.images() == 0) findings.hold(no_image_finding(offset));
  }

  void trailer(std::int64_t offset) override {
    judge_whole_file(offset);
    findings.release_if_free();
    sink.trailer(offset);
  }

  void trailing_bytes(const std::uint8_t* bytes, std::size_t size, std::int64_t offset) override {
    scan_hidden(hidden, bytes, size, offset);
  }

  void trailing_data(std::int64_t offset, std::int64_t count) override {
    add(trailing_data_finding(offset, count));
    if (hidden_found(hidden)) add(hidden_content_finding(hidden, "after the trailer"));
    sink.trailing_data(offset, count);
  }

  void finished(const walk_result& result) override {
    relay.walk_ended(image);
    summary.file_length(result.length);
    if (limit_reached(in)) findings.add(bytes_over_limit_finding(rules.max_bytes));
    switch (limit_reached(in) ? walk_end::halted : result.end) {
      case walk_end::between_blocks:
        findings.hold(no_trailer_finding(result.length));
        judge_whole_file(result.length);
        break;
      // A file that is no GIF, and a failed read, are told by the caller,
      // which saw the first bytes and knows the reason.
      case walk_end::not_gif:
      case walk_end::read_failed:
      case walk_end::after_trailer:
      case walk_end::halted: break;
      default: findings.hold(truncated_finding(result.length, result.end)); break;
    }
    findings.end_of_file();
    // What was read before a failed read is known all the same.
    if (result.end != walk_end::not_gif) tell_screen();
  }
};

// The size of a file that is no GIF, -1 when unknown; when the read to its
// end fails, the bytes read before it, as for any file whose read failed.
std::int64_t not_gif_length(input_stream& in, not_gif_size sizing) {
  if (in.size >= 0 || sizing == not_gif_size::as_told) return in.size;
  skip_bytes(in, std::numeric_limits<std::uint64_t>::max());
  return input_offset(in);
}

}  // namespace

exit_status check_gif(input_stream& in, check_sink& sink, const check_rules& rules,
                      not_gif_size sizing) {
  if (rules.max_bytes != 0) limit_input(in, rules.max_bytes);
  checker check(sink, rules, in);
  // Kept before the walk takes them: a file that is no GIF is told by its first bytes.
  std::array<char, sniffed_bytes> first{};
  const std::size_t first_count = fill_ahead(in, first.size());
  if (first_count != 0) std::memcpy(first.data(), in.next, first_count);  // null when empty
  const walk_result walked = walk_gif_as(in, check, walk_rules::viewer);
  // Stopped by a limit, the file is judged by its findings alone; one
  // whose first bytes tell it is no GIF is that, however long.
  const walk_end walk = limit_reached(in) ? walk_end::halted : walked.end;
  if (walk == walk_end::not_gif && !input_failed(in)) {
    check.add(not_gif_finding({first.data(), first_count}));
    check.summary.file_length(not_gif_length(in, sizing));
    if (limit_reached(in)) check.add(bytes_over_limit_finding(rules.max_bytes));
  }
  const check_end end{walk, input_failed(in)};
  if (end.read_failed) check.add(read_error_finding(input_offset(in), in.read_error));
  const file_summary summary =
      check.summary.finish(check.findings.errors_told(), check.findings.warnings_told());
  const exit_status status = file_status(end, summary, rules);
  sink.finished(status, summary);
  return status;
}

exit_status check_unopenable_file(const char* reason, check_sink& sink, const check_rules& rules) {
  file_summary summary;
  summary.bytes = -1;
  // Ignoring the finding hides its line: the file keeps its status.
  if (!rules.ignores(finding_id::cannot_open)) {
    summary.errors = 1;
    sink.found(cannot_open_finding(reason));
  }
  sink.finished(exit_status::rejected, summary);
  return exit_status::rejected;
}

}  // namespace pixlore
