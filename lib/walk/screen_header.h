// The walk over the signature, the logical screen descriptor and the
// global colour table.
#ifndef PIXLORE_SCREEN_HEADER_H
#define PIXLORE_SCREEN_HEADER_H

#include <cstdint>
#include <initializer_list>

#include "lib/walk/color_table.h"
#include "lib/walk/walk_pieces.h"

namespace pixlore {

namespace walk_detail {

inline constexpr char signature[] = "GIF";
inline constexpr int signature_length = 3;
inline constexpr int version_length = 6;
inline constexpr std::int64_t screen_fields_size = 7;

// Reads the fields of `screen` group by group; false when a read failed,
// with screen.fields_read telling the groups read whole before it.
inline bool read_screen_fields(input_stream& in, screen_descriptor& screen) {
  screen.width = read_word(in);
  screen.height = read_word(in);
  if (input_failed(in)) return false;
  screen.fields_read = 2;
  screen.flags = read_byte(in);
  if (input_failed(in)) return false;
  screen.fields_read = 3;
  screen.background = read_byte(in);
  if (input_failed(in)) return false;
  screen.fields_read = 4;
  screen.aspect = read_byte(in);
  if (input_failed(in)) return false;
  screen.fields_read = 5;
  return true;
}

// The groups of fields read whole from `bytes` bytes after the version.
inline int groups_obtained(std::int64_t bytes) {
  int groups = 1;
  for (const std::int64_t group_end : {4, 5, 6, 7}) groups += bytes >= group_end ? 1 : 0;
  return groups;
}

// Under the viewer rules a version cut short is no version.
template <class View>
bool ended_inside_version(const walk_state<View>& walk) {
  return walk.rules == walk_rules::viewer && walk.in.exhausted;
}

}  // namespace walk_detail

// The signature, the logical screen descriptor and the global colour table.
template <class View>
walk_end walk_screen_header(walk_state<View>& walk) {
  input_stream& in = walk.in;
  // The classic rules test only the first byte for the end of the file;
  // every later field is read regardless and shows as -1 past the end.
  screen_descriptor screen;
  screen.version[0] = static_cast<char>(read_byte(in));
  if (input_failed(in)) return walk_end::read_failed;
  if (screen.version[0] != walk_detail::signature[0]) return walk_end::not_gif;
  for (int i = 1; i < walk_detail::version_length; ++i)
    screen.version[i] = static_cast<char>(read_byte(in));
  count_fixed_field(walk, 0, walk_detail::version_length);
  if (input_failed(in)) return walk_end::read_failed;
  if (walk.rules == walk_rules::viewer) {
    for (int i = 1; i < walk_detail::signature_length; ++i) {
      if (screen.version[i] != walk_detail::signature[i]) return walk_end::not_gif;
    }
  }
  if (!walk_detail::ended_inside_version(walk)) {
    screen.fields_read = 1;
    const std::int64_t fields_start = input_offset(in);
    if (!walk_detail::read_screen_fields(in, screen)) {
      walk.view.screen(screen);
      return walk_end::read_failed;
    }
    count_fixed_field(walk, fields_start, walk_detail::screen_fields_size);
    if (walk.rules == walk_rules::viewer && in.exhausted) {
      screen.fields_read = walk_detail::groups_obtained(input_offset(in) - fields_start);
    }
  }
  walk.view.screen(screen);
  if (ended_inside(walk, walk_end::in_header)) return walk_end::in_header;
  if (!has_color_table(screen.flags)) return walk_end::between_blocks;

  return walk_color_table(walk, {input_offset(in), table_entries(screen.flags), true});
}

}  // namespace pixlore

#endif  // PIXLORE_SCREEN_HEADER_H
