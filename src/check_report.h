// Check mode: a line per finding and a summary line per file.
#ifndef PIXLORE_CHECK_REPORT_H
#define PIXLORE_CHECK_REPORT_H

#include <cstdint>
#include <string>

#include "counted_input.h"
#include "exit_status.h"
#include "findings.h"
#include "report_output.h"

namespace pixlore {

struct check_options {
  bool quiet = false;          // only the files that are not ok
  std::int16_t color_opt = 0;  // JSON: list the colours when not COLOR_NONE
  bool all = false;            // check mode: every finding, not the first 20 of each id
  bool brief = false;          // JSON: no blocks
  bool verbose = false;        // check mode: a line per image before the summary
  check_rules rules;
};

// Checks the file `name`, read from `in`, and writes its lines.
exit_status check_report_file(const char* name, input_stream& in, report_output& out,
                              const check_options& options);

// The lines of a file that could not be opened, for `reason`.
exit_status check_report_unopenable(const char* name, const char* reason, report_output& out,
                                    const check_options& options);

// A file name as given, but for the bytes that would split a record or
// reach a terminal as a control: those as \xHH.
std::string escaped_name(const char* name);

}  // namespace pixlore

#endif  // PIXLORE_CHECK_REPORT_H
