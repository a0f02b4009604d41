// Decodes one image's LZW data into pixel indices, a run of output at a
// time, so that the caller can hold one row (or a few) and not the image.
#ifndef PIXLORE_LZW_DECODE_H
#define PIXLORE_LZW_DECODE_H

#include <cstddef>
#include <cstdint>

namespace pixlore {

// The decoder's state: fixed in size (about 28 KiB), whatever the image.
// Strings are written backwards from their last pixel along the prefix
// chain, so each entry keeps its prefix, its last pixel, its first pixel
// (for the code that names the entry being made) and its length.
struct lzw_decoder {
  std::uint16_t prefix[4096] = {};
  std::uint8_t suffix[4096] = {};
  std::uint8_t first[4096] = {};
  std::uint16_t length[4096] = {};
  // A string that did not fit in the room given: its pixels not yet handed
  // out are pending[pending_at, pending_size).
  std::uint8_t pending[4096] = {};
  std::uint32_t pending_at = 0;
  std::uint32_t pending_size = 0;
  std::uint64_t bits = 0;  // unread bits, low bit first
  std::uint32_t bit_count = 0;
  std::uint32_t width = 0;  // bits per code now
  std::uint32_t next = 0;   // the next free entry
  std::uint32_t clear = 0;
  std::int32_t previous = -1;  // the last code, -1 right after a clear
  bool end_code_seen = false;
  bool bad_code = false;  // a code beyond the next free entry: decoders stop there
};

// Starts an image whose minimum code size is 1 to 11 (a literal above 255
// gives its low 8 bits).
void lzw_decode_start(lzw_decoder& decoder, std::uint8_t min_code_size);

// Decodes from `data` (advanced past the bytes used) into `out`, at most
// `room` pixels; returns how many were written. It stops when the room is
// full, when the data are used up, or at the end code or a bad code.
std::size_t lzw_decode(lzw_decoder& decoder, const std::uint8_t*& data, const std::uint8_t* end,
                       std::uint8_t* out, std::size_t room);

// True once the end code or a bad code was read: no more pixels will come.
inline bool lzw_decode_stopped(const lzw_decoder& decoder) {
  return decoder.end_code_seen || decoder.bad_code;
}

}  // namespace pixlore

#endif  // PIXLORE_LZW_DECODE_H
