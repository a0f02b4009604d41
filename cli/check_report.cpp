/*
 * Turns what a check tells about one file into text: findings become lines as they arrive, and a
 * closing summary gives the verdict, size, timing and counts. With -q, lines are held back until
 * the file can no longer be ok, and dropped if it ends ok. With -v, image and extension events
 * build a list in memory that goes out just before the summary. The screen must be told before the
 * images, and finished comes last, since it prints what the other events have stored.
 */
#include "cli/check_report.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "lib/check/extension_contents.h"
#include "lib/check/gif_check.h"

namespace pixlore {

namespace {

// The bounds test keeps the index inside the table; 4 and above are "reserved".
const char* disposal_name(std::uint8_t disposal) {
  constexpr const char* names[] = {"none", "keep", "background", "previous"};
  return disposal < 4 ? names[disposal] : "reserved";
}

// Expects a count that is not negative: 7 gives "0.07 s" and 125 gives "1.25 s".
void add_seconds(std::string& to, std::int64_t centiseconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%02lld s", static_cast<long long>(centiseconds / 100),
                static_cast<long long>(centiseconds % 100));
  to += text;
}

// The per-image list of -v: one line per image, as a person reads it,
// with the extensions other than graphic control that came before it.
struct frame_list {
  std::string lines;
  std::string extensions_before;  // since the last image, comma-separated
  bool global_table = false;      // the screen has one

  void extension(const extension_facts& e) {
    // Must return before the separator is added, or a stray comma would stay in the list. The
    // control's values are printed from the image's own facts instead.
    if (e.label == graphic_control_label) return;
    if (!extensions_before.empty()) extensions_before += ", ";
    if (e.label == comment_label) {
      add_comment(e);
    } else if (e.label == application_label) {
      extensions_before += "application ";
      // Identifier and authentication code are joined with nothing between, so "NETSCAPE" and
      // "2.0" read "NETSCAPE2.0".
      extensions_before += escaped_text(e.identifier.data(), e.identifier_length).text;
      extensions_before += escaped_text(e.auth_code.data(), e.auth_code_length).text;
    } else if (e.label == plain_text_label) {
      extensions_before += "plain text";
    } else {
      char text[32];
      std::snprintf(text, sizeof text, "extension 0x%02X", e.label & 0xFF);
      extensions_before += text;
    }
  }

  // A comment by its first bytes, escaped: comment "made with…".
  void add_comment(const extension_facts& e) {
    extensions_before += "comment \"";
    extensions_before += escaped_text(e.text, e.text_length).text;
    // A comment can be cut short here, at escaped_text::most, or before it got here, as
    // text_truncated tells; either one adds the dots.
    if (e.text_length > escaped_text::most || e.text_truncated) extensions_before += "...";
    extensions_before += "\"";
  }

  void image(const image_facts& i) {
    char text[160];
    // The grouped temporaries live until the end of this call, so their text may be passed
    // straight in but not kept for later.
    std::snprintf(text, sizeof text, "  image %s at %lld: %s×%s at %d,%d, ",
                  grouped(static_cast<std::uint64_t>(i.number)).text,
                  static_cast<long long>(i.offset), grouped(i.width).text, grouped(i.height).text,
                  i.left, i.top);
    lines += text;
    const graphic_control& c = i.control;
    if (c.present) {
      lines += "delay ";
      add_seconds(lines, c.delay_cs);
    } else {
      lines += "no delay";
    }
    // No control, or a delay of 0 or 1, gets the note; a delay of 2 does not.
    if (!c.present || c.delay_cs <= 1) lines += " (plays 0.10 s)";
    std::snprintf(text, sizeof text, ", disposal %d (%s)", c.disposal, disposal_name(c.disposal));
    lines += text;
    // Index 0 is a real colour; a negative index stands for none.
    if (c.transparent_index >= 0) {
      std::snprintf(text, sizeof text, ", transparent %d", c.transparent_index);
      lines += text;
    }
    if (i.local_table.present) {
      std::snprintf(text, sizeof text, ", local table (%d)", i.local_table.entries);
      lines += text;
    } else {
      lines += global_table ? ", global table" : ", no colour table";
    }
    if (i.interlaced) lines += ", interlaced";
    // Widened before multiplying: 65,535 × 65,535 is 4,294,836,225, too large for a 32-bit int.
    const std::int64_t pixels = std::int64_t{i.width} * i.height;
    const grouped all(static_cast<std::uint64_t>(pixels));
    // Negative means the image was not decoded, which differs from decoding 0 pixels.
    if (i.pixels_decoded < 0) {
      std::snprintf(text, sizeof text, ", %s pixels not decoded", all.text);
    } else {
      // Capped at the image's area: 120 pixels decoded for a 10×10 image read "100 of 100".
      std::snprintf(text, sizeof text, ", %s of %s pixels",
                    grouped(static_cast<std::uint64_t>(std::min(i.pixels_decoded, pixels))).text,
                    all.text);
    }
    lines += text;
    if (!extensions_before.empty()) lines += ", after " + extensions_before;
    lines += "\n";
    // Each image lists only the extensions since the one before it.
    extensions_before.clear();
  }

