// The page of frames mode: one HTML file that shows every frame of every
// file with its findings, written as the frames come.
#ifndef PIXLORE_HTML_PAGE_H
#define PIXLORE_HTML_PAGE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace pixlore {

// Text made safe for HTML: &, <, >, " as entities, and bytes below 0x20,
// 0x7F and above as \xHH, as check mode writes them.
std::string html_text(const char* text, std::size_t size);
inline std::string html_text(const std::string& text) {
  return html_text(text.data(), text.size());
}

// A message of the program's made safe for HTML: as html_text, but its
// bytes from 0x80 up are the program's own UTF-8 (the × of "4×2") and
// stay; the checks have written a file's bytes in their messages as \xHH
// already.
std::string html_message(const char* text, std::size_t size);

// A file name made safe for a relative link: every byte but letters,
// digits and -._~ percent-encoded.
std::string url_path(const std::string& name);

// A frame as the page shows it.
struct page_frame {
  std::int64_t number = 0;
  std::int64_t offset = 0;
  std::string picture;         // file names, relative to the page
  std::string damage;          // empty when the data reached every pixel
  std::int64_t delay_cs = -1;  // -1: no graphic control extension
  std::uint8_t disposal = 0;
  std::int16_t transparent_index = -1;
  std::int64_t left = 0, top = 0, width = 0, height = 0;
  std::int64_t pixels_shown = 0;
  std::int64_t unreached_off_canvas = 0;              // pixels never reached that no map shows
  std::string findings;                               // list items, already HTML
  std::uint32_t canvas_width = 0, canvas_height = 0;  // the picture's size
};

// The page: a head with its own styles (it loads nothing from outside),
// then a section per file, written into `file`, which its owner opens and
// closes.
struct frames_page {
  std::FILE* file = nullptr;
};

void start_page(frames_page& page, std::FILE* file);
void page_file_start(frames_page& page, const std::string& name, std::uint32_t width,
                     std::uint32_t height);
// A finding as a list item, for page_frame::findings or page_findings.
std::string page_finding_item(std::int64_t offset, bool error, const char* message, const char* id);
void page_findings(frames_page& page, const std::string& items);
void page_add_frame(frames_page& page, const page_frame& frame);
void page_file_end(frames_page& page, const std::string& summary);
// A paragraph of the page's own, after the files.
void page_note(frames_page& page, const std::string& text);
void end_page(frames_page& page);

}  // namespace pixlore

#endif  // PIXLORE_HTML_PAGE_H
