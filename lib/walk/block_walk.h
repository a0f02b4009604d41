// The walk over a whole GIF file, block by block.
#ifndef PIXLORE_BLOCK_WALK_H
#define PIXLORE_BLOCK_WALK_H

#include <cstdint>
#include <limits>

#include "lib/walk/extension_block.h"
#include "lib/walk/image_block.h"
#include "lib/walk/screen_header.h"
#include "lib/walk/walk_pieces.h"

namespace pixlore {

namespace walk_detail {

inline constexpr std::int16_t image_separator = ',';
inline constexpr std::int16_t extension_introducer = '!';
inline constexpr std::int16_t trailer = ';';
// The bytes that end a run of stray data.
inline constexpr char introducers[] = {image_separator, extension_introducer, trailer, '\0'};

// The bytes after the trailer, handed to the view as they are read;
// returns their number.
template <class View>
std::uint64_t pass_trailing_bytes(walk_state<View>& walk) {
  input_stream& in = walk.in;
  std::uint64_t passed = 0;
  while (in.next != in.end || refill(in)) {
    const auto step = static_cast<std::size_t>(in.end - in.next);
    walk.view.trailing_bytes(in.next, step, input_offset(in));
    in.next += step;
    passed += step;
  }
  return passed;
}

// The rest of a run of stray data whose first byte, `first`, is read;
// returns the number of bytes after it.
template <class View>
std::uint64_t pass_stray_run(walk_state<View>& walk, std::int64_t offset, std::int16_t first) {
  if (!walk.view.wants_stray_bytes) return skip_to_any_of(walk.in, introducers);
  const auto byte = static_cast<std::uint8_t>(first);
  walk.view.stray_bytes(&byte, 1, offset);
  return pass_to_any_of(walk.in, introducers,
                        [&walk](const std::uint8_t* bytes, std::size_t size, std::int64_t at) {
                          walk.view.stray_bytes(bytes, size, at);
                        });
}

// Under the viewer rules the bytes after the trailer are never parsed.
template <class View>
walk_end pass_trailing_data(walk_state<View>& walk) {
  const std::int64_t offset = input_offset(walk.in);
  const std::uint64_t count = walk.view.wants_trailing_bytes
                                  ? walk_detail::pass_trailing_bytes(walk)
                                  : skip_bytes(walk.in, std::numeric_limits<std::uint64_t>::max());
  if (input_failed(walk.in)) return walk_end::read_failed;
  if (count != 0) walk.view.trailing_data(offset, static_cast<std::int64_t>(count));
  return walk_end::after_trailer;
}

// Every block after the screen header, to the end of the input.
template <class View>
walk_end walk_blocks(walk_state<View>& walk) {
  input_stream& in = walk.in;
  // Counted in 64 bits so that it stays exact in files of any size.
  std::int64_t image_count = 0;
  for (;;) {
    const std::int64_t offset = input_offset(in);
    const std::int16_t introducer = read_byte(in);
    if (introducer == end_of_input) break;
    walk_end end = walk_end::between_blocks;
    switch (introducer) {
      case image_separator: end = walk_image(walk, offset, ++image_count); break;
      case extension_introducer: end = walk_extension(walk, offset); break;
      case trailer:
        walk.view.trailer(offset);
        if (walk.rules == walk_rules::viewer) return pass_trailing_data(walk);
        break;
      default: {
        // Stray bytes come in runs, often long ones: the rest of the run is
        // passed over at once.
        const std::uint64_t rest = walk_detail::pass_stray_run(walk, offset, introducer);
        walk.view.stray(offset, 1 + static_cast<std::int64_t>(rest));
        break;
      }
    }
    if (end != walk_end::between_blocks) return end;
    if (walk.view.halted) return walk_end::halted;
  }
  return input_failed(in) ? walk_end::read_failed : walk_end::between_blocks;
}

}  // namespace walk_detail

// walk_gif for a view of type View: called directly, not through
// walk_view's virtual calls.
template <class View>
walk_result walk_gif_as(input_stream& in, View& view, walk_rules rules) {
  walk_state<View> walk{in, view, rules};
  walk_result result;
  result.end = walk_screen_header(walk);
  if (result.end == walk_end::between_blocks)
    result.end = view.halted ? walk_end::halted : walk_detail::walk_blocks(walk);
  result.first_cut = walk.first_cut;
  result.length = input_offset(in);
  result.byte_pos = result.length + walk.fields_past_end;
  view.finished(result);
  return result;
}

}  // namespace pixlore

#endif  // PIXLORE_BLOCK_WALK_H
