// The walk over an image block.
#ifndef PIXLORE_IMAGE_BLOCK_H
#define PIXLORE_IMAGE_BLOCK_H

#include <cstdint>

#include "lib/walk/color_table.h"
#include "lib/walk/walk_pieces.h"

namespace pixlore {

namespace walk_detail {

inline constexpr std::int64_t descriptor_size = 9;  // after the separator

inline std::int32_t word_at(const std::uint8_t* bytes) { return bytes[0] | bytes[1] << 8; }

// Reads the descriptor's fields group by group; false when a read failed,
// with image.fields_read telling the groups read whole before it.
inline bool read_descriptor_fields(input_stream& in, image_descriptor& image) {
  if (in.end - in.next >= descriptor_size) {
    // All in the buffer: plain loads.
    const std::uint8_t* fields = in.next;
    image.left = word_at(fields);
    image.top = word_at(fields + 2);
    image.width = word_at(fields + 4);
    image.height = word_at(fields + 6);
    image.flags = fields[8];
    image.fields_read = 3;
    in.next += descriptor_size;
    return true;
  }
  image.left = read_word(in);
  image.top = read_word(in);
  if (input_failed(in)) return false;
  image.fields_read = 1;
  image.width = read_word(in);
  image.height = read_word(in);
  if (input_failed(in)) return false;
  image.fields_read = 2;
  image.flags = read_byte(in);
  if (input_failed(in)) return false;
  image.fields_read = 3;
  return true;
}

}  // namespace walk_detail

// From the descriptor to the terminator; the separator is counted.
template <class View>
walk_end walk_image(walk_state<View>& walk, std::int64_t offset, std::int64_t number) {
  input_stream& in = walk.in;
  walk.view.image_start(offset, number);
  image_descriptor image{offset, number};
  const std::int64_t fields_start = input_offset(in);
  if (!walk_detail::read_descriptor_fields(in, image)) {
    walk.view.image_descriptor_read(image);
    return walk_end::read_failed;
  }
  count_fixed_field(walk, fields_start, walk_detail::descriptor_size);
  if (walk.rules == walk_rules::viewer && in.exhausted) {
    // Only the groups obtained whole count.
    const std::int64_t obtained = input_offset(in) - fields_start;
    image.fields_read = obtained >= 8 ? 2 : obtained >= 4 ? 1 : 0;
  }
  walk.view.image_descriptor_read(image);
  // A view that will read no more of the file stops it here, before the
  // image's data.
  if (walk.view.halted) return walk_end::halted;
  if (ended_inside(walk, walk_end::in_descriptor)) return walk_end::in_descriptor;

  if (has_color_table(image.flags)) {
    const std::int16_t entries = table_entries(image.flags);
    const walk_end table_end = walk_color_table(walk, {input_offset(in), entries, false});
    if (table_end != walk_end::between_blocks) return table_end;
  }

  const std::int64_t code_size_offset = input_offset(in);
  const std::int16_t code_size = read_byte(in);
  count_fixed_field(walk, code_size_offset, 1);
  if (input_failed(in)) return walk_end::read_failed;
  // The classic rules read on past a missing code size, as past a label.
  if (ended_inside(walk, walk_end::at_code_size)) return walk_end::at_code_size;
  walk.view.code_size(code_size_offset, code_size);

  const sub_blocks_summary data =
      walk_sub_blocks(walk, {walk.view.wants_image_sub_blocks, walk.view.wants_image_data});
  walk.view.image_end(data);
  switch (data.end) {
    case sub_blocks_end::terminator: return walk_end::between_blocks;
    case sub_blocks_end::at_length: return walk_end::at_image_length;
    case sub_blocks_end::inside_data: return walk_end::in_image_data;
    case sub_blocks_end::read_failed: break;
  }
  return walk_end::read_failed;
}

}  // namespace pixlore

#endif  // PIXLORE_IMAGE_BLOCK_H
