/*
 * Judges a GIF while walk_gif reads it: the walk calls the checker's overrides block by block, and
 * the checker turns them into facts and findings for a check_sink. Extension bytes go to the
 * contents decoder and image bytes to the LZW walk, chosen by in_image. A graphic control
 * extension waits until an image or plain text block uses it; findings made meanwhile, or during
 * an image, are held and then released in offset order. The finished callback settles what is
 * still open, after which check_gif adds any read failure, picks the exit status and closes the
 * sink.
 */
#include "gif_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "extension_contents.h"
#include "frame_canvas.h"
#include "lzw_walk.h"
#include "scanner.h"

namespace pixlore {

namespace {

// The rules that differ by version test for v87a, so an unknown version is judged as GIF89a.
enum class gif_version : std::uint8_t { v87a, v89a, unknown };

constexpr std::int16_t screen_sort_flag = 0x08;  // reserved in GIF87a
constexpr std::int16_t image_sort_flag = 0x20;   // reserved in GIF87a
// This is 0x18 plus the sort flag 0x20, because GIF87a reserves that bit too.
constexpr std::int16_t image_reserved_87a = 0x38;
constexpr std::int16_t image_reserved_89a = 0x18;

// Browsers play a delay of 0 or 1 hundredths (or none) as 100 ms.
constexpr std::int64_t played_default_ms = 100;

// Findings are held back while their order is not yet known (an image's
// findings until its data is walked, everything after a graphic control
// extension until it is used), then told sorted by offset. Past this many a
// pathological file's findings are told as they come.
constexpr std::size_t held_findings_limit = 1000;

// A count with thousands separators: "8,560".
struct grouped {
  char text[32];
  // The largest 64-bit value has 20 digits and takes 6 commas, 27 characters with the terminator,
  // so it fits. The text lives in the object: a temporary's text is good only until the end of the
  // expression that formats it.
  explicit grouped(std::uint64_t value) {
    char digits[24];
    const int length =
        std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(value));
    char* to = text;
    for (int i = 0; i < length; ++i) {
      // A comma goes before a digit when the digits left, this one included, are a multiple of
      // three: for 8560 at i = 1, where 4 - 1 = 3. Testing i keeps 123456 from starting with a
      // comma.
      if (i != 0 && (length - i) % 3 == 0) *to++ = ',';
      *to++ = digits[i];
    }
    *to = '\0';
  }
};

// Each phrase completes "the file ends ..." in the truncated finding, so it has to read on from
// those words.
const char* end_place(walk_end end) {
  switch (end) {
    case walk_end::in_header: return "inside the logical screen descriptor";
    case walk_end::in_global_table: return "inside the global colour table";
    case walk_end::in_descriptor: return "inside an image descriptor";
    case walk_end::in_local_table: return "inside a local colour table";
    case walk_end::at_label: return "where an extension label belongs";
    case walk_end::at_code_size: return "where an image's LZW code size belongs";
    case walk_end::at_extension_length: return "where an extension's next sub-block length belongs";
    case walk_end::in_extension_data: return "inside an extension's data sub-block";
    case walk_end::at_image_length: return "where an image's next sub-block length belongs";
    case walk_end::in_image_data: return "inside an image's data sub-block";
    default: return "before the trailer";
  }
}

// One checker serves one file: the summary, loop_blocks and screen_told are not reset between
// walks.
struct checker final : walk_view {
  check_sink& sink;
  gif_version version = gif_version::unknown;
  screen_facts screen_info;
  bool screen_told = false;
  // Meaningful only while control_pending is true; using the control clears that flag and leaves
  // the old values here.
  graphic_control pending_control;  // the last graphic control extension not yet used
  bool control_pending = false;
  extension_contents extension;
  comment_buffer comment_text;
  // The tables' colours, when the sink wants them: the facts point here.
  std::array<std::uint8_t, 3 * 256> global_colors;
  // Shared by the images in turn: the next local table overwrites it, so a sink that keeps the
  // colours longer must copy them.
  std::array<std::uint8_t, 3 * 256> local_colors;
  bool in_image = false;
  bool descriptor_read = false;  // the image's descriptor, whole
  bool data_begun = false;       // its code size, and the data after it
  image_facts image;
  bool lzw_running = false;
  lzw_walk lzw;
  std::int64_t loop_blocks = 0;
  file_summary summary;
  // Findings here are not yet in the summary; tell counts them, so the counts are complete only
  // after the last release.
  std::vector<finding> held;
  bool holding_image = false;
  bool trailer_seen = false;
  exit_status status = exit_status::ok;

