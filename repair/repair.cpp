/*
 * Surveys the file into a plan, tells the plan's changes, then rewinds the input and writes the
 * copy. With no block named and no trailer to add, the bytes pass straight through and the
 * survey's verdict serves for the copy. Otherwise each piece is written first and then read by the
 * copy's check, so writing and checking share one pass.
 */
#include "repair/repair.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "repair/copy_maker.h"
#include "repair/survey.h"

namespace pixlore {

namespace {

constexpr std::size_t check_buffer_size = std::size_t{1} << 16;

// The copy as its check reads it: each piece written as it is made.
struct copy_tee {
  copy_maker& maker;
  repair_report& report;
  std::size_t taken = 0;  // of the piece made last
  bool write_failed = false;
};

// Empty pieces are skipped because a count of 0 from read_copy means the end of the copy. False
// covers the end, a failed read and a failed write alike.
bool next_piece(copy_tee& tee) {
  while (!tee.write_failed && make_piece(tee.maker)) {
    tee.taken = 0;
    const std::vector<std::uint8_t>& piece = tee.maker.piece;
    if (piece.empty()) continue;
    tee.write_failed = !tee.report.write(piece.data(), piece.size());
    if (!tee.write_failed) return true;
  }
  return false;
}

std::int64_t read_copy(void* source, std::uint8_t* buffer, std::size_t capacity) {
  copy_tee& tee = *static_cast<copy_tee*>(source);
  // A piece larger than the buffer takes several calls: 100000 bytes at a capacity of 65536 go as
  // 65536, then 34464.
  if (tee.taken == tee.maker.piece.size() && !next_piece(tee)) return 0;
  const std::vector<std::uint8_t>& piece = tee.maker.piece;
  const std::size_t count = std::min(capacity, piece.size() - tee.taken);
  std::copy_n(piece.begin() + static_cast<std::ptrdiff_t>(tee.taken), count, buffer);
  tee.taken += count;
  return static_cast<std::int64_t>(count);
}

// A copy the same as the file, byte for byte.
bool copy_unchanged(input_stream& in, repair_report& report) {
  // Bytes already in the buffer go out before a refill. True means only that no write failed; the
  // caller still asks input_failed.
  while (in.next != in.end || refill(in)) {
    const auto size = static_cast<std::size_t>(in.end - in.next);
    if (!report.write(in.next, size)) return false;
    in.next = in.end;
  }
  return true;
}

exit_status fix_status(exit_status copy_status) {
  return copy_status == exit_status::ok ? exit_status::ok : exit_status::flagged;
}

}  // namespace

repair_result repair_gif(const repair_input& input, repair_report& report, check_sink* original) {
  repair_result result;
  repair_plan plan;
  const survey_result surveyed = survey_gif(input.in, plan, original);
  if (surveyed.status == exit_status::rejected || surveyed.status == exit_status::io_error) {
    result.status = surveyed.status;
    return result;
  }
  for (const repair_change& c : plan.changes) report.change(c);
  input_stream& in = input.in;
  if (!input.rewind(input.context, in)) {
    result.status = exit_status::io_error;
    // EIO stands in when errno is 0, as a read_error of 0 would mean no failure.
    result.read_error = errno != 0 ? errno : EIO;
    return result;
  }
  result.copy_made = true;
  if (plan.blocks.empty() && !plan.trailer_added) {
    result.write_failed = !copy_unchanged(in, report);
    if (!result.write_failed && !input_failed(in)) {
      report.copy_checked(surveyed.status, surveyed.screen, surveyed.summary);
    }
  } else {
    copy_maker maker{in, plan};
    copy_tee tee{maker, report};
    std::vector<std::uint8_t> buffer(check_buffer_size);
    input_stream copy = stream_input(read_copy, &tee, buffer.data(), buffer.size());
    check_outcome verdict;
    check_gif(copy, verdict);
    // The piece the check stopped in was written whole, so only later pieces remain.
    while (next_piece(tee)) {
      // Whatever the check left unread is written all the same.
    }
    result.write_failed = tee.write_failed;
    if (!result.write_failed && !input_failed(in)) {
      report.copy_checked(verdict.status, verdict.screen_info, verdict.summary);
      result.status = fix_status(verdict.status);
    }
  }
  if (input_failed(in)) result.read_error = in.read_error;
  if (result.write_failed || input_failed(in)) {
    result.status = exit_status::io_error;
    return result;
  }
  // Errors the survey found but no block answers still give flagged.
  if (plan.blocks.empty() && !plan.trailer_added) result.status = fix_status(surveyed.status);
  return result;
}

}  // namespace pixlore
