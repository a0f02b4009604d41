#include "cli/descriptors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace pixlore {

namespace {

std::int64_t read_descriptor(void* source, std::uint8_t* buffer, std::size_t capacity) {
  const int fd = *static_cast<const int*>(source);
  for (;;) {
    const ssize_t got = ::read(fd, buffer, capacity);
    if (got >= 0 || errno != EINTR) return got;
  }
}

std::int64_t write_descriptor(void* sink, const char* data, std::size_t size) {
  const int fd = *static_cast<const int*>(sink);
  for (;;) {
    const ssize_t written = ::write(fd, data, size);
    if (written >= 0 || errno != EINTR) return written;
  }
}

}  // namespace

int open_for_reading(const char* name) {
  const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fd;
  struct stat status {};
  int error = 0;
  if (::fstat(fd, &status) != 0)
    error = errno;
  else if (S_ISDIR(status.st_mode))
    error = EISDIR;
  if (error == 0) return fd;
  ::close(fd);
  errno = error;
  return -1;
}

input_stream descriptor_input(int* fd, std::uint8_t* buffer, std::size_t capacity) {
  input_stream in = stream_input(read_descriptor, fd, buffer, capacity);
  struct stat status {};
  if (::fstat(*fd, &status) == 0 && S_ISREG(status.st_mode)) in.size = status.st_size;
  return in;
}

void descriptor_output(report_output& out, int* fd) {
  out.write_some = write_descriptor;
  out.sink = fd;
}

}  // namespace pixlore