  const bool pixels_wanted;

  // wants_data is on whatever the sink asks for, because the extension decoder and the LZW walk
  // need the bytes.
  explicit checker(check_sink& chosen) : sink(chosen), pixels_wanted(chosen.wants_pixels) {
    wants_colors = sink.wants_colors;
    wants_data = true;
  }

  // ---- findings ----

  void tell(const finding& f) {
    if (f.level == severity::error)
      ++summary.errors;
    else
      ++summary.warnings;
    sink.found(f);
  }

  void add(const finding& f) {
    if (!holding()) {
      tell(f);
      return;
    }
    held.push_back(f);
    // The flush leaves the hold in place, so later findings gather in a new batch and the order is
    // kept within each batch.
    if (held.size() >= held_findings_limit) release();
  }

  // The two reasons overlap: image_start sets holding_image before image_descriptor_read uses up
  // the control, so the hold does not lapse between a control and its image.
  bool holding() const { return holding_image || control_pending; }

  void release() {
    // Stable, so that findings at one offset, such as several about the same image, keep the order
    // they were made in.
    std::stable_sort(held.begin(), held.end(),
                     [](const finding& a, const finding& b) { return a.offset < b.offset; });
    for (const finding& f : held) tell(f);
    held.clear();
  }

  void release_if_free() {
    if (!holding()) release();
  }

  // ---- the screen ----

  void tell_screen() {
    // Several callbacks ask for this; the flag lets the first one through, so the sink gets the
    // screen once, ahead of the extension, image or trailer that prompted it.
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
      // The version digits start at byte 3, after the signature. The temporary escaped_text lives
      // until make_finding has copied its text into the message.
      add(make_finding(finding_id::unknown_version, 3, "version \"%s\" is neither 87a nor 89a",
                       escaped_text(number, 3).text));
    }
    // A short descriptor leaves screen_read false, which switches off the frame_outside_screen
    // check for want of a size to compare with.
    if (s.fields_read < 5) return;
    screen_info.screen_read = true;
    screen_info.width = static_cast<std::uint16_t>(s.width);
    screen_info.height = static_cast<std::uint16_t>(s.height);
    // Bits 4 to 6 hold the value less one: flags 0x91 give (0x10 >> 4) + 1 = 2, and the result
    // runs from 1 to 8.
    screen_info.color_resolution = static_cast<std::uint8_t>(((s.flags & 0x70) >> 4) + 1);
    screen_info.background_index = static_cast<std::uint8_t>(s.background);
    screen_info.aspect_ratio = static_cast<std::uint8_t>(s.aspect);
    if (version == gif_version::v87a) {
      if ((s.flags & screen_sort_flag) != 0) {
        add(make_finding(finding_id::reserved_bits, 10,
                         "reserved bit 0x08 of the screen flags is set in a GIF87a file"));
      }
      if (s.aspect != 0) {
        add(make_finding(finding_id::reserved_bits, 12,
                         "reserved byte after the background index is %d, not 0", s.aspect));
      }
    }
    // With a global table the screen is told later, from color_table_end, once the colours are in;
    // without one it can be told now.
    if (has_color_table(s.flags)) {
      screen_info.global_table.sorted =
          version != gif_version::v87a && (s.flags & screen_sort_flag) != 0;
      const int entries = table_entries(s.flags);
      // Indices start at 0: with 4 entries, index 3 passes and 4 is reported.
      if (s.background >= entries) {
        add(make_finding(finding_id::background_index, 11,
                         "background index %d is not in the %d-colour global table", s.background,
                         entries));
      }
    } else {
      tell_screen();
    }
  }

