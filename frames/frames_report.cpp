#include "frames/frames_report.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frames/frame_composer.h"
#include "lib/check/gif_check.h"
#include "lib/io/escaping.h"

namespace pixlore {

namespace {

// Past this many findings of one frame the page says how many more.
constexpr int page_findings_per_frame = 20;

std::string error_text(const char* what, const std::string& path, int error) {
  return std::string(what) + " " + path + ": " + std::strerror(error);
}

void tell(const std::string& text) { std::fprintf(stderr, "pixlor: %s\n", text.c_str()); }

// The canvas rows as they are.
struct canvas_rows final : png_rows {
  const frame_canvas& canvas;
  explicit canvas_rows(const frame_canvas& c) : canvas(c) {}
  const std::uint8_t* row(std::uint32_t y) override {
    return canvas.rgba.data() + std::size_t{4} * canvas.width * y;
  }
};

// The canvas rows with the pixels never reached marked.
struct damage_rows final : png_rows {
  const frame_canvas& canvas;
  std::int64_t pixels;
  std::vector<std::uint8_t> buffer;
  damage_rows(const frame_canvas& c, std::int64_t decoded)
      : canvas(c), pixels(decoded), buffer(std::size_t{4} * c.width) {}
  const std::uint8_t* row(std::uint32_t y) override {
    damage_row(canvas, pixels, y, buffer.data());
    return buffer.data();
  }
};

// A file's frames, its page section and its line. It writes the pictures
// and the page as the frames come, and keeps what the run tells: the line,
// and what went wrong, for standard error before it.
struct frame_writer final : frame_composer {
  frames_session& session;
  const char* name;
  std::string stem;
  std::vector<std::string> errors;
  std::string file_line;
  bool write_failed = false;
  // The page: findings before the first frame, then the last frame's entry
  // with the findings told after it, written when the next one comes.
  std::string file_findings;
  page_frame frame_entry;
  bool entry_waiting = false;
  int findings_in_entry = 0;
  int findings_left_out = 0;

  frame_writer(frames_session& s, const char* file_name)
      : frame_composer(s.options.max_pixels), session(s), name(file_name) {
    stem = frame_stem(file_name);
    const std::string base = stem;
    for (int n = 2; !session.names_used.insert(stem).second; ++n)
      stem = base + "-" + std::to_string(n);
  }

  void canvas_started(const frame_canvas& canvas) override {
    page_file_start(session.page, name, canvas.width, canvas.height);
  }

  void canvas_refused(std::uint64_t pixels, std::uint64_t max_pixels) override {
    char text[256];
    std::snprintf(text, sizeof text,
                  "the canvas is %s×%s, %s pixels, over the limit of %s (--max-pixels): no "
                  "frames written",
                  grouped(canvas_rect().width).text, grouped(canvas_rect().height).text,
                  grouped(pixels).text, grouped(max_pixels).text);
    errors.push_back(escaped_name(name) + ": " + text);
    file_findings += "<li class=\"error\">" + html_message(text, std::strlen(text)) + "</li>\n";
  }

  void frame_composed(const composed_frame& frame) override {
    const image_facts& image = frame.image;
    page_frame entry;
    entry.number = image.number;
    entry.offset = image.offset;
    char number[32];
    std::snprintf(number, sizeof number, "-%04lld", static_cast<long long>(image.number));
    entry.picture = stem + number + ".png";
    canvas_rows plain(frame.canvas);
    write_picture(entry.picture, frame.canvas, plain);
    if (frame.damaged()) {
      entry.damage = stem + number + "-damage.png";
      damage_rows marked(frame.canvas, frame.pixels_shown);
      write_picture(entry.damage, frame.canvas, marked);
    }
    entry.delay_cs = image.control.present ? image.control.delay_cs : -1;
    entry.disposal = image.control.disposal;
    entry.transparent_index = image.control.transparent_index;
    entry.left = image.left;
    entry.top = image.top;
    entry.width = image.width;
    entry.height = image.height;
    entry.pixels_shown = frame.pixels_shown;
    flush_entry();
    frame_entry = std::move(entry);
    entry_waiting = true;
  }

