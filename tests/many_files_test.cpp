// Many files in one run and many runs into one pipe: writes that end at
// line ends, standard input and lists of names, output that is the same
// whatever the number of jobs, and failed writes while several files are
// being checked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cli/file_jobs.h"
#include "gif_bytes.h"
#include "lib/io/report_output.h"
#include "program_runs.h"

extern char** environ;

namespace {

using namespace std::string_literals;

// ---- the writes themselves ----

// Every write the output made, apart.
std::int64_t record_write(void* sink, const char* data, std::size_t size) {
  static_cast<std::vector<std::string>*>(sink)->emplace_back(data, size);
  return static_cast<std::int64_t>(size);
}

struct write_case {
  const char* name;
  std::vector<std::size_t> line_lengths;  // lines of that many bytes with their line end
  std::size_t limit;
  std::vector<std::size_t> writes;  // the size of each write, in order
};

void PrintTo(const write_case& c, std::ostream* os) { *os << c.name; }

class Writes : public testing::TestWithParam<write_case> {};

TEST_P(Writes, EndAtLineEndsAndKeepToTheLimit) {
  const write_case& c = GetParam();
  std::vector<std::string> writes;
  const auto out = std::make_unique<pixlore::report_output>();
  out->write_some = record_write;
  out->sink = &writes;
  out->write_limit = c.limit;
  std::string expected;
  for (std::size_t i = 0; i < c.line_lengths.size(); ++i) {
    const std::string line(c.line_lengths[i] - 1, static_cast<char>('a' + i % 26));
    pixlore::print(*out, "%s\n", line.c_str());
    expected += line + "\n";
  }
  ASSERT_TRUE(pixlore::flush_report(*out));
  std::string written;
  std::vector<std::size_t> sizes;
  for (const std::string& w : writes) {
    written += w;
    sizes.push_back(w.size());
  }
  EXPECT_EQ(written, expected);
  EXPECT_EQ(sizes, c.writes);
}

constexpr std::size_t unlimited = ~std::size_t{0};
constexpr std::size_t buffer_size = sizeof pixlore::report_output::buffer;

const write_case write_cases[] = {
    // 100-byte lines: 40 to a write of 4,096 bytes at most.
    {"short_lines_in_whole_groups", std::vector<std::size_t>(100, 100), 4096, {4000, 4000, 2000}},
    // A line longer than the limit goes alone and whole; the lines before
    // it go first.
    {"long_line_alone", {100, 100, 5000, 100}, 4096, {200, 5000, 100}},
    {"line_of_exactly_the_limit", {4096, 4096, 1}, 4096, {4096, 4096, 1}},
    // Past the buffer a line cannot stay whole: it goes in pieces, the
    // first from its start, after the lines before it, the last with the
    // lines after it.
    {"line_longer_than_the_buffer", {10, buffer_size + 10, 10}, 4096, {10, buffer_size, 20}},
    // The classic report's large writes, each ending at a line end: the
    // line that does not fit waits for the next write.
    {"unlimited_writes_end_at_line_ends",
     std::vector<std::size_t>(700, 100),
     unlimited,
     {buffer_size / 100 * 100, 70000 - buffer_size / 100 * 100}},
};

INSTANTIATE_TEST_SUITE_P(Table, Writes, testing::ValuesIn(write_cases),
                         [](const testing::TestParamInfo<write_case>& param_info) {
                           return param_info.param.name;
                         });

// ---- fixtures ----

const std::string head = gif::screen(1, 1, 0x80) + gif::color_table(2);
const std::string pixel = ",\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0"s;
const std::string clean = head + pixel + ";";

// A file with `count` images whose reserved bits are set: a warning and a
// JSON block per image, a finding line per image with --all.
std::string many_findings(int count) {
  std::string bytes = head;
  std::string flagged = pixel;
  flagged[9] = '\x18';
  for (int i = 0; i < count; ++i) bytes += flagged;
  return bytes + ";";
}

// Files of every kind of outcome, with outputs from none (with -q) to
// megabytes, the largest first so that the files after it are done long
// before their output is due.
std::vector<std::string> mixed_files(const scratch_dir& dir, int count) {
  std::vector<std::string> files = {dir.file("large.gif", many_findings(30000)),
                                    dir.file("large2.gif", many_findings(20000))};
  const std::string kinds[] = {clean, head + pixel, "PNG", head + "!", many_findings(50), ""};
  for (int i = 0; i < count; ++i) {
    const std::string name = std::to_string(i) + ".gif";
    if (i % 7 == 3)
      files.push_back(dir.path + "/missing-" + name);
    else
      files.push_back(dir.file(name, kinds[static_cast<std::size_t>(i) % std::size(kinds)]));
  }
  return files;
}

std::vector<std::string> with_args(std::vector<std::string> args,
                                   const std::vector<std::string>& files) {
  args.insert(args.end(), files.begin(), files.end());
  return args;
}

// NUL-separated names, as find -print0 writes them.
std::string name_list(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += name + '\0';
  return list;
}

// ---- the same output with any number of jobs ----

TEST(Jobs, OutputAndStatusAsWithOneJob) {
  const scratch_dir dir;
  const std::vector<std::string> files = mixed_files(dir, 120);
  for (const std::vector<std::string>& mode :
       {std::vector<std::string>{"-c", "--all"}, {"-c", "-q"}, {"-j"}}) {
    const run_result one = run_pixlor(with_args(with_args(mode, {"-P1"}), files));
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(one.err, "");
    if (mode[0] == "-j") {
      // Every file has its line, in order.
      std::istringstream stream(one.out);
      std::vector<std::string> named;
      for (std::string line; std::getline(stream, line);)
        named.push_back(nlohmann::json::parse(line)["file"]);
      EXPECT_EQ(named, files);
    }
    for (const char* jobs : {"-P2", "-P3", "--jobs=8"}) {
      const run_result many = run_pixlor(with_args(with_args(mode, {jobs}), files));
      EXPECT_TRUE(many.out == one.out) << mode.back() << " " << jobs << ": outputs differ";
      EXPECT_EQ(many.err, one.err);
      EXPECT_EQ(many.status, one.status) << jobs;
    }
  }
}

TEST(Jobs, WorstStatusWhateverFileFinishesLast) {
  // The slowest file is not the worst: the status of the file checked
  // last must not win over a worse one checked before it.
  const scratch_dir dir;
  const std::string slow = dir.file("slow.gif", many_findings(20000));
  const std::string cut = dir.file("cut.gif", (head + pixel).substr(0, 32));
  const std::string no_trailer = dir.file("no-trailer.gif", head + pixel);
  const run_result got = run_pixlor({"-c", "-q", "-P4", slow, cut, no_trailer, no_trailer});
  EXPECT_EQ(got.status, 2);
}

std::vector<std::string> corpus_files() {
  std::vector<std::string> files;
  const char* dir = std::getenv("PIXLORE_CORPUS");
  const std::string path = dir != nullptr ? dir : PIXLORE_CORPUS_DIR;
  std::error_code error;
  if (path.empty() || !std::filesystem::is_directory(path, error)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
    if (entry.is_regular_file() && entry.path().filename() != "README.md")
      files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(Jobs, SharedCorpusAsWithOneJob) {
  const std::vector<std::string> files = corpus_files();
  if (files.empty()) GTEST_SKIP() << "no corpus: set PIXLORE_CORPUS to a directory of GIFs";
  for (const char* mode : {"-c", "-j"}) {
    const run_result one = run_pixlor(with_args({mode, "-P1"}, files));
    const run_result many = run_pixlor(with_args({mode, "-P6"}, files));
    EXPECT_GE(std::count(one.out.begin(), one.out.end(), '\n'), std::ssize(files));
    EXPECT_TRUE(many.out == one.out) << mode << ": outputs differ";
    EXPECT_EQ(many.status, one.status) << mode;
  }
}

// ---- standard input and lists of names ----

struct input_case {
  const char* name;
  std::vector<std::string> args;
  std::string input;  // standard input, and the file "{}"
  std::string list;   // the file "{2}"
  std::string out;
  std::string err;
  int status;
};

void PrintTo(const input_case& c, std::ostream* os) { *os << c.name; }

class Inputs : public testing::TestWithParam<input_case> {};

TEST_P(Inputs, ExactOutput) {
  const input_case& c = GetParam();
  run_options options;
  options.input_on_stdin = true;
  options.second_input = c.list;
  const run_result got = run_pixlor(c.args, c.input, options);
  EXPECT_EQ(got.out, with_input_path(c.out, got));
  EXPECT_EQ(got.err, c.err);
  EXPECT_EQ(got.status, c.status);
}

const std::string clean_line = ": ok: GIF89a 1\u00d71, 1 image\n";
const std::string program = PIXLOR_PATH;

const input_case input_cases[] = {
    {"dash_is_standard_input", {"-c", "-"}, clean, "", "-" + clean_line, "", 0},
    {"dash_among_operands",
     {"-c", "{}", "-", "{}"},
     clean,
     "",
     "{}" + clean_line + "-" + clean_line + "{}" + clean_line,
     "",
     0},
    // Read once, by the first: the files read the same whatever the number
    // of jobs.
    {"dash_twice",
     {"-c", "-q", "-", "-"},
     clean,
     "",
     "-:0: error: cannot be opened: standard input was read for an earlier - [cannot-open]\n"
     "-: rejected: 1 error\n",
     "",
     1},
    {"dash_in_json",
     {"-j", "-"},
     "PNG",
     "",
     R"({"file":"-","version":null,"screen":null,"blocks":[],"summary":{"images":0,"loop_count":null,"duration_cs":0,"played_ms":0,"comments":0,"errors":1,"warnings":0},"findings":[{"id":"not-gif","severity":"error","offset":0,"message":"not a GIF file: it is text"}],"status":1,"verdict":"rejected","bytes":3,"pixlor":")" PIXLORE_VERSION
     R"("})"
     "\n",
     "",
     1},
    // The classic report keeps - as a file name.
    {"dash_in_the_classic_report", {"-"}, clean, "", "", "Can't open file -\n", 1},
    // The list's names come after the operands; the last one needs no NUL.
    {"list_after_operands",
     {"-c", "--files0-from={2}", "-"},
     clean,
     "/no/such\0/no/such2"s,
     "-" + clean_line +
         "/no/such:0: error: cannot be opened: No such file or directory [cannot-open]\n"
         "/no/such: rejected: 1 error\n"
         "/no/such2:0: error: cannot be opened: No such file or directory [cannot-open]\n"
         "/no/such2: rejected: 1 error\n",
     "",
     1},
    {"list_on_standard_input",
     {"-c", "--jobs=2", "--files0-from=-"},
     "/no/such\0/no/such2\0"s,
     "",
     "/no/such:0: error: cannot be opened: No such file or directory [cannot-open]\n"
     "/no/such: rejected: 1 error\n"
     "/no/such2:0: error: cannot be opened: No such file or directory [cannot-open]\n"
     "/no/such2: rejected: 1 error\n",
     "",
     1},
    // Standard input cannot be both the list and a file.
    {"dash_in_a_list_on_standard_input",
     {"-c", "--files0-from=-"},
     "-\0"s,
     "",
     "-:0: error: cannot be opened: standard input holds the list of names [cannot-open]\n"
     "-: rejected: 1 error\n",
     "",
     1},
    // An empty name is a name that cannot be opened, as in du.
    {"empty_name_in_a_list",
     {"-c", "--files0-from={2}"},
     "",
     "\0"s,
     ":0: error: cannot be opened: No such file or directory [cannot-open]\n: rejected: 1 error\n",
     "",
     1},
    {"empty_list", {"-c", "--files0-from={2}"}, "", "", "", "", 0},
    {"missing_list",
     {"-c", "--files0-from=/no/such/list", "{}"},
     clean,
     "",
     "",
     program + ": cannot open /no/such/list: No such file or directory\n",
     1},
    {"list_is_a_directory",
     {"-j", "--files0-from=/"},
     "",
     "",
     "",
     program + ": cannot open /: Is a directory\n",
     1},
    {"list_needs_check_or_json",
     {"--files0-from={2}"},
     "",
     "",
     "",
     program + ": --files0-from needs -c, -j, --fix or --fix-suffix\n",
     1},
    {"jobs_need_check_or_json",
     {"-P", "2", "{}"},
     clean,
     "",
     "",
     program + ": -P needs -c, -j, --fix or --fix-suffix\n",
     1},
    {"jobs_not_a_number",
     {"-c", "--jobs=2x", "{}"},
     clean,
     "",
     "",
     program + ": the number of jobs must be from 1 to 1024, not \"2x\"\n",
     1},
    {"no_jobs",
     {"-c", "-P0", "{}"},
     clean,
     "",
     "",
     program + ": the number of jobs must be from 1 to 1024, not \"0\"\n",
     1},
    {"too_many_jobs",
     {"-c", "-P", "1025", "{}"},
     clean,
     "",
     "",
     program + ": the number of jobs must be from 1 to 1024, not \"1025\"\n",
     1},
    {"jobs_without_a_value",
     {"-c", "--jobs"},
     "",
     "",
     "",
     program + ": option '--jobs' requires an argument\n",
     1},
};

