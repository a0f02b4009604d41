#include "frames/frames_report.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "frames/frame_canvas.h"
#include "frames/lzw_decode.h"
#include "lib/check/extension_contents.h"
#include "lib/check/gif_check.h"
#include "lib/io/escaping.h"

namespace pixlore {

namespace {

// Past this many findings of one frame the page says how many more.
constexpr int page_findings_per_frame = 20;

// LZW strings are at most this long: room for one after a part row.
constexpr std::size_t longest_string = 4096;

// Browsers decode minimum code sizes up to this; an image with a larger one
// shows nothing, and they read no further.
constexpr std::int16_t largest_code_size = 8;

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

// A file's frames, its page section and its line. It writes the pictures
// and the page as the walk goes, and keeps what the run tells: the line,
// and what went wrong, for standard error before it.
struct frame_writer final : check_sink {
  frames_session& session;
  const char* name;
  std::string stem;
  std::vector<std::string> errors;
  std::string file_line;
  screen_facts screen_info;
  frame_canvas canvas;
  bool canvas_made = false;
  bool canvas_tried = false;  // at the first image: made, or refused for good
  bool refused = false;
  bool write_failed = false;
  // Why the file is rejected: the canvas refused, or the first error.
  std::string rejection;
  // Where browsers stop reading the file: no frame is written after it.
  std::string stopped;
  // The image being decoded, and its rows not yet drawn.
  std::unique_ptr<lzw_decoder> decoder = std::make_unique<lzw_decoder>();
  bool in_frame = false;
  bool decoding = false;
  std::int64_t frame_width = 0;
  std::uint64_t pixels_wanted = 0;
  std::uint64_t pixels_decoded = 0;
  std::vector<std::uint8_t> row_buffer;
  std::size_t buffered = 0;
  std::int64_t rows_drawn = 0;
  // The page: findings before the first frame, then the last frame's entry
  // with the findings told after it, written when the next one comes.
  std::string file_findings;
  page_frame frame_entry;
  bool entry_waiting = false;
  int findings_in_entry = 0;
  int findings_left_out = 0;
  std::int64_t frames_written = 0;
  std::int64_t damage_maps = 0;
  std::int64_t images_cut_before_data = 0;

