// Runs of the built program, and the files the tests read: what needs the
// paths that only the build knows.
#ifndef PIXLORE_TESTS_PROGRAM_RUNS_H
#define PIXLORE_TESTS_PROGRAM_RUNS_H

#include <sys/resource.h>
#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// What a run of the built program gave.
struct run_result {
  std::string out;
  std::string err;
  int status;           // exit status, or 128 + signal number
  long max_rss_kb = 0;  // the program's peak resident memory, with measure_memory
};

// Runs pixlor with `args`; each "{}" in them is replaced by the path of a
// temporary file holding `input`, and each "{2}" by that of a second one
// holding run_options::second_input.
run_result run_pixlor(const std::vector<std::string>& args, const std::string& input = "");

// Where run_pixlor sends the program's standard output.
enum class stdout_target {
  captured,   // a scratch file, returned in run_result::out
  path,       // the file run_options::stdout_path, opened for writing
  closed,     // no descriptor 1 at all
  head_pipe,  // a pipe whose reader takes run_options::head_bytes and goes away
  shared,     // the scratch file of standard error: both in run_result::out, in order
};

struct run_options {
  stdout_target target = stdout_target::captured;
  std::string stdout_path;
  std::size_t head_bytes = 0;
  std::vector<std::string> environment;  // NAME=value entries added to the test's own
  bool empty_argv0 = false;              // the program's name given as "" (`args` must be empty)
  bool measure_memory = false;           // run through the peak_memory launcher
  std::string second_input;              // the file "{2}" stands for
  bool input_on_stdin = false;           // the input (also "{}") as standard input
  // Called with the program's process id once it has started, while it
  // runs: to feed it, watch what it writes, send it a signal.
  std::function<void(pid_t)> while_running;
  // A run that takes longer is killed (SIGKILL: status 137); 0: no limit.
  std::chrono::milliseconds time_limit{0};
  // Limits of the program's resources (RLIMIT_FSIZE, RLIMIT_AS), set as
  // resource_limit sets them.
  std::vector<std::pair<int, rlim_t>> limits;
};

run_result run_pixlor(const std::vector<std::string>& args, const std::string& input,
                      const run_options& options);

// `expected` with each "{}" replaced by the temporary input's path, which
// only the run knows: it is taken from where the run printed it.
std::string with_input_path(std::string expected, const run_result& got);

// A limit of `resource` at `value` for the life of this, in this process
// and those it starts; SIGXFSZ ignored the while, so that a write past
// RLIMIT_FSIZE fails (EFBIG) and does not kill.
struct resource_limit {
  int resource;
  rlimit before{};
  resource_limit(int limited, rlim_t value);
  ~resource_limit();
  resource_limit(const resource_limit&) = delete;
  resource_limit& operator=(const resource_limit&) = delete;
};

// Options under which every read of the input fails with errno `error`
// once `after` bytes were read in all, over every file of the run (a
// preloaded shim).
run_options failing_reads(long after, int error = EIO);

// A directory for the files of one test, removed with them.
struct scratch_dir {
  std::string path;
  scratch_dir();
  ~scratch_dir();
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;
  // Writes `bytes` to the file `name` in it and returns the file's path.
  std::string file(const std::string& name, const std::string& bytes) const;
};

// The bytes of the file at `path`, whole (it must be there).
std::string file_bytes(const std::string& path);

// The names in the directory `dir`, sorted; hidden ones too.
std::vector<std::string> names_in(const std::string& dir);

// A file of tests/golden/, whole: an expected output kept once for every
// test, the README's check and CI.
std::string golden(const char* name);

// The shipped samples/sample.gif.
std::string sample_file();

// The man page's source, man/pixlor.1.
std::string man_page();

#endif  // PIXLORE_TESTS_PROGRAM_RUNS_H