  // ---- colour tables ----

  table_facts& table_being_read(const color_table_info& t) {
    return t.global ? screen_info.global_table : image.local_table;
  }

  table_facts* reading_table = nullptr;

  std::uint8_t* reading_colors = nullptr;

  void color_table_start(const color_table_info& t) override {
    reading_table = &table_being_read(t);
    reading_table->present = true;
    reading_table->offset = t.offset;
    reading_table->entries = t.entries;
    reading_colors = t.global ? global_colors.data() : local_colors.data();
    // Points into the checker's own array, which color has yet to fill; it stays null when the
    // sink does not want colours.
    if (sink.wants_colors) reading_table->colors = reading_colors;
  }

  void color(std::int16_t index, std::int16_t red, std::int16_t green, std::int16_t blue) override {
    // Three bytes per entry, so index 5 starts at byte 15. The arrays hold 256 entries, which the
    // index must stay below.
    std::uint8_t* entry = reading_colors + 3 * index;
    entry[0] = static_cast<std::uint8_t>(red);
    entry[1] = static_cast<std::uint8_t>(green);
    entry[2] = static_cast<std::uint8_t>(blue);
  }

  void color_table_end(const color_table_info& t) override {
    if (t.global) tell_screen();
  }

  // ---- sub-blocks ----

  void sub_block(std::int64_t, std::uint8_t length) override {
    // Image sub-blocks are not recorded here: image_end takes their totals from its summary.
    if (!in_image) contents_sub_block(extension, length);
  }

  void data(const std::uint8_t* bytes, std::size_t size, std::int64_t offset) override {
    if (!in_image) {
      contents_data(extension, bytes, size);
      return;
    }
    if (pixels_wanted) sink.image_data(bytes, size);
    // Not running when the code size was out of range. The offset lets a bad code be reported at
    // its place in the file.
    if (lzw_running) lzw_feed(lzw, bytes, size, offset);
  }

  // ---- extensions ----

  void extension_start(std::int64_t offset, std::int16_t label) override {
    tell_screen();
    // The same extension object serves each block, so it must be started afresh before any
    // sub-block feeds it.
    start_contents(extension, offset, label, comment_text);
    if (version == gif_version::v87a) {
      add(make_finding(finding_id::extension_in_87a, offset,
                       "extension 0x%02X in a GIF87a file, which has no extensions", label));
    }
    // A label cut off by the end of the file is a truncation, not an unknown label.
    if (label >= 0 && label != plain_text_label && label != graphic_control_label &&
        label != comment_label && label != application_label) {
      add(make_finding(finding_id::unknown_extension, offset, "unknown extension label 0x%02X",
                       label));
    }
  }

  void extension_end(const sub_blocks_summary& data) override {
    const contents_findings found = decode_contents(extension, data, version == gif_version::v87a);
    for (std::size_t i = 0; i < found.count; ++i) add(found.items[i]);
    const extension_facts& facts = extension.facts;
    switch (facts.label) {
      case graphic_control_label: control_read(facts); break;
      case comment_label: ++summary.comments; break;
      case application_label: loop_read(facts); break;
      // Plain text uses up the pending control as an image does, so the next image does not
      // inherit it and it is not reported as unused. The returned copy is not needed.
      case plain_text_label: use_control(); break;
      default: break;
    }
    sink.extension(facts);
    halted = sink.halted;
    // After a decoded graphic control extension control_pending is set, so this keeps holding.
    release_if_free();
  }

  void control_read(const extension_facts& facts) {
    if (control_pending) {
      add(make_finding(finding_id::gce_duplicate, facts.offset,
                       "second graphic control extension for the same image; the one at "
                       "offset %lld is overridden",
                       static_cast<long long>(pending_control.offset)));
    }
    if (!facts.control.present) return;
    pending_control = facts.control;
    control_pending = true;
  }

