// Runs of the built program on a machine that fails underneath it: reads
// that fail, reports that cannot be written, a reader that goes away, and a
// start with an empty program name.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <utility>
#include <vector>

#include "gif_bytes.h"
#include "program_runs.h"

namespace {

using namespace std::string_literals;

const std::string sample = gif::small_example();
const std::string sample_report = golden("sample-h.txt");
const std::string disk_full = "Error writing report: No space left on device\n";

// A file whose report is some megabytes long: far more than any buffer
// between the program and its reader.
std::string many_blocks(const std::string& one, int count) {
  std::string bytes = gif::screen(1, 1, 0x00);
  for (int i = 0; i < count; ++i) bytes += one;
  return bytes + ";";
}

std::string many_images(int count) { return many_blocks(gif::image(1, 1, 0x00, 2, {1}), count); }

struct read_failure_case {
  long after;
  int error;
  std::string reason;
  std::string out;
};

TEST(ReadFailure, ReportSoFarThenTheReasonNeverAnEndOfFile) {
  const read_failure_case cases[] = {
      {0, EIO, "Input/output error", ""},
      // The image at byte 28 is cut short by the failure: its separator line
      // is printed, nothing after it but the end of its line.
      {30, EIO, "Input/output error",
       sample_report.substr(0, sample_report.find("\nImage Left")) + "\n"},
      // The reason is the read's own.
      {30, ENXIO, "No such device or address",
       sample_report.substr(0, sample_report.find("\nImage Left")) + "\n"},
      // Every byte arrived; only the read that would have found the end failed.
      {43, EIO, "Input/output error", sample_report},
  };
  for (const read_failure_case& c : cases) {
    const run_result got = run_pixlor({"-h", "{}"}, sample, failing_reads(c.after, c.error));
    EXPECT_EQ(got.out, c.out) << c.after;
    EXPECT_TRUE(got.err.starts_with("Error reading file /tmp/pixlore-input-")) << got.err;
    EXPECT_TRUE(got.err.ends_with(": " + c.reason + "\n")) << got.err;
    EXPECT_EQ(got.err.find('\n'), got.err.size() - 1) << "one message only: " << got.err;
    EXPECT_EQ(got.status, 5) << c.after;

    // On one stream, as on a terminal, the report comes before the reason.
    run_options shared = failing_reads(c.after, c.error);
    shared.target = stdout_target::shared;
    const run_result together = run_pixlor({"-h", "{}"}, sample, shared);
    EXPECT_EQ(together.out.substr(0, c.out.size()), c.out) << c.after;
    EXPECT_TRUE(together.out.substr(c.out.size()).starts_with("Error reading file "))
        << together.out;
  }
}

TEST(ReadFailure, UnwritableReportToo) {
  run_options options = failing_reads(30);
  options.target = stdout_target::path;
  options.stdout_path = "/dev/full";
  const run_result got = run_pixlor({"-h", "{}"}, sample, options);
  EXPECT_TRUE(got.err.ends_with(": Input/output error\n" + disk_full)) << got.err;
  EXPECT_EQ(got.status, 5);
}

struct write_failure_case {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  stdout_target target;
  std::string err;
  int status;
};

void PrintTo(const write_failure_case& c, std::ostream* os) { *os << c.name; }

class WriteFailure : public testing::TestWithParam<write_failure_case> {};

TEST_P(WriteFailure, IsAnErrorOnEveryPath) {
  const write_failure_case& c = GetParam();
  run_options options;
  options.target = c.target;
  options.stdout_path = "/dev/full";
  const run_result got = run_pixlor(c.args, c.input, options);
  EXPECT_EQ(got.err, c.err);
  EXPECT_EQ(got.status, c.status);
}

const std::string plain_screen = gif::screen(10, 10, 0x07);

const write_failure_case write_failure_cases[] = {
    {"usage", {}, "", stdout_target::path, disk_full, 5},
    {"clean_scan", {"-h", "{}"}, sample, stdout_target::path, disk_full, 5},
    {"not_a_gif", {"{}"}, "PNG", stdout_target::path, disk_full, 5},
    {"end_inside_data",
     {"{}"},
     plain_screen + "!\xfe\x05"
                    "ab",
     stdout_target::path,
     disk_full,
     5},
    {"end_before_terminator",
     {"{}"},
     plain_screen + "!\xff\x02"
                    "ab",
     stdout_target::path,
     disk_full,
     5},
    {"flagged_scan", {"{}"}, plain_screen, stdout_target::path, disk_full, 5},
    // The buffer fills and fails long before the end: one message all the same.
    {"report_larger_than_the_buffer", {"{}"}, many_images(5000), stdout_target::path, disk_full, 5},
    // The run ends at the failure: the next file is not even opened.
    {"later_files_not_tried",
     {"{}", "no-such.gif"},
     many_images(5000),
     stdout_target::path,
     disk_full,
     5},
    // Check mode and JSON Lines end the same way, the JSON also in the
    // middle of a line megabytes long.
    {"check_mode",
     {"-c", "{}", "no-such.gif"},
     many_images(5000),
     stdout_target::path,
     disk_full,
     5},
    {"json_lines", {"-j", "{}"}, sample, stdout_target::path, disk_full, 5},
    {"json_lines_past_the_memory_limit",
     {"-j", "{}"},
     many_images(20000),
     stdout_target::path,
     disk_full,
     5},
    // Nothing was to be written, so nothing failed.
    {"nothing_to_write",
     {"-q"},
     "",
     stdout_target::path,
     "Missing filename(s)\nType pixlor for help\n",
     1},
    {"closed_stdout_usage",
     {},
     "",
     stdout_target::closed,
     "Error writing report: Bad file descriptor\n",
     5},
    {"closed_stdout_scan",
     {"-h", "{}"},
     sample,
     stdout_target::closed,
     "Error writing report: Bad file descriptor\n",
     5},
};

INSTANTIATE_TEST_SUITE_P(Table, WriteFailure, testing::ValuesIn(write_failure_cases),
                         [](const testing::TestParamInfo<write_failure_case>& param_info) {
                           return param_info.param.name;
                         });

// Fails every write with ENOSPC.
std::int64_t full_disk(void*, const char*, std::size_t) {
  errno = ENOSPC;
  return -1;
}

TEST(WriteFailure, EndsTheWalkSoon) {
  // A report that can no longer be written is not scanned on for: the walk
  // stops within a block or so of the first failed flush, an image's (before
  // its data) or any other's (between blocks).
  const std::pair<const char*, std::string> inputs[] = {
      {"images", many_images(5000)},
      {"comments", many_blocks(gif::extension(0xFE, {1}), 5000)},
  };
  for (const auto& [name, input] : inputs) {
    SCOPED_TRACE(name);
    piecemeal source{input, 512};
    std::uint8_t buffer[512];
    pixlore::input_stream in = piecemeal_input(source, buffer);
    pixlore::report_output out;
    out.write_some = full_disk;
    EXPECT_EQ(pixlore::classic_report(in, out, {pixlore::COLOR_HEX, false}),
              pixlore::exit_status::io_error);
    EXPECT_EQ(out.write_error, ENOSPC);
    EXPECT_LT(source.at, input.size() / 4) << "the walk went on to byte " << source.at;
  }
}

TEST(BrokenPipe, EndsQuietlyEvenWhenTheParentIgnoredSigpipe) {
  // An ignored SIGPIPE is inherited; were it kept, the write would fail with
  // EPIPE and the program would complain.
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  run_options options;
  options.target = stdout_target::head_pipe;
  options.head_bytes = 1;
  const run_result got = run_pixlor({"{}"}, many_images(100000), options);
  std::signal(SIGPIPE, previous);
  EXPECT_EQ(got.out, "\n");
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.status, 128 + SIGPIPE);
}

TEST(EmptyArgvZero, BehavesLikeNoArguments) {
  // An empty argument vector cannot be had from here: Linux puts an empty
  // name in its place, the start this test makes. The usage text, and
  // nothing read past the vector.
  run_options options;
  options.empty_argv0 = true;
  const run_result got = run_pixlor({}, "", options);
  EXPECT_TRUE(got.out.starts_with("\nUSAGE:    pixlore  color_opt  filename\n")) << got.out;
  EXPECT_EQ(got.out, run_pixlor({}).out);
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.status, 0);
}

}  // namespace
