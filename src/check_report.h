// Check mode: a line per finding and a summary line per file.
#ifndef PIXLORE_CHECK_REPORT_H
#define PIXLORE_CHECK_REPORT_H

#include <cstdint>
#include <memory>
#include <string>

#include "counted_input.h"
#include "exit_status.h"
#include "findings.h"
#include "gif_check.h"
#include "report_output.h"

namespace pixlore {

struct check_options {
  bool quiet = false;        // only the files that are not ok
  bool with_colors = false;  // JSON: list the colours (-d, -h or -p)
  bool all = false;          // check mode: every finding, not the first 20 of each id
  bool brief = false;        // JSON: no blocks
  bool verbose = false;      // check mode: a line per image before the summary
  check_rules rules;
};

// The view that writes the check-mode lines of the file `name` to `out`,
// for check_gif and check_unopenable_file.
std::unique_ptr<check_sink> make_check_lines(const char* name, report_output& out,
                                             const check_options& options);

// A file name as given, but for the bytes that would split a record or
// reach a terminal as a control: those as \xHH.
std::string escaped_name(const char* name);

}  // namespace pixlore

#endif  // PIXLORE_CHECK_REPORT_H
