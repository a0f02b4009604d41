/*
 * Gathers what a GIF extension's sub-blocks hold as they stream in, then decodes it into facts and
 * findings. `start_contents` resets the state, `contents_sub_block` announces a sub-block's length
 * before `contents_data` delivers its bytes in pieces of any size, and `decode_contents` comes
 * last, once the block has ended or been cut short. Just the first two sub-blocks are kept,
 * besides comment text, which goes into a buffer the caller owns. Declared lengths and bytes
 * received are held apart, so a cut block is blamed only for what was seen.
 */
#include "lib/check/extension_contents.h"

#include <algorithm>
#include <cstring>

#include "lib/check/finding_words.h"

namespace pixlore {

namespace {

constexpr std::uint8_t control_length = 4;
constexpr std::uint8_t application_length = 11;
constexpr std::uint8_t plain_text_length = 12;
constexpr std::uint8_t loop_length = 3;
constexpr std::size_t identifier_length = 8;
constexpr std::size_t auth_code_length = 3;

constexpr std::uint8_t control_reserved = 0xE0;
constexpr std::uint8_t transparency_flag = 0x01;
constexpr std::uint8_t user_input_flag = 0x02;

// Appends up to the room left and drops the rest. `taken` cannot pass `n`, so the subtraction does
// not wrap.
template <std::size_t n>
void take(std::array<std::uint8_t, n>& into, std::size_t& taken, const std::uint8_t* bytes,
          std::size_t size) {
  const std::size_t step = std::min(n - taken, size);
  std::memcpy(into.data() + taken, bytes, step);
  taken += step;
}

// An extension makes at most as many findings as `items` holds (a graphic
// control extension the most); the bound keeps a later one from writing
// past it.
void note(contents_findings& found, const finding& f) {
  if (found.count < found.items.size()) found.items[found.count++] = f;
}

// Whether the size is wrong: in a block cut short, only when the bytes seen prove it.
bool wrong_control_size(const extension_contents& c, const sub_blocks_summary& data) {
  if (data.end == sub_blocks_end::terminator) {
    return data.sub_blocks != 1 || c.first_length != control_length;
  }
  return data.sub_blocks > 1 || (data.sub_blocks == 1 && c.first_length != control_length);
}

// Whether the first sub-block is not `length` bytes: in a block cut short
// before its first length byte, nothing proves it.
bool wrong_first_length(const extension_contents& c, const sub_blocks_summary& data,
                        std::uint8_t length) {
  return (data.sub_blocks > 0 || data.end == sub_blocks_end::terminator) &&
         c.first_length != length;
}

// Whether the loop sub-block is not 3 bytes starting with 1, as far as the
// bytes seen prove it.
bool wrong_loop_sub_block(const extension_contents& c, const sub_blocks_summary& data) {
  // A missing loop sub-block is proven by the terminator alone. Once its length is known to be 3,
  // its first byte counts only if it arrived.
  if (data.sub_blocks < 2) return data.end == sub_blocks_end::terminator;
  return c.second_length != loop_length || (c.second_taken > 0 && c.second_bytes[0] != 1);
}

// A wrong size does not stop the decoding: a first sub-block of 6 bytes is noted, and its first
// four are still read.
void decode_graphic_control(extension_contents& c, const sub_blocks_summary& data, bool gif87a,
                            bool before_first_image, contents_findings& found) {
  const std::int64_t offset = c.facts.offset;
  if (wrong_control_size(c, data)) note(found, gce_size_finding(offset, data, before_first_image));
  // Too short to hold its fields: nothing of it is in force.
  if (c.first_taken < control_length) return;
  graphic_control& control = c.facts.control;
  const std::uint8_t packed = c.first_bytes[0];
  control.present = true;
  control.offset = offset;
  // A packed byte of 0x09 gives disposal 2, no user input and a transparent index.
  control.disposal = static_cast<std::uint8_t>((packed >> 2) & 0x07);
  control.user_input = (packed & user_input_flag) != 0;
  // Low byte first: 0x2C, 0x01 makes 300 hundredths of a second.
  control.delay_cs = static_cast<std::uint16_t>(c.first_bytes[1] | c.first_bytes[2] << 8);
  // -1 stands for none, as 0 is a valid color index.
  control.transparent_index = (packed & transparency_flag) != 0 ? c.first_bytes[3] : -1;
  if (control.disposal >= 4) note(found, disposal_reserved_finding(offset, control.disposal));
  const int reserved = packed & control_reserved;
  if (reserved != 0 && !gif87a) note(found, gce_reserved_bits_finding(offset, reserved));
}

void decode_application(extension_contents& c, const sub_blocks_summary& data,
                        contents_findings& found) {
  extension_facts& facts = c.facts;
  if (wrong_first_length(c, data, application_length))
    note(found, app_size_finding(facts.offset, c.first_length));
  // The bytes received are split 8 and 3: 9 bytes give a full identifier and one byte of code, 5
  // give a partial identifier and no code.
  const std::size_t id_length = std::min(c.first_taken, identifier_length);
  std::memcpy(facts.identifier.data(), c.first_bytes.data(), id_length);
  facts.identifier_length = static_cast<std::uint8_t>(id_length);
  const std::size_t auth_length = std::min(c.first_taken - id_length, auth_code_length);
  std::memcpy(facts.auth_code.data(), c.first_bytes.data() + id_length, auth_length);
  facts.auth_code_length = static_cast<std::uint8_t>(auth_length);
  if (c.first_length != application_length) return;
  facts.loop_block = std::memcmp(c.first_bytes.data(), "NETSCAPE2.0", 11) == 0 ||
                     std::memcmp(c.first_bytes.data(), "ANIMEXTS1.0", 11) == 0;
  if (!facts.loop_block) return;
  if (c.second_length == loop_length && c.second_taken == loop_length && c.second_bytes[0] == 1) {
    // Bytes 1, 5, 0 give a count of 5. A sub-block cut short but right so far gives neither a
    // count nor a finding.
    facts.loop_count = c.second_bytes[1] | c.second_bytes[2] << 8;
  } else if (wrong_loop_sub_block(c, data)) {
    note(found, loop_sub_block_finding(facts.offset));
  }
}

}  // namespace

// `text` is borrowed, and must outlive both `contents` and the facts, which point into it.
void start_contents(extension_contents& contents, std::int64_t offset, std::int16_t label,
                    comment_buffer& text) {
  contents = extension_contents{};
  contents.facts.offset = offset;
  contents.facts.label = label;
  contents.comment = &text;
  contents.facts.text = text.data();
}

void contents_sub_block(extension_contents& contents, std::uint8_t length) {
  ++contents.sub_block_index;
  if (contents.sub_block_index == 1) contents.first_length = length;
  if (contents.sub_block_index == 2) contents.second_length = length;
}

void contents_data(extension_contents& contents, const std::uint8_t* bytes, std::size_t size) {
  if (contents.sub_block_index == 1) take(contents.first_bytes, contents.first_taken, bytes, size);
  if (contents.sub_block_index == 2)
    take(contents.second_bytes, contents.second_taken, bytes, size);
  extension_facts& facts = contents.facts;
  if (facts.label != comment_label) return;
  // Comment text is joined across all sub-blocks. `text_length` marks its end, as no NUL is added;
  // it is 16 bits wide, so the limit must fit that.
  const std::size_t step = std::min(comment_text_limit - facts.text_length, size);
  std::memcpy(contents.comment->data() + facts.text_length, bytes, step);
  facts.text_length = static_cast<std::uint16_t>(facts.text_length + step);
  if (step < size) facts.text_truncated = true;
}

// Comments and unknown labels get their counts filled in and no findings.
contents_findings decode_contents(extension_contents& contents, const sub_blocks_summary& data,
                                  bool gif87a, bool before_first_image) {
  contents.facts.data_bytes = data.data_bytes;
  contents.facts.sub_blocks = data.sub_blocks;
  contents_findings found;
  switch (contents.facts.label) {
    case graphic_control_label:
      decode_graphic_control(contents, data, gif87a, before_first_image, found);
      break;
    case application_label: decode_application(contents, data, found); break;
    case plain_text_label:
      if (wrong_first_length(contents, data, plain_text_length))
        note(found, plain_text_size_finding(contents.facts.offset, contents.first_length));
      break;
    default: break;
  }
  return found;
}

}  // namespace pixlore
