// A checked file's status: how its walk ended, then whether its findings
// fail it.
#ifndef PIXLORE_FILE_STATUS_H
#define PIXLORE_FILE_STATUS_H

#include "lib/check/exit_status.h"
#include "lib/check/facts.h"
#include "lib/check/findings.h"
#include "lib/walk/scanner.h"

namespace pixlore {

// How the check of a file ended, as far as its status goes.
struct check_end {
  walk_end walk = walk_end::between_blocks;  // where the walk over the file ended
  bool read_failed = false;                  // a read of the file failed
};

// The status of a file whose findings `summary` counts.
exit_status file_status(const check_end& end, const file_summary& summary,
                        const check_rules& rules);

// The verdict check mode prints for a status ("ok", "truncated", ...).
const char* verdict(exit_status status);

}  // namespace pixlore

#endif  // PIXLORE_FILE_STATUS_H
