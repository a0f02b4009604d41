// The program's files as descriptors: opened for reading, read into an
// input, written from an output. The library itself never touches one.
#ifndef PIXLORE_DESCRIPTORS_H
#define PIXLORE_DESCRIPTORS_H

#include <cstddef>
#include <cstdint>

#include "lib/io/counted_input.h"
#include "lib/io/report_output.h"

namespace pixlore {

// Opens `name` for reading; a directory counts as a failure, since reading
// it would fail only later. Returns -1 with errno set on failure.
int open_for_reading(const char* name);

// As open_for_reading, but the open itself never waits (for a FIFO's
// writer, a device's line), and `regular_size` is the size of the regular
// file it opened, or -1 when it opened something else: that is for the
// caller to judge, and then to read as a stream.
int open_without_waiting(const char* name, std::int64_t& regular_size);

// The size of `fd` if it is a regular file, else -1.
std::int64_t regular_file_size(int fd);

// Makes the reads of `fd`, opened without waiting, wait for data.
void read_as_stream(int fd);

// What an input reads: a descriptor, and whether it is a stream (a pipe, a
// FIFO, a terminal, a device), whose reads first wait for data. The wait
// also ends when `stop_fd` (-1: none) becomes readable: the read then fails
// with EINTR.
struct read_source {
  int fd = -1;
  bool stream = false;
  int stop_fd = -1;
};

// An input that reads `*source` into `buffer`; `size` is the file's, as
// its open found it, or -1 for a stream.
input_stream descriptor_input(read_source* source, std::uint8_t* buffer, std::size_t capacity,
                              std::int64_t size);

// The descriptor that an input of descriptor_input reads.
int input_descriptor(const input_stream& in);

// Makes an input of descriptor_input read its file again from the start;
// false with errno set when it cannot (a pipe, a FIFO).
bool rewind_descriptor_input(input_stream& in);

// The output going to the open descriptor `*fd`.
void descriptor_output(report_output& out, int* fd);

}  // namespace pixlore

#endif  // PIXLORE_DESCRIPTORS_H
