// The words of each finding: one function per thing the checks find, which
// makes the finding from the facts that decide it. Which findings a file
// makes is the checks' business; how each is said is this file's.
#ifndef PIXLORE_FINDING_WORDS_H
#define PIXLORE_FINDING_WORDS_H

#include <cstdint>
#include <string_view>

#include "lib/check/facts.h"
#include "lib/check/findings.h"
#include "lib/walk/scanner.h"

namespace pixlore {

// Where browsers stop reading a file, or that they refuse it: past that
// point a message says so, and where, not what they show.
struct viewer_stop {
  enum class at : std::uint8_t { none, version, canvas, stray_data, control_size, code_size };
  at what = at::none;
  bool refused = false;     // they refuse the whole file
  std::int64_t offset = 0;  // of the stray byte or the graphic control
  std::int64_t image = 0;   // the number of the image of a code size above 8
  std::int16_t code_size = 0;
};

// ---- the file as a whole ----

finding cannot_open_finding(const char* reason);
// `first`: the file's first bytes, which tell what it is instead.
finding not_gif_finding(std::string_view first);
finding read_error_finding(std::int64_t offset, int error);
// A file of `length` bytes whose walk ended at `end`, inside a block.
finding truncated_finding(std::int64_t length, walk_end end);
finding no_trailer_finding(std::int64_t length);
finding no_image_finding(std::int64_t offset);
finding trailing_data_finding(std::int64_t offset, std::int64_t count);
// An error when an image follows, which viewers then never show.
finding stray_data_finding(std::int64_t offset, std::int64_t count, bool image_follows);

// ---- the limits (nothing after them is read) ----

// The canvas, of `width` × `height`, holds more pixels than `limit`.
finding canvas_over_limit_finding(std::int64_t offset, std::uint64_t width, std::uint64_t height,
                                  std::uint64_t limit);
finding image_pixels_over_limit_finding(const image_facts& image, std::uint64_t limit);
// The image is the first past `limit` images.
finding image_count_over_limit_finding(const image_facts& image, std::uint64_t limit);
// The byte at `limit` is the first past the limit.
finding bytes_over_limit_finding(std::uint64_t limit);
// Frames mode's: image's picture would take the file's past `limit` bytes.
finding pictures_over_limit_finding(const image_facts& image, std::uint64_t limit);

// ---- the screen ----

// `number`: the version's three bytes after "GIF".
finding unknown_version_finding(const char* number);
finding screen_sort_flag_in_87a_finding();
finding background_index_finding(std::int16_t background, std::int16_t entries);
finding aspect_byte_in_87a_finding(std::int16_t aspect);
// The canvas of `width` × `height`, grown to hold `image` when it is not
// null.
finding screen_too_large_finding(std::uint64_t width, std::uint64_t height,
                                 const image_facts* image);
finding empty_screen_finding(const screen_facts& screen);

// ---- extensions ----

finding extension_in_87a_finding(std::int64_t offset, std::int16_t label);
finding unknown_extension_finding(std::int64_t offset, std::int16_t label);
// A graphic control extension of `data`, not 4 bytes in one sub-block:
// an error told with an image after it, before the first image or later.
finding gce_size_finding(std::int64_t offset, const sub_blocks_summary& data,
                         bool before_first_image);
// The same with no image after it, or past `stop`: a warning.
finding gce_size_unread_finding(std::int64_t offset, const sub_blocks_summary& data,
                                const viewer_stop& stop);
finding disposal_reserved_finding(std::int64_t offset, std::uint8_t disposal);
// Told at the flags byte of the extension at `offset`.
finding gce_reserved_bits_finding(std::int64_t offset, int reserved);
// The graphic control extension at `offset`, which the one at `overridden` preceded.
finding gce_duplicate_finding(std::int64_t offset, std::int64_t overridden);
finding gce_unused_finding(std::int64_t offset);
finding app_size_finding(std::int64_t offset, std::uint8_t first_length);
finding loop_sub_block_finding(std::int64_t offset);
finding second_loop_extension_finding(std::int64_t offset);
finding plain_text_size_finding(std::int64_t offset, std::uint8_t first_length);

// ---- images ----

finding no_color_table_finding(const image_facts& image, const viewer_stop& stop);
finding empty_frame_finding(const image_facts& image);
// An image past the screen's right edge, its bottom edge, or both.
finding frame_outside_screen_finding(const image_facts& image, const screen_facts& screen,
                                     bool past_right, bool past_bottom);
// Told at the flags byte of the image's descriptor.
finding image_reserved_bits_finding(const image_facts& image, int reserved);
// Against the `entries` of the table in force, the image's own when `local`.
finding transparent_index_finding(const image_facts& image, std::int16_t entries, bool local);
finding code_size_finding(std::int64_t offset, const image_facts& image, std::int16_t size,
                          const viewer_stop& stop);

// The image's LZW data, `pixels` of them decoded; `stop` is where viewers
// stopped before the image, if they did.
finding lzw_bad_code_finding(const image_facts& image, std::uint64_t pixels,
                             std::int64_t bad_code_offset, const viewer_stop& stop);
finding lzw_short_finding(const image_facts& image, std::uint64_t pixels, const viewer_stop& stop);
finding lzw_no_end_finding(const image_facts& image);
finding lzw_extra_pixels_finding(const image_facts& image, std::uint64_t pixels,
                                 const viewer_stop& stop);
finding lzw_bad_code_after_last_pixel_finding(const image_facts& image,
                                              std::int64_t bad_code_offset,
                                              const viewer_stop& stop);
finding lzw_bytes_after_end_finding(const image_facts& image, std::uint64_t bytes,
                                    const viewer_stop& stop);
finding lzw_index_finding(const image_facts& image, std::int16_t index, std::int16_t entries,
                          const viewer_stop& stop);

}  // namespace pixlore

#endif  // PIXLORE_FINDING_WORDS_H