  void loop_read(const extension_facts& facts) {
    if (!facts.loop_block) return;
    ++loop_blocks;
    // Only the first loop block can set the count: if it has none, loop_count stays -1 even when a
    // second one holds a number.
    if (loop_blocks > 1) {
      add(make_finding(finding_id::loop_extension, facts.offset,
                       "a second loop extension; viewers take the first"));
    } else if (facts.loop_count >= 0) {
      summary.loop_count = facts.loop_count;
    }
  }

  // The pending graphic control extension applies to this block.
  graphic_control use_control() {
    // With nothing pending the caller gets the defaults: present false, delay 0 and transparent
    // index -1.
    const graphic_control used = control_pending ? pending_control : graphic_control{};
    control_pending = false;
    return used;
  }

  // ---- images ----

  void image_start(std::int64_t offset, std::int64_t number) override {
    tell_screen();
    // Drops the previous image's facts: pixels_decoded and max_index return to -1 and the local
    // table to absent.
    image = image_facts{};
    image.offset = offset;
    image.number = number;
    in_image = true;
    descriptor_read = false;
    data_begun = false;
    holding_image = true;
    lzw_running = false;
  }

  // A local table replaces the global one entirely. 0 means there is neither, and the callers then
  // skip their index checks.
  std::int16_t entries_in_force() const {
    if (image.local_table.present) return image.local_table.entries;
    return screen_info.global_table.present ? screen_info.global_table.entries : 0;
  }

  void image_descriptor_read(const image_descriptor& d) override {
    // A descriptor cut short is not checked, and it leaves any control pending for finished to
    // deal with.
    if (d.fields_read < 3) return;
    descriptor_read = true;
    const std::int64_t offset = image.offset;
    image.left = static_cast<std::uint16_t>(d.left);
    image.top = static_cast<std::uint16_t>(d.top);
    image.width = static_cast<std::uint16_t>(d.width);
    image.height = static_cast<std::uint16_t>(d.height);
    image.interlaced = (d.flags & interlace_flag) != 0;
    const bool has_local = has_color_table(d.flags);
    if (has_local) {
      image.local_table.entries = table_entries(d.flags);
      image.local_table.sorted = version != gif_version::v87a && (d.flags & image_sort_flag) != 0;
    }
    const std::int16_t reserved =
        d.flags & (version == gif_version::v87a ? image_reserved_87a : image_reserved_89a);
    if (reserved != 0) {
      // The flags follow the separator byte and four 2-byte fields: 1 + 8 = 9 bytes into the
      // block.
      add(make_finding(finding_id::reserved_bits, offset + 9,
                       "reserved bits 0x%02X of image %lld's flags are set", reserved,
                       static_cast<long long>(image.number)));
    }
    if (image.width == 0 || image.height == 0) {
      add(make_finding(finding_id::empty_frame, offset, "image %lld is %dx%d: it shows nothing",
                       static_cast<long long>(image.number), image.width, image.height));
    }
    if (screen_info.screen_read) {
      const int right = image.left + image.width;
      const int bottom = image.top + image.height;
      // The sums are int, so 65535 + 65535 does not wrap. On a 100-wide screen, left 10 with width
      // 90 reaches 100 and fits; width 91 is reported. The height is tested only when the width
      // fits, so an image gets one such finding at most.
      if (right > screen_info.width) {
        add(make_finding(finding_id::frame_outside_screen, offset,
                         "image %lld at offset %lld reaches x %d on a %d-wide screen",
                         static_cast<long long>(image.number), static_cast<long long>(offset),
                         right, screen_info.width));
      } else if (bottom > screen_info.height) {
        add(make_finding(finding_id::frame_outside_screen, offset,
                         "image %lld at offset %lld reaches y %d on a %d-high screen",
                         static_cast<long long>(image.number), static_cast<long long>(offset),
                         bottom, screen_info.height));
      }
    }
    if (!has_local && !screen_info.global_table.present) {
      add(make_finding(finding_id::no_color_table, offset,
                       "image %lld has no local colour table and the file has no global one",
                       static_cast<long long>(image.number)));
    }
    image.control = use_control();
    const std::int16_t entries = entries_in_force();
    if (image.control.transparent_index >= 0 && entries > 0 &&
        image.control.transparent_index >= entries) {
      // Placed at the control's offset, ahead of the image; the finding is held, so the sort can
      // put it before the image's own.
      add(make_finding(finding_id::transparent_index, image.control.offset,
                       "transparent index %d is not in image %lld's %d-colour table",
                       image.control.transparent_index, static_cast<long long>(image.number),
                       entries));
    }
  }

