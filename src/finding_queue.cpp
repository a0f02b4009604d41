/*
 * Counts findings into the summary and passes them to the sink, at once or in batches sorted by
 * offset.
 */
#include "finding_queue.h"

#include <algorithm>

namespace pixlore {

void finding_queue::add(const finding& f, bool hold_back) {
  if (!hold_back) {
    tell(f);
    return;
  }
  held_.push_back(f);
  // Sorting covers one batch: a finding held after this may lie earlier in the file.
  if (held_.size() >= held_limit) release();
}

void finding_queue::release() {
  std::stable_sort(held_.begin(), held_.end(),
                   [](const finding& a, const finding& b) { return a.offset < b.offset; });
  for (const finding& f : held_) tell(f);
  held_.clear();
}

void finding_queue::tell(const finding& f) {
  if (f.level == severity::error)
    ++summary_.errors;
  else
    ++summary_.warnings;
  sink_.found(f);
}

}  // namespace pixlore
