// The pieces of the walk over a GIF file, one per part of the format. They
// are templates over the view, so that a walk for a view of a known final
// type calls it directly and its handlers are inlined into the walk: the
// program's views are walked so, any other view through walk_view's
// virtual calls (walk_gif).
#ifndef PIXLORE_WALK_PIECES_H
#define PIXLORE_WALK_PIECES_H

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "scanner.h"

namespace pixlore {

template <class View>
struct walk_state {
  input_stream& in;
  View& view;
  walk_rules rules;
  std::int64_t byte_pos = 0;
  walk_end first_cut = walk_end::between_blocks;
};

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

inline constexpr std::int16_t image_separator = ',';
inline constexpr std::int16_t extension_introducer = '!';
inline constexpr std::int16_t trailer = ';';
// The bytes that end a run of stray data.
inline constexpr char introducers[] = {image_separator, extension_introducer, trailer, '\0'};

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
  walk.byte_pos += static_cast<std::int64_t>(passed);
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
        walk.byte_pos += at + 1 - in.next;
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
    walk.byte_pos += at - in.next;
    in.next = at;

    // A sub-block that the buffer's end cuts, or the end of the input.
    const std::int64_t offset = input_offset(in);
    const std::int16_t length = read_byte(in);
    if (length == end_of_input) {
      summary.end = input_failed(in) ? sub_blocks_end::read_failed : sub_blocks_end::at_length;
      return summary;
    }
    walk.byte_pos += 1;
    if (length == 0) return summary;
    summary.sub_blocks += 1;
    if (calls.lengths) walk.view.sub_block(offset, static_cast<std::uint8_t>(length));
    const auto wanted = static_cast<std::uint64_t>(length);
    const std::uint64_t obtained =
        calls.data ? walk_detail::pass_data(walk, wanted) : skip_bytes(in, wanted, walk.byte_pos);
    summary.data_bytes += static_cast<std::int64_t>(obtained);
    if (obtained != wanted) {
      summary.end = input_failed(in) ? sub_blocks_end::read_failed : sub_blocks_end::inside_data;
      return summary;
    }
  }
}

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
      walk.byte_pos += 3;
      if (input_failed(in)) return walk_end::read_failed;
      walk.view.color(index, red, green, blue);
    }
  } else {
    const std::uint64_t obtained = skip_bytes(in, table_bytes, walk.byte_pos);
    if (input_failed(in)) return walk_end::read_failed;
    // Entries past the end of the file are counted all the same.
    walk.byte_pos += static_cast<std::int64_t>(table_bytes - obtained);
  }
  walk.view.color_table_end(table);
  const walk_end cut = table.global ? walk_end::in_global_table : walk_end::in_local_table;
  return ended_inside(walk, cut) ? cut : walk_end::between_blocks;
}

namespace walk_detail {

inline constexpr char signature[] = "GIF";
inline constexpr int signature_length = 3;
inline constexpr int version_length = 6;

// Reads the fields of `screen` group by group; false when a read failed,
// with screen.fields_read telling the groups read whole before it.
inline bool read_screen_fields(input_stream& in, std::int64_t& byte_pos,
                               screen_descriptor& screen) {
  screen.width = read_word(in, byte_pos);
  screen.height = read_word(in, byte_pos);
  if (input_failed(in)) return false;
  screen.fields_read = 2;
  screen.flags = read_field_byte(in, byte_pos);
  if (input_failed(in)) return false;
  screen.fields_read = 3;
  screen.background = read_field_byte(in, byte_pos);
  if (input_failed(in)) return false;
  screen.fields_read = 4;
  screen.aspect = read_field_byte(in, byte_pos);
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
  walk.byte_pos += walk_detail::version_length;
  if (input_failed(in)) return walk_end::read_failed;
  if (walk.rules == walk_rules::viewer) {
    for (int i = 1; i < walk_detail::signature_length; ++i) {
      if (screen.version[i] != walk_detail::signature[i]) return walk_end::not_gif;
    }
  }
  if (!walk_detail::ended_inside_version(walk)) {
    screen.fields_read = 1;
    const std::int64_t fields_start = input_offset(in);
    if (!walk_detail::read_screen_fields(in, walk.byte_pos, screen)) {
      walk.view.screen(screen);
      return walk_end::read_failed;
    }
    if (walk.rules == walk_rules::viewer && in.exhausted) {
      screen.fields_read = walk_detail::groups_obtained(input_offset(in) - fields_start);
    }
  }
  walk.view.screen(screen);
  if (ended_inside(walk, walk_end::in_header)) return walk_end::in_header;
  if (!has_color_table(screen.flags)) return walk_end::between_blocks;

  return walk_color_table(walk, {input_offset(in), table_entries(screen.flags), true});
}

// From the label to the terminator; the introducer at `offset` is counted.
template <class View>
walk_end walk_extension(walk_state<View>& walk, std::int64_t offset) {
  const std::int16_t label = read_field_byte(walk.in, walk.byte_pos);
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

namespace walk_detail {

inline constexpr std::int64_t descriptor_size = 9;  // after the separator

inline std::int32_t word_at(const std::uint8_t* bytes) { return bytes[0] | bytes[1] << 8; }

// Reads the descriptor's fields group by group; false when a read failed,
// with image.fields_read telling the groups read whole before it.
inline bool read_descriptor_fields(input_stream& in, std::int64_t& byte_pos,
                                   image_descriptor& image) {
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
    byte_pos += descriptor_size;
    return true;
  }
  image.left = read_word(in, byte_pos);
  image.top = read_word(in, byte_pos);
  if (input_failed(in)) return false;
  image.fields_read = 1;
  image.width = read_word(in, byte_pos);
  image.height = read_word(in, byte_pos);
  if (input_failed(in)) return false;
  image.fields_read = 2;
  image.flags = read_field_byte(in, byte_pos);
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
  if (!walk_detail::read_descriptor_fields(in, walk.byte_pos, image)) {
    walk.view.image_descriptor_read(image);
    return walk_end::read_failed;
  }
  if (walk.rules == walk_rules::viewer && in.exhausted) {
    // Only the groups obtained whole count.
    const std::int64_t obtained = input_offset(in) - fields_start;
    image.fields_read = obtained >= 8 ? 2 : obtained >= 4 ? 1 : 0;
  }
  walk.view.image_descriptor_read(image);
  if (ended_inside(walk, walk_end::in_descriptor)) return walk_end::in_descriptor;

  if (has_color_table(image.flags)) {
    const std::int16_t entries = table_entries(image.flags);
    const walk_end table_end = walk_color_table(walk, {input_offset(in), entries, false});
    if (table_end != walk_end::between_blocks) return table_end;
  }

  const std::int64_t code_size_offset = input_offset(in);
  const std::int16_t code_size = read_field_byte(in, walk.byte_pos);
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

namespace walk_detail {

// Under the viewer rules the bytes after the trailer are never parsed.
template <class View>
walk_end pass_trailing_data(walk_state<View>& walk) {
  const std::int64_t offset = input_offset(walk.in);
  const std::uint64_t count =
      skip_bytes(walk.in, std::numeric_limits<std::uint64_t>::max(), walk.byte_pos);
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
    walk.byte_pos += 1;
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
        const std::uint64_t rest = skip_to_any_of(in, introducers, walk.byte_pos);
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
  if (result.end == walk_end::between_blocks) result.end = walk_detail::walk_blocks(walk);
  result.first_cut = walk.first_cut;
  result.length = input_offset(in);
  result.byte_pos = walk.byte_pos;
  view.finished(result);
  return result;
}

}  // namespace pixlore

#endif  // PIXLORE_WALK_PIECES_H
