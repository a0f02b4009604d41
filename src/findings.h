// What check and JSON modes find wrong: findings with stable ids, their
// severities and their words.
#ifndef PIXLORE_FINDINGS_H
#define PIXLORE_FINDINGS_H

#include <cstdint>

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
};

// error: viewers will show the file wrong, in part, or not at all.
// warning: a departure from the format that common viewers cope with.
enum class severity : std::uint8_t { error, warning };

// The id's text, as scripts see it ("gce-size").
const char* finding_name(finding_id id);

// The id's usual severity (code-size is a warning for a code size of 1).
severity default_severity(finding_id id);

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
