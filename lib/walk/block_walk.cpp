/*
 * Instantiates the block walk for callers holding any walk_view.
 */
#include "lib/walk/block_walk.h"

namespace pixlore {

// Deduces View as walk_view, so events go through virtual calls.
walk_result walk_gif(input_stream& in, walk_view& view, walk_rules rules) {
  return walk_gif_as(in, view, rules);
}

}  // namespace pixlore