INSTANTIATE_TEST_SUITE_P(Table, Inputs, testing::ValuesIn(input_cases),
                         [](const testing::TestParamInfo<input_case>& param_info) {
                           return param_info.param.name;
                         });

TEST(Inputs, ListNamesHoldingNewlinesAndAnyByte) {
  const scratch_dir dir;
  const std::vector<std::string> names = {
      dir.file("new\nline.gif", clean), dir.file("tab\tand space .gif", clean.substr(0, 30)),
      dir.path + "/missing\n", dir.file("-", clean), dir.file("caf\xc3\xa9.gif", "PNG")};
  run_options options;
  options.input_on_stdin = true;
  const run_result got = run_pixlor({"-j", "-P3", "--files0-from=-"}, name_list(names), options);
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.status, 1);
  std::istringstream stream(got.out);
  std::vector<std::string> files;
  std::vector<int> statuses;
  for (std::string line; std::getline(stream, line);) {
    const auto parsed = nlohmann::ordered_json::parse(line);
    files.push_back(parsed["file"]);
    statuses.push_back(parsed["status"]);
  }
  EXPECT_EQ(files, names);
  EXPECT_EQ(statuses, (std::vector<int>{0, 3, 1, 0, 1}));
}

TEST(Inputs, ListThatFailsToReadEndsTheRunWithStatus5) {
  run_options options = failing_reads(0);
  options.second_input = "a.gif\0"s;
  const run_result got = run_pixlor({"-c", "--files0-from={2}"}, "", options);
  EXPECT_EQ(got.out, "");
  EXPECT_TRUE(got.err.ends_with(": Input/output error\n")) << got.err;
  EXPECT_TRUE(got.err.starts_with(program + ": cannot read /tmp/pixlore-input-")) << got.err;
  EXPECT_EQ(got.status, 5);
}

