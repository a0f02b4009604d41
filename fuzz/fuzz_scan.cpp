// Fuzz target: the whole scan, in-process, on arbitrary bytes, once for each
// way the command line can shape a report (no option, -d, -p, -h, -q), then
// twice more through a reader that hands the bytes out in small pieces: once
// to the end, once failing part way. Beyond "no crash, no hang", it checks
// that the status tells the truth about the report it came with, and that
// every per-block line of the report, written into place, reads as its
// printf format would have it for field values taken from the input. Then
// check mode and JSON Lines on the same bytes: the JSON is one line of valid
// JSON in valid UTF-8, both give the same findings and status, and a file
// whose trailer was reached is never called truncated; and the C API gives
// the same line, status and findings.

#include <pixlore/pixlore.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "classic_line_formats.h"
#include "cli/check_report.h"
#include "cli/classic_report.h"
#include "gif_bytes.h"
#include "lib/json_report.h"
#include "lib/walk/scanner.h"

namespace {

using pixlore::exit_status;

struct option_set {
  std::int16_t color_opt;
  bool quiet;
};

constexpr option_set option_sets[] = {
    {pixlore::COLOR_NONE, false}, {pixlore::COLOR_DECIMAL, false}, {pixlore::COLOR_PERCENT, false},
    {pixlore::COLOR_HEX, false},  {pixlore::COLOR_NONE, true},
};
constexpr std::size_t hex_listing = 3;  // the run whose report the piecewise runs match

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_scan: %s\n", what);
  std::abort();
}

// The one report, emptied, writing into `report`: made once, since every
// input is scanned a dozen times.
pixlore::report_output& output_into(std::string& report) {
  static std::string first;
  static const auto out = report_into(first);
  report.clear();
  out->sink = &report;  // report_into's sink is the string it appends to
  out->used = 0;
  out->write_error = 0;
  out->last_written = '\n';
  return *out;
}

exit_status scan_into(std::string& report, pixlore::input_stream& in, option_set options) {
  pixlore::report_output& out = output_into(report);
  const exit_status status = pixlore::classic_report(in, out, {options.color_opt, options.quiet});
  if (!pixlore::flush_report(out)) fail("a string sink cannot fail");
  return status;
}

// The bytes in pieces of 1 to 7, so that every field and sub-block gets cut
// by a refill somewhere; fails with EIO instead of handing out byte fail_at.
exit_status scan_piecewise(std::string& report, const std::uint8_t* data, std::size_t size,
                           std::size_t fail_at) {
  piecemeal source{std::string(reinterpret_cast<const char*>(data), size), 7, fail_at};
  source.varied = true;
  std::uint8_t buffer[64];
  pixlore::input_stream in = piecemeal_input(source, buffer);
  return scan_into(report, in, option_sets[hex_listing]);
}

// Where the report's own text begins: the version line shows the first six
// bytes of the file as text (up to a NUL), and they may spell anything.
std::size_t after_version(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t version_label = sizeof "\nVersion: " - 1;
  if (size == 0 || data[0] != 'G') return 0;
  const std::size_t shown = std::min<std::size_t>(size, 6);
  const void* nul = std::memchr(data, 0, shown);
  const std::size_t length =
      nul != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - data) : 6;
  return version_label + length;
}

// Bytes in memory cannot fail to be read: the status must be one of the
// scan's own, and a "? --" line must go with it exactly when it says so.
void check_status(exit_status status, const std::string& report, std::size_t text_start) {
  const bool flag_printed = report.find("? --", text_start) != std::string::npos;
  switch (status) {
    case exit_status::ok:
      if (flag_printed) fail("status 0 with a \"? --\" line");
      break;
    case exit_status::rejected:
    case exit_status::end_inside_data:
    case exit_status::end_before_terminator:
    case exit_status::flagged:
      if (!flag_printed) fail("an early end or a flagged scan without a \"? --\" line");
      break;
    default: fail("a status outside the table, or an I/O error from memory");
  }
}

// A finding as both modes show it: "id severity offset".
using finding_list = std::vector<std::string>;

struct check_lines {
  finding_list findings;
  std::string verdict;
};

