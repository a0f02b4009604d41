#include "cli/file_modes.h"

#include <cstdio>
#include <cstring>

#include "cli/error_names.h"
#include "cli/fixed_copy.h"
#include "lib/check/gif_check.h"

namespace pixlore {

namespace {

// Writes of check mode and JSON Lines hold at most this much, unless a line
// is longer: PIPE_BUF, up to which a write to a pipe is never interleaved
// with another process's.
constexpr std::size_t line_write_limit = 4096;

// The classic report, each file under its name when there are several.
class classic_files final : public file_mode {
 public:
  explicit classic_files(const run_options& options)
      : options_(options.classic), with_headings_(options.operand_count > 1) {}

  loop_rules rules() const override { return {}; }
  exit_status start_run(report_output&) override { return exit_status::ok; }

  void start_file(const char* name, report_output& out) override {
    if (with_headings_) print(out, "\nFile: %s\n", name);
  }

  exit_status open_failed(const char* name, const char*, report_output& out) override {
    flush_before_stderr(out);
    std::fprintf(stderr, "Can't open file %s\n", name);
    return exit_status::rejected;
  }

  exit_status file_opened(const char* name, input_stream& in, report_output& out) override {
    const exit_status status = classic_report(in, out, options_);
    if (!input_failed(in)) return status;
    // The report up to the failure goes out, ended as a line, before the
    // reason. Should that write fail too, both failures are told: the
    // entry adds the second.
    if (!at_line_start(out)) print(out, "\n");
    flush_before_stderr(out);
    std::fprintf(stderr, "Error reading file %s: %s\n", name, std::strerror(in.read_error));
    return exit_status::io_error;
  }

  bool run_ended() const override { return false; }
  exit_status end_run(report_output&) override { return exit_status::ok; }

 private:
  const classic_options& options_;
  const bool with_headings_;
};

// Check mode and JSON Lines: a view of the checker per file.
class checked_files final : public file_mode {
 public:
  explicit checked_files(const run_options& options) : options_(options) {}

  loop_rules rules() const override { return {true, true}; }

  exit_status start_run(report_output& out) override {
    out.write_limit = line_write_limit;
    return exit_status::ok;
  }

  void start_file(const char*, report_output&) override {}

  exit_status open_failed(const char* name, const char* reason, report_output& out) override {
    return check_unopenable_file(reason, *view(name, out), options_.check.rules);
  }

  exit_status file_opened(const char* name, input_stream& in, report_output& out) override {
    return check_gif(in, *view(name, out), options_.check.rules);
  }

  bool run_ended() const override { return false; }
  exit_status end_run(report_output&) override { return exit_status::ok; }

 private:
  std::unique_ptr<check_sink> view(const char* name, report_output& out) const {
    if (options_.files_with_errors)
      return make_error_name(name, out, options_.null_after_names ? '\0' : '\n');
    if (options_.mode == run_mode::json) return make_json_line(name, out, options_.json);
    return make_check_lines(name, out, options_.check);
  }

  const run_options& options_;
};

// Frames mode: each file's pictures and its part of one page.
class frames_files final : public file_mode {
 public:
  explicit frames_files(const frames_options& options) : options_(options) {}

  loop_rules rules() const override {
    return {.dash_is_standard_input = true, .stop_fd = frames_stop_fd(session_)};
  }
  exit_status start_run(report_output&) override { return start_frames(options_, session_); }
  void start_file(const char*, report_output&) override {}

  exit_status open_failed(const char* name, const char* reason, report_output& out) override {
    return frames_unopenable(session_, name, reason, out);
  }

  exit_status file_opened(const char* name, input_stream& in, report_output& out) override {
    return frames_file(session_, name, in, out);
  }

  // A picture that could not be written ends the run, as does a signal.
  bool run_ended() const override { return frames_run_ended(session_); }
  exit_status end_run(report_output& out) override { return finish_frames(session_, out); }

 private:
  const frames_options& options_;
  frames_session session_;
};

// Fix mode: each file's mended copy, on several threads.
class fixed_files final : public file_mode {
 public:
  explicit fixed_files(const run_options& options) : options_(options) {}

  loop_rules rules() const override { return {true, false}; }

  exit_status start_run(report_output& out) override {
    out.write_limit = line_write_limit;
    return exit_status::ok;
  }

  void start_file(const char*, report_output&) override {}

  exit_status open_failed(const char* name, const char* reason, report_output& out) override {
    return check_unopenable_file(reason, *make_check_lines(name, out, {}));
  }

  exit_status file_opened(const char* name, input_stream& in, report_output& out) override {
    const fix_options& fix = options_.fix;
    const std::string copy_name =
        fix.suffix != nullptr ? std::string(name) + fix.suffix : std::string(fix.output);
    return fix_file(name, copy_name, fix.force, in, out);
  }

  bool run_ended() const override { return false; }
  exit_status end_run(report_output&) override { return exit_status::ok; }

 private:
  const run_options& options_;
};

}  // namespace

std::unique_ptr<file_mode> make_file_mode(run_options& options) {
  switch (options.mode) {
    case run_mode::classic: return std::make_unique<classic_files>(options);
    case run_mode::check:
    case run_mode::json: return std::make_unique<checked_files>(options);
    case run_mode::frames: return std::make_unique<frames_files>(options.frames);
    case run_mode::fix: return std::make_unique<fixed_files>(options);
  }
  return nullptr;
}

}  // namespace pixlore
