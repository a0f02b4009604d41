// JSON Lines: one object per file, with every block, its decoded contents
// and every finding.
#ifndef PIXLORE_JSON_REPORT_H
#define PIXLORE_JSON_REPORT_H

#include "check_report.h"

namespace pixlore {

// Checks the file `name`, read from `in`, and writes its line.
exit_status json_report_file(const char* name, input_stream& in, report_output& out,
                             const check_options& options);

// The line of a file that could not be opened, for `reason`.
exit_status json_report_unopenable(const char* name, const char* reason, report_output& out,
                                   const check_options& options);

}  // namespace pixlore

#endif  // PIXLORE_JSON_REPORT_H