// Check mode's lines for the file named "in": "in:OFFSET: SEVERITY: ... [ID]"
// per finding, then "in: VERDICT: ...".
check_lines parse_check_lines(const std::string& text) {
  check_lines parsed;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) fail("check mode: a line without its line end");
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.starts_with("in:")) fail("check mode: a line that does not start with the name");
    if (line.starts_with("in: ")) {
      if (start != text.size()) fail("check mode: lines after the summary line");
      parsed.verdict = line.substr(4, line.find(':', 4) - 4);
      return parsed;
    }
    const std::size_t digits_end = line.find(':', 3);
    const std::size_t level_end = line.find(':', digits_end + 1);
    const std::size_t id_start = line.rfind('[');
    if (digits_end == std::string::npos || level_end == std::string::npos ||
        id_start == std::string::npos || !line.ends_with(']')) {
      fail("check mode: a finding line of another shape");
    }
    parsed.findings.push_back(line.substr(id_start + 1, line.size() - id_start - 2) + " " +
                              line.substr(digits_end + 2, level_end - digits_end - 2) + " " +
                              line.substr(3, digits_end - 3));
  }
  fail("check mode: no summary line");
}

struct json_facts {
  finding_list findings;
  std::int64_t omitted = 0;
  int status = -1;
  std::string verdict;
  bool trailer_block = false;
};

// The JSON line parsed by a real parser that also validates its UTF-8.
json_facts parse_json_line(const std::string& text) {
  if (text.empty() || text.find('\n') != text.size() - 1) fail("JSON: not exactly one line");
  rapidjson::Document line;
  line.Parse<rapidjson::kParseValidateEncodingFlag>(text.data(), text.size() - 1);
  if (line.HasParseError() || !line.IsObject()) fail("JSON: not a valid JSON object in UTF-8");
  json_facts facts;
  const auto member = [&line](const char* key) -> const rapidjson::Value& {
    if (!line.HasMember(key)) fail("JSON: a key is missing");
    return line[key];
  };
  if (!member("status").IsInt() || !member("verdict").IsString() || !member("blocks").IsArray() ||
      !member("findings").IsArray()) {
    fail("JSON: a key of the wrong type");
  }
  facts.status = member("status").GetInt();
  facts.verdict = member("verdict").GetString();
  for (const rapidjson::Value& block : member("blocks").GetArray()) {
    if (block.IsObject() && block.HasMember("type") && block["type"] == "trailer") {
      facts.trailer_block = true;
    }
  }
  for (const rapidjson::Value& f : member("findings").GetArray()) {
    if (!f.IsObject() || !f.HasMember("id") || !f["id"].IsString() || !f.HasMember("severity") ||
        !f["severity"].IsString() || !f.HasMember("offset") || !f["offset"].IsInt64()) {
      fail("JSON: a finding of another shape");
    }
    facts.findings.push_back(std::string(f["id"].GetString()) + " " + f["severity"].GetString() +
                             " " + std::to_string(f["offset"].GetInt64()));
  }
  if (line.HasMember("findings_omitted")) facts.omitted = line["findings_omitted"].GetInt64();
  return facts;
}

struct trailer_watch final : pixlore::walk_view {
  bool reached = false;
  void trailer(std::int64_t) override { reached = true; }
};

int append_to_string(void* sink, const char* data, std::size_t size) {
  static_cast<std::string*>(sink)->append(data, size);
  return 0;
}

int count_finding(void* count, const pixlore_finding*) {
  ++*static_cast<std::size_t*>(count);
  return 0;
}

// The C API on the same bytes: the JSON view's line with the colours, its
// status, and as many findings told.
void c_api_agrees(const std::uint8_t* data, std::size_t size, const std::string& json_line,
                  exit_status status, std::size_t findings) {
  std::string line;
  pixlore_options options;
  pixlore_options_init(&options);
  options.colors = 1;
  const int result =
      pixlore_json_buffer(data, size, "in", &options, append_to_string, &line, nullptr);
  if (result != static_cast<int>(status) || line != json_line) {
    fail("the C API's JSON line or status is not the JSON view's");
  }
  std::size_t told = 0;
  if (pixlore_check_buffer(data, size, nullptr, count_finding, &told, nullptr) != result ||
      told != findings) {
    fail("the C API's check tells other findings or another status");
  }
}

