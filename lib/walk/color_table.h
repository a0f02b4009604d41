// The walk over a colour table.
#ifndef PIXLORE_COLOR_TABLE_H
#define PIXLORE_COLOR_TABLE_H

#include <cstdint>

#include "lib/walk/walk_pieces.h"

namespace pixlore {

// A colour table of table.entries entries, counted 3 bytes each even past
// the end of the file.
template <class View>
walk_end walk_color_table(walk_state<View>& walk, const color_table_info& table) {
  input_stream& in = walk.in;
  walk.view.color_table_start(table);
  const auto table_bytes = static_cast<std::uint64_t>(3 * table.entries);
  if (walk.view.wants_colors) {
    for (std::int16_t index = 0; index < table.entries; ++index) {
      const std::int16_t red = read_byte(in);
      const std::int16_t green = read_byte(in);
      const std::int16_t blue = read_byte(in);
      if (input_failed(in)) return walk_end::read_failed;
      walk.view.color(index, red, green, blue);
    }
  } else {
    skip_bytes(in, table_bytes);
    if (input_failed(in)) return walk_end::read_failed;
  }
  // Entries past the end of the file are counted all the same.
  count_fixed_field(walk, table.offset, static_cast<std::int64_t>(table_bytes));
  walk.view.color_table_end(table);
  const walk_end cut = table.global ? walk_end::in_global_table : walk_end::in_local_table;
  return ended_inside(walk, cut) ? cut : walk_end::between_blocks;
}

}  // namespace pixlore

#endif  // PIXLORE_COLOR_TABLE_H