// Lists read in more than one piece: a list longer than the reader's
// buffer, and one whose second read fails, cutting a name off.
struct list_read_case {
  const char* name;
  std::string list;
  long fail_after;  // bytes read before reads fail; -1: never
  std::string out;
  int status;
};

std::string cannot_open_lines(const std::string& name) {
  return name + ":0: error: cannot be opened: No such file or directory [cannot-open]\n" + name +
         ": rejected: 1 error\n";
}

std::string repeated(const std::string& text, int count) {
  std::string all;
  for (int i = 0; i < count; ++i) all += text;
  return all;
}

const std::string long_missing_name = "/no/such/" + std::string(60, 'n') + ".gif";

TEST(Inputs, ListsReadInPieces) {
  const list_read_case cases[] = {
      {"longer_than_one_read", repeated(long_missing_name + '\0', 1200), -1,
       repeated(cannot_open_lines(long_missing_name), 1200), 1},
      // The name the failed read cut off is nobody's: it is not checked.
      {"name_cut_by_a_failed_read", "/no/such\0/no/such2\0"s, 12, cannot_open_lines("/no/such"), 5},
  };
  for (const list_read_case& c : cases) {
    run_options options = c.fail_after >= 0 ? failing_reads(c.fail_after) : run_options{};
    options.second_input = c.list;
    const run_result got = run_pixlor({"-c", "--files0-from={2}"}, "", options);
    EXPECT_TRUE(got.out == c.out) << c.name << ": " << got.out.substr(0, 2000);
    EXPECT_EQ(got.status, c.status) << c.name;
    EXPECT_EQ(got.err.find("cannot read") != std::string::npos, c.fail_after >= 0)
        << c.name << ": " << got.err;
  }
}

