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
  std::int16_t own_max_index = -1;    // the same among the image's own pixels alone
  std::int64_t bad_code_offset = -1;  // file offset of the byte holding the first bad code's
                                      // first bit, -1 while none
  bool end_code_seen = false;
  std::uint64_t bytes_after_end = 0;  // data bytes after the one that completes the end code
};

// The walk's state: fixed in size (about 12 KiB), whatever the image. Its
// first start sets its tables up (they need no zeroing when made), and
// each later start clears only what the last image used: make one and
// start it for each image in turn.
//
// Per code only the length of its string is kept. The largest pixel index
// needs no more: every string is made of pixels that came as literal codes
// before it (or in it), so the largest pixel decoded is the largest literal
// code decoded.
struct lzw_walk {
  lzw_counts counts;
  // String length per code; 0 for the clear and end codes and for every
  // code not yet in the table, which makes a bad code one test. Entries
  // past the codes are never read: a full table's unused new entry goes
  // there, and a clear zeroes 64 entries at a time.
  std::uint16_t lengths[4096 + 64];
  std::uint8_t seen[4096];        // every code taken is marked; the literals are looked at
  std::uint64_t bits = 0;         // unread bits, low bit first
  std::uint32_t bit_count = 0;    // how many of them are valid
  std::uint32_t width = 0;        // bits per code now
  std::uint32_t next = 0;         // the next free entry; the end code right after a clear
  std::uint32_t next_length = 0;  // the new entry's length: the last string's plus one (0: none)
  std::uint32_t clear = 0;
  std::uint32_t largest_literal = 0;
  std::uint64_t bytes_fed = 0;         // data bytes fed before this feed
  std::int64_t first_bit_offset = -1;  // file offset of the byte holding the first unread bit
  bool stopped = false;                // at the end code or a bad code
  // The image's width × height until the walk has decoded its last own
  // pixel, then the most there is.
  std::uint64_t own_end = UINT64_MAX;
  bool own_max_taken = false;  // own_max_index is final
  std::size_t run_bit = 0;     // where the groups now read began in the span
};

// Starts the walk of an image whose minimum code size is 0 to 8 (0 and 1
// read as browsers read them: the first code one bit wider than the
// literals, one bit more whenever the next free entry reaches 2^width) and whose
// own pixels are the first `own_pixels` decoded.
void lzw_start(lzw_walk& walk, std::uint8_t min_code_size, std::uint64_t own_pixels = UINT64_MAX);

// Walks the next `size` bytes of the image's data (one sub-block's data, or
// any part of it); `offset` is the file offset of data[0].
void lzw_feed(lzw_walk& walk, const std::uint8_t* data, std::size_t size, std::int64_t offset);

constexpr std::size_t lzw_feed_padding = 16;

// Where a piece of the data fed at once lies in the file: the fed byte `at`
// (counted from the first byte fed at once) is at the file offset `offset`,
// and the bytes after it up to the next piece's follow it.
struct lzw_piece {
  std::uint64_t at;
  std::int64_t offset;
};

// The pieces of the data fed at once, in order, the first at 0.
struct lzw_pieces {
  const lzw_piece* first;
  std::size_t count;
};

// Walks the next `size` bytes of the image's data, joined from the data of
// several sub-blocks (their length bytes left out), which `pieces` place in
// the file. A sub-block's end then costs the walk nothing. It may read the
// lzw_feed_padding bytes after them, whatever they hold, and takes no code
// from them: codes up to the data's end are then read in groups too.
void lzw_feed_joined(lzw_walk& walk, const std::uint8_t* data, std::size_t size,
                     const lzw_pieces& pieces);

// What the walk found in the data fed so far.
const lzw_counts& lzw_result(const lzw_walk& walk);

}  // namespace pixlore

#endif  // PIXLORE_LZW_WALK_H
