/*
 * Writes the page as HTML text, piece by piece, to the stream that start_page stores, so no more
 * than one piece is held in memory. Calls must come in page order: start_page, then for each file
 * page_file_start, its findings and frames, and page_file_end, then notes, then end_page. Tags
 * opened by one call are closed by a later one. Names, messages and summaries are escaped here,
 * while finding lists arrive as finished HTML and go out as they are.
 */
#include "frames/html_page.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace pixlore {

namespace {

void put(frames_page& page, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), page.file);
}

// The class names line, error and warning in these styles must match those that page_file_end and
// page_finding_item write.
constexpr const char page_head[] =
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
    "<title>pixlor frames</title>\n<style>\n"
    "body{font:14px/1.4 sans-serif;margin:1em 2em;color:#222}\n"
    "section{margin-bottom:2em;display:flex;flex-direction:column;align-items:flex-start}\n"
    // The file's line, with where browsers stop, shows under its name, above
    // the frames it comes after.
    "section>h2{order:-2}section>p.line{order:-1;font-weight:bold}\n"
    "figure{display:inline-block;vertical-align:top;margin:0 1em 1em 0}\n"
    "figure img{image-rendering:pixelated;max-width:calc(100vw - 6em);height:auto;"
    "border:1px solid #999;"
    "background:repeating-conic-gradient(#ddd 0 25%,#fff 0 50%) 0 0/16px 16px}\n"
    "figcaption{font-size:12px;max-width:32em}\n"
    "li.error{color:#a00}li.warning{color:#850}\n"
    "</style>\n</head>\n<body>\n<h1>Frames as a browser shows them</h1>\n"
    "<p>Each frame is the canvas at that frame, as a browser composes it. Where the data of an "
    "image stop early, a second picture marks the pixels never reached with stripes of magenta "
    "(#FF00FF) and dark magenta (#600060).</p>\n";

std::string number(std::int64_t value) { return std::to_string(value); }

// As -v says it: "delay 0.50 s", "no delay (plays 0.10 s)".
std::string delay_text(std::int64_t delay_cs) {
  // The delay is in hundredths of a second: 50 gives "delay 0.50 s", and 1 gives "delay 0.01 s
  // (plays 0.10 s)". A negative value keeps the "no delay" text, and as it is also at most 1 it
  // gets the same suffix.
  char text[48] = "no delay";
  if (delay_cs >= 0) {
    std::snprintf(text, sizeof text, "delay %lld.%02lld s", static_cast<long long>(delay_cs / 100),
                  static_cast<long long>(delay_cs % 100));
  }
  std::string said = text;
  if (delay_cs <= 1) said += " (plays 0.10 s)";
  return said;
}

std::string disposal_text(std::uint8_t disposal) {
  constexpr const char* names[] = {"none", "keep", "background", "previous"};
  // The test against 4 keeps the index inside the table; larger values read "reserved".
  return "disposal " + number(disposal) + " (" + (disposal < 4 ? names[disposal] : "reserved") +
         ")";
}

// Small canvases are drawn larger, by a whole factor so that each pixel
// stays a sharp square, until the longer side is at least this long.
constexpr std::uint32_t smallest_side_shown = 128;

// The width and height attributes of a picture of the canvas.
std::string shown_size(const page_frame& f) {
  const std::uint32_t side = std::max(f.canvas_width, f.canvas_height);
  // The division rounds down: a 50 x 20 canvas gets factor 2 and shows as 100 x 40. A side over
  // 128 would give 0, so max keeps the factor at 1, and a side of 0 must not be divided by.
  const std::uint32_t scale = side == 0 ? 1 : std::max(1U, smallest_side_shown / side);
  return " width=\"" + number(std::int64_t{f.canvas_width} * scale) + "\" height=\"" +
         number(std::int64_t{f.canvas_height} * scale) + "\"";
}