// ---- names that are no regular file ----

std::string file_text(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), {}};
}

// A FIFO that no one writes, listed among other files, as find -print0
// lists one in a tree: it is not read, and the run goes on.
TEST(Inputs, ListedFifoIsNotRead) {
  const scratch_dir dir;
  const std::string gif = dir.file("clean.gif", clean);
  const std::string fifo = dir.path + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const char* jobs : {"-P1", "-P8"}) {
    run_options options;
    options.second_input = name_list({gif, fifo, gif});
    options.time_limit = std::chrono::seconds(20);
    const run_result got = run_pixlor({"-c", jobs, "--files0-from={2}"}, "", options);
    std::string expected = gif + clean_line;
    expected += fifo + ":0: error: cannot be opened: not a regular file [cannot-open]\n";
    expected += fifo + ": rejected: 1 error\n";
    expected += gif + clean_line;
    EXPECT_EQ(got.out, expected) << jobs;
    EXPECT_EQ(got.status, 1) << jobs;
  }
}

// A FIFO named as an operand is read, as cat(1) reads it, once its writer
// comes; the output of the files before it does not wait for that.
TEST(Inputs, OutputBeforeAFifoDoesNotWaitForItsWriter) {
  const scratch_dir dir;
  const std::string gif = dir.file("clean.gif", clean);
  const std::string fifo = dir.path + "/fifo";
  const std::string out = dir.path + "/out";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::vector<std::string> options;
    std::string before;  // written before the FIFO has a writer
    std::string last;    // the end of the output
  } cases[] = {
      {{"-c", "-P1"}, gif + clean_line, gif + clean_line + fifo + clean_line + gif + clean_line},
      {{"-c", "-P3"}, gif + clean_line, gif + clean_line + fifo + clean_line + gif + clean_line},
      {{"-j", "-P3", "--brief"}, "{\"file\":\"" + gif, "\"}\n"},
      {{"-q"}, "\nFile: " + fifo + "\n", "GIF terminator located at byte 35.\n"},
  };
  for (const auto& c : cases) {
    std::ofstream(out, std::ios::trunc).flush();
    run_options options;
    options.target = stdout_target::path;
    options.stdout_path = out;
    options.time_limit = std::chrono::seconds(30);
    bool written_before = false;
    options.while_running = [&](pid_t) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!written_before && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        written_before = file_text(out).find(c.before) != std::string::npos;
      }
      std::ofstream(fifo, std::ios::binary) << clean;
    };
    const std::string mode = c.options[0];
    const run_result got = run_pixlor(with_args(c.options, {gif, fifo, gif}), "", options);
    EXPECT_TRUE(written_before) << mode << ": " << file_text(out);
    EXPECT_EQ(got.status, 0) << mode;
    EXPECT_TRUE(file_text(out).ends_with(c.last)) << mode << ": " << file_text(out);
  }
}

