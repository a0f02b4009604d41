#include "check_report.h"

#include "gif_check.h"

namespace pixlore {

namespace {

const char* plural(std::int64_t count, const char* one, const char* many) {
  return count == 1 ? one : many;
}

struct check_lines final : check_sink {
  const char* name;
  report_output& out;
  const check_options& options;
  screen_facts screen_info;

  check_lines(const char* file_name, report_output& output, const check_options& chosen)
      : name(file_name), out(output), options(chosen) {}

  void screen(const screen_facts& s) override { screen_info = s; }

  void found(const finding& f) override {
    print(out, "%s:%lld: %s: %s [%s]\n", name, static_cast<long long>(f.offset),
          f.level == severity::error ? "error" : "warning", f.message, finding_name(f.id));
    halted = out.write_error != 0;
  }

  void finished(exit_status status, const file_summary& s) override {
    if (options.quiet && status == exit_status::ok) return;
    print(out, "%s: %s:", name, verdict(status));
    const char* separator = " ";
    if (screen_info.version_read) {
      print(out, " %s", escaped_text(screen_info.version, 6).text);
      if (screen_info.screen_read) print(out, " %dx%d", screen_info.width, screen_info.height);
      print(out, ", %lld %s", static_cast<long long>(s.images),
            plural(s.images, "image", "images"));
      if (s.loop_count == 0)
        print(out, ", loops forever");
      else if (s.loop_count > 0)
        print(out, ", loop count %d", s.loop_count);
      if (s.images > 1 || s.duration_cs != 0) {
        print(out, ", %lld.%02lld s", static_cast<long long>(s.duration_cs / 100),
              static_cast<long long>(s.duration_cs % 100));
        if (s.played_ms != s.duration_cs * 10) {
          print(out, " (played as %lld.%02lld s)", static_cast<long long>(s.played_ms / 1000),
                static_cast<long long>(s.played_ms % 1000 / 10));
        }
      }
      separator = ", ";
    }
    if (s.errors != 0) {
      print(out, "%s%lld %s", separator, static_cast<long long>(s.errors),
            plural(s.errors, "error", "errors"));
      separator = ", ";
    }
    if (s.warnings != 0) {
      print(out, "%s%lld %s", separator, static_cast<long long>(s.warnings),
            plural(s.warnings, "warning", "warnings"));
    }
    print(out, "\n");
  }
};

}  // namespace

std::unique_ptr<check_sink> make_check_lines(const char* name, report_output& out,
                                             const check_options& options) {
  return std::make_unique<check_lines>(name, out, options);
}

}  // namespace pixlore
