// Check mode: a line per finding and a summary line per file.
#ifndef PIXLORE_CHECK_REPORT_H
#define PIXLORE_CHECK_REPORT_H

#include <cstdint>
#include <memory>
#include <string>

#include "lib/check/exit_status.h"
#include "lib/check/findings.h"
#include "lib/check/gif_check.h"
#include "lib/io/counted_input.h"
#include "lib/io/report_output.h"

namespace pixlore {

struct check_line_options {
  bool quiet = false;    // only the files that are not ok
  bool all = false;      // every finding, not the first 20 of each id
  bool verbose = false;  // a line per image before the summary
  check_rules rules;
};

// The view that writes the check-mode lines of the file `name` to `out`,
// for check_gif and check_unopenable_file.
std::unique_ptr<check_sink> make_check_lines(const char* name, report_output& out,
                                             const check_line_options& options);

}  // namespace pixlore

#endif  // PIXLORE_CHECK_REPORT_H