  void code_size(std::int64_t offset, std::int16_t size) override {
    image.lzw_min_code_size = size;
    data_begun = true;
    // This comes before the range check, so the sink also hears of images whose code size is
    // unusable.
    if (pixels_wanted) {
      sink.image_data_start(image);
      halted = sink.halted;
    }
    if (size < 2 || size > 8) {
      finding f = make_finding(finding_id::code_size, offset,
                               "image %lld's LZW minimum code size is %d, outside 2 to 8",
                               static_cast<long long>(image.number), size);
      // Size 1 is only a warning, but like the other bad sizes it leaves lzw_running false, so
      // pixels_decoded stays -1.
      if (size == 1) f.level = severity::warning;
      add(f);
      return;
    }
    lzw_start(lzw, static_cast<std::uint8_t>(size));
    lzw_running = true;
  }

  void image_end(const sub_blocks_summary& data) override {
    image.data_bytes = data.data_bytes;
    image.sub_blocks = data.sub_blocks;
    if (lzw_running) check_image_data(data.end == sub_blocks_end::terminator);
    ++summary.images;
    const std::int64_t delay = image.control.present ? image.control.delay_cs : 0;
    summary.duration_cs += delay;
    // duration_cs sums the stored delays and played_ms the time a browser takes: a delay of 5 adds
    // 5 and 50, a delay of 0 adds 0 and 100.
    summary.played_ms += delay <= 1 ? played_default_ms : delay * 10;
    in_image = false;
    holding_image = false;
    // The sink gets the image before release_if_free lets out the findings still held for it.
    sink.image(image);
    halted = sink.halted;
    release_if_free();
  }

  void check_image_data(bool complete) {
    const lzw_counts& counts = lzw_result(lzw);
    image.pixels_decoded = static_cast<std::int64_t>(counts.pixels);
    image.max_index = counts.max_index;
    const long long number = image.number;
    // Widened before multiplying: 65535 x 65535 is 4,294,836,225, more than the 32-bit int that
    // two 16-bit factors would be promoted to.
    const std::uint64_t expected = std::uint64_t{image.width} * image.height;
    if (counts.bad_code_offset >= 0) {
      add(make_finding(finding_id::lzw_bad_code, counts.bad_code_offset,
                       "image %lld: a code beyond the LZW table after %s of %s pixels; "
                       "decoders stop there",
                       number, grouped(counts.pixels).text, grouped(expected).text));
    }
    // Also made after a bad code, so an image can get both findings. An empty frame expects 0
    // pixels and cannot come here, which keeps short_data_finding from dividing by a zero width.
    if (counts.pixels < expected) add(short_data_finding(counts.pixels, expected));
    // Data cut off before its terminator naturally lacks an end code, and after a bad code the
    // count is not the whole story, so neither is judged for these.
    if (complete && counts.bad_code_offset < 0) {
      if (!counts.end_code_seen) {
        add(make_finding(finding_id::lzw_no_end, image.offset,
                         "image %lld: the data ends without an end-of-information code", number));
      }
      // Extra pixels take precedence over extra bytes, so an image gets at most one lzw_extra
      // finding.
      if (counts.pixels > expected) {
        add(make_finding(finding_id::lzw_extra, image.offset,
                         "image %lld: data decodes to %s %s, %s more than %dx%d", number,
                         grouped(counts.pixels).text, counts.pixels == 1 ? "pixel" : "pixels",
                         grouped(counts.pixels - expected).text, image.width, image.height));
      } else if (counts.bytes_after_end != 0) {
        add(make_finding(finding_id::lzw_extra, image.offset,
                         "image %lld: %s bytes of data after the end-of-information code", number,
                         grouped(counts.bytes_after_end).text));
      }
    }
    const std::int16_t entries = entries_in_force();
    if (entries > 0 && counts.max_index >= entries) {
      add(make_finding(finding_id::lzw_index, image.offset,
                       "image %lld: pixel index %d is not in its %d-colour table", number,
                       counts.max_index, entries));
    }
  }

