#include "frames/frames_report.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "frames/frame_composer.h"
#include "lib/check/finding_words.h"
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

// The name of the file whose picture `picture` is (NAME-NNNN.png or
// NAME-NNNN-damage.png), or "" when it is none.
std::string picture_stem(std::string picture) {
  constexpr std::string_view png = ".png";
  constexpr std::string_view damage = "-damage";
  if (!picture.ends_with(png)) return "";
  picture.resize(picture.size() - png.size());
  if (picture.ends_with(damage)) picture.resize(picture.size() - damage.size());
  const std::size_t dash = picture.rfind('-');
  const std::size_t digits = dash == std::string::npos ? 0 : picture.size() - dash - 1;
  if (dash == 0 || digits < 4 ||
      picture.find_first_not_of("0123456789", dash + 1) != std::string::npos)
    return "";
  picture.resize(dash);
  return picture;
}

// The pictures in `directory`, by the name of their file.
std::map<std::string, std::vector<std::string>> pictures_in(const std::string& directory) {
  std::map<std::string, std::vector<std::string>> pictures;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    if (!entry.is_regular_file(error)) continue;
    const std::string file = entry.path().filename().string();
    const std::string stem = picture_stem(file);
    if (!stem.empty()) pictures[stem].push_back(file);
  }
  return pictures;
}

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

