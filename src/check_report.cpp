/*
 * Turns the events of a GIF check into text: a line for each finding, then a one-line verdict with
 * the file's main facts. check_report_file passes a sink to check_gif, which calls back into it.
 * Findings are printed as they arrive, while the screen facts are kept until finished() writes the
 * summary. With the verbose option a second sink also gathers one line per image, held in memory
 * until finished() prints them between the findings and the summary.
 */
#include "check_report.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "extension_contents.h"
#include "gif_check.h"

namespace pixlore {

namespace {

const char* plural(std::int64_t count, const char* one, const char* many) {
  return count == 1 ? one : many;
}

// Values of 4 and up have no entry in the table, so the test also keeps the index in bounds.
const char* disposal_name(std::uint8_t disposal) {
  constexpr const char* names[] = {"none", "keep", "background", "previous"};
  return disposal < 4 ? names[disposal] : "reserved";
}

// The remainder is padded to two digits: 105 gives "1.05 s", not "1.5 s".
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

  // Gathers names until image() moves them to the end of its line and empties the string, so an
  // extension is listed with the first image after it.
  void extension(const extension_facts& e) {
    if (e.label == graphic_control_label) return;
    if (!extensions_before.empty()) extensions_before += ", ";
    if (e.label == comment_label) {
      extensions_before += "comment";
    } else if (e.label == application_label) {
      extensions_before += "application ";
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

  void image(const image_facts& i) {
    char text[160];
    std::snprintf(text, sizeof text, "  image %lld at %lld: %dx%d at %d,%d, ",
                  static_cast<long long>(i.number), static_cast<long long>(i.offset), i.width,
                  i.height, i.left, i.top);
    lines += text;
    const graphic_control& c = i.control;
    if (c.present) {
      lines += "delay ";
      add_seconds(lines, c.delay_cs);
    } else {
      lines += "no delay";
    }
    // A missing delay and delays of 0 or 1 centiseconds get the note; a delay of 2 is shown as it
    // stands.
    if (!c.present || c.delay_cs <= 1) lines += " (plays 0.10 s)";
    std::snprintf(text, sizeof text, ", disposal %d (%s)", c.disposal, disposal_name(c.disposal));
    lines += text;
    if (c.transparent_index >= 0) {
      std::snprintf(text, sizeof text, ", transparent %d", c.transparent_index);
      lines += text;
    }
    if (i.local_table.present) {
      std::snprintf(text, sizeof text, ", local table (%d)", i.local_table.entries);
      lines += text;
    } else {
      lines += ", global table";
    }
    if (i.interlaced) lines += ", interlaced";
    // Widened before multiplying, because 65535 x 65535 is 4294836225, too large for a 32-bit int.
    const std::int64_t pixels = std::int64_t{i.width} * i.height;
    // A negative count marks an image whose pixels were not decoded, as distinct from 0 decoded.
    // Surplus pixels are capped below: 120 decoded for a 10x10 image reads "100 of 100".
    if (i.pixels_decoded < 0) {
      std::snprintf(text, sizeof text, ", %lld pixels not decoded", static_cast<long long>(pixels));
    } else {
      std::snprintf(text, sizeof text, ", %lld of %lld pixels",
                    static_cast<long long>(std::min(i.pixels_decoded, pixels)),
                    static_cast<long long>(pixels));
    }
    lines += text;
    if (!extensions_before.empty()) lines += ", after " + extensions_before;
    lines += "\n";
    extensions_before.clear();
  }

  // Must run after the last image and before lines is printed, or the extensions still waiting for
  // an image are lost.
  void finish() {
    if (!extensions_before.empty()) lines += "  after the last image: " + extensions_before + "\n";
  }
};

// Borrows the name, output and options, so all three must outlive the sink.
struct check_lines : check_sink {
  const char* name;
  report_output& out;
  const check_options& options;
  screen_facts screen_info;
  frame_list* frames = nullptr;  // with -v, the list before the summary

  check_lines(const char* file_name, report_output& output, const check_options& chosen)
      : name(file_name), out(output), options(chosen) {}

  void screen(const screen_facts& s) override { screen_info = s; }

  void found(const finding& f) override {
    print(out, "%s:%lld: %s: %s [%s]\n", name, static_cast<long long>(f.offset),
          f.level == severity::error ? "error" : "warning", f.message, finding_name(f.id));
    // A failed write raises the flag, so that the check need not go on for output that cannot be
    // delivered.
    halted = out.write_error != 0;
  }

  // Quiet drops the image list as well as the summary, but only when the status is ok; findings
  // were already printed by found().
  void finished(exit_status status, const file_summary& s) override {
    if (options.quiet && status == exit_status::ok) return;
    if (frames != nullptr) {
      frames->finish();
      append_text(out, frames->lines.data(), frames->lines.size());
    }
    print(out, "%s: %s:", name, verdict(status));
    // What goes before the next count: a space right after the verdict, a comma once something has
    // been printed. With no version read, 2 errors and 1 warning give "2 errors, 1 warning"
    // straight after the colon.
    const char* separator = " ";
    if (screen_info.version_read) {
      print(out, " %s", escaped_text(screen_info.version, 6).text);
      if (screen_info.screen_read) print(out, " %dx%d", screen_info.width, screen_info.height);
      print(out, ", %lld %s", static_cast<long long>(s.images),
            plural(s.images, "image", "images"));
      // A negative loop count prints nothing.
      if (s.loop_count == 0)
        print(out, ", loops forever");
      else if (s.loop_count > 0)
        print(out, ", loop count %d", s.loop_count);
      // A single image with no delay gets no duration.
      if (s.images > 1 || s.duration_cs != 0) {
        print(out, ", %lld.%02lld s", static_cast<long long>(s.duration_cs / 100),
              static_cast<long long>(s.duration_cs % 100));
        // Centiseconds times 10 are milliseconds. A duration_cs of 0 with a played_ms of 200
        // prints "0.00 s (played as 0.20 s)".
        if (s.played_ms != s.duration_cs * 10) {
          print(out, " (played as %lld.%02lld s)", static_cast<long long>(s.played_ms / 1000),
                static_cast<long long>(s.played_ms % 1000 / 10));
        }
      }
      separator = ", ";
    }
    if (s.errors != 0) {
      print(out, "%s%lld %s", separator, static_cast<long long>(s.errors),
            plural(s.errors, "error", "errors"));
      separator = ", ";
    }
    if (s.warnings != 0) {
      print(out, "%s%lld %s", separator, static_cast<long long>(s.warnings),
            plural(s.warnings, "warning", "warnings"));
    }
    print(out, "\n");
  }
};

// Check lines with the list of images: a view of its own, so that -c
// without -v is told of no image or extension it would not print.
struct listed_check_lines final : check_lines {
  frame_list list;

  listed_check_lines(const char* file_name, report_output& output, const check_options& chosen)
      : check_lines(file_name, output, chosen) {
    // Points into this same object, so a copy would still refer to the original's list.
    frames = &list;
  }

  void image(const image_facts& i) override { list.image(i); }
  void extension(const extension_facts& e) override { list.extension(e); }
};

}  // namespace

// Returns the status of the check alone; a failed write shows only in out.write_error.
exit_status check_report_file(const char* name, input_stream& in, report_output& out,
                              const check_options& options) {
  if (options.verbose) {
    listed_check_lines lines(name, out, options);
    return check_gif(in, lines);
  }
  check_lines lines(name, out, options);
  return check_gif(in, lines);
}

// No image is read here, so the plain sink serves even when the verbose option is set.
exit_status check_report_unopenable(const char* name, int error, report_output& out,
                                    const check_options& options) {
  check_lines lines(name, out, options);
  return check_unopenable_file(error, lines);
}

}  // namespace pixlore
