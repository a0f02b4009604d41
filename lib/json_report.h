// JSON Lines: one object per file, with every block, its decoded contents
// and every finding.
#ifndef PIXLORE_JSON_REPORT_H
#define PIXLORE_JSON_REPORT_H

#include <memory>

#include "lib/check/gif_check.h"
#include "lib/io/report_output.h"

namespace pixlore {

struct json_options {
  bool with_colors = false;  // list each colour table's entries
  bool brief = false;        // no blocks
};

// The view that writes the JSON line of the file `name` to `out`, for
// check_gif and check_unopenable_file.
std::unique_ptr<check_sink> make_json_line(const char* name, report_output& out,
                                           const json_options& options);

// The view that writes the same line as pixlore.h's record.
std::unique_ptr<check_sink> make_record_line(const char* name, report_output& out,
                                             const json_options& options);

}  // namespace pixlore

#endif  // PIXLORE_JSON_REPORT_H