  // How much of the image a viewer can show.
  finding short_data_finding(std::uint64_t pixels, std::uint64_t expected) const {
    const long long number = image.number;
    const grouped got(pixels);
    const grouped all(expected);
    // Counts whole rows: 250 pixels of a 100-wide image give row 2.
    const auto rows = static_cast<std::int64_t>(pixels / image.width);
    if (!image.interlaced) {
      return make_finding(finding_id::lzw_short, image.offset,
                          "image %lld: data ends after %s of %s pixels (row %lld of %d)", number,
                          got.text, all.text, static_cast<long long>(rows), image.height);
    }
    // Interlaced rows come in four passes; tell how far into which one.
    std::int64_t left = rows;
    int pass = 0;
    const auto passes = interlace_pass_rows(image.height);
    // Takes off whole passes in turn. A height of 10 has passes of 2, 1, 2 and 5 rows, so 4
    // decoded rows leave 4 - 2 - 1 = 1, told as row 1 of 2 in pass 3. The bound on pass keeps the
    // index within the four.
    while (pass < 3 && left >= passes[static_cast<std::size_t>(pass)]) {
      left -= passes[static_cast<std::size_t>(pass)];
      ++pass;
    }
    return make_finding(finding_id::lzw_short, image.offset,
                        "image %lld: data ends after %s of %s pixels (interlaced: row %lld of "
                        "%lld in pass %d of 4)",
                        number, got.text, all.text, static_cast<long long>(left),
                        static_cast<long long>(passes[static_cast<std::size_t>(pass)]), pass + 1);
  }

  // ---- between blocks ----

  void stray(std::int64_t offset, std::int64_t count) override {
    add(make_finding(finding_id::stray_data, offset, "%s bytes of stray data between blocks",
                     grouped(static_cast<std::uint64_t>(count)).text));
    // The sink hears of the bytes at once, even while the finding about them is held.
    sink.stray(offset, count);
    halted = sink.halted;
  }

  void unused_control() {
    if (!control_pending) return;
    const std::int64_t offset = pending_control.offset;
    control_pending = false;
    // Pushed directly, not through add: after a duplicate control, held may contain findings from
    // before this offset as well as after it. The caller must release afterwards.
    held.push_back(make_finding(finding_id::gce_unused, offset,
                                "graphic control extension that no image follows"));
  }

  void trailer(std::int64_t offset) override {
    tell_screen();
    trailer_seen = true;
    // Has to come before the release, or the finding would stay held past the sink's trailer call.
    unused_control();
    release();
    sink.trailer(offset);
  }

  void trailing_data(std::int64_t offset, std::int64_t count) override {
    add(make_finding(finding_id::trailing_data, offset, "%s bytes after the trailer",
                     grouped(static_cast<std::uint64_t>(count)).text));
    sink.trailing_data(offset, count);
  }

