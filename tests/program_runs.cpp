/*
 * Starts the built program in a child process and gathers what it wrote, how it ended and, if
 * asked, its peak memory. A run writes the inputs to temporary files, puts their paths into the
 * arguments, sets up the child's descriptors, spawns it under any resource limits, waits, then
 * rewinds the scratch files and reads them back. Parent and child share those files' offsets, so
 * the rewinding has to come after the wait and before the reading. The remaining functions read
 * expected files, manage a test's directory and prepare options for runs whose reads fail.
 */
#include "program_runs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

extern char** environ;

namespace {

// Reads from the descriptor's current offset, so a file just written must be rewound first. It
// takes over `fd` and closes it.
std::string drain(int fd) {
  std::string text;
  char chunk[4096];
  for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;) {
    text.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

// Output goes to files rather than pipes, so that a large report cannot
// block the child while the parent waits.
int scratch_file() {
  char path[] = "/tmp/pixlore-test-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  ::unlink(path);
  // With its name already removed, the file lasts only as long as a descriptor to it is open, so
  // nothing is left to clean up.
  return fd;
}

}  // namespace

run_result run_pixlor(const std::vector<std::string>& args, const std::string& input) {
  return run_pixlor(args, input, run_options{});
}

namespace {

// Reads `limit` bytes of the program's output from `fd`, or what there is,
// then closes it: the reader of `pixlor file | head -c limit`.
std::string read_head(int fd, std::size_t limit) {
  std::string text(limit, '\0');
  std::size_t got = 0;
  // A pipe may hand over fewer bytes than asked for, hence the loop. With a `limit` of 0 nothing
  // is read and the pipe is closed at once.
  for (ssize_t step; got < limit && (step = ::read(fd, text.data() + got, limit - got)) > 0;) {
    got += static_cast<std::size_t>(step);
  }
  ::close(fd);
  text.resize(got);
  return text;
}

}  // namespace

namespace {

// A temporary file holding `bytes`, removed with this.
struct input_file {
  // mkstemp overwrites the six X's in place, so this must be a writable array; with_input_path
  // relies on this prefix and on those six characters.
  char path[32] = "/tmp/pixlore-input-XXXXXX";

