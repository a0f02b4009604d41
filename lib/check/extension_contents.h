// What an extension's sub-blocks hold: gathered as they are read, decoded
// when the extension ends, with the findings its own bytes make.
#ifndef PIXLORE_EXTENSION_CONTENTS_H
#define PIXLORE_EXTENSION_CONTENTS_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "lib/check/facts.h"
#include "lib/check/findings.h"
#include "lib/walk/scanner.h"

namespace pixlore {

// Only the first two sub-blocks' first bytes (and a comment's first bytes)
// matter, whatever the extension's size.
// Where a comment's first bytes are gathered; facts.text points into it.
using comment_buffer = std::array<char, comment_text_limit>;

struct extension_contents {
  extension_facts facts;
  comment_buffer* comment = nullptr;
  std::int64_t sub_block_index = 0;  // of the sub-block being read, 1 for the first
  std::uint8_t first_length = 0;
  std::uint8_t second_length = 0;
  std::array<std::uint8_t, 12> first_bytes{};  // a plain text header is the longest
  std::array<std::uint8_t, 3> second_bytes{};  // a loop sub-block
  std::size_t first_taken = 0;
  std::size_t second_taken = 0;
};

// The findings one extension's bytes make: at most three.
struct contents_findings {
  std::array<finding, 3> items;
  std::size_t count = 0;
};

void start_contents(extension_contents& contents, std::int64_t offset, std::int16_t label,
                    comment_buffer& text);
void contents_sub_block(extension_contents& contents, std::uint8_t length);
void contents_data(extension_contents& contents, const std::uint8_t* bytes, std::size_t size);

// Fills contents.facts from what was gathered. `gif87a`: the reserved bits
// of a graphic control extension are not told under GIF87a's rules, where
// the whole block is out of place. `before_first_image`: a graphic control
// extension of the wrong size there makes viewers refuse the whole file.
contents_findings decode_contents(extension_contents& contents, const sub_blocks_summary& data,
                                  bool gif87a, bool before_first_image);

}  // namespace pixlore

#endif  // PIXLORE_EXTENSION_CONTENTS_H
