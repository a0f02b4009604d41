// The findings of one file on their way to the view: the ignored ones left
// out, the others counted, and held back while their order or severity is
// not yet known, then told sorted by offset.
#ifndef PIXLORE_FINDING_QUEUE_H
#define PIXLORE_FINDING_QUEUE_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "lib/check/findings.h"
#include "lib/check/gif_check.h"

namespace pixlore {

class finding_queue {
 public:
  // Past this many held findings, a pathological file's are told as things
  // stand, so that memory stays flat.
  static constexpr std::size_t held_limit = 1000;

  finding_queue(check_sink& sink, const check_rules& rules) : sink_(sink), rules_(rules) {}

  // Tells `f` at once, or holds it while `hold_back`. True when the queue
  // is full: the caller then releases it.
  bool add(const finding& f, bool hold_back);

  // Holds `f` whatever: it lies before findings already held.
  void hold(const finding& f);

  // The findings held, which a later block may still judge.
  std::span<finding> held() { return held_; }

  // Tells every finding held, sorted by offset (in the order they came
  // where offsets are equal).
  void release();

  // How many were told of each severity.
  std::int64_t errors_told() const { return errors_told_; }
  std::int64_t warnings_told() const { return warnings_told_; }

 private:
  void tell(const finding& f);

  check_sink& sink_;
  const check_rules& rules_;
  std::vector<finding> held_;
  std::int64_t errors_told_ = 0;
  std::int64_t warnings_told_ = 0;
};

}  // namespace pixlore

#endif  // PIXLORE_FINDING_QUEUE_H
