// Walks one image's LZW data code by code and counts the pixels it decodes
// to, without producing them.
#ifndef PIXLORE_LZW_WALK_H
#define PIXLORE_LZW_WALK_H

#include <cstddef>
#include <cstdint>

namespace pixlore {

// What the walk has found so far.
struct lzw_counts {
  std::uint64_t pixels = 0;           // decoded, up to the first bad code or the end code
  std::int16_t max_index = -1;        // the largest pixel index among them, -1 while none
  std::int64_t bad_code_offset = -1;  // file offset of the byte holding the first bad code's
                                      // first bit, -1 while none
  bool end_code_seen = false;
  std::uint64_t bytes_after_end = 0;  // data bytes after the one that completes the end code
};

// The walk's state: fixed in size, whatever the image.
struct lzw_walk {
  // (chosen by the implementation)
};

// Starts the walk of an image whose minimum code size is 2 to 8.
void lzw_start(lzw_walk& walk, std::uint8_t min_code_size);

// Walks the next `size` bytes of the image's data (one sub-block's data, or
// any part of it); `offset` is the file offset of data[0].
void lzw_feed(lzw_walk& walk, const std::uint8_t* data, std::size_t size, std::int64_t offset);

// What the walk found in the data fed so far.
const lzw_counts& lzw_result(const lzw_walk& walk);

}  // namespace pixlore

#endif  // PIXLORE_LZW_WALK_H
