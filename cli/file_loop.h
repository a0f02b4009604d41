// The files of a run, in one loop for every mode: each name told with -D,
// opened, and handed to the mode, on several threads in check mode and
// JSON Lines.
#ifndef PIXLORE_FILE_LOOP_H
#define PIXLORE_FILE_LOOP_H

#include "cli/options.h"
#include "lib/check/exit_status.h"
#include "lib/io/counted_input.h"
#include "lib/io/report_output.h"

namespace pixlore {

// How the loop runs a mode's files.
struct loop_rules {
  bool in_parallel = false;             // on --jobs threads, else one file after another
  bool dash_is_standard_input = false;  // the name `-` reads standard input
  // Readable when the run is to end: a wait for a stream's data ends there
  // (-1: none).
  int stop_fd = -1;
};

// What a mode does at each step of the loop. When the files run in
// parallel, the steps of a file change nothing the mode holds: they run
// on several threads at once.
class file_mode {
 public:
  file_mode() = default;
  file_mode(const file_mode&) = delete;
  file_mode& operator=(const file_mode&) = delete;
  virtual ~file_mode() = default;

  virtual loop_rules rules() const = 0;
  // Before the first file; any status but ok ends the run there.
  virtual exit_status start_run(report_output& out) = 0;
  // Before the file is named (-D) and opened.
  virtual void start_file(const char* name, report_output& out) = 0;
  virtual exit_status open_failed(const char* name, const char* reason, report_output& out) = 0;
  virtual exit_status file_opened(const char* name, input_stream& in, report_output& out) = 0;
  // True when no further file is to be started.
  virtual bool run_ended() const = 0;
  // After the last file; `out` is written out after it, if not before.
  virtual exit_status end_run(report_output& out) = 0;
};

// Text for standard error goes after what standard output already holds,
// so that the two stay in order on one terminal.
void flush_before_stderr(report_output& out);

// Runs the operands of `options`, then the files its --files0-from lists,
// through `mode`; `program` names the program in messages. Returns the
// worst status.
exit_status run_files(const run_options& options, file_mode& mode, const char* program,
                      report_output& out);

}  // namespace pixlore

#endif  // PIXLORE_FILE_LOOP_H
