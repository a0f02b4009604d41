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

// An input that reads the open descriptor `*fd` into `buffer`.
input_stream descriptor_input(int* fd, std::uint8_t* buffer, std::size_t capacity);

// The output going to the open descriptor `*fd`.
void descriptor_output(report_output& out, int* fd);

}  // namespace pixlore

#endif  // PIXLORE_DESCRIPTORS_H
