/*
 * Collects printf-formatted report text in a fixed buffer and hands it to a write callback in
 * large pieces. Both print functions format through append, which flushes and formats again when
 * the text does not fit in the room left. The first write error stays in the report_output and
 * makes later flushes drop their text unwritten. Text left in the buffer goes out only when the
 * caller finishes with flush_report.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "scanner.h"

namespace pixlore {

bool quiet = false;

namespace {

std::int64_t write_descriptor(void* sink, const char* data, std::size_t size) {
  const int fd = *static_cast<const int*>(sink);
  for (;;) {
    const ssize_t written = ::write(fd, data, size);
    // EINTR means a signal came before any byte was written, so the same call is simply repeated.
    // A short count is passed back, and flush_report goes on from there.
    if (written >= 0 || errno != EINTR) return written;
  }
}

__attribute__((format(printf, 2, 0))) void append(report_output& out, const char* format,
                                                std::va_list args) {
  for (;;) {
    const std::size_t room = sizeof out.buffer - out.used;
    std::va_list attempt;
    // vsnprintf uses up the list it is given, and a second turn after a flush needs the arguments
    // again.
    va_copy(attempt, args);
    const int length = std::vsnprintf(out.buffer + out.used, room, format, attempt);
    va_end(attempt);
    if (length < 0) return;
    // The length leaves out the closing null: with 10 bytes of room 9 characters fit, while 10
    // would be cut.
    if (static_cast<std::size_t>(length) < room) {
      out.used += static_cast<std::size_t>(length);
      return;
    }
    // Report lines are far shorter than the buffer, so one flush makes room.
    if (out.used == 0) return;
    flush_report(out);
  }
}

}  // namespace

void descriptor_output(report_output& out, int* fd) {
  out.write_some = write_descriptor;
  // Only the pointer is kept, so the int must outlive the report.
  out.sink = fd;
}

void print(report_output& out, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  append(out, format, args);
  va_end(args);
}

void print_diagnostic(report_output& out, const char* format, ...) {
  out.flagged = true;
  std::va_list args;
  va_start(args, format);
  append(out, format, args);
  va_end(args);
}

exit_status report_early_end(report_output& out, exit_status status, const char* diagnostic,
                             const char* continuation, std::int64_t byte_pos) {
  print_diagnostic(out, "%s", diagnostic);
  if (continuation != nullptr) print(out, "%s", continuation);
  print(out, "\n     Located %lld bytes into file.", static_cast<long long>(byte_pos));
  return status;
}

bool flush_report(report_output& out) {
  std::size_t written = 0;
  while (out.write_error == 0 && written < out.used) {
    const std::int64_t step = out.write_some(out.sink, out.buffer + written, out.used - written);
    // A write of 0 bytes counts as EIO, since retrying it could loop forever.
    if (step <= 0) out.write_error = step < 0 && errno != 0 ? errno : EIO;
    else written += static_cast<std::size_t>(step);
  }
  // After a failed write the rest of the report is dropped: it cannot arrive
  // in one piece any more.
  out.used = 0;
  return out.write_error == 0;
}

}  // namespace pixlore
