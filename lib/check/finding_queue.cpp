#include "lib/check/finding_queue.h"

#include <algorithm>

#include "lib/check/finding_words.h"

namespace pixlore {

void finding_queue::add(const finding& f) {
  if (rules_.ignores(f.id)) return;
  if (open_ == 0) {
    tell(f);
    return;
  }
  hold_while_open(f);
}

void finding_queue::hold(const finding& f) {
  if (!rules_.ignores(f.id)) held_.push_back(f);
}

void finding_queue::hold_stray_data(std::int64_t offset, std::int64_t count) {
  open(question::stray);
  if (rules_.ignores(finding_id::stray_data)) return;
  // Its place among the findings held is kept for it: worded later, it is
  // told in the order it came.
  strays_.push_back({held_.size(), offset, count});
  hold_while_open({finding_id::stray_data, severity::warning, offset, {}});
}

void finding_queue::hold_while_open(const finding& f) {
  held_.push_back(f);
  if (held_.size() >= held_limit) {
    settle_as_things_stand();
    release();
  }
}

void finding_queue::word_strays(bool image_follows) {
  for (const stray_run& run : strays_)
    held_[run.at] = stray_data_finding(run.offset, run.count, image_follows);
  strays_.clear();
}

void finding_queue::settle_as_things_stand() {
  word_strays(false);
  if (is_open(question::empty_screen)) hold(empty_screen_);
  open_ &= static_cast<std::uint8_t>(bit(question::block) | bit(question::control));
}

void finding_queue::end_of_file() {
  word_strays(false);
  open_ = 0;
  release();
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
  if (f.level == severity::warning && rules_.raises(f.id)) {
    finding raised = f;
    raised.level = severity::error;
    tell(raised);
    return;
  }
  if (f.level == severity::error)
    ++errors_told_;
  else
    ++warnings_told_;
  sink_.found(f);
}

}  // namespace pixlore
