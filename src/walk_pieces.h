// The pieces of the walk over a GIF file, one per part of the format.
#ifndef PIXLORE_WALK_PIECES_H
#define PIXLORE_WALK_PIECES_H

#include <cstdint>

#include "scanner.h"

namespace pixlore {

struct walk_state {
  input_stream& in;
  walk_view& view;
  walk_rules rules;
  // The bytes of fixed fields that lie past the end of the file, which the
  // classic report counts all the same (walk_result::byte_pos).
  std::int64_t fields_past_end = 0;
  walk_end first_cut = walk_end::between_blocks;
};

// A fixed field of `size` bytes, whose reading began at offset `start`, has
// been read: what of it lies past the end of the file is counted. Only an
// input that has met its end can have left any of it unread.
inline void count_fixed_field(walk_state& walk, std::int64_t start, std::int64_t size) {
  if (walk.in.exhausted) walk.fields_past_end += size - (input_offset(walk.in) - start);
}

// Each piece returns between_blocks when the walk goes on, or how it ends.

// Notes that the input ended inside the fixed fields just read, if it did;
// true when the walk stops there (the viewer rules).
inline bool ended_inside(walk_state& walk, walk_end where) {
  if (!walk.in.exhausted || input_failed(walk.in)) return false;
  if (walk.first_cut == walk_end::between_blocks) walk.first_cut = where;
  return walk.rules == walk_rules::viewer;
}

// The signature, the logical screen descriptor and the global colour table.
walk_end walk_screen_header(walk_state& walk);

// A colour table of table.entries entries, counted 3 bytes each even past
// the end of the file.
walk_end walk_color_table(walk_state& walk, const color_table_info& table);

// From the label to the terminator; the introducer at `offset` is counted.
walk_end walk_extension(walk_state& walk, std::int64_t offset);

// From the descriptor to the terminator; the separator is counted.
walk_end walk_image(walk_state& walk, std::int64_t offset, std::int64_t number);

// Data sub-blocks up to and including the terminator.
sub_blocks_summary walk_sub_blocks(walk_state& walk);

}  // namespace pixlore

#endif  // PIXLORE_WALK_PIECES_H