// ---- failed writes with several jobs ----

struct write_failure_case {
  const char* name;
  stdout_target target;
  std::string err;
};

TEST(Jobs, FailedWriteEndsTheRunAtOnce) {
  // Each file's output is larger than the output buffer, so that the
  // first write comes, and fails, while the first file is checked.
  const scratch_dir dir;
  const std::string file = dir.file("findings.gif", many_findings(1000));
  const std::vector<std::string> files(500, file);
  const write_failure_case cases[] = {
      {"full", stdout_target::path, "Error writing report: No space left on device\n"},
      {"closed", stdout_target::closed, "Error writing report: Bad file descriptor\n"},
  };
  for (const write_failure_case& c : cases) {
    for (const char* mode : {"-c", "-j"}) {
      run_options options;
      options.target = c.target;
      options.stdout_path = "/dev/full";
      const run_result got =
          run_pixlor(with_args({mode, "--all", "-D", "-P4"}, files), "", options);
      EXPECT_EQ(got.status, 5) << c.name << " " << mode;
      // The message comes once, last, after the names of the files that
      // were begun: far fewer than all of them, since none is begun after
      // the first write failed.
      EXPECT_TRUE(got.err.ends_with("\n" + c.err)) << c.name << " " << mode;
      EXPECT_EQ(got.err.find(c.err), got.err.size() - c.err.size()) << c.name << " " << mode;
      const auto begun = std::count(got.err.begin(), got.err.end(), '\n') - 1;
      EXPECT_LT(begun, 50) << c.name << " " << mode;
    }
  }
}

TEST(Jobs, ReaderThatGoesAwayEndsTheRunQuietly) {
  const scratch_dir dir;
  std::vector<std::string> files;
  const std::string large = dir.file("large.gif", many_findings(20000));
  for (int i = 0; i < 20; ++i) files.push_back(large);
  run_options options;
  options.target = stdout_target::head_pipe;
  options.head_bytes = 100;
  const run_result got = run_pixlor(with_args({"-c", "--all", "-P4"}, files), "", options);
  EXPECT_EQ(got.out.size(), 100u);
  EXPECT_TRUE(got.out.starts_with(large + ":")) << got.out;
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.status, 128 + SIGPIPE);
}

// ---- many runs into one pipe ----

// Starts pixlor with `args`, its standard output `fd`; returns its id.
pid_t start_pixlor(const std::vector<std::string>& args, int fd) {
  std::vector<std::string> words{PIXLOR_PATH};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fd, 1);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, PIXLOR_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("cannot start pixlor");
  return pid;
}

std::map<std::string, int> line_counts(const std::string& text) {
  std::map<std::string, int> counts;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) ++counts[line];
  return counts;
}