  frame_writer(frames_session& s, const char* file_name) : session(s), name(file_name) {
    wants_colors = true;
    wants_pixels = true;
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

  void screen(const screen_facts& s) override {
    screen_info = s;
    const char* number = s.version + 3;
    if (s.version_read && std::memcmp(number, "87a", 3) != 0 && std::memcmp(number, "89a", 3) != 0)
      stop("browsers refuse a version other than 87a and 89a");
  }

  void stop(const std::string& reason) {
    if (stopped.empty()) stopped = reason;
  }

  void stray(std::int64_t offset, std::int64_t /*count*/) override {
    stop("browsers stop at the stray data at offset " + std::to_string(offset));
  }

  void extension(const extension_facts& e) override {
    if (e.label == graphic_control_label && (e.sub_blocks != 1 || e.data_bytes != 4)) {
      stop("browsers stop at the graphic control extension of the wrong size at offset " +
           std::to_string(e.offset));
    }
  }

  void image_cut_before_data(const image_facts& image) override {
    // The checks count no image whose data never begin; browsers do.
    ++images_cut_before_data;
    image_data_start(image);
    this->image(image);
  }

  void make_canvas(const image_facts& image) {
    const pixel_rect size = canvas_size(screen_info.width, screen_info.height,
                                        {image.left, image.top, image.width, image.height});
    const auto pixels = static_cast<std::uint64_t>(size.width * size.height);
    if (pixels > session.options.max_pixels) {
      char text[256];
      std::snprintf(text, sizeof text,
                    "the canvas is %s×%s, %s pixels, over the limit of %s (--max-pixels): no "
                    "frames written",
                    grouped(size.width).text, grouped(size.height).text, grouped(pixels).text,
                    grouped(session.options.max_pixels).text);
      errors.push_back(escaped_name(name) + ": " + text);
      file_findings += "<li class=\"error\">" + html_message(text, std::strlen(text)) + "</li>\n";
      refused = true;
      rejection = "the canvas is over the limit of --max-pixels";
      return;
    }
    if (pixels == 0) {
      // Browsers show nothing for a canvas of no area, and PNG has no such picture.
      return;
    }
    start_canvas(canvas, static_cast<std::uint32_t>(size.width),
                 static_cast<std::uint32_t>(size.height));
    canvas_made = true;
    page_file_start(session.page, name, canvas.width, canvas.height);
  }

  void image_data_start(const image_facts& image) override {
    if (!stopped.empty()) return;
    if (!canvas_tried) {
      canvas_tried = true;
      make_canvas(image);
    }
    if (!canvas_made) return;
    frame_placement placement;
    placement.rect = {image.left, image.top, image.width, image.height};
    placement.interlaced = image.interlaced;
    placement.transparent_index = image.control.transparent_index;
    placement.disposal_field = image.control.disposal;
    const table_facts& table =
        image.local_table.present ? image.local_table : screen_info.global_table;
    if (table.present) {
      placement.colors = table.colors;
      placement.entries = table.entries;
    }
    begin_frame(canvas, placement);
    in_frame = true;
    frame_width = image.width;
    pixels_wanted = std::uint64_t{image.width} * image.height;
    pixels_decoded = 0;
    buffered = 0;
    rows_drawn = 0;
    decoding = pixels_wanted != 0 && image.lzw_min_code_size >= 0 &&
               image.lzw_min_code_size <= largest_code_size;
    if (decoding) {
      lzw_decode_start(*decoder, static_cast<std::uint8_t>(image.lzw_min_code_size));
      row_buffer.resize(static_cast<std::size_t>(frame_width) + longest_string);
    }
  }

  void image_data(const std::uint8_t* bytes, std::size_t size) override {
    if (!decoding) return;
    const std::uint8_t* p = bytes;
    const std::uint8_t* const end = bytes + size;
    while (p != end && !lzw_decode_stopped(*decoder) && pixels_decoded < pixels_wanted) {
      const std::size_t room =
          std::min<std::uint64_t>(row_buffer.size() - buffered, pixels_wanted - pixels_decoded);
      const std::size_t got = lzw_decode(*decoder, p, end, row_buffer.data() + buffered, room);
      buffered += got;
      pixels_decoded += got;
      draw_full_rows();
    }
  }

  void draw_full_rows() {
    const auto width = static_cast<std::size_t>(frame_width);
    std::size_t at = 0;
    for (; buffered - at >= width; at += width) draw_row(canvas, rows_drawn++, &row_buffer[at]);
    std::memmove(row_buffer.data(), row_buffer.data() + at, buffered - at);
    buffered -= at;
  }

  void image(const image_facts& image) override {
    if (!in_frame) return;
    in_frame = false;
    if (decoding && buffered != 0) {
      draw_row_part(canvas, rows_drawn, row_buffer.data(), static_cast<std::int64_t>(buffered));
    }
    page_frame entry;
    entry.number = image.number;
    entry.offset = image.offset;
    entry.canvas_width = canvas.width;
    entry.canvas_height = canvas.height;
    char number[32];
    std::snprintf(number, sizeof number, "-%04lld", static_cast<long long>(image.number));
    entry.picture = stem + number + ".png";
    const auto shown = static_cast<std::int64_t>(pixels_decoded);
    canvas_rows plain(canvas);
    write_picture(entry.picture, plain);
    if (pixels_decoded < pixels_wanted) {
      entry.damage = stem + number + "-damage.png";
      damage_rows marked(canvas, shown);
      write_picture(entry.damage, marked);
      ++damage_maps;
      entry.unreached_off_canvas = unreached_off_canvas(canvas, shown);
    }
    end_frame(canvas);
    ++frames_written;
    entry.delay_cs = image.control.present ? image.control.delay_cs : -1;
    entry.disposal = image.control.disposal;
    entry.transparent_index = image.control.transparent_index;
    entry.left = image.left;
    entry.top = image.top;
    entry.width = image.width;
    entry.height = image.height;
    entry.pixels_shown = shown;
    flush_entry();
    frame_entry = std::move(entry);
    entry_waiting = true;
    if (image.lzw_min_code_size > largest_code_size) {
      stop("browsers stop at image " + std::to_string(image.number) + "'s LZW code size of " +
           std::to_string(image.lzw_min_code_size));
    }
  }

  void write_picture(const std::string& file, png_rows& rows) {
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
    if (rejection.empty() && f.level == severity::error) rejection = escaped_name(f.message);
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
    if (!canvas_made) page_file_start(session.page, name, 0, 0);
    flush_entry();
    page_findings(session.page, file_findings);
    char line[512];
    std::snprintf(line, sizeof line, "%s: %s: %lld of %lld images written as %s-NNNN.png",
                  escaped_name(name).c_str(), verdict(refused ? exit_status::rejected : status),
                  static_cast<long long>(frames_written),
                  static_cast<long long>(summary.images + images_cut_before_data), stem.c_str());
    std::string text = line;
    if (damage_maps != 0) text += ", " + std::to_string(damage_maps) + " with a damage map";
    if (refused || status == exit_status::rejected)
      text += " (" + rejection + ")";
    else if (!stopped.empty())
      text += " (" + stopped + ")";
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
  if (writer.refused) return exit_status::rejected;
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
