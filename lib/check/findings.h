// What check and JSON modes find wrong: findings with stable ids, their
// severities and their words.
#ifndef PIXLORE_FINDINGS_H
#define PIXLORE_FINDINGS_H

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
  over_limit,
  hidden_content,
};

inline constexpr std::size_t finding_id_count =
    static_cast<std::size_t>(finding_id::hidden_content) + 1;

// error: viewers will show the file wrong, in part, or not at all.
// warning: a departure from the format that common viewers cope with.
enum class severity : std::uint8_t { error, warning };

// The id's text, as scripts see it ("gce-size").
const char* finding_name(finding_id id);

// The id's usual severity (stray-data is an error when an image follows it).
severity default_severity(finding_id id);

// The id whose text is `name`; false when there is none.
bool finding_id_named(std::string_view name, finding_id& id);

// Adds the ids of `list`, names separated by commas ("gce-unused,lzw-extra"),
// to `ids` (a bit set as check_rules::ignored); false at the first name
// that is no id, left in `unknown`.
bool add_ignored_ids(std::string_view list, std::uint64_t& ids, std::string_view& unknown);

// How the findings judge a file: ids left out of the output, the counts
// and the status, warnings told as errors, whether warnings fail a file as
// errors do, and the limits past which nothing more is read.
struct check_rules {
  std::uint64_t ignored = 0;  // bit 1 << id per id left out
  std::uint64_t raised = 0;   // bit 1 << id per id whose warnings are errors
  bool strict = false;
  // 0: no limit.
  std::uint64_t max_pixels = 0;  // of the canvas or of any image
  std::uint64_t max_frames = 0;  // images
  std::uint64_t max_bytes = 0;   // of the file

  bool ignores(finding_id id) const { return (ignored >> static_cast<int>(id) & 1) != 0; }
  bool raises(finding_id id) const { return (raised >> static_cast<int>(id) & 1) != 0; }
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

}  // namespace pixlore

#endif  // PIXLORE_FINDINGS_H