  void finished(const walk_result& result) override {
    // The code size never came, so the sink has had no image_data_start for this image and learns
    // of it here.
    if (pixels_wanted && in_image && descriptor_read && !data_begun) {
      sink.image_cut_before_data(image);
    }
    summary.bytes = result.length;
    holding_image = false;
    switch (result.end) {
      case walk_end::not_gif:
        status = exit_status::rejected;
        add(make_finding(finding_id::not_gif, 0, "not a GIF file: it does not start with \"GIF\""));
        break;
      case walk_end::read_failed:
        status = exit_status::io_error;
        // The reason is known to the caller, which words it.
        break;
      case walk_end::between_blocks:
        unused_control();
        // What is held lies before the end: it goes first, in file order.
        release();
        add(make_finding(finding_id::no_trailer, result.length,
                         "the file ends after its last block without a trailer"));
        break;
      case walk_end::after_trailer:
      case walk_end::halted: break;
      default:
        // An image might have followed the cut, so the pending control is dropped without a
        // gce_unused finding. Clearing it also makes add tell the truncated finding at once, after
        // those released.
        control_pending = false;
        release();
        status = result.end == walk_end::in_image_data || result.end == walk_end::in_extension_data
                     ? exit_status::end_inside_data
                     : exit_status::end_before_terminator;
        // Six bytes are the signature and the version.
        add(make_finding(
            finding_id::truncated, result.length, "the file ends %s",
            result.length < 6 ? "inside the signature and version" : end_place(result.end)));
        break;
    }
    // Needed by the cases that do not release for themselves, such as a halted walk or a failed
    // read; for the others the list is already empty.
    control_pending = false;
    release();
    // What was read before a failed read is known all the same.
    if (result.end != walk_end::not_gif) tell_screen();
  }
};

}  // namespace

exit_status check_gif(input_stream& in, check_sink& sink) {
  checker check(sink);
  const walk_result walked = walk_gif(in, check, walk_rules::viewer);
  if (walked.end == walk_end::not_gif) {
    // Not parsed, but counted: the JSON tells every file's length.
    std::int64_t passed = 0;
    // Reads on to the end so that input_offset gives the whole length. A failure on the way is
    // caught below and turns rejected into io_error.
    skip_bytes(in, std::numeric_limits<std::uint64_t>::max(), passed);
    check.summary.bytes = input_offset(in);
  }
  if (input_failed(in)) {
    check.status = exit_status::io_error;
    // finished has ended every hold, so add tells this at once and it is in the counts passed to
    // sink.finished.
    check.add(make_finding(finding_id::read_error, input_offset(in), "read failed: %s",
                           std::strerror(in.read_error)));
  }
  exit_status status = check.status;
  // One finding of either severity is enough. A status already set, such as rejected or an early
  // end, is kept.
  if (status == exit_status::ok && check.summary.errors + check.summary.warnings != 0) {
    status = exit_status::flagged;
  }
  sink.finished(status, check.summary);
  return status;
}

exit_status check_unopenable_file(int error, check_sink& sink) {
  file_summary summary;
  summary.bytes = -1;
  // No checker runs here, so the error is counted by hand to match the one finding told.
  summary.errors = 1;
  sink.found(
      make_finding(finding_id::cannot_open, 0, "cannot be opened: %s", std::strerror(error)));
  sink.finished(exit_status::rejected, summary);
  return exit_status::rejected;
}

escaped_text::escaped_text(const char* bytes, std::size_t size) {
  char* to = text;
  // Stops at 16 bytes without marking the cut, which bounds the text at 16 x 4 + 1 = 65
  // characters.
  for (std::size_t i = 0; i < size && i < 16; ++i) {
    // Where char is signed, 0xE9 would be negative and format as FFFFFFE9 without this cast.
    const auto byte = static_cast<unsigned char>(bytes[i]);
    // Byte 0x1B becomes the four characters \x1B; the size 5 adds room for a terminator, which the
    // next byte overwrites. Backslashes pass unchanged.
    if (byte < 0x20 || byte >= 0x7F)
      to += std::snprintf(to, 5, "\\x%02X", byte);
    else
      *to++ = static_cast<char>(byte);
  }
  *to = '\0';
}

const char* verdict(exit_status status) {
  // Without a default, compilers can warn when a new status has no word here; the return below
  // serves values outside the enum.
  switch (status) {
    case exit_status::ok: return "ok";
    case exit_status::flagged: return "flagged";
    case exit_status::end_inside_data:
    case exit_status::end_before_terminator: return "truncated";
    case exit_status::rejected: return "rejected";
    case exit_status::io_error: return "unreadable";
  }
  return "unreadable";
}

}  // namespace pixlore