  // Call once, before lines is printed: it does not clear the pending extensions, so a second call
  // would repeat the line.
  void finish() {
    if (!extensions_before.empty()) lines += "  after the last image: " + extensions_before + "\n";
  }
};

// A file with many faults stays readable: this many lines per id, then a note.
constexpr std::int64_t lines_per_id = 20;

// first_offset means something only once count is above 0.
struct left_out {
  std::int64_t count = 0;
  std::int64_t first_offset = 0;
};

struct check_lines : check_sink {
  std::string name;
  report_output& out;
  // Held by reference, like out, so both must outlive this object.
  const check_line_options& options;
  screen_facts screen_info;
  std::array<std::int64_t, finding_id_count> told{};
  std::array<left_out, finding_id_count> omitted{};
  // With -q, the lines of a file that may yet be ok wait here until it
  // cannot be any more (an error, or with --strict any finding).
  bool waiting = false;
  std::vector<std::string> waiting_lines;
  // Not owned; null without -v.
  frame_list* frames = nullptr;  // with -v, the list before the summary

  check_lines(const char* file_name, report_output& output, const check_line_options& chosen)
      : name(escaped_name(file_name)), out(output), options(chosen), waiting(chosen.quiet) {}

  void screen(const screen_facts& s) override { screen_info = s; }

  void found(const finding& f) override {
    // Runs before the limit below, so held lines come out ahead of the finding that released them,
    // even when that one is itself left out.
    if (waiting && (f.level == severity::error || options.rules.strict)) {
      waiting = false;
      for (const std::string& line : waiting_lines) append_text(out, line.data(), line.size());
      waiting_lines.clear();
    }
    const auto id = static_cast<std::size_t>(f.id);
    if (told[id] >= lines_per_id && !options.all) {
      // With the limit at 20, the 21st finding of an id is the first left out, and only its offset
      // is kept.
      if (omitted[id].count++ == 0) omitted[id].first_offset = f.offset;
      return;
    }
    ++told[id];
    const char* level = f.level == severity::error ? "error" : "warning";
    if (waiting) {
      // Same layout as the print below; change both together.
      waiting_lines.push_back(name + ":" + std::to_string(f.offset) + ": " + level + ": " +
                              f.message + " [" + finding_name(f.id) + "]\n");
      return;
    }
    print(out, "%s:%lld: %s: %s [%s]\n", name.c_str(), static_cast<long long>(f.offset), level,
          f.message, finding_name(f.id));
    halted = out.write_error != 0;
  }

  // One note per id that had lines left out, in file order.
  void tell_omitted() {
    std::vector<std::size_t> ids;
    for (std::size_t id = 0; id < finding_id_count; ++id) {
      if (omitted[id].count != 0) ids.push_back(id);
    }
    // If one id was first left out at 900 and another at 400, the second is noted first. Equal
    // offsets keep id order.
    std::stable_sort(ids.begin(), ids.end(), [this](std::size_t a, std::size_t b) {
      return omitted[a].first_offset < omitted[b].first_offset;
    });
    for (const std::size_t id : ids) {
      print(out, "%s:%lld: note: %s more [%s] %s not shown\n", name.c_str(),
            static_cast<long long>(omitted[id].first_offset),
            grouped(static_cast<std::uint64_t>(omitted[id].count)).text,
            finding_name(static_cast<finding_id>(id)),
            plural(static_cast<std::uint64_t>(omitted[id].count), "finding", "findings"));
    }
  }