TEST(OnePipe, EightRunsNeverBreakALine) {
  // Files whose check-mode lines are 60 to 300 bytes long (long names), and
  // some with hundreds of lines, as `xargs -P 8 -n 20 pixlor -c` runs them.
  const scratch_dir dir;
  std::vector<std::vector<std::string>> batches(8);
  for (int i = 0; i < 160; ++i) {
    const std::string name =
        std::string(static_cast<std::size_t>(i * 37 % 200), 'n') + "-" + std::to_string(i) + ".gif";
    const std::string bytes = i % 5 == 0 ? many_findings(300) : i % 5 == 1 ? "PNG" : head + pixel;
    batches[static_cast<std::size_t>(i % 8)].push_back(dir.file(name, bytes));
  }
  std::string expected;
  for (const auto& batch : batches) {
    expected += run_pixlor(with_args({"-c", "--all", "-P2"}, batch)).out;
  }
  ASSERT_GT(expected.size(), 8u * 64 * 1024) << "the runs must write more than a pipe holds";

  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  std::vector<pid_t> runs;
  for (const auto& batch : batches)
    runs.push_back(start_pixlor(with_args({"-c", "--all", "-P2"}, batch), pipe_fds[1]));
  ::close(pipe_fds[1]);
  std::string got;
  char chunk[4096];
  for (ssize_t step; (step = ::read(pipe_fds[0], chunk, sizeof chunk)) > 0;)
    got.append(chunk, static_cast<std::size_t>(step));
  ::close(pipe_fds[0]);
  for (const pid_t pid : runs) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  }
  // The same lines, each whole, whatever their order.
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(line_counts(got) == line_counts(expected)) << "a line was broken";
}

// ---- memory ----

TEST(Jobs, MemoryStaysFlatOnLongLinesAndHeldOutput) {
  // A JSON line of about 100 MB, and check-mode output of megabytes from
  // files that wait for their turn behind it.
  const scratch_dir dir;
  std::string frames = head;
  const std::string frame = "!\xf9\x04\0\x03\0\0\0"s + pixel;
  for (int i = 0; i < 300000; ++i) frames += frame;
  const std::string long_line = dir.file("long.gif", frames + ";");
  const std::string findings = dir.file("findings.gif", many_findings(80000));
  run_options options;
  options.measure_memory = true;
  options.target = stdout_target::path;
  options.stdout_path = "/dev/null";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-j", long_line},
        {"-c", "--all", "-P4", findings, findings, findings}}) {
    const run_result got = run_pixlor(args, "", options);
    EXPECT_EQ(got.err, "");
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    EXPECT_LT(got.max_rss_kb, (args[0] == "-j" ? 4 : 8) * 1024) << args[0];
#endif
  }
}

}  // namespace

// Files checked in-process: the `index`th of `count` names writes a line
// for every 1,000th file (so that most pass with nothing held, as with
// -q), and every 3,000th file is slow.
pixlore::file_work numbered_files(std::size_t count, unsigned jobs, std::size_t& taken) {
  pixlore::file_work work;
  work.jobs = jobs;
  work.next_name = [count, &taken](std::string& name) {
    if (taken == count) return false;
    name = std::to_string(taken++);
    return true;
  };
  work.check = [](const char* name, std::size_t index, pixlore::report_output& out,
                  std::span<std::uint8_t>) {
    if (index % 3000 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (index % 1000 == 0) pixlore::print(out, "%s\n", name);
    return index == 7 ? pixlore::exit_status::end_inside_data : pixlore::exit_status::ok;
  };
  return work;
}

TEST(Jobs, QueueThatFillsBehindSlowFilesDrainsEveryTime) {
  // The slow files let the queue of files taken ahead fill up, again and
  // again; every thread that waits for room must be told when there is
  // some, or the run never ends.
  constexpr std::size_t count = 30000;
  std::string expected;
  for (std::size_t i = 0; i < count; i += 1000) expected += std::to_string(i) + "\n";
  for (const unsigned jobs : {1u, 3u, 8u, 8u, 16u}) {
    std::string text;
    const auto out = report_into(text);
    std::size_t taken = 0;
    const pixlore::exit_status status =
        pixlore::check_files(numbered_files(count, jobs, taken), *out);
    // One job leaves the end of the output for the caller to write.
    pixlore::flush_report(*out);
    EXPECT_EQ(status, pixlore::exit_status::end_inside_data) << jobs;
    EXPECT_TRUE(text == expected) << jobs;
  }
}

// The output of file `index` in HeldOutputIsWrittenWholeAndInOrder: every
// third file writes 200 KiB (several writes of a job's output), the others
// a line; every 40th file is slow, so that the files after it hold theirs.
std::string held_test_output(std::size_t index) {
  std::string text;
  const std::size_t lines = index % 3 == 0 ? 200 * 1024 / 10 : 1;
  for (std::size_t line = 0; line < lines; ++line) {
    char number[16];
    std::snprintf(number, sizeof number, "%05zu:%03zu\n", index, line % 1000);
    text += number;
  }
  return text;
}

TEST(Jobs, HeldOutputIsWrittenWholeAndInOrder) {
  // 13 MiB held in all, more than the room's budget of 4 MiB, which must be
  // given back as held output is written, or the threads wait for room for
  // ever; the buffers of small held outputs are handed to the next files,
  // which must start them empty and must not swap away what they hold.
  constexpr std::size_t count = 200;
  std::string expected;
  for (std::size_t i = 0; i < count; ++i) expected += held_test_output(i);
  for (const unsigned jobs : {4u, 8u}) {
    std::size_t taken = 0;
    pixlore::file_work work;
    work.jobs = jobs;
    work.next_name = [&taken](std::string& name) {
      if (taken == count) return false;
      name = std::to_string(taken++);
      return true;
    };
    work.check = [](const char*, std::size_t index, pixlore::report_output& out,
                    std::span<std::uint8_t>) {
      if (index % 40 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));
      const std::string text = held_test_output(index);
      pixlore::append_text(out, text.data(), text.size());
      return pixlore::exit_status::ok;
    };
    std::string text;
    const auto out = report_into(text);
    EXPECT_EQ(pixlore::check_files(work, *out), pixlore::exit_status::ok);
    EXPECT_TRUE(text == expected) << jobs << " jobs: " << text.size() << " bytes written, "
                                  << expected.size() << " expected";
  }
}