// Text with &, <, > and " as entities and the bytes below 0x20, 0x7F and,
// unless `keep_utf8`, those above as \xHH.
std::string escaped_for_html(const char* text, std::size_t size, bool keep_utf8) {
  std::string out;
  out.reserve(size);
  for (std::size_t i = 0; i < size; ++i) {
    // Where char is signed, a byte such as 0xC3 would be negative and pass for one below 0x20,
    // even with `keep_utf8`.
    const auto byte = static_cast<unsigned char>(text[i]);
    switch (byte) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        if (byte < 0x20 || byte == 0x7F || (byte > 0x7F && !keep_utf8)) {
          // Room for the backslash, the x, two digits and the closing zero.
          char escaped[5];
          std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
          out += escaped;
        } else {
          out += static_cast<char>(byte);
        }
    }
  }
  return out;
}

}  // namespace

std::string html_text(const char* text, std::size_t size) {
  return escaped_for_html(text, size, false);
}

std::string html_message(const char* text, std::size_t size) {
  return escaped_for_html(text, size, true);
}

// A slash is encoded too, so this takes a single file name, not a path: "a b.gif" becomes
// "a%20b.gif". The result holds no character special to HTML and can stand in an attribute without
// further escaping.
std::string url_path(const std::string& name) {
  std::string out;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                       (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                       byte == '~';
    if (plain) {
      out += c;
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      out += escaped;
    }
  }
  return out;
}

void start_page(frames_page& page, std::FILE* file) {
  page.file = file;
  put(page, page_head);
}

void page_file_start(frames_page& page, const std::string& name, std::uint32_t width,
                     std::uint32_t height) {
  put(page, "<section>\n<h2>" + html_text(name) + "</h2>\n<div>\n");
  // A width of 0 leaves the canvas line out.
  if (width != 0) put(page, "<p>Canvas " + number(width) + "&times;" + number(height) + "</p>\n");
}

std::string page_finding_item(std::int64_t offset, bool error, const char* message,
                              const char* id) {
  const char* level = error ? "error" : "warning";
  // Only the message is escaped; `id` goes in as it is, so it must hold no HTML characters.
  return std::string("<li class=\"") + level + "\">offset " + number(offset) + ": " + level + ": " +
         html_message(message, std::strlen(message)) + " [" + id + "]</li>\n";
}

void page_findings(frames_page& page, const std::string& items) {
  if (!items.empty()) put(page, "<ul>\n" + items + "</ul>\n");
}

void page_add_frame(frames_page& page, const page_frame& f) {
  // The picture and its damage map share one size, so that their pixels correspond side by side.
  const std::string size = shown_size(f);
  std::string text = "<figure id=\"" + url_path(f.picture) + "\">\n<img src=\"" +
                     url_path(f.picture) + "\"" + size + " alt=\"frame " + number(f.number) +
                     "\">\n";
  if (!f.damage.empty()) {
    text += "<img src=\"" + url_path(f.damage) + "\"" + size + " alt=\"frame " + number(f.number) +
            ", damage marked\">\n";
  }
  text += "<figcaption>frame " + number(f.number) + " at offset " + number(f.offset) + ": " +
          number(f.left) + "," + number(f.top) + " " + number(f.width) + "&times;" +
          number(f.height) + ", " + delay_text(f.delay_cs) + ", " + disposal_text(f.disposal);
  if (f.transparent_index >= 0) text += ", transparent " + number(f.transparent_index);
  // The product is taken in 64 bits: 65535 x 65535 is 4294836225, too large for a 32-bit integer.
  text += ", " + number(f.pixels_shown) + " of " + number(f.width * f.height) + " pixels";
  if (!f.damage.empty()) text += "; right: the damage map, pixels never reached in magenta";
  if (f.unreached_off_canvas != 0) {
    text += ", and " + number(f.unreached_off_canvas) + " never reached off the canvas, which " +
            "no map shows";
  }
  text += "\n";
  // Escaping these items again would show their tags as text.
  if (!f.findings.empty()) text += "<ul>\n" + f.findings + "</ul>\n";
  text += "</figcaption>\n</figure>\n";
  put(page, text);
}

void page_file_end(frames_page& page, const std::string& summary) {
  // The div is closed first because the styles for this line match only a direct child of the
  // section.
  put(page, "</div>\n<p class=\"line\">" + html_text(summary) + "</p>\n</section>\n");
}

void page_note(frames_page& page, const std::string& text) {
  put(page, "<p>" + html_text(text) + "</p>\n");
}

// Nothing is flushed or closed here; that stays with the owner of the stream.
void end_page(frames_page& page) { put(page, "</body>\n</html>\n"); }

}  // namespace pixlore
