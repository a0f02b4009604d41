// What check and JSON modes report: findings with stable ids, and the facts
// of each block, as the viewer rules read them.
#ifndef PIXLORE_FINDINGS_H
#define PIXLORE_FINDINGS_H

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pixlore {

// Scripts match on the ids: they never change.
enum class finding_id : std::uint8_t {
  cannot_open,
  read_error,
  not_gif,
  unknown_version,
  truncated,
  no_trailer,
  trailing_data,
  stray_data,
  reserved_bits,
  code_size,
  no_color_table,
  background_index,
  empty_frame,
  frame_outside_screen,
  unknown_extension,
  extension_in_87a,
  gce_size,
  gce_duplicate,
  gce_unused,
  disposal_reserved,
  transparent_index,
  app_size,
  loop_extension,
  plain_text_size,
  lzw_short,
  lzw_bad_code,
  lzw_no_end,
  lzw_extra,
  lzw_index,
  empty_screen,
  screen_too_large,
  no_image,
};

inline constexpr std::size_t finding_id_count = static_cast<std::size_t>(finding_id::no_image) + 1;

// error: viewers will show the file wrong, in part, or not at all.
// warning: a departure from the format that common viewers cope with.
enum class severity : std::uint8_t { error, warning };

// The id's text, as scripts see it ("gce-size").
const char* finding_name(finding_id id);

// The id's usual severity (stray-data is an error when an image follows it).
severity default_severity(finding_id id);

// The id whose text is `name`; false when there is none.
bool finding_id_named(std::string_view name, finding_id& id);

// How the findings judge a file: ids left out of the output, the counts
// and the status, and whether warnings fail a file as errors do.
struct check_rules {
  std::uint64_t ignored = 0;  // bit 1 << id per id left out
  bool strict = false;

  bool ignores(finding_id id) const { return (ignored >> static_cast<int>(id) & 1) != 0; }
};
static_assert(finding_id_count <= 64);

// A count as the messages write it, with thousands separators: "8,560".
struct grouped {
  char text[32];
  template <std::integral T>
  explicit grouped(T value) {
    write(static_cast<std::uint64_t>(value));
  }

 private:
  void write(std::uint64_t value);
};

const char* plural(std::uint64_t count, const char* one, const char* many);

struct finding {
  finding_id id;
  severity level;
  std::int64_t offset;  // 0-based, into the file
  // One line, worded for a person; bytes taken from the file are kept raw,
  // each view escapes them as its output needs.
  char message[192];
};

// Fills `f` with a message formatted printf-style.
finding make_finding(finding_id id, std::int64_t offset, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// A colour table as the views describe it.
struct table_facts {
  bool present = false;
  std::int64_t offset = 0;
  std::int16_t entries = 0;
  bool sorted = false;
  // entries x (r, g, b) when the colours were asked for, else null; owned
  // by the checks, valid while the block is told.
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

#endif  // PIXLORE_FINDINGS_H