  void write_picture(const std::string& file, const frame_canvas& canvas, png_rows& rows) {
    if (write_failed) return;
    int error = 0;
    const std::string path = session.options.directory + "/" + file;
    if (!write_png(session.png, path, canvas.width, canvas.height, rows, error)) {
      errors.push_back(error_text("cannot write", path, error));
      write_failed = true;
      halted = true;
    }
  }

  void flush_entry() {
    if (!entry_waiting) {
      page_findings(session.page, file_findings);
      file_findings.clear();
      return;
    }
    if (findings_left_out != 0) {
      frame_entry.findings +=
          "<li>" + std::to_string(findings_left_out) + " more findings not shown</li>\n";
    }
    page_add_frame(session.page, frame_entry);
    findings_in_entry = 0;
    findings_left_out = 0;
    entry_waiting = false;
  }

  void found(const finding& f) override {
    const std::string item =
        page_finding_item(f.offset, f.level == severity::error, f.message, finding_name(f.id));
    if (!entry_waiting) {
      file_findings += item;
    } else if (findings_in_entry < page_findings_per_frame) {
      frame_entry.findings += item;
      ++findings_in_entry;
    } else {
      ++findings_left_out;
    }
  }

  void finished(exit_status status, const file_summary& summary) override {
    if (!canvas_made()) page_file_start(session.page, name, 0, 0);
    flush_entry();
    page_findings(session.page, file_findings);
    char line[512];
    std::snprintf(line, sizeof line, "%s: %s: %lld of %lld images written as %s-NNNN.png",
                  escaped_name(name).c_str(), verdict(refused() ? exit_status::rejected : status),
                  static_cast<long long>(frames()),
                  static_cast<long long>(summary.images + images_cut_before_data()), stem.c_str());
    std::string text = line;
    if (damaged_frames() != 0) {
      text += ", " + std::to_string(damaged_frames()) + " with a damage map";
    }
    if (!stopped().empty()) text += " (" + stopped() + ")";
    page_file_end(session.page, text);
    file_line = std::move(text);
  }
};

// What went wrong in the file, after what the program wrote before it, then
// the file's line.
void tell_file(const frame_writer& writer, report_output& out) {
  if (!writer.errors.empty()) flush_report(out);
  for (const std::string& error : writer.errors) tell(error);
  print(out, "%s\n", writer.file_line.c_str());
}

}  // namespace

std::string frame_stem(const char* path) {
  std::string name = path;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  const std::size_t slash = name.rfind('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".gif") == 0) {
    name.resize(name.size() - 4);
  }
  if (name.empty() || name == "/" || name == "." || name == "..") name = "frames";
  return name;
}

exit_status start_frames(const frames_options& options, frames_session& session) {
  session.options = options;
  std::string reason;
  if (!load_png_library(session.png, reason)) {
    tell("--frames needs libspng: " + reason);
    return exit_status::rejected;
  }
  const std::string& directory = options.directory;
  if (::mkdir(directory.c_str(), 0777) != 0 && errno != EEXIST) {
    tell(error_text("cannot make directory", directory, errno));
    return exit_status::io_error;
  }
  int error = 0;
  if (!open_page(session.page, directory + "/index.html", error)) {
    tell(error_text("cannot write", directory + "/index.html", error));
    return exit_status::io_error;
  }
  return exit_status::ok;
}

exit_status frames_file(frames_session& session, const char* name, input_stream& in,
                        report_output& out) {
  frame_writer writer(session, name);
  const exit_status status = check_gif(in, writer, session.options.rules);
  tell_file(writer, out);
  if (writer.write_failed) {
    session.write_failed = true;
    return exit_status::io_error;
  }
  if (writer.refused()) return exit_status::rejected;
  return status;
}

exit_status frames_unopenable(frames_session& session, const char* name, const char* reason,
                              report_output& out) {
  frame_writer writer(session, name);
  const exit_status status = check_unopenable_file(reason, writer, session.options.rules);
  tell_file(writer, out);
  return status;
}

exit_status finish_frames(frames_session& session) {
  int error = 0;
  if (!close_page(session.page, error)) {
    tell(error_text("cannot write", session.options.directory + "/index.html", error));
    return exit_status::io_error;
  }
  return exit_status::ok;
}

}  // namespace pixlore
