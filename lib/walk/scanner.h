// The walk over a GIF file: it reads every block once, in file order, and
// tells a view what it found. Views decide what to print.
#ifndef PIXLORE_SCANNER_H
#define PIXLORE_SCANNER_H

#include <cstddef>
#include <cstdint>

#include "lib/io/counted_input.h"

namespace pixlore {

// Offsets are 0-based byte offsets into the file.

// The flags bytes of the screen and image descriptors share these: a colour
// table follows, and its depth (entries = 2 << depth bits). A flags byte
// read past the end of the file (-1) has every bit set.
inline constexpr std::int16_t color_table_flag = 0x80;
inline constexpr std::int16_t interlace_flag = 0x40;  // image descriptor only
inline constexpr std::int16_t table_depth_bits = 0x07;

inline bool has_color_table(std::int16_t flags) { return (flags & color_table_flag) != 0; }

// Bits per pixel of the table the flags announce, 1 to 8.
inline std::int16_t table_depth(std::int16_t flags) {
  return static_cast<std::int16_t>((flags & table_depth_bits) + 1);
}

inline std::int16_t table_entries(std::int16_t flags) {
  return static_cast<std::int16_t>(1 << table_depth(flags));
}

// The screen flags' other fields: the colour resolution (bits per primary
// colour, 1 to 8) and the sort flag, reserved in GIF87a.
inline constexpr std::int16_t color_resolution_bits = 0x70;
inline constexpr std::int16_t screen_sort_flag = 0x08;

inline std::int16_t color_resolution(std::int16_t flags) {
  return static_cast<std::int16_t>(((flags & color_resolution_bits) >> 4) + 1);
}

// The image flags' sort flag, and their reserved bits under each version's
// rules (GIF87a has no sort flag).
inline constexpr std::int16_t image_sort_flag = 0x20;
inline constexpr std::int16_t image_reserved_87a = 0x38;
inline constexpr std::int16_t image_reserved_89a = 0x18;

// The labels of the extensions the format defines.
inline constexpr std::int16_t plain_text_label = 0x01;
inline constexpr std::int16_t graphic_control_label = 0xF9;
inline constexpr std::int16_t comment_label = 0xFE;
inline constexpr std::int16_t application_label = 0xFF;

// The LZW minimum code sizes decoders agree on.
inline constexpr std::int16_t min_lzw_code_size = 2;
inline constexpr std::int16_t max_lzw_code_size = 8;

inline bool valid_lzw_code_size(std::int16_t size) {
  return size >= min_lzw_code_size && size <= max_lzw_code_size;
}

// The signature and the logical screen descriptor. Fields that lie past the
// end of the file hold -1 (a word cut after its low byte: 0xFF00 | low, as a
// negative number); a version byte past the end holds 0xFF.
struct screen_descriptor {
  char version[7] = {};
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int16_t flags = 0;
  std::int16_t background = 0;
  std::int16_t aspect = 0;
  // The fields obtained, in order: 1 the version, 2 the size, 3 the flags,
  // 4 the background index, 5 the aspect byte. Less than 5 after a failed
  // read, or under the viewer rules when the file ends inside them; the
  // classic rules count fields past the end as read.
  int fields_read = 0;
};

// A colour table about to be read: 3 bytes per entry.
struct color_table_info {
  std::int64_t offset;
  std::int16_t entries;
  bool global;
};

// An image descriptor; fields as in screen_descriptor. `fields_read`, as
// there: 1 the position, 2 the size, 3 the flags.
struct image_descriptor {
  std::int64_t offset;  // of the ','
  std::int64_t number;  // 1 for the first image
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int16_t flags = 0;
  int fields_read = 0;
};

// How a run of data sub-blocks ended.
enum class sub_blocks_end : std::uint8_t {
  terminator,   // a zero length: the block is complete
  at_length,    // the input ended where a length byte belongs
  inside_data,  // the input ended inside a sub-block's data
  read_failed,
};

struct sub_blocks_summary {
  std::int64_t data_bytes = 0;  // the data bytes obtained
  std::int64_t sub_blocks = 0;
  sub_blocks_end end = sub_blocks_end::terminator;
};

// Where and how the walk ended.
enum class walk_end : std::uint8_t {
  between_blocks,  // the input ended where a block may begin
  after_trailer,   // viewer rules: the walk stopped at the trailer
  halted,          // the view asked the walk to stop
  not_gif,         // the first bytes are not a GIF signature
  read_failed,
  in_header,  // the input ended inside the screen descriptor
  in_global_table,
  in_descriptor,  // ... inside an image descriptor
  in_local_table,
  at_label,             // ... where an extension's label belongs
  at_code_size,         // ... where an image's LZW code size belongs
  at_extension_length,  // ... where a sub-block length of an extension belongs
  in_extension_data,
  at_image_length,
  in_image_data,
};

struct walk_result {
  walk_end end = walk_end::between_blocks;
  // The first place where the input ended inside a fixed field; the classic
  // rules read on past it, so `end` may say something else.
  walk_end first_cut = walk_end::between_blocks;
  std::int64_t length = 0;  // the bytes obtained: the file's length unless a read failed
  // Where the walk ended as the classic report counts: fixed fields are
  // counted even when they lie past the end of the file, so it can exceed
  // the length.
  std::int64_t byte_pos = 0;
};

// What a view is told. Every call has an empty default, so that a view
// overrides only what it uses; the `wants_` flags ask for the per-entry and
// per-sub-block calls, which otherwise cost nothing: the walk reads them
// once per block.
struct walk_view {
  bool wants_colors = false;
  bool wants_extension_sub_blocks = false;  // sub_block() and data() inside extensions
  bool wants_image_sub_blocks = false;      // sub_block() inside images
  bool wants_image_data = false;            // data() inside images; may change in code_size()
  bool wants_stray_bytes = false;           // stray_bytes() before each stray()
  bool wants_trailing_bytes = false;        // viewer rules: trailing_bytes() after the trailer
  // A view that can no longer do anything useful (its output failed) sets
  // this; the walk stops after the piece it is in.
  bool halted = false;