  explicit input_file(const std::string& bytes) {
    const int fd = ::mkstemp(path);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    const bool written =
        ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    if (!written) throw std::runtime_error("cannot write test input");
  }
  ~input_file() { ::unlink(path); }
  input_file(const input_file&) = delete;
  input_file& operator=(const input_file&) = delete;
};

// The wait status of `pid`, killed first if it runs past `limit` (when
// not 0).
int wait_for(pid_t pid, std::chrono::milliseconds limit) {
  int wait_status = 0;
  if (limit.count() != 0) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // WNOHANG returns 0 while the child still runs, so this polls every 5 ms until the child ends
    // or the time is up. After a kill, the blocking waitpid collects the status and leaves no
    // zombie.
    while (::waitpid(pid, &wait_status, WNOHANG) != pid) {
      if (std::chrono::steady_clock::now() > end) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &wait_status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return wait_status;
  }
  ::waitpid(pid, &wait_status, 0);
  return wait_status;
}

}  // namespace

run_result run_pixlor(const std::vector<std::string>& args, const std::string& input,
                      const run_options& options) {
  // Both files must outlive the child, which opens them by name; they are removed when this
  // function returns.
  const input_file first(input);
  const input_file second(options.second_input);

  std::vector<std::string> words{PIXLOR_PATH};
  for (std::string arg : args) {
    for (const auto& [mark, path] : {std::pair{"{}", first.path}, std::pair{"{2}", second.path}}) {
      // Searching again from the start ends because the paths put in contain no braces.
      for (std::size_t at; (at = arg.find(mark)) != std::string::npos;)
        arg.replace(at, std::strlen(mark), path);
    }
    words.push_back(std::move(arg));
  }
  // mkstemp's descriptor stays open across exec, so the launcher can be given its number as an
  // argument.
  const int memory_fd = options.measure_memory ? scratch_file() : -1;
  if (options.measure_memory) {
    // The words become launcher, descriptor number, program, arguments: the order peak_memory
    // expects.
    words.insert(words.begin(), {PIXLORE_PEAK_MEMORY, std::to_string(memory_fd)});
  }
  if (options.empty_argv0) words[0].clear();
  std::vector<char*> argv;
  // These pointers lead into the strings of `words`, which must not change from here until the
  // spawn.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  // The added entries come first, so that they win over the test's own.
  std::vector<std::string> variables = options.environment;
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  for (char** variable = environ; *variable != nullptr; ++variable) envp.push_back(*variable);
  envp.push_back(nullptr);

  const int out_fd = scratch_file();
  const int err_fd = scratch_file();
  int head_pipe[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  switch (options.target) {
    case stdout_target::captured: posix_spawn_file_actions_adddup2(&actions, out_fd, 1); break;
    case stdout_target::path:
      posix_spawn_file_actions_addopen(&actions, 1, options.stdout_path.c_str(), O_WRONLY, 0);
      break;
    case stdout_target::closed: posix_spawn_file_actions_addclose(&actions, 1); break;
    case stdout_target::head_pipe:
      // The copy made on descriptor 1 does not inherit O_CLOEXEC, so the program keeps only that
      // end. If it also held the read end, its writes would not fail once the reader has gone.
      if (::pipe2(head_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
      posix_spawn_file_actions_adddup2(&actions, head_pipe[1], 1);
      break;
    // Descriptors 1 and 2 then share one file offset, so the two streams land in the order they
    // were written.
    case stdout_target::shared: posix_spawn_file_actions_adddup2(&actions, err_fd, 1); break;
  }
  posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  if (options.input_on_stdin)
    posix_spawn_file_actions_addopen(&actions, 0, first.path, O_RDONLY, 0);
  pid_t pid = 0;
  const char* const program = options.measure_memory ? PIXLORE_PEAK_MEMORY : PIXLOR_PATH;
  {
    // A resource_limit can be neither copied nor moved, and a deque never relocates its elements
    // when it grows at the end. The child inherits the limits at the spawn; the end of this block
    // restores them here, even when the spawn throws.
    std::deque<resource_limit> limits;
    for (const auto& [resource, value] : options.limits) limits.emplace_back(resource, value);
    if (posix_spawn(&pid, program, &actions, nullptr, argv.data(), envp.data()) != 0) {
      throw std::runtime_error("cannot start pixlor");
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  std::string head;
  if (options.target == stdout_target::head_pipe) {
    ::close(head_pipe[1]);
    // The parent's write end had to be closed first, or a program that writes less than
    // `head_bytes` would leave this read waiting forever.
    head = read_head(head_pipe[0], options.head_bytes);
  }
  // The time limit starts counting only once this callback has returned.
  if (options.while_running) options.while_running(pid);
  const int wait_status = wait_for(pid, options.time_limit);
  long max_rss_kb = 0;
  if (options.measure_memory) {
    ::lseek(memory_fd, 0, SEEK_SET);
    const std::string peak = drain(memory_fd);
    // The launcher writes nothing when it cannot fork or wait, which gives 0 here.
    max_rss_kb = peak.empty() ? 0 : std::stol(peak);
  }

  ::lseek(out_fd, 0, SEEK_SET);
  ::lseek(err_fd, 0, SEEK_SET);
  // A program killed by SIGKILL, signal 9, gives 128 + 9 = 137.
  const int status =
      WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  std::string out = drain(out_fd);  // empty unless captured
  std::string err = drain(err_fd);
  if (options.target == stdout_target::head_pipe) out = std::move(head);
  // The joint text was drained from the file of standard error; it moves to `out`, and `err` is
  // left empty.
  if (options.target == stdout_target::shared) out = std::exchange(err, "");
  return {std::move(out), std::move(err), status, max_rss_kb};
}

resource_limit::resource_limit(int limited, rlim_t value) : resource(limited) {
  // Ignored signals stay ignored across exec, so the started program inherits this as well.
  std::signal(SIGXFSZ, SIG_IGN);
  ::getrlimit(resource, &before);
  // Only the soft limit changes: an unprivileged process could not raise a lowered hard limit
  // again.
  const rlimit limit{value, before.rlim_max};
  ::setrlimit(resource, &limit);
}

// The old limit returns before the signal's default action does, so no write in between can be
// killed by it.
resource_limit::~resource_limit() {
  ::setrlimit(resource, &before);
  std::signal(SIGXFSZ, SIG_DFL);
}

std::string file_bytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(file), {}};
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no set order, so sorting is what lets tests compare the list.
  std::sort(names.begin(), names.end());
  return names;
}

std::string with_input_path(std::string expected, const run_result& got) {
  const std::string prefix = "/tmp/pixlore-input-";
  // Standard output is searched first, standard error only if the prefix is not there; if neither
  // has it, `expected` comes back unchanged.
  const std::string& text = got.out.find(prefix) != std::string::npos ? got.out : got.err;
  const std::size_t at = text.find(prefix);
  if (at == std::string::npos) return expected;
  const std::string path = text.substr(at, prefix.size() + 6);
  for (std::size_t mark; (mark = expected.find("{}")) != std::string::npos;)
    expected.replace(mark, 2, path);
  return expected;
}

// The shim takes these settings from the environment and leaves descriptors 0 to 2 alone, so input
// given on standard input does not fail.
run_options failing_reads(long after, int error) {
  run_options options;
  // The sanitizer runtime would insist on being loaded before the shim.
  options.environment = {std::string("LD_PRELOAD=") + PIXLORE_READ_SHIM,
                         "PIXLORE_FAIL_READ_AFTER=" + std::to_string(after),
                         "PIXLORE_FAIL_READ_ERRNO=" + std::to_string(error),
                         "ASAN_OPTIONS=verify_asan_link_order=0"};
  return options;
}

scratch_dir::scratch_dir() {
  char name[] = "/tmp/pixlore-files-XXXXXX";
  if (::mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
  path = name;
}

scratch_dir::~scratch_dir() {
  std::error_code ignored;
  // The overload with an error code does not throw for file system errors, which would end the
  // process from a destructor.
  std::filesystem::remove_all(path, ignored);
}

std::string scratch_dir::file(const std::string& name, const std::string& bytes) const {
  std::string file_path = path + "/" + name;
  std::ofstream stream(file_path, std::ios::binary | std::ios::trunc);
  stream << bytes;
  // Flushing here brings out a failed write before any program reads the file.
  if (!stream.flush()) throw std::runtime_error("cannot write " + file_path);
  return file_path;
}

std::string golden(const char* name) {
  return file_bytes(std::string(PIXLORE_GOLDEN_DIR "/") + name);
}

std::string sample_file() { return file_bytes(PIXLORE_SAMPLE); }

std::string man_page() { return file_bytes(PIXLORE_MAN_PAGE); }
