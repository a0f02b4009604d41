// What check and JSON modes sum up of a file, gathered block by block.
#ifndef PIXLORE_SUMMARY_BUILDER_H
#define PIXLORE_SUMMARY_BUILDER_H

#include <cstdint>

#include "lib/check/facts.h"

namespace pixlore {

class file_summary_builder {
 public:
  // Browsers play a delay of 0 or 1 hundredths (or none) as 100 ms.
  static constexpr std::int64_t played_default_ms = 100;

  // An image, shown as long as the graphic control in force for it says.
  void image(const graphic_control& control) {
    ++summary_.images;
    const std::int64_t delay = control.present ? control.delay_cs : 0;
    summary_.duration_cs += delay;
    summary_.played_ms += delay <= 1 ? played_default_ms : delay * 10;
  }

  void comment() { ++summary_.comments; }

  // The loop extension viewers take: the first.
  void first_loop(const extension_facts& loop) {
    if (loop.loop_count >= 0) summary_.loop_count = loop.loop_count;
  }

  void file_length(std::int64_t bytes) { summary_.bytes = bytes; }

  std::int64_t images() const { return summary_.images; }

  // The summary, with the findings told: `errors` and `warnings`.
  file_summary finish(std::int64_t errors, std::int64_t warnings) const {
    file_summary summary = summary_;
    summary.errors = errors;
    summary.warnings = warnings;
    return summary;
  }

 private:
  file_summary summary_;
};

}  // namespace pixlore

#endif  // PIXLORE_SUMMARY_BUILDER_H
