// Text output collected in a buffer and written in large pieces, each ending
// at a line end.
#ifndef PIXLORE_REPORT_OUTPUT_H
#define PIXLORE_REPORT_OUTPUT_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace pixlore {

// Writes `size` bytes of `data` to `sink`; returns the number written or -1
// with errno set.
using write_function = std::int64_t (*)(void* sink, const char* data, std::size_t size);

struct report_output {
  write_function write_some = nullptr;
  void* sink = nullptr;
  // The most bytes one write holds, unless a single line is longer: writes
  // of up to PIPE_BUF bytes into a pipe are never mixed with another
  // writer's, so that lines stay whole when several runs share one pipe.
  std::size_t write_limit = ~std::size_t{0};
  std::size_t used = 0;
  int write_error = 0;       // errno of the write that failed, 0 while none has
  char last_written = '\n';  // the last byte of what was flushed so far
  char buffer[1 << 16];
};

// Appends printf-formatted text.
void print(report_output& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// print() with the arguments in `args`.
void print_args(report_output& out, const char* format, std::va_list args)
    __attribute__((format(printf, 2, 0)));

// Appends `size` bytes as they are.
void append_text(report_output& out, const char* text, std::size_t size);

// True when nothing was appended yet or the last byte appended was a line end.
bool at_line_start(const report_output& out);

// Writes out what the buffer holds. False once any write has failed.
bool flush_report(report_output& out);

// Writes out the whole lines the buffer holds and keeps the unfinished last
// one, unless the buffer holds no line end at all (a line longer than the
// buffer): then everything goes. False once any write has failed.
bool flush_lines(report_output& out);

}  // namespace pixlore

#endif  // PIXLORE_REPORT_OUTPUT_H
