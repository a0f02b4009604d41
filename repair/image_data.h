// An image's data as the repair holds it, and what it makes of them: the
// pixels browsers draw, the data ended at the last pixel, and the data of
// an image written anew from the pixels browsers show.
#ifndef PIXLORE_REPAIR_IMAGE_DATA_H
#define PIXLORE_REPAIR_IMAGE_DATA_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pixlore {

// The data's sub-blocks: their bytes end to end, and each one's length.
struct held_data {
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> lengths;
};

// The pixels browsers draw of the data, in data order: up to `wanted`,
// ending early at a bad code, the end code or the end of the data. Only
// minimum code sizes of 0 to 8 draw anything.
std::vector<std::uint8_t> drawn_pixels(const held_data& data, std::int16_t min_code_size,
                                       std::uint64_t wanted);

// The data ended right after the code that completes pixel `wanted`: the
// first `kept` bytes as they are, then `tail` (the rest of the last byte's
// codes, a string cut at the last pixel spelt out in literal codes, and the
// end code). False when the data hold fewer pixels.
struct ended_data {
  std::size_t kept = 0;
  std::vector<std::uint8_t> tail;
};
bool end_at_last_pixel(const held_data& data, std::uint8_t min_code_size, std::uint64_t wanted,
                       ended_data& ended);

// Appends sub-blocks of `data` and the terminator: the lengths of `original`
// as long as its sub-blocks lie whole within the first `kept` bytes, then
// sub-blocks of 255 bytes.
void append_sub_blocks(std::vector<std::uint8_t>& out, const std::uint8_t* data, std::size_t size,
                       const std::vector<std::uint8_t>& original_lengths, std::size_t kept);

// How an image written anew shows what browsers showed of it.
struct shown_image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool interlaced = false;
  // An interlaced first frame: browsers show each row over the rows below
  // it until a later pass fills them.
  bool fills_rows_below = false;
  // The index of the pixels browsers never reach, transparent in the copy.
  std::uint8_t unreached = 0;
};

// The LZW data (codes of `min_code_size`, 2 to 8) of the whole image, in
// data order: the pixels drawn, each pixel they leave as browsers show it.
std::vector<std::uint8_t> shown_image_data(const shown_image& image,
                                           const std::vector<std::uint8_t>& drawn,
                                           std::uint8_t min_code_size);

}  // namespace pixlore

#endif  // PIXLORE_REPAIR_IMAGE_DATA_H
