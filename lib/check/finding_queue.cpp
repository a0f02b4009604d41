/*
 * Findings enter through add or the hold methods and either go straight to tell or wait in held_,
 * which release sorts by offset and empties into the sink. Ignored ids are dropped on entry, so
 * they are not counted. choices_ keeps indexes into held_, so it must be resolved or cleared
 * before release reorders and empties that vector.
 */
#include "lib/check/finding_queue.h"

#include <algorithm>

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

void finding_queue::hold_until_image(const finding& if_image_follows, const finding& otherwise) {
  open(question::image_follows);
  if (rules_.ignores(if_image_follows.id)) return;
  // Its place among the findings held is kept for it: told in the order it
  // came, whichever words it gets.
  choices_.push_back({held_.size(), otherwise});
  hold_while_open(if_image_follows);
}

void finding_queue::hold_while_open(const finding& f) {
  held_.push_back(f);
  if (held_.size() >= held_limit) {
    // A block or a control may still be open after this; the release goes ahead regardless, which
    // is what bounds the memory.
    settle_as_things_stand();
    release();
  }
}

void finding_queue::no_image_follows() {
  for (const image_choice& choice : choices_) held_[choice.at] = choice.otherwise;
  choices_.clear();
}

void finding_queue::settle_as_things_stand() {
  no_image_follows();
  if (is_open(question::empty_screen)) hold(empty_screen_);
  open_ &= static_cast<std::uint8_t>(bit(question::block) | bit(question::control));
}

void finding_queue::end_of_file() {
  no_image_follows();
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
    // The copy is an error now, so this second call goes past the test above and is counted once,
    // as an error.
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