void check_and_json_agree(const std::uint8_t* data, std::size_t size) {
  static std::string text;
  pixlore::check_line_options options;
  options.all = true;  // every finding, to compare with the JSON's

  pixlore::input_stream check_in = pixlore::memory_input(data, size);
  pixlore::report_output& check_out = output_into(text);
  const exit_status check_status =
      pixlore::check_gif(check_in, *pixlore::make_check_lines("in", check_out, options));
  if (!pixlore::flush_report(check_out)) fail("a string sink cannot fail");
  const check_lines check = parse_check_lines(text);

  // The colours listed or not, the line is valid and says the same.
  json_facts json;
  for (const bool with_colors : {false, true}) {
    pixlore::json_options json_options;
    json_options.with_colors = with_colors;
    pixlore::input_stream json_in = pixlore::memory_input(data, size);
    pixlore::report_output& json_out = output_into(text);
    const exit_status json_status =
        pixlore::check_gif(json_in, *pixlore::make_json_line("in", json_out, json_options));
    if (!pixlore::flush_report(json_out)) fail("a string sink cannot fail");
    json = parse_json_line(text);
    if (json_status != check_status || json.status != static_cast<int>(check_status)) {
      fail("check mode and JSON give different statuses");
    }
  }
  c_api_agrees(data, size, text, check_status, check.findings.size());
  if (json.verdict != check.verdict) fail("check mode and JSON give different verdicts");
  // The summary line tells the status: its verdict, and errors exactly
  // when the status is not 0.
  constexpr const char* verdict_of_status[] = {"ok",        "rejected", "truncated",
                                               "truncated", "flagged",  "unreadable"};
  if (check.verdict != verdict_of_status[static_cast<int>(check_status)]) {
    fail("check mode: the summary line's verdict does not match the status");
  }
  const bool any_error =
      std::any_of(check.findings.begin(), check.findings.end(),
                  [](const std::string& f) { return f.find(" error ") != std::string::npos; });
  if (any_error == (check_status == exit_status::ok)) {
    fail("check mode: errors without a status, or a status without errors");
  }
  const std::size_t listed = json.findings.size();
  if (listed + static_cast<std::size_t>(json.omitted) != check.findings.size() ||
      !std::equal(json.findings.begin(), json.findings.end(), check.findings.begin())) {
    fail("check mode and JSON give different findings");
  }
  // In file order, up to the 1000 findings that may wait for a later block.
  std::int64_t previous = 0;
  for (std::size_t i = 0; i < check.findings.size() && check.findings.size() < 1000; ++i) {
    const std::int64_t offset = std::stoll(check.findings[i].substr(check.findings[i].rfind(' ')));
    if (offset < previous) fail("check mode: findings out of file order");
    previous = offset;
  }

  trailer_watch watch;
  pixlore::input_stream walk_in = pixlore::memory_input(data, size);
  pixlore::walk_gif(walk_in, watch, pixlore::walk_rules::viewer);
  if (watch.reached != json.trailer_block) fail("JSON: the trailer block is missing or made up");
  if (watch.reached) {
    for (const std::string& f : check.findings) {
      if (f.starts_with("truncated ")) fail("check mode: truncated after the trailer");
    }
    if (check_status == exit_status::end_inside_data ||
        check_status == exit_status::end_before_terminator || check.verdict == "truncated") {
      fail("check mode: truncated status after the trailer");
    }
  }
}

// The input's first 16 bytes (0 past its end) as two field values, and the
// same again as small numbers, where the digit counts and the padding vary
// most.
void check_line_writers(const std::uint8_t* data, std::size_t size) {
  std::uint8_t bytes[16] = {};
  std::copy_n(data, std::min(size, sizeof bytes), bytes);  // data is null when size is 0
  std::int64_t first = 0;
  std::int64_t second = 0;
  std::memcpy(&first, bytes, 8);
  std::memcpy(&second, bytes + 8, 8);
  for (const classic_lines::line_case& line : classic_lines::line_cases) {
    for (const auto& [a, b] :
         {std::pair{first, second}, std::pair{first % 100000 - 1000, second % 100000 - 1000}}) {
      const classic_lines::written_pair pair = line.write(a, b);
      if (pair.fast != pair.reference) fail("a per-block line differs from its printf format");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::string report;
  static std::string hex_report;
  const std::size_t text_start = after_version(data, size);
  check_line_writers(data, size);

  // The options shape the listing only: every run must end the same way.
  exit_status first = exit_status::ok;
  for (std::size_t run = 0; run < std::size(option_sets); ++run) {
    pixlore::input_stream in = pixlore::memory_input(data, size);
    const exit_status status = scan_into(report, in, option_sets[run]);
    check_status(status, report, text_start);
    if (run == 0) first = status;
    if (status != first) fail("the options changed the status");
    if (run == hex_listing) hex_report = report;
  }

  // Refills in every place give the same report.
  if (scan_piecewise(report, data, size, size + 1) != first || report != hex_report) {
    fail("reading in pieces changed the report");
  }

  // A read that fails is an I/O error, whatever was read before it, and
  // nothing is reported past it. Only a file rejected at its first byte is
  // never read far enough to see the failure.
  const std::size_t fail_at = size == 0 ? 0 : data[size - 1] % (size + 1);
  const exit_status failed = scan_piecewise(report, data, size, fail_at);
  const bool read_to_failure = first != exit_status::rejected || fail_at == 0;
  if (failed != (read_to_failure ? exit_status::io_error : first)) {
    fail("a failed read was not reported as one");
  }
  if (!hex_report.starts_with(report)) fail("a failed read changed what came before it");

  check_and_json_agree(data, size);
  return 0;
}