  virtual ~walk_view() = default;
  virtual void screen(const screen_descriptor&) {}
  virtual void color_table_start(const color_table_info&) {}
  // Components past the end of the file are -1.
  virtual void color(std::int16_t /*index*/, std::int16_t /*red*/, std::int16_t /*green*/,
                     std::int16_t /*blue*/) {}
  virtual void color_table_end(const color_table_info&) {}
  virtual void extension_start(std::int64_t /*offset*/, std::int16_t /*label*/) {}
  virtual void extension_end(const sub_blocks_summary&) {}
  virtual void image_start(std::int64_t /*offset*/, std::int64_t /*number*/) {}
  virtual void image_descriptor_read(const image_descriptor&) {}
  virtual void code_size(std::int64_t /*offset*/, std::int16_t /*size*/) {}
  virtual void image_end(const sub_blocks_summary&) {}
  // A sub-block's length byte at `offset`, then its data in one or more spans
  // of the reader's buffer, as the flags above ask.
  virtual void sub_block(std::int64_t /*offset*/, std::uint8_t /*length*/) {}
  virtual void data(const std::uint8_t* /*bytes*/, std::size_t /*size*/, std::int64_t /*offset*/) {}
  // A run of bytes between blocks that start no block: its bytes in spans
  // of the reader's buffer as wants_stray_bytes asks, then where it is.
  virtual void stray_bytes(const std::uint8_t* /*bytes*/, std::size_t /*size*/,
                           std::int64_t /*offset*/) {}
  virtual void stray(std::int64_t /*offset*/, std::int64_t /*count*/) {}
  virtual void trailer(std::int64_t /*offset*/) {}
  // Viewer rules: the bytes after the trailer, never parsed: in spans of
  // the reader's buffer as wants_trailing_bytes asks, then their count.
  virtual void trailing_bytes(const std::uint8_t* /*bytes*/, std::size_t /*size*/,
                              std::int64_t /*offset*/) {}
  virtual void trailing_data(std::int64_t /*offset*/, std::int64_t /*count*/) {}
  virtual void finished(const walk_result&) {}
};

// The classic rules test the signature's first letter only, read on past
// fixed fields cut off by the end of the file (they show as -1) and walk on
// past the trailer to the physical end. The viewer rules (check and JSON
// modes) read as viewers do: a signature is "GIF", a cut field ends the
// walk, and nothing after the trailer is parsed.
enum class walk_rules : std::uint8_t { classic, viewer };

// Walks the whole file, telling `view` what it finds; ends with finished().
walk_result walk_gif(input_stream& in, walk_view& view, walk_rules rules);

}  // namespace pixlore

#endif  // PIXLORE_SCANNER_H
