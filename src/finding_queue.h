// The findings of one file on their way to the view: counted, and held back
// while their order is not yet known (an image's findings until its data is
// walked, everything after a graphic control extension until it is used),
// then told sorted by offset.
#ifndef PIXLORE_FINDING_QUEUE_H
#define PIXLORE_FINDING_QUEUE_H

#include <cstddef>
#include <vector>

#include "facts.h"
#include "findings.h"
#include "gif_check.h"

namespace pixlore {

class finding_queue {
 public:
  // Past this many held findings a pathological file's are told as they
  // come, so that memory stays flat.
  static constexpr std::size_t held_limit = 1000;

  finding_queue(check_sink& sink, file_summary& summary) : sink_(sink), summary_(summary) {}

  // Tells `f` at once, or holds it while `hold_back`.
  void add(const finding& f, bool hold_back);

  // Holds `f` whatever: it lies before findings already held.
  void hold(const finding& f) { held_.push_back(f); }

  // Tells every finding held, sorted by offset (in the order they came
  // where offsets are equal).
  void release();

 private:
  void tell(const finding& f);

  check_sink& sink_;
  file_summary& summary_;
  std::vector<finding> held_;
};

}  // namespace pixlore

#endif  // PIXLORE_FINDING_QUEUE_H
