#include <algorithm>
#include <limits>

#include "walk_pieces.h"

namespace pixlore {

namespace {

constexpr std::int16_t image_separator = ',';
constexpr std::int16_t extension_introducer = '!';
constexpr std::int16_t trailer = ';';
// The bytes that end a run of stray data.
constexpr char introducers[] = {image_separator, extension_introducer, trailer, '\0'};

// Hands the next `count` bytes to the view as spans of the input's buffer;
// returns the number obtained.
std::uint64_t pass_data(walk_state& walk, std::uint64_t count) {
  input_stream& in = walk.in;
  std::uint64_t passed = 0;
  while (passed < count) {
    if (in.next == in.end && !refill(in)) break;
    const auto available = static_cast<std::uint64_t>(in.end - in.next);
    const auto step = static_cast<std::size_t>(std::min(count - passed, available));
    walk.view.data(in.next, step, input_offset(in));
    in.next += step;
    passed += step;
  }
  return passed;
}

// Under the viewer rules the bytes after the trailer are never parsed.
walk_end pass_trailing_data(walk_state& walk) {
  const std::int64_t offset = input_offset(walk.in);
  const std::uint64_t count = skip_bytes(walk.in, std::numeric_limits<std::uint64_t>::max());
  if (input_failed(walk.in)) return walk_end::read_failed;
  if (count != 0) walk.view.trailing_data(offset, static_cast<std::int64_t>(count));
  return walk_end::after_trailer;
}

// Every block after the screen header, to the end of the input.
walk_end walk_blocks(walk_state& walk) {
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
        const std::uint64_t rest = skip_to_any_of(in, introducers);
        walk.view.stray(offset, 1 + static_cast<std::int64_t>(rest));
        break;
      }
    }
    if (end != walk_end::between_blocks) return end;
    if (walk.view.halted) return walk_end::halted;
  }
  return input_failed(in) ? walk_end::read_failed : walk_end::between_blocks;
}

}  // namespace

sub_blocks_summary walk_sub_blocks(walk_state& walk) {
  input_stream& in = walk.in;
  sub_blocks_summary summary;
  for (;;) {
    // Sub-blocks whose length byte and data are all in the buffer are taken
    // with plain loads, their positions from the pointer.
    const std::uint8_t* at = in.next;
    while (at != in.end) {
      const std::uint8_t length = *at;
      if (length == 0) {
        in.next = at + 1;
        return summary;
      }
      if (length >= in.end - at) break;
      summary.data_bytes += length;
      summary.sub_blocks += 1;
      const std::int64_t offset = in.start_offset + (at - in.start);
      walk.view.sub_block(offset, length);
      if (walk.view.wants_data) walk.view.data(at + 1, length, offset + 1);
      at += 1 + length;
    }
    in.next = at;

    // A sub-block that the buffer's end cuts, or the end of the input.
    const std::int64_t offset = input_offset(in);
    const std::int16_t length = read_byte(in);
    if (length == end_of_input) {
      summary.end = input_failed(in) ? sub_blocks_end::read_failed : sub_blocks_end::at_length;
      return summary;
    }
    if (length == 0) return summary;
    summary.sub_blocks += 1;
    walk.view.sub_block(offset, static_cast<std::uint8_t>(length));
    const auto wanted = static_cast<std::uint64_t>(length);
    const std::uint64_t obtained =
        walk.view.wants_data ? pass_data(walk, wanted) : skip_bytes(in, wanted);
    summary.data_bytes += static_cast<std::int64_t>(obtained);
    if (obtained != wanted) {
      summary.end = input_failed(in) ? sub_blocks_end::read_failed : sub_blocks_end::inside_data;
      return summary;
    }
  }
}

walk_result walk_gif(input_stream& in, walk_view& view, walk_rules rules) {
  walk_state walk{in, view, rules};
  walk_result result;
  result.end = walk_screen_header(walk);
  if (result.end == walk_end::between_blocks) result.end = walk_blocks(walk);
  result.first_cut = walk.first_cut;
  result.length = input_offset(in);
  result.byte_pos = result.length + walk.fields_past_end;
  view.finished(result);
  return result;
}

}  // namespace pixlore
