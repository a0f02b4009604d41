// The second reading of a file to mend: the copy, made as the plan says, a
// piece at a time as its reader asks for it. The bytes between the blocks
// the plan names are copied as they are.
#ifndef PIXLORE_REPAIR_COPY_MAKER_H
#define PIXLORE_REPAIR_COPY_MAKER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lib/io/counted_input.h"
#include "repair/plan.h"

namespace pixlore {

struct copy_maker {
  input_stream& source;  // the file, read again from its start
  const repair_plan& plan;
  std::size_t next_block = 0;
  bool trailer_written = false;
  // An image whose data are copied as they are: the sub-blocks left.
  bool copying_sub_blocks = false;
  std::uint32_t sub_block_left = 0;
  std::vector<std::uint8_t> piece{};  // the piece made last
};

// Replaces maker.piece with the next piece of the copy (which may be
// empty); false at the end of the copy, or when reading the file failed
// (input_failed tells).
bool make_piece(copy_maker& maker);

}  // namespace pixlore

#endif  // PIXLORE_REPAIR_COPY_MAKER_H
