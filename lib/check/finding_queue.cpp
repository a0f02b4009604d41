#include "lib/check/finding_queue.h"

#include <algorithm>

namespace pixlore {

bool finding_queue::add(const finding& f, bool hold_back) {
  if (rules_.ignores(f.id)) return false;
  if (!hold_back) {
    tell(f);
    return false;
  }
  held_.push_back(f);
  return held_.size() >= held_limit;
}

void finding_queue::hold(const finding& f) {
  if (!rules_.ignores(f.id)) held_.push_back(f);
}

void finding_queue::release() {
  const auto by_offset = [](const finding& a, const finding& b) { return a.offset < b.offset; };
  // Mostly they came in order: no sort, and no buffer for one.
  if (!std::is_sorted(held_.begin(), held_.end(), by_offset))
    std::stable_sort(held_.begin(), held_.end(), by_offset);
  for (const finding& f : held_) tell(f);
  held_.clear();
}

void finding_queue::tell(const finding& f) {
  if (f.level == severity::error)
    ++errors_told_;
  else
    ++warnings_told_;
  sink_.found(f);
}

}  // namespace pixlore
