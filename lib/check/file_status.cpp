#include "lib/check/file_status.h"

#include <cstdint>

namespace pixlore {

namespace {

// What the walk's end alone makes of the file. A file never read whole
// keeps its status whatever is ignored: ignoring its finding hides only the
// line.
exit_status walk_status(walk_end end) {
  switch (end) {
    case walk_end::between_blocks:
    case walk_end::after_trailer:
    case walk_end::halted: return exit_status::ok;
    case walk_end::not_gif: return exit_status::rejected;
    case walk_end::read_failed: return exit_status::io_error;
    case walk_end::in_image_data:
    case walk_end::in_extension_data: return exit_status::end_inside_data;
    default: return exit_status::end_before_terminator;
  }
}

}  // namespace

exit_status file_status(const check_end& end, const file_summary& summary,
                        const check_rules& rules) {
  exit_status status = walk_status(end.walk);
  // A failed read decides, wherever the walk stopped.
  if (end.read_failed) status = exit_status::io_error;
  const std::int64_t failing = summary.errors + (rules.strict ? summary.warnings : 0);
  if (status == exit_status::ok && failing != 0) status = exit_status::flagged;
  return status;
}

const char* verdict(exit_status status) {
  switch (status) {
    case exit_status::ok: return "ok";
    case exit_status::flagged: return "flagged";
    case exit_status::end_inside_data:
    case exit_status::end_before_terminator: return "truncated";
    case exit_status::rejected: return "rejected";
    case exit_status::io_error: return "unreadable";
  }
  return "unreadable";
}

}  // namespace pixlore
