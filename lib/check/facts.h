// What check and JSON modes tell of a file: the facts of each block, as the
// viewer rules read them, and the file's summary.
#ifndef PIXLORE_FACTS_H
#define PIXLORE_FACTS_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace pixlore {

// A colour table as the views describe it.
struct table_facts {
  bool present = false;
  std::int64_t offset = 0;
  std::int16_t entries = 0;
  bool sorted = false;
  // entries x (r, g, b) when the colours were asked for, else null; owned
  // by the checks: a global table's stay valid until the check ends (the
  // JSON line writes them last), a local table's until the next image.
  const std::uint8_t* colors = nullptr;
  // How many of the colours' bytes the file holds: the table may be cut by
  // its end.
  std::int32_t color_bytes_read = 0;
};

// The graphic control extension in force for a block.
struct graphic_control {
  bool present = false;
  std::int64_t offset = 0;
  std::uint16_t delay_cs = 0;
  std::uint8_t disposal = 0;
  bool user_input = false;
  std::int16_t transparent_index = -1;  // -1 when the flag is clear
};

inline constexpr std::size_t comment_text_limit = 1024;

// One extension, decoded.
struct extension_facts {
  std::int64_t offset = 0;
  std::int16_t label = 0;
  std::int64_t data_bytes = 0;
  std::int64_t sub_blocks = 0;
  graphic_control control;  // for a graphic control extension
  // An application extension: the identifier and authentication code as
  // read (their lengths tell how many of the 8 and 3 bytes were there).
  std::array<char, 8> identifier{};
  std::uint8_t identifier_length = 0;
  std::array<char, 3> auth_code{};
  std::uint8_t auth_code_length = 0;
  std::int32_t loop_count = -1;  // a loop extension's count, -1 when none was read
  bool loop_block = false;       // NETSCAPE2.0 or ANIMEXTS1.0
  // A comment's first bytes (owned by the checks, valid while the block is
  // told), and whether there were more.
  const char* text = nullptr;
  std::uint16_t text_length = 0;
  bool text_truncated = false;
};

// One image, as its descriptor and data make it.
struct image_facts {
  std::int64_t offset = 0;
  std::int64_t number = 0;
  std::uint16_t left = 0;
  std::uint16_t top = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  bool interlaced = false;
  table_facts local_table;
  std::int16_t lzw_min_code_size = -1;
  std::int64_t data_bytes = 0;
  std::int64_t sub_blocks = 0;
  std::int64_t pixels_decoded = -1;  // -1 when the data was not walked
  std::int16_t max_index = -1;
  graphic_control control;
};

// Rows of an interlaced image in each of its four passes.
inline std::array<std::int64_t, 4> interlace_pass_rows(std::int64_t height) {
  return {(height + 7) / 8, (height + 3) / 8, (height + 1) / 4, height / 2};
}

struct screen_facts {
  char version[7] = {};
  bool version_read = false;
  bool screen_read = false;  // the whole logical screen descriptor
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t color_resolution = 0;
  std::uint8_t background_index = 0;
  std::uint8_t aspect_ratio = 0;
  table_facts global_table;
};

struct file_summary {
  std::int64_t bytes = 0;  // -1 for a file that could not be opened
  std::int64_t images = 0;
  std::int32_t loop_count = -1;  // -1 when there is no loop extension
  std::int64_t duration_cs = 0;
  std::int64_t played_ms = 0;
  std::int64_t comments = 0;
  std::int64_t errors = 0;
  std::int64_t warnings = 0;
};

}  // namespace pixlore

#endif  // PIXLORE_FACTS_H
