// Joins an image's data sub-blocks into larger spans for the LZW walk, so
// that it stops at a sub-block's end only once in many.
#ifndef PIXLORE_LZW_JOINER_H
#define PIXLORE_LZW_JOINER_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lib/walk/lzw_walk.h"

namespace pixlore {

// The data held until the walk is fed: 32 full sub-blocks, which stay in
// the first-level cache beside the walk's tables. Half as many cost the
// walk 0.15 instructions a code more (noise at 12 bits), at each feed's
// end and start.
struct lzw_joiner {
  static constexpr std::size_t capacity = 8192;
  static constexpr std::size_t max_pieces = 64;
  std::uint8_t bytes[capacity + lzw_feed_padding];  // the padding that the walk may read
  lzw_piece pieces[max_pieces];
  std::size_t size = 0;
  std::size_t piece_count = 0;

  // The next bytes of the image's data, at file offset `offset`.
  void add(lzw_walk& walk, const std::uint8_t* data, std::size_t count, std::int64_t offset) {
    if (count > capacity - size || piece_count == max_pieces) feed(walk);
    if (count > capacity) {
      lzw_feed(walk, data, count, offset);
      return;
    }
    pieces[piece_count++] = {size, offset};
    copy(bytes + size, data, count);
    size += count;
  }

  // memcpy in 16-byte pieces, the last one overlapping the one before:
  // the build's memcpy strategy copies the tail of a sub-block's 255 bytes
  // one byte at a time, which took as long as the walk saved.
  static void copy(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
    constexpr std::size_t piece = 16;
    if (count < piece) {
      std::memcpy(to, from, count);
      return;
    }
    for (std::size_t at = 0; at + piece <= count; at += piece)
      std::memcpy(to + at, from + at, piece);
    std::memcpy(to + count - piece, from + count - piece, piece);
  }

  // Everything held to the walk: at the image's end, before its counts
  // are read.
  void feed(lzw_walk& walk) {
    if (size != 0) {
      // Set, so that the walk never reads what was never written.
      std::memset(bytes + size, 0, lzw_feed_padding);
      lzw_feed_joined(walk, bytes, size, {pieces, piece_count});
    }
    size = 0;
    piece_count = 0;
  }
};

}  // namespace pixlore

#endif  // PIXLORE_LZW_JOINER_H
