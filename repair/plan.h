// What a repair does to a file, block by block: the plan its check draws up
// and its copy carries out. Every block the plan does not name is copied
// byte for byte.
#ifndef PIXLORE_REPAIR_PLAN_H
#define PIXLORE_REPAIR_PLAN_H

#include <array>
#include <cstdint>
#include <vector>

#include "lib/check/findings.h"

namespace pixlore {

// What becomes of an image's data.
enum class image_data_plan : std::uint8_t {
  copied,     // byte for byte: only the descriptor and colour table change
  trimmed,    // ended at the last pixel, with an end code
  rewritten,  // written anew from the pixels browsers draw
};

struct image_plan {
  std::uint64_t pixels = 0;  // width × height
  image_data_plan data = image_data_plan::copied;
  // Rewritten: the index the pixels browsers never reach take, which the
  // graphic control in force makes transparent; and whether each row of
  // this interlaced first frame shows over the rows below it until a
  // later pass fills them, as browsers show it.
  std::int16_t unreached_index = -1;
  bool fills_rows_below = false;
  // A graphic control extension goes before it: for unreached_index, or
  // for the disposal the next image needs (-1: none).
  bool control_added = false;
  std::int16_t added_disposal = -1;
  // The colour table the copy gives it, 0 for the one in force: a local
  // table of this many entries, the colours of the table in force and
  // black after them (browsers draw the indexes past a table black).
  std::int16_t table_entries = 0;
};

// A graphic control extension written anew as 4 bytes in one sub-block,
// from the fields it holds: made transparent for its image, or given the
// disposal that lets the next image show as browsers showed it.
struct control_plan {
  std::int16_t transparent_index = -1;  // -1: as it is
  std::int16_t disposal = -1;
};

enum class block_plan : std::uint8_t {
  header,   // the version or the screen's size set anew
  control,  // a graphic control extension
  image,
  dropped,  // its bytes left out
};

// One block the copy does not take as it is. The block begins at `offset`;
// its end is found by reading it, but for the header and dropped bytes.
struct planned_block {
  std::int64_t offset = 0;
  std::int64_t end = 0;  // header and dropped: where its bytes end
  block_plan kind = block_plan::dropped;
  image_plan image;
  control_plan control;
  // The header: the version and the screen's size to write (0: as it is).
  char version[3] = {};
  std::uint16_t screen_width = 0;
  std::uint16_t screen_height = 0;
};

// One line of --fix: a finding the copy answers, or an error it keeps.
struct repair_change {
  finding_id id = finding_id::truncated;
  std::int64_t offset = 0;  // in the file mended
  bool fixed = false;
  char what[256] = {};
};

struct repair_plan {
  std::vector<planned_block> blocks;  // sorted by offset, none inside another
  bool trailer_added = false;
  // The global colour table, for the local tables made from it.
  std::array<std::uint8_t, 3 * 256> global_colors{};
  std::int16_t global_entries = 0;
  std::vector<repair_change> changes;  // sorted by offset
};

}  // namespace pixlore

#endif  // PIXLORE_REPAIR_PLAN_H
