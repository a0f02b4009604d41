// The classic report: the file's block structure, line by line, with a
// "? --" line for every departure from the format.
#ifndef PIXLORE_CLASSIC_REPORT_H
#define PIXLORE_CLASSIC_REPORT_H

#include <cstdint>

#include "lib/check/exit_status.h"
#include "lib/io/report_output.h"
#include "lib/walk/scanner.h"

namespace pixlore {

// How colour table entries are shown (options -d, -p, -h). Without one of
// these options a table's entries are not listed at all.
inline constexpr std::int16_t COLOR_NONE = 0;
inline constexpr std::int16_t COLOR_DECIMAL = 1;
inline constexpr std::int16_t COLOR_PERCENT = 2;
inline constexpr std::int16_t COLOR_HEX = 3;

// Where stray bytes stood, for report_stray_data; a positive value is the
// number of the image they stood before.
inline constexpr std::int64_t STRAY_BEFORE_TRAILER = -1;
inline constexpr std::int64_t STRAY_AFTER_TRAILER = -2;
inline constexpr std::int64_t STRAY_AT_END = -3;

struct classic_options {
  std::int16_t color_opt = COLOR_NONE;
  bool quiet = false;  // -q: no colour table listings and no sub-block sizes
};

// Reports the stray bytes counted so far and where they stood (a "? --"
// line: the caller flags the file), and clears the count. `position` is an
// image number or one of the STRAY_* codes.
void report_stray_data(report_output& out, std::int64_t& stray_count, std::int64_t position);

// The whole report of one file. Returns ok, or flagged when a "? --" line
// was printed, or how the scan ended early.
exit_status classic_report(input_stream& in, report_output& out, const classic_options& options);

}  // namespace pixlore

#endif  // PIXLORE_CLASSIC_REPORT_H
