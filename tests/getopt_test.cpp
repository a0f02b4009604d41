/*
 * Checks option scanning by comparing whole traces. Each test hands an argument list and option
 * string to one helper, which resets the scanner's global position, calls it until it returns -1
 * and redirects descriptor 2 meanwhile. The tests then compare the recorded steps, and in some
 * cases the captured messages, with exact text.
 */
#include "cli/getopt.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Runs getopt over `args` from a fresh start and records, call by call, the
// returned value and the state it leaves; also captures descriptor 2.
struct scan_trace {
  std::vector<std::string> steps;
  std::string diagnostics;
};

scan_trace trace_getopt(std::vector<std::string> args, const char* optstring) {
  std::vector<char*> argv;
  // These pointers aim into the strings of `args`, so `args` must not change while `argv` is in
  // use.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(args.size());

  std::FILE* capture = std::tmpfile();
  const int saved_stderr = ::dup(2);
  ::dup2(::fileno(capture), 2);

  pixlore::optind = 1;
  pixlore::optpos = 1;
  scan_trace trace;
  // The cap turns a scan that never returns -1 into a failed comparison instead of a hang; the
  // longest trace expected here has five steps.
  for (int call = 0; call < 10; ++call) {
    const int got = pixlore::getopt(argc, argv.data(), optstring);
    std::string step = got == -1 ? "end" : std::string(1, static_cast<char>(got));
    step +=
        " optind=" + std::to_string(pixlore::optind) + " optpos=" + std::to_string(pixlore::optpos);
    if (got != -1 && pixlore::optarg != nullptr) step += " optarg=" + std::string(pixlore::optarg);
    trace.steps.push_back(step);
    if (got == -1) break;
  }

  ::dup2(saved_stderr, 2);
  ::close(saved_stderr);
  // Descriptor 2 shared this file's offset, so writes left it after the text.
  std::rewind(capture);
  for (int c; (c = std::fgetc(capture)) != EOF;) trace.diagnostics += static_cast<char>(c);
  std::fclose(capture);
  return trace;
}

using steps = std::vector<std::string>;

TEST(Getopt, WalksGroupedOptionsLetterByLetter) {
  // "file" ends the scan at index 3, so "-p" is never examined.
  const scan_trace t = trace_getopt({"prog", "-dq", "-h", "file", "-p"}, "dhpqD");
  EXPECT_EQ(t.steps, (steps{"d optind=1 optpos=2", "q optind=2 optpos=1", "h optind=3 optpos=1",
                            "end optind=3 optpos=1"}));
  EXPECT_EQ(t.diagnostics, "");
}

TEST(Getopt, DoubleDashEndsOptionsAndIsConsumed) {
  EXPECT_EQ(trace_getopt({"prog", "-d", "--", "-h"}, "dh").steps,
            (steps{"d optind=2 optpos=1", "end optind=3 optpos=1"}));
}

TEST(Getopt, LoneDashAndMissingArgumentsEndOptions) {
  EXPECT_EQ(trace_getopt({"prog", "-"}, "d").steps, (steps{"end optind=1 optpos=1"}));
  EXPECT_EQ(trace_getopt({"prog"}, "d").steps, (steps{"end optind=1 optpos=1"}));
}

TEST(Getopt, IllegalOptionIsReportedAndStepsPast) {
  const scan_trace t = trace_getopt({"prog", "-xd", "f"}, "d");
  EXPECT_EQ(t.steps,
            (steps{"? optind=1 optpos=2", "d optind=2 optpos=1", "end optind=2 optpos=1"}));
  // The later, legal `d` has replaced `x` here.
  EXPECT_EQ(pixlore::optopt, 'd');
  EXPECT_EQ(t.diagnostics, "prog: illegal option -- x\n");
}

TEST(Getopt, OptionArgumentsAttachedOrSeparate) {
  const scan_trace t = trace_getopt({"prog", "-afoo", "-a", "bar", "-ba"}, "a:b");
  // `b` shows no optarg although "bar" came just before, so a stale argument would fail here.
  EXPECT_EQ(t.steps,
            (steps{"a optind=2 optpos=1 optarg=foo", "a optind=4 optpos=1 optarg=bar",
                   "b optind=4 optpos=2", "? optind=5 optpos=1", "end optind=5 optpos=1"}));
  EXPECT_EQ(t.diagnostics, "prog: option requires an argument -- a\n");
}

}  // namespace