// Why a file's frames end before the file does, but for browsers' reasons.
enum class frames_cut : std::uint8_t {
  none,
  write_failed,   // a picture could not be written: the run ends
  out_of_memory,  // an allocation failed
  signal,         // a signal asked the run to end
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
  exit_status file_status = exit_status::ok;
  frames_cut cut = frames_cut::none;
  // Where a limit ended the walk (an over-limit finding), -1 while none did.
  std::int64_t limit_offset = -1;
  bool pictures_over_limit = false;  // by the bytes of the pictures
  std::int64_t frames_written = 0;
  std::int64_t damage_maps = 0;
  std::uint64_t bytes_written = 0;  // by the file's pictures
  // Why the file is rejected: the canvas refused, or the first error.
  std::string rejection;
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
    remove_old_pictures();
  }

  void remove_old_pictures() {
    const auto old = session.old_pictures.find(stem);
    if (old == session.old_pictures.end()) return;
    std::error_code ignored;
    for (const std::string& file : old->second)
      std::filesystem::remove(session.options.directory + "/" + file, ignored);
    session.old_pictures.erase(old);
  }

  // Ends the walk for `why`, the first reason kept.
  void cut_short(frames_cut why) {
    if (cut == frames_cut::none) cut = why;
    halted = true;
  }

  // False, the walk ended, when a signal asked the run to end.
  bool no_stop_signal() {
    const int signal = stop_signal_pending(session.signals);
    if (signal == 0) return true;
    session.stopped_by = signal;
    cut_short(frames_cut::signal);
    return false;
  }

  void canvas_started(const frame_canvas& canvas) override {
    page_file_start(session.page, name, canvas.width, canvas.height);
  }

  // What was refused, on standard error and the page.
  void tell_refusal(const char* text) {
    errors.push_back(escaped_name(name) + ": " + text);
    file_findings += "<li class=\"error\">" + html_message(text, std::strlen(text)) + "</li>\n";
  }

  void canvas_refused(std::uint64_t pixels, std::uint64_t max_pixels) override {
    char text[256];
    std::snprintf(text, sizeof text,
                  "the canvas is %s×%s, %s pixels, over the limit of %s (--max-pixels): no "
                  "frames written",
                  grouped(canvas_rect().width).text, grouped(canvas_rect().height).text,
                  grouped(pixels).text, grouped(max_pixels).text);
    tell_refusal(text);
    rejection = "the canvas is over the limit of --max-pixels";
  }

  void copy_refused(const image_facts& image, std::uint64_t pixels,
                    std::uint64_t max_pixels) override {
    char text[256];
    std::snprintf(text, sizeof text,
                  "image %s's disposal would keep a copy of %s pixels, over the limit of %s "
                  "(--max-pixels) with the canvas: no more frames written",
                  grouped(image.number).text, grouped(pixels).text, grouped(max_pixels).text);
    tell_refusal(text);
    rejection = "the canvas and a copy for disposal 3 are over the limit of --max-pixels";
  }

  void frame_composed(const composed_frame& frame) override {
    const image_facts& image = frame.image;
    page_frame entry;
    entry.number = image.number;
    entry.offset = image.offset;
    entry.canvas_width = frame.canvas.width;
    entry.canvas_height = frame.canvas.height;
    char number[32];
    std::snprintf(number, sizeof number, "-%04lld", static_cast<long long>(image.number));
    entry.picture = stem + number + ".png";
    canvas_rows plain(frame.canvas);
    if (!write_picture(entry.picture, frame, plain)) return;
    ++frames_written;
    if (frame.damaged()) {
      const std::string damage = stem + number + "-damage.png";
      damage_rows marked(frame.canvas, frame.pixels_shown);
      if (write_picture(damage, frame, marked)) {
        entry.damage = damage;
        ++damage_maps;
      }
      entry.unreached_off_canvas = unreached_off_canvas(frame.canvas, frame.pixels_shown);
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

  // Writes the picture `file` of `frame` whole, or not at all; false, the
  // walk ended, when it was not written: a signal asked the run to end
  // first, it would take the file's pictures past the byte limit, or it
  // could not be written.
  bool write_picture(const std::string& file, const composed_frame& frame, png_rows& rows) {
    if (cut != frames_cut::none || !no_stop_signal()) return false;
    const std::string path = session.options.directory + "/" + file;
    part_file picture;
    int error = 0;
    const bool encoded = create_part_file(session.new_names, path, picture, error) &&
                         write_png(session.png, picture.stream, frame.canvas.width,
                                   frame.canvas.height, rows, error);
    const std::uint64_t size = encoded ? part_file_size(picture) : 0;
    const std::uint64_t limit = session.options.max_bytes;
    if (encoded && limit != 0 && bytes_written + size > limit) {
      pass_picture_limit(frame.image);
      return false;
    }
    if (!encoded || !keep_part_file(picture, error)) {
      if (picture.write_error != 0) error = picture.write_error;
      errors.push_back(error_text("cannot write", path, error));
      cut_short(frames_cut::write_failed);
      return false;
    }
    bytes_written += size;
    return true;
  }

  // Ends the walk at `image`, whose picture would pass the byte limit.
  void pass_picture_limit(const image_facts& image) {
    halted = true;
    pictures_over_limit = true;
    if (session.options.rules.ignores(finding_id::over_limit)) return;
    found(pictures_over_limit_finding(image, session.options.max_bytes));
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
    if (rejection.empty() && f.level == severity::error) rejection = escaped_name(f.message);
    // The first limit passed is where the walk ended.
    if (f.id == finding_id::over_limit && limit_offset < 0) limit_offset = f.offset;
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
    // A signal that came while a stream's data were awaited ended the wait
    // as a failed read.
    if (status == exit_status::io_error) no_stop_signal();
    end_file(status, summary.images + images_cut_before_data());
  }

  // Ends the file after an allocation failed.
  void run_out_of_memory() {
    cut_short(frames_cut::out_of_memory);
    errors.push_back(escaped_name(name) + ": out of memory: no more frames written");
    end_file(exit_status::io_error, 0);
  }

  // The file's status, with what ended its frames early.
  exit_status status_after(exit_status status) const {
    switch (cut) {
      case frames_cut::write_failed:
      case frames_cut::out_of_memory: return exit_status::io_error;
      case frames_cut::signal: return status;
      case frames_cut::none: break;
    }
    if (refused()) return exit_status::rejected;
    if (pictures_over_limit && !session.options.rules.ignores(finding_id::over_limit))
      return worse(status, exit_status::flagged);
    return status;
  }

  // The line's verdict: the status's, or what ended the frames early.
  std::string verdict_text() const {
    switch (cut) {
      case frames_cut::write_failed: return "write failed";
      case frames_cut::out_of_memory: return "out of memory";
      case frames_cut::signal:
        return std::string("stopped by ") + stop_signal_name(session.stopped_by);
      case frames_cut::none: break;
    }
    return verdict(file_status);
  }

  // Ends the file's part of the page and makes its line: `images` is how
  // many the file holds, told unless its frames or its reading ended early.
  void end_file(exit_status status, std::int64_t images) {
    if (!canvas_made()) page_file_start(session.page, name, 0, 0);
    flush_entry();
    page_findings(session.page, file_findings);
    file_status = status_after(status);
    std::string text =
        escaped_name(name) + ": " + verdict_text() + ": " + std::to_string(frames_written);
    const bool read_whole = cut == frames_cut::none && limit_offset < 0 && !pictures_over_limit;
    if (read_whole) text += " of " + std::to_string(images);
    text += " images written as " + stem + "-NNNN.png";
    if (damage_maps != 0) text += ", " + std::to_string(damage_maps) + " with a damage map";
    if (refused() || status == exit_status::rejected)
      text += " (" + rejection + ")";
    else if (!stopped().empty())
      text += " (" + stopped() + ")";
    if (limit_offset >= 0)
      text += " (over-limit at offset " + std::to_string(limit_offset) + ": the rest not read)";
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
  if (std::strcmp(path, "-") == 0) return "stdin";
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
  // Its parents too, as mkdir -p makes them.
  std::error_code made;
  std::filesystem::create_directories(directory, made);
  if (made) {
    tell(error_text("cannot make directory", directory, made.value()));
    return exit_status::io_error;
  }
  session.old_pictures = pictures_in(directory);
  start_part_file_names(session.new_names, directory);
  int error = 0;
  if (!create_part_file(session.new_names, directory + "/index.html", session.page_file, error)) {
    tell(error_text("cannot write", directory + "/index.html", error));
    return exit_status::io_error;
  }
  start_page(session.page, session.page_file.stream);
  hold_stop_signals(session.signals);
  return exit_status::ok;
}

exit_status frames_file(frames_session& session, const char* name, input_stream& in,
                        report_output& out) {
  frame_writer writer(session, name);
  if (!writer.no_stop_signal()) return exit_status::ok;
  try {
    check_gif(in, writer, session.options.rules);
  } catch (const std::bad_alloc&) {
    writer.run_out_of_memory();
  }
  tell_file(writer, out);
  if (writer.cut == frames_cut::write_failed) session.write_failed = true;
  return writer.file_status;
}

exit_status frames_unopenable(frames_session& session, const char* name, const char* reason,
                              report_output& out) {
  frame_writer writer(session, name);
  check_unopenable_file(reason, writer, session.options.rules);
  tell_file(writer, out);
  return writer.file_status;
}

bool frames_run_ended(const frames_session& session) {
  return session.write_failed || session.stopped_by != 0;
}

int frames_stop_fd(const frames_session& session) { return session.signals.fd; }

exit_status finish_frames(frames_session& session, report_output& out) {
  if (session.stopped_by != 0) {
    page_note(session.page, std::string("The run was stopped by ") +
                                stop_signal_name(session.stopped_by) +
                                " here: the files after this point were not read.");
  }
  end_page(session.page);
  exit_status status = exit_status::ok;
  int error = 0;
  if (!keep_part_file(session.page_file, error)) {
    flush_report(out);
    tell(error_text("cannot write", session.options.directory + "/index.html", error));
    status = exit_status::io_error;
  }
  flush_report(out);
  release_stop_signals(session.signals);
  return status;
}

}  // namespace pixlore
