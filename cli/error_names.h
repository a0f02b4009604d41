// -l: the name of each file whose status is not 0, as grep -l names files.
#ifndef PIXLORE_ERROR_NAMES_H
#define PIXLORE_ERROR_NAMES_H

#include <memory>

#include "lib/check/gif_check.h"
#include "lib/io/report_output.h"

namespace pixlore {

// The view that writes `name` as given, then `terminator` ('\n', or '\0'
// with -Z), to `out` when the file's status is not 0, and nothing else.
std::unique_ptr<check_sink> make_error_name(const char* name, report_output& out, char terminator);

}  // namespace pixlore

#endif  // PIXLORE_ERROR_NAMES_H
