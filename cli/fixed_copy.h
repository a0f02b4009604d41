// Fix mode's work on one file: its mended copy, written whole under its
// name or not at all, and the lines that tell what changed.
#ifndef PIXLORE_FIXED_COPY_H
#define PIXLORE_FIXED_COPY_H

#include <string>

#include "lib/check/exit_status.h"
#include "lib/io/counted_input.h"
#include "lib/io/report_output.h"

namespace pixlore {

// Mends the file `name`, open as `in` (an input of descriptor_input), into
// the copy `copy_name`, which replaces a file of that name only when
// `force` is set. Writes a line per change and the copy's summary line to
// `out`; returns the file's status in fix mode.
exit_status fix_file(const char* name, const std::string& copy_name, bool force, input_stream& in,
                     report_output& out);

}  // namespace pixlore

#endif  // PIXLORE_FIXED_COPY_H
