// The files of frames mode: each frame as a PNG (libspng), and the page
// that shows them all, written as the frames come.
#ifndef PIXLORE_FRAME_FILES_H
#define PIXLORE_FRAME_FILES_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace pixlore {

// The rows of a picture, handed out one at a time, top first.
struct png_rows {
  virtual ~png_rows() = default;
  // Row `y`: width x 4 bytes (r, g, b, a), valid until the next call.
  virtual const std::uint8_t* row(std::uint32_t y) = 0;
};

// libspng, loaded when frames are first written: a run that writes none
// never loads it (nor zlib), which would add a tenth to every start-up.
struct png_library {
  void* handle = nullptr;
  void* (*ctx_new)(int flags) = nullptr;
  void (*ctx_free)(void* ctx) = nullptr;
  int (*set_png_file)(void* ctx, std::FILE* file) = nullptr;
  int (*set_ihdr)(void* ctx, void* header) = nullptr;
  int (*set_option)(void* ctx, int option, int value) = nullptr;
  int (*encode_image)(void* ctx, const void* image, std::size_t size, int format,
                      int flags) = nullptr;
  int (*encode_row)(void* ctx, const void* row, std::size_t size) = nullptr;
  png_library() = default;
  png_library(const png_library&) = delete;
  png_library& operator=(const png_library&) = delete;
  ~png_library();
};

// Loads libspng; false with the loader's reason in `error`.
bool load_png_library(png_library& library, std::string& error);

// Writes an RGBA PNG; false with errno-style `error` (or EIO) on failure.
bool write_png(const png_library& library, const std::string& path, std::uint32_t width,
               std::uint32_t height, png_rows& rows, int& error);

// Text made safe for HTML: &, <, >, " as entities, and bytes below 0x20,
// 0x7F and above as \xHH, as check mode writes them.
std::string html_text(const char* text, std::size_t size);
inline std::string html_text(const std::string& text) {
  return html_text(text.data(), text.size());
}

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
  std::string findings;  // list items, already HTML
};

// The page: a head with its own styles (it loads nothing from outside),
// then a section per file.
struct frames_page {
  std::FILE* file = nullptr;
};

bool open_page(frames_page& page, const std::string& path, int& error);
void page_file_start(frames_page& page, const std::string& name, std::uint32_t width,
                     std::uint32_t height);
// A finding as a list item, for page_frame::findings or page_findings.
std::string page_finding_item(std::int64_t offset, bool error, const char* message, const char* id);
void page_findings(frames_page& page, const std::string& items);
void page_add_frame(frames_page& page, const page_frame& frame);
void page_file_end(frames_page& page, const std::string& summary);
// Ends the page; false with `error` when any write failed.
bool close_page(frames_page& page, int& error);

}  // namespace pixlore

#endif  // PIXLORE_FRAME_FILES_H
