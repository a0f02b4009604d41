// The colours of the colour tables, kept as the walk reads them for a view
// that asked for them: the tables' facts point here. A global table's stay
// until the check ends (the JSON line writes them last), a local table's
// until the next image's table.
#ifndef PIXLORE_TABLE_COLORS_H
#define PIXLORE_TABLE_COLORS_H

#include <array>
#include <cstdint>

#include "lib/check/facts.h"

namespace pixlore {

class table_colors {
 public:
  // The table `facts` begins; they point at its colours when `told`.
  void start(table_facts& facts, bool global, bool told) {
    table_ = &facts;
    colors_ = global ? global_.data() : local_.data();
    if (told) facts.colors = colors_;
  }

  void color(std::int16_t index, std::int16_t red, std::int16_t green, std::int16_t blue) {
    std::uint8_t* entry = colors_ + 3 * index;
    entry[0] = static_cast<std::uint8_t>(red);
    entry[1] = static_cast<std::uint8_t>(green);
    entry[2] = static_cast<std::uint8_t>(blue);
    // Components past the end of the file are -1, and come only after the others.
    for (const std::int16_t component : {red, green, blue})
      table_->color_bytes_read += component >= 0 ? 1 : 0;
  }

 private:
  std::array<std::uint8_t, 3 * 256> global_;
  std::array<std::uint8_t, 3 * 256> local_;
  table_facts* table_ = nullptr;  // the table being read
  std::uint8_t* colors_ = nullptr;
};

}  // namespace pixlore

#endif  // PIXLORE_TABLE_COLORS_H