// Appends every write to a text that the threads share, as one terminal
// takes standard output and standard error.
struct shared_text {
  std::mutex lock;
  std::string text;
  void add(const char* data, std::size_t size) {
    const std::lock_guard guard(lock);
    text.append(data, size);
  }
};

std::int64_t write_shared(void* sink, const char* data, std::size_t size) {
  static_cast<shared_text*>(sink)->add(data, size);
  return static_cast<std::int64_t>(size);
}

TEST(Jobs, WriteThroughWritesEachFileWhenItIsDue) {
  // -D: a file's name goes to standard error as it starts, after the
  // output of the files before it that are done. File 0 is done long
  // before slow file 1, and its output must not wait in the run's buffer
  // until the end.
  shared_text shared;
  std::size_t taken = 0;
  pixlore::file_work work;
  work.jobs = 2;
  work.write_through = true;
  work.next_name = [&taken](std::string& name) {
    if (taken == 3) return false;
    name = std::to_string(taken++);
    return true;
  };
  work.check = [&shared](const char* name, std::size_t index, pixlore::report_output& out,
                         std::span<std::uint8_t>) {
    pixlore::flush_report(out);
    const std::string started = "start "s + name + "\n";
    shared.add(started.data(), started.size());
    if (index == 1) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    pixlore::print(out, "%s done\n", name);
    return pixlore::exit_status::ok;
  };
  const auto out = std::make_unique<pixlore::report_output>();
  out->write_some = write_shared;
  out->sink = &shared;
  EXPECT_EQ(pixlore::check_files(work, *out), pixlore::exit_status::ok);
  const std::string& text = shared.text;
  EXPECT_LT(text.find("0 done\n"), text.find("start 2\n")) << text;
  EXPECT_LT(text.find("1 done\n"), text.find("2 done\n")) << text;
}

TEST(Jobs, OutputBeforeAFileThatMayWaitGoesOutFirst) {
  // File 1 reads a stream, whose data may be long in coming: the output of
  // file 0 goes out before it waits, whether file 0 is done by then (file
  // 1 holds the turn) or later (the thread that passes the turn on writes
  // it).
  for (const bool file_0_slow : {false, true}) {
    shared_text shared;
    bool written_before_the_wait_ended = false;
    std::size_t taken = 0;
    pixlore::file_work work;
    work.jobs = 2;
    work.next_name = [&taken](std::string& name) {
      if (taken == 2) return false;
      name = std::to_string(taken++);
      return true;
    };
    work.check = [&](const char*, std::size_t index, pixlore::report_output& out,
                     std::span<std::uint8_t>) {
      using std::chrono::milliseconds;
      if (index == 0) {
        if (file_0_slow) std::this_thread::sleep_for(milliseconds(100));
        pixlore::print(out, "file 0\n");
        return pixlore::exit_status::ok;
      }
      if (!file_0_slow) std::this_thread::sleep_for(milliseconds(100));
      pixlore::write_earlier_output(out);
      for (int i = 0; i < 100 && !written_before_the_wait_ended; ++i) {
        std::this_thread::sleep_for(milliseconds(5));
        const std::lock_guard guard(shared.lock);
        written_before_the_wait_ended = shared.text == "file 0\n";
      }
      pixlore::print(out, "file 1\n");
      return pixlore::exit_status::ok;
    };
    const auto out = std::make_unique<pixlore::report_output>();
    out->write_some = write_shared;
    out->sink = &shared;
    EXPECT_EQ(pixlore::check_files(work, *out), pixlore::exit_status::ok);
    EXPECT_TRUE(written_before_the_wait_ended) << "file 0 slow: " << file_0_slow;
    EXPECT_EQ(shared.text, "file 0\nfile 1\n");
  }
}

