// Frames as PNG files, written by libspng, which is loaded only when a run
// writes frames.
#ifndef PIXLORE_PNG_FILE_H
#define PIXLORE_PNG_FILE_H

#include <cstddef>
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

// Writes an RGBA PNG into `file`; false with errno-style `error` (or EIO)
// on failure.
bool write_png(const png_library& library, std::FILE* file, std::uint32_t width,
               std::uint32_t height, png_rows& rows, int& error);

}  // namespace pixlore

#endif  // PIXLORE_PNG_FILE_H
