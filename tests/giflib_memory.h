// giflib reading GIFs held in memory: the second opinion the LZW tests ask.
#ifndef PIXLORE_TESTS_GIFLIB_MEMORY_H
#define PIXLORE_TESTS_GIFLIB_MEMORY_H

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "gif_bytes.h"

// A GIF with one image of `pixel_count` x 1 holding the data, a colour
// table of the code size's colours, in 255-byte sub-blocks.
inline std::string gif_around(const std::string& data, int min_code_size,
                              std::uint64_t pixel_count) {
  const auto width = static_cast<std::uint16_t>(std::max<std::uint64_t>(pixel_count, 1));
  std::string gif = gif::screen(width, 1, static_cast<std::uint8_t>(0x80 | (min_code_size - 1)));
  gif += gif::color_table(1 << min_code_size);
  gif += ",";
  gif += gif::word(0) + gif::word(0) + gif::word(width) + gif::word(1);
  gif += '\0';
  gif += static_cast<char>(min_code_size);
  for (std::size_t at = 0; at < data.size(); at += 255) {
    const std::size_t size = std::min<std::size_t>(255, data.size() - at);
    gif += static_cast<char>(size);
    gif += data.substr(at, size);
  }
  gif += '\0';
  gif += ';';
  return gif;
}

struct memory_reader {
  const std::string& bytes;
  std::size_t at = 0;
};

inline int read_memory(GifFileType* file, GifByteType* buffer, int size) {
  auto& reader = *static_cast<memory_reader*>(file->UserData);
  const std::size_t n = std::min(static_cast<std::size_t>(size), reader.bytes.size() - reader.at);
  std::copy_n(reader.bytes.data() + reader.at, n, buffer);
  reader.at += n;
  return static_cast<int>(n);
}

#endif  // PIXLORE_TESTS_GIFLIB_MEMORY_H
