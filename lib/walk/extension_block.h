// The walk over an extension block.
#ifndef PIXLORE_EXTENSION_BLOCK_H
#define PIXLORE_EXTENSION_BLOCK_H

#include <cstdint>

#include "lib/walk/walk_pieces.h"

namespace pixlore {

// From the label to the terminator; the introducer at `offset` is counted.
template <class View>
walk_end walk_extension(walk_state<View>& walk, std::int64_t offset) {
  const std::int16_t label = read_byte(walk.in);
  count_fixed_field(walk, offset + 1, 1);
  if (input_failed(walk.in)) return walk_end::read_failed;
  // The classic rules read on past a missing label (it shows as -1): the
  // length read that follows ends the walk.
  if (ended_inside(walk, walk_end::at_label)) return walk_end::at_label;
  walk.view.extension_start(offset, label);

  const bool wanted = walk.view.wants_extension_sub_blocks;
  const sub_blocks_summary data = walk_sub_blocks(walk, {wanted, wanted});
  walk.view.extension_end(data);
  switch (data.end) {
    case sub_blocks_end::terminator: return walk_end::between_blocks;
    case sub_blocks_end::at_length: return walk_end::at_extension_length;
    case sub_blocks_end::inside_data: return walk_end::in_extension_data;
    case sub_blocks_end::read_failed: break;
  }
  return walk_end::read_failed;
}

}  // namespace pixlore

#endif  // PIXLORE_EXTENSION_BLOCK_H
