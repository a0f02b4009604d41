// What the pieces of the walk over a GIF file share: the walk's state and
// the data sub-blocks. The pieces, one header per part of the format, are
// templates over the view, so that a walk for a view of a known final type
// calls it directly and its handlers are inlined into the walk: the
// program's views are walked so, any other view through walk_view's
// virtual calls (walk_gif).
#ifndef PIXLORE_WALK_PIECES_H
#define PIXLORE_WALK_PIECES_H

#include <algorithm>
#include <cstdint>

#include "lib/walk/scanner.h"

namespace pixlore {

template <class View>
struct walk_state {
  input_stream& in;
  View& view;
  walk_rules rules;
  // The bytes of fixed fields that lie past the end of the file, which the
  // classic report counts all the same (walk_result::byte_pos).
  std::int64_t fields_past_end = 0;
  walk_end first_cut = walk_end::between_blocks;
};

// A fixed field of `size` bytes, whose reading began at offset `start`, has
// been read: what of it lies past the end of the file is counted. Only an
// input that has met its end can have left any of it unread.
template <class View>
void count_fixed_field(walk_state<View>& walk, std::int64_t start, std::int64_t size) {
  if (walk.in.exhausted) walk.fields_past_end += size - (input_offset(walk.in) - start);
}

// Each piece returns between_blocks when the walk goes on, or how it ends.

// Notes that the input ended inside the fixed fields just read, if it did;
// true when the walk stops there (the viewer rules).
template <class View>
bool ended_inside(walk_state<View>& walk, walk_end where) {
  if (!walk.in.exhausted || input_failed(walk.in)) return false;
  if (walk.first_cut == walk_end::between_blocks) walk.first_cut = where;
  return walk.rules == walk_rules::viewer;
}

// What walk_sub_blocks tells the view of each sub-block.
struct sub_block_calls {
  bool lengths;  // sub_block()
  bool data;     // data()
};

namespace walk_detail {

// Hands the next `count` bytes to the view as spans of the input's buffer;
// returns the number obtained.
template <class View>
std::uint64_t pass_data(walk_state<View>& walk, std::uint64_t count) {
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

}  // namespace walk_detail

// Data sub-blocks up to and including the terminator.
template <class View>
sub_blocks_summary walk_sub_blocks(walk_state<View>& walk, sub_block_calls calls) {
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
      if (calls.lengths || calls.data) {
        const std::int64_t offset = in.start_offset + (at - in.start);
        if (calls.lengths) walk.view.sub_block(offset, length);
        if (calls.data) walk.view.data(at + 1, length, offset + 1);
      }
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
    if (calls.lengths) walk.view.sub_block(offset, static_cast<std::uint8_t>(length));
    const auto wanted = static_cast<std::uint64_t>(length);
    const std::uint64_t obtained =
        calls.data ? walk_detail::pass_data(walk, wanted) : skip_bytes(in, wanted);
    summary.data_bytes += static_cast<std::int64_t>(obtained);
    if (obtained != wanted) {
      summary.end = input_failed(in) ? sub_blocks_end::read_failed : sub_blocks_end::inside_data;
      return summary;
    }
  }
}

}  // namespace pixlore

#endif  // PIXLORE_WALK_PIECES_H