// -r walks a tree as find lists it, sorted: each directory's entries in
// name order, symbolic links inside left alone, only GIFs by name or by
// their first bytes; -l names the files that fail, -Z ends each with a NUL.
TEST(Recursive, SameFilesAndBytesAsTheListOfFind) {
  const scratch_dir dir;
  const std::string tree = dir.path + "/tree";
  for (const char* sub : {"/a/b", "/c", "/new\nline"})
    std::filesystem::create_directories(tree + sub);
  dir.file("tree/a/b/short", "GIF89a");
  dir.file("tree/a/cut.GIF", clean.substr(0, 30));
  dir.file("tree/a/good.gif", clean);
  dir.file("tree/c/noext", clean);
  dir.file("tree/c/notes.txt", "GIF is a format");
  dir.file("tree/new\nline/x.gif", "\x89PNG\r\n");
  std::filesystem::create_directory_symlink("../a", tree + "/c/link");
  std::filesystem::create_symlink("../a/good.gif", tree + "/c/link.gif");

  const std::string command = "cd '" + dir.path +
                              "' && find tree -type f \\( -iname '*.gif' "
                              "-o -name noext -o -name short \\) -print0 | sort -z";
  FILE* find = ::popen(command.c_str(), "r");
  ASSERT_NE(find, nullptr);
  std::string listed;
  for (int c = std::fgetc(find); c != EOF; c = std::fgetc(find)) listed += static_cast<char>(c);
  ASSERT_EQ(::pclose(find), 0);
  const std::string in_order[] = {"tree/a/b/short", "tree/a/cut.GIF", "tree/a/good.gif",
                                  "tree/c/noext", "tree/new\nline/x.gif"};
  std::string expected_list;
  for (const std::string& name : in_order) expected_list += name + '\0';
  ASSERT_EQ(listed, expected_list);

  for (const std::vector<std::string>& mode :
       {std::vector<std::string>{"-c"}, {"-j", "--brief"}, {"-c", "-q", "--error=no-trailer"}}) {
    for (const char* jobs : {"-P1", "-P4"}) {
      std::vector<std::string> walked = mode;
      walked.insert(walked.end(), {jobs, "-r", tree});
      std::vector<std::string> from_list = mode;
      from_list.insert(from_list.end(), {"-P1", "--files0-from=-"});
      run_options on_stdin;
      on_stdin.input_on_stdin = true;
      std::string absolute_list;
      for (const std::string& name : in_order) absolute_list += dir.path + "/" + name + '\0';
      const run_result got = run_pixlor(walked);
      const run_result want = run_pixlor(from_list, absolute_list, on_stdin);
      EXPECT_EQ(got.out, want.out) << mode[0] << " " << jobs;
      EXPECT_EQ(got.status, want.status);
    }
  }
  const run_result names = run_pixlor({"-c", "-lZ", "-P3", "-r", tree});
  EXPECT_EQ(names.out, tree + "/a/b/short" + '\0' + tree + "/a/cut.GIF" + '\0' + tree +
                           "/new\nline/x.gif" + '\0');
  EXPECT_EQ(names.status, 1);
  EXPECT_EQ(names.err, "");
  const run_result lines = run_pixlor(
      {"-j", "--files-with-errors", tree + "/a/good.gif", tree + "/a/cut.GIF", tree + "/c/noext"});
  EXPECT_EQ(lines.out, tree + "/a/cut.GIF\n");
  EXPECT_NE(lines.status, 0);
  // Without -r a directory is a file that cannot be opened, as before.
  EXPECT_EQ(run_pixlor({"-c", "-l", tree}).out, tree + "\n");
}
