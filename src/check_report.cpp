#include "check_report.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "gif_check.h"

namespace pixlore {

namespace {

// A file name as given, but for the bytes that would split a record or
// reach a terminal as a control: those as \xHH.
std::string escaped_name(const char* name) {
  std::string text;
  for (const char* p = name; *p != '\0'; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    if (byte < 0x20 || byte == 0x7F) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      text += escape;
    } else {
      text += *p;
    }
  }
  return text;
}

// A file with many faults stays readable: this many lines per id, then a note.
constexpr std::int64_t lines_per_id = 20;

struct left_out {
  std::int64_t count = 0;
  std::int64_t first_offset = 0;
};

struct check_lines final : check_sink {
  std::string name;
  report_output& out;
  const check_options& options;
  screen_facts screen_info;
  std::array<std::int64_t, finding_id_count> told{};
  std::array<left_out, finding_id_count> omitted{};
  // With -q, the lines of a file that may yet be ok wait here until it
  // cannot be any more (an error, or with --strict any finding).
  bool waiting = false;
  std::vector<std::string> waiting_lines;

  check_lines(const char* file_name, report_output& output, const check_options& chosen)
      : name(escaped_name(file_name)), out(output), options(chosen), waiting(chosen.quiet) {}

  void screen(const screen_facts& s) override { screen_info = s; }

  void found(const finding& f) override {
    if (waiting && (f.level == severity::error || options.rules.strict)) {
      waiting = false;
      for (const std::string& line : waiting_lines) append_text(out, line.data(), line.size());
      waiting_lines.clear();
    }
    const auto id = static_cast<std::size_t>(f.id);
    if (told[id] >= lines_per_id && !options.all) {
      if (omitted[id].count++ == 0) omitted[id].first_offset = f.offset;
      return;
    }
    ++told[id];
    const char* level = f.level == severity::error ? "error" : "warning";
    if (waiting) {
      waiting_lines.push_back(name + ":" + std::to_string(f.offset) + ": " + level + ": " +
                              f.message + " [" + finding_name(f.id) + "]\n");
      return;
    }
    print(out, "%s:%lld: %s: %s [%s]\n", name.c_str(), static_cast<long long>(f.offset), level,
          f.message, finding_name(f.id));
    halted = out.write_error != 0;
  }

  // One note per id that had lines left out, in file order.
  void tell_omitted() {
    std::vector<std::size_t> ids;
    for (std::size_t id = 0; id < finding_id_count; ++id) {
      if (omitted[id].count != 0) ids.push_back(id);
    }
    std::stable_sort(ids.begin(), ids.end(), [this](std::size_t a, std::size_t b) {
      return omitted[a].first_offset < omitted[b].first_offset;
    });
    for (const std::size_t id : ids) {
      print(out, "%s:%lld: note: %s more [%s] %s not shown\n", name.c_str(),
            static_cast<long long>(omitted[id].first_offset),
            grouped(static_cast<std::uint64_t>(omitted[id].count)).text,
            finding_name(static_cast<finding_id>(id)),
            plural(static_cast<std::uint64_t>(omitted[id].count), "finding", "findings"));
    }
  }

  void finished(exit_status status, const file_summary& s) override {
    if (options.quiet && status == exit_status::ok) return;
    if (waiting) {
      // Not ok for a reason no finding told (none that was not ignored).
      for (const std::string& waiting_line : waiting_lines)
        append_text(out, waiting_line.data(), waiting_line.size());
    }
    tell_omitted();
    print(out, "%s: %s:", name.c_str(), verdict(status));
    const char* separator = " ";
    if (screen_info.version_read) {
      print(out, " %s", escaped_text(screen_info.version, 6).text);
      if (screen_info.screen_read) {
        print(out, " %s×%s", grouped(screen_info.width).text, grouped(screen_info.height).text);
      }
      print(out, ", %s %s", grouped(static_cast<std::uint64_t>(s.images)).text,
            plural(static_cast<std::uint64_t>(s.images), "image", "images"));
      if (s.loop_count == 0)
        print(out, ", loops forever");
      else if (s.loop_count > 0)
        print(out, ", loop count %s", grouped(static_cast<std::uint64_t>(s.loop_count)).text);
      if (s.images > 1 || s.duration_cs != 0) {
        print(out, ", %s.%02lld s", grouped(static_cast<std::uint64_t>(s.duration_cs / 100)).text,
              static_cast<long long>(s.duration_cs % 100));
        if (s.played_ms != s.duration_cs * 10) {
          print(out, " (played as %s.%02lld s)",
                grouped(static_cast<std::uint64_t>(s.played_ms / 1000)).text,
                static_cast<long long>(s.played_ms % 1000 / 10));
        }
      }
      separator = ", ";
    }
    for (const auto& [count, one, many] :
         {std::tuple{s.errors, "error", "errors"}, std::tuple{s.warnings, "warning", "warnings"}}) {
      if (count == 0) continue;
      print(out, "%s%s %s", separator, grouped(static_cast<std::uint64_t>(count)).text,
            plural(static_cast<std::uint64_t>(count), one, many));
      separator = ", ";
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
