// Repair: a mended copy of a GIF file that browsers show whole, keeping
// every frame and pixel they showed of it. Blocks with no fault are copied
// byte for byte; only an image that a fault cuts short is written anew,
// from the pixels browsers draw of it. The file is read twice, strictly
// forward: once to check it and plan the copy (no pixel decoded), then
// again to make the copy, which is checked as it is made.
#ifndef PIXLORE_REPAIR_H
#define PIXLORE_REPAIR_H

#include <cstddef>
#include <cstdint>

#include "lib/check/exit_status.h"
#include "lib/check/facts.h"
#include "lib/check/gif_check.h"
#include "lib/io/counted_input.h"
#include "repair/plan.h"

namespace pixlore {

// What a check ends with: the screen, the status and the summary (the
// copy's own check, or the file's when it gets no copy).
struct check_outcome final : check_sink {
  screen_facts screen_info;
  exit_status status = exit_status::ok;
  file_summary summary;
  void screen(const screen_facts& s) override { screen_info = s; }
  void finished(exit_status s, const file_summary& f) override {
    status = s;
    summary = f;
  }
};

// What a repair tells, in this order: the changes, the copy's bytes, then
// the copy's own check.
struct repair_report {
  virtual ~repair_report() = default;
  // One change made, or an error left, in the order of their offsets.
  virtual void change(const repair_change&) {}
  // The next bytes of the copy; false when they could not be written,
  // which ends the repair.
  virtual bool write(const std::uint8_t* bytes, std::size_t size) = 0;
  // The copy's status, screen and summary as check mode gives them.
  virtual void copy_checked(exit_status, const screen_facts&, const file_summary&) {}
};

// The file to mend, read from `in`; `rewind` makes `in` read it again from
// its start, or returns false with errno set.
struct repair_input {
  input_stream& in;
  bool (*rewind)(void* context, input_stream& in) = nullptr;
  void* context = nullptr;
};

struct repair_result {
  // 0 when the copy has no error, 4 when it keeps one; for a file that is
  // no GIF or could not be read, its status in check mode, and no copy.
  exit_status status = exit_status::ok;
  bool copy_made = false;
  bool write_failed = false;
  int read_error = 0;  // errno of a failed second reading, 0 when none
};

// Mends the file; `original` (may be null) is told the file's own check
// as check mode tells it.
repair_result repair_gif(const repair_input& input, repair_report& report,
                         check_sink* original = nullptr);

}  // namespace pixlore

#endif  // PIXLORE_REPAIR_H
