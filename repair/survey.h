// The first reading of a file to mend: its check, and the plan that the
// check's findings and the blocks' facts draw up. No pixel is decoded.
#ifndef PIXLORE_REPAIR_SURVEY_H
#define PIXLORE_REPAIR_SURVEY_H

#include "lib/check/exit_status.h"
#include "lib/check/facts.h"
#include "lib/check/gif_check.h"
#include "lib/io/counted_input.h"
#include "repair/plan.h"

namespace pixlore {

struct survey_result {
  exit_status status = exit_status::ok;  // the file's, as check mode gives it
  screen_facts screen;
  file_summary summary;
};

// Checks the file read from `in` and fills `plan`; `also` (may be null) is
// told the check as check mode tells it.
survey_result survey_gif(input_stream& in, repair_plan& plan, check_sink* also);

}  // namespace pixlore

#endif  // PIXLORE_REPAIR_SURVEY_H
