#include "repair/copy_maker.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "lib/walk/scanner.h"
#include "repair/image_data.h"

namespace pixlore {

namespace {

// Bytes copied as they are go in pieces of this size at most.
constexpr std::size_t copy_piece = std::size_t{1} << 16;

constexpr std::uint8_t extension_introducer = '!';
constexpr std::uint8_t transparency_flag = 0x01;
constexpr std::uint8_t disposal_bits = 0x1C;
constexpr std::size_t control_size = 4;

// Appends up to `count` bytes of the source; returns how many there were.
std::size_t copy_bytes(input_stream& in, std::vector<std::uint8_t>& out, std::size_t count) {
  std::size_t copied = 0;
  while (copied < count) {
    if (in.next == in.end && !refill(in)) break;
    const auto step = std::min(count - copied, static_cast<std::size_t>(in.end - in.next));
    out.insert(out.end(), in.next, in.next + step);
    in.next += step;
    copied += step;
  }
  return copied;
}

// The sub-blocks of an image or extension up to the terminator (or the end
// of the file), held whole.
held_data read_sub_blocks(input_stream& in) {
  held_data data;
  for (;;) {
    const std::int16_t length = read_byte(in);
    if (length <= 0) return data;
    const std::size_t got = copy_bytes(in, data.bytes, static_cast<std::size_t>(length));
    // A sub-block the end of the file cuts keeps what it holds; one that
    // holds nothing is no sub-block (its 0 would end the data).
    if (got != 0) data.lengths.push_back(static_cast<std::uint8_t>(got));
    if (got != static_cast<std::size_t>(length)) return data;
  }
}

// ---- the header ----

void make_header(copy_maker& maker, const planned_block& b) {
  std::vector<std::uint8_t>& out = maker.piece;
  copy_bytes(maker.source, out, static_cast<std::size_t>(b.end - b.offset));
  if (out.size() < static_cast<std::size_t>(b.end)) return;
  if (b.version[0] != '\0') std::memcpy(out.data() + 3, b.version, 3);
  if (b.screen_width != 0) {
    out[6] = static_cast<std::uint8_t>(b.screen_width & 0xFF);
    out[7] = static_cast<std::uint8_t>(b.screen_width >> 8);
    out[8] = static_cast<std::uint8_t>(b.screen_height & 0xFF);
    out[9] = static_cast<std::uint8_t>(b.screen_height >> 8);
  }
}

// ---- graphic control extensions ----

// The fields made transparent with `index`, unless it is -1.
void made_transparent(std::uint8_t (&fields)[control_size], std::int16_t index) {
  if (index < 0) return;
  fields[0] |= transparency_flag;
  fields[3] = static_cast<std::uint8_t>(index);
}

// The fields given the disposal `field`, unless it is -1.
void given_disposal(std::uint8_t (&fields)[control_size], std::int16_t field) {
  if (field < 0) return;
  fields[0] = static_cast<std::uint8_t>((fields[0] & ~disposal_bits) | field << 2);
}

// A graphic control extension of one 4-byte sub-block.
void append_control(std::vector<std::uint8_t>& out, const std::uint8_t (&fields)[control_size]) {
  out.insert(out.end(), {extension_introducer, graphic_control_label, control_size});
  out.insert(out.end(), fields, fields + control_size);
  out.push_back(0);
}

// Its fields from those its first sub-block holds whole (none past them),
// made transparent with `transparent_index` when that is not -1.
void make_control(copy_maker& maker, const planned_block& b) {
  skip_bytes(maker.source, 2);  // the introducer and the label
  const held_data data = read_sub_blocks(maker.source);
  std::uint8_t fields[control_size] = {};
  const std::size_t first = data.lengths.empty() ? 0 : data.lengths[0];
  std::copy_n(data.bytes.begin(), std::min(first, control_size), fields);
  if (first < 3) fields[1] = 0;  // a delay needs both its bytes
  if (first < control_size) fields[0] &= static_cast<std::uint8_t>(~transparency_flag);
  made_transparent(fields, b.control.transparent_index);
  given_disposal(fields, b.control.disposal);
  append_control(maker.piece, fields);
}

// ---- images ----

// An image's descriptor and colour table as the file holds them.
struct image_head {
  std::uint8_t descriptor[10] = {};  // the separator and the fields
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool interlaced = false;
  std::vector<std::uint8_t> colors;  // of the local table, black where the file ends
  std::int16_t local_entries = 0;
  std::int16_t code_size = -1;  // -1: the file ends before it
};

image_head read_image_head(input_stream& in) {
  image_head head;
  for (std::uint8_t& byte : head.descriptor) byte = static_cast<std::uint8_t>(read_byte(in));
  head.width = static_cast<std::uint32_t>(head.descriptor[5] | head.descriptor[6] << 8);
  head.height = static_cast<std::uint32_t>(head.descriptor[7] | head.descriptor[8] << 8);
  const std::uint8_t flags = head.descriptor[9];
  head.interlaced = (flags & interlace_flag) != 0;
  if (has_color_table(flags)) {
    head.local_entries = table_entries(flags);
    const auto size = static_cast<std::size_t>(3 * head.local_entries);
    copy_bytes(in, head.colors, size);
    head.colors.resize(size, 0);
  }
  head.code_size = read_byte(in);
  return head;
}

// The descriptor and the table the copy gives the image: a local table of
// `entries` entries (0: the image's own as it is), the colours of the
// table in force and black after them.
void append_head(std::vector<std::uint8_t>& out, const image_head& head, std::int16_t entries,
                 const repair_plan& plan) {
  out.insert(out.end(), head.descriptor, head.descriptor + sizeof head.descriptor);
  if (entries == 0) {
    out.insert(out.end(), head.colors.begin(), head.colors.end());
    return;
  }
  const auto depth = static_cast<std::uint8_t>(std::bit_width(static_cast<unsigned>(entries)) - 2);
  out.back() = static_cast<std::uint8_t>(
      (head.descriptor[9] & ~(color_table_flag | table_depth_bits)) | color_table_flag | depth);
  std::vector<std::uint8_t> colors = head.colors;
  if (head.local_entries == 0) {
    colors.assign(plan.global_colors.begin(), plan.global_colors.begin() + 3 * plan.global_entries);
  }
  colors.resize(static_cast<std::size_t>(3 * entries), 0);
  out.insert(out.end(), colors.begin(), colors.end());
}

std::int16_t entries_in_force(const image_head& head, const repair_plan& plan) {
  return head.local_entries != 0 ? head.local_entries : plan.global_entries;
}

// The image written anew from the pixels browsers draw of it.
void append_rewritten(std::vector<std::uint8_t>& out, const image_head& head, const held_data& data,
                      const image_plan& plan_of_image, const repair_plan& plan) {
  const std::vector<std::uint8_t> drawn = drawn_pixels(data, head.code_size, plan_of_image.pixels);
  // An image drawn whole has no pixel left for the unreached index.
  const bool unreached_used = plan_of_image.unreached_index >= 0;
  const auto unreached =
      static_cast<std::uint8_t>(unreached_used ? plan_of_image.unreached_index : 0);
  const std::uint8_t highest = std::max(
      unreached, drawn.empty() ? std::uint8_t{0} : *std::max_element(drawn.begin(), drawn.end()));
  const auto needed = static_cast<std::int16_t>(
      std::bit_ceil(static_cast<unsigned>(std::max<std::uint8_t>(highest, 1)) + 1));
  std::int16_t entries = plan_of_image.table_entries;
  if (entries != 0 || needed > entries_in_force(head, plan)) entries = std::max(entries, needed);
  append_head(out, head, entries, plan);
  auto code_size =
      static_cast<std::uint8_t>(std::max(2, static_cast<int>(std::bit_width(unsigned{highest}))));
  if (valid_lzw_code_size(head.code_size))
    code_size = std::max(code_size, static_cast<std::uint8_t>(head.code_size));
  out.push_back(code_size);
  const shown_image shown{head.width, head.height, head.interlaced, plan_of_image.fills_rows_below,
                          unreached};
  const std::vector<std::uint8_t> written = shown_image_data(shown, drawn, code_size);
  append_sub_blocks(out, written.data(), written.size(), {}, 0);
}

// The image with its data ended at the last pixel.
void append_trimmed(std::vector<std::uint8_t>& out, const image_head& head, const held_data& data,
                    const image_plan& plan_of_image, const repair_plan& plan) {
  append_head(out, head, plan_of_image.table_entries, plan);
  out.push_back(static_cast<std::uint8_t>(head.code_size));
  ended_data ended;
  if (!end_at_last_pixel(data, static_cast<std::uint8_t>(head.code_size), plan_of_image.pixels,
                         ended)) {
    // Not what the check counted: the data stay as they are.
    append_sub_blocks(out, data.bytes.data(), data.bytes.size(), data.lengths, data.bytes.size());
    return;
  }
  std::vector<std::uint8_t> bytes(data.bytes.begin(),
                                  data.bytes.begin() + static_cast<std::ptrdiff_t>(ended.kept));
  bytes.insert(bytes.end(), ended.tail.begin(), ended.tail.end());
  append_sub_blocks(out, bytes.data(), bytes.size(), data.lengths, ended.kept);
}

void make_image(copy_maker& maker, const planned_block& b) {
  std::vector<std::uint8_t>& out = maker.piece;
  const image_plan& plan_of_image = b.image;
  if (plan_of_image.control_added) {
    std::uint8_t fields[control_size] = {};
    made_transparent(fields, plan_of_image.unreached_index);
    given_disposal(fields, plan_of_image.added_disposal);
    append_control(out, fields);
  }
  const image_head head = read_image_head(maker.source);
  if (plan_of_image.data == image_data_plan::copied) {
    append_head(out, head, plan_of_image.table_entries, maker.plan);
    if (head.code_size < 0) return;
    out.push_back(static_cast<std::uint8_t>(head.code_size));
    maker.copying_sub_blocks = true;
    maker.sub_block_left = 0;
    return;
  }
  const held_data data = read_sub_blocks(maker.source);
  if (plan_of_image.data == image_data_plan::rewritten)
    append_rewritten(out, head, data, plan_of_image, maker.plan);
  else
    append_trimmed(out, head, data, plan_of_image, maker.plan);
}

// The next sub-blocks of an image copied as it is, up to a piece's size.
void copy_sub_blocks(copy_maker& maker) {
  input_stream& in = maker.source;
  std::vector<std::uint8_t>& out = maker.piece;
  while (out.size() < copy_piece) {
    if (maker.sub_block_left == 0) {
      const std::int16_t length = read_byte(in);
      if (length >= 0) out.push_back(static_cast<std::uint8_t>(length));
      if (length <= 0) {
        maker.copying_sub_blocks = false;
        return;
      }
      maker.sub_block_left = static_cast<std::uint32_t>(length);
    }
    const std::size_t got = copy_bytes(in, out, maker.sub_block_left);
    if (got != maker.sub_block_left) {
      maker.copying_sub_blocks = false;
      return;
    }
    maker.sub_block_left = 0;
  }
}

void make_block(copy_maker& maker, const planned_block& b) {
  switch (b.kind) {
    case block_plan::header: make_header(maker, b); break;
    case block_plan::control: make_control(maker, b); break;
    case block_plan::image: make_image(maker, b); break;
    case block_plan::dropped:
      skip_bytes(maker.source, static_cast<std::uint64_t>(b.end - b.offset));
      break;
  }
}

}  // namespace

bool make_piece(copy_maker& maker) {
  maker.piece.clear();
  input_stream& in = maker.source;
  if (input_failed(in)) return false;
  if (maker.copying_sub_blocks) {
    copy_sub_blocks(maker);
    return true;
  }
  const std::vector<planned_block>& blocks = maker.plan.blocks;
  std::size_t wanted = copy_piece;
  if (maker.next_block < blocks.size()) {
    const planned_block& b = blocks[maker.next_block];
    const std::int64_t at = input_offset(in);
    if (at >= b.offset) {
      ++maker.next_block;
      make_block(maker, b);
      return true;
    }
    wanted = static_cast<std::size_t>(std::min<std::int64_t>(b.offset - at, copy_piece));
  }
  if (copy_bytes(in, maker.piece, wanted) != 0) return true;
  if (input_failed(in) || maker.next_block < blocks.size()) return false;
  if (!maker.plan.trailer_added || maker.trailer_written) return false;
  maker.piece.push_back(';');
  maker.trailer_written = true;
  return true;
}

}  // namespace pixlore