  void finished(exit_status status, const file_summary& s) override {
    // Drops the held warnings and the image list along with the summary.
    if (options.quiet && status == exit_status::ok) return;
    if (waiting) {
      // Not ok for a reason no finding told (none that was not ignored).
      for (const std::string& waiting_line : waiting_lines)
        append_text(out, waiting_line.data(), waiting_line.size());
    }
    tell_omitted();
    if (frames != nullptr) {
      frames->finish();
      append_text(out, frames->lines.data(), frames->lines.size());
    }
    print(out, "%s: %s:", name.c_str(), verdict(status));
    // A space when a count directly follows the verdict's colon, a comma once anything has been
    // printed after it.
    const char* separator = " ";
    if (screen_info.version_read) {
      print(out, " %s", escaped_text(screen_info.version, 6).text);
      if (screen_info.screen_read) {
        print(out, " %s×%s", grouped(screen_info.width).text, grouped(screen_info.height).text);
      }
      print(out, ", %s %s", grouped(static_cast<std::uint64_t>(s.images)).text,
            plural(static_cast<std::uint64_t>(s.images), "image", "images"));
      // 0 is endless; a negative count prints nothing.
      if (s.loop_count == 0)
        print(out, ", loops forever");
      else if (s.loop_count > 0)
        print(out, ", loop count %s", grouped(static_cast<std::uint64_t>(s.loop_count)).text);
      // A single image without a delay has no duration worth showing.
      if (s.images > 1 || s.duration_cs != 0) {
        print(out, ", %s.%02lld s", grouped(static_cast<std::uint64_t>(s.duration_cs / 100)).text,
              static_cast<long long>(s.duration_cs % 100));
        // Hundredths against milliseconds, hence the 10: duration_cs 0 with played_ms 1000 prints
        // "0.00 s (played as 1.00 s)".
        if (s.played_ms != s.duration_cs * 10) {
          print(out, " (played as %s.%02lld s)",
                grouped(static_cast<std::uint64_t>(s.played_ms / 1000)).text,
                static_cast<long long>(s.played_ms % 1000 / 10));
        }
      }
      separator = ", ";
    }
    // Both tuples must have the same type to share this list, so errors and warnings need the same
    // integer type.
    for (const auto& [count, one, many] :
         {std::tuple{s.errors, "error", "errors"}, std::tuple{s.warnings, "warning", "warnings"}}) {
      if (count == 0) continue;
      print(out, "%s%s %s", separator, grouped(static_cast<std::uint64_t>(count)).text,
            plural(static_cast<std::uint64_t>(count), one, many));
      separator = ", ";
    }
    print(out, "\n");
  }
};

// Check lines with the list of images: a view of its own, so that -c
// without -v is told of no image or extension it would not print.
struct listed_check_lines final : check_lines {
  frame_list list;

  listed_check_lines(const char* file_name, report_output& output, const check_line_options& chosen)
      : check_lines(file_name, output, chosen) {
    // Points into this same object, so a copy would still print the original's list.
    frames = &list;
  }

  void screen(const screen_facts& s) override {
    // The base keeps the facts the summary needs; the list needs only the table flag.
    check_lines::screen(s);
    list.global_table = s.global_table.present;
  }
  void image(const image_facts& i) override { list.image(i); }
  void extension(const extension_facts& e) override { list.extension(e); }
};

}  // namespace

// The name is copied in escaped form, but out and options are kept by reference and must outlive
// the returned sink.
std::unique_ptr<check_sink> make_check_lines(const char* name, report_output& out,
                                             const check_line_options& options) {
  if (options.verbose) return std::make_unique<listed_check_lines>(name, out, options);
  return std::make_unique<check_lines>(name, out, options);
}

}  // namespace pixlore
