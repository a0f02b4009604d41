// Many files checked at once, their output as one thread would write it:
// the only place where threads, locks and queues are.
#ifndef PIXLORE_FILE_JOBS_H
#define PIXLORE_FILE_JOBS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "lib/check/exit_status.h"
#include "lib/io/report_output.h"

namespace pixlore {

// More threads than this would only wait for each other.
inline constexpr unsigned max_jobs = 1024;

struct file_work {
  // The next file's name; false at the end. Called on one thread at a time.
  std::function<bool(std::string& name)> next_name;
  // Checks one file, the `index`th name from 0, and writes its lines to
  // `out`; `scratch` is the thread's own buffer of scratch_size bytes for
  // reading it.
  std::function<exit_status(const char* name, std::size_t index, report_output& out,
                            std::span<std::uint8_t> scratch)>
      check;
  std::size_t scratch_size = 0;
  unsigned jobs = 1;  // files checked at once
  // With more than one job, write each piece of output at once, not in
  // large writes.
  bool write_through = false;
};

// Checks each file `work.next_name` gives, up to `work.jobs` at once, and
// writes their output through `out` byte for byte as checking them one
// after another would: in order, each file's lines together. One job
// writes straight into `out` and leaves the last of it there. Returns the
// worst status, and io_error after a failed write, which stops the run:
// no file is started after it, and out.write_error tells it.
exit_status check_files(const file_work& work, report_output& out);

// Writes out, through `out` (the output that work.check was given), the
// output of the files before this one, as soon as each is done: before
// reads that may wait (a pipe, a FIFO), so that nothing finished waits on
// them.
void write_earlier_output(report_output& out);

}  // namespace pixlore

#endif  // PIXLORE_FILE_JOBS_H
