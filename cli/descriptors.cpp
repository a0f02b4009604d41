/*
 * Opens files as descriptors and ties them to the library's inputs and outputs through two
 * callbacks, one that reads and one that writes. An input holds a pointer to its read_source and
 * an output a pointer to an int, so both must outlive the streams that use them. Each callback
 * retries a call that a signal interrupted; a read fails with EINTR only when the stop descriptor
 * ended the wait for a stream's data.
 */
#include "cli/descriptors.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace pixlore {

namespace {

// Waits until the stream of `source` has data, or its end, or an error;
// false when its stop descriptor became readable first.
bool wait_for_data(const read_source& source) {
  // poll() passes over a negative descriptor: with no stop descriptor, the
  // wait is for the stream alone.
  pollfd waited[2] = {{source.fd, POLLIN, 0}, {source.stop_fd, POLLIN, 0}};
  for (;;) {
    const int ready = ::poll(waited, 2, -1);
    // Only the stop descriptor is tested, so it wins when both are ready: the result is then false
    // and the data stays unread.
    if (ready > 0) return waited[1].revents == 0;
    // Any other failure is the read's to tell.
    if (errno != EINTR) return true;
  }
}

std::int64_t read_descriptor(void* from, std::uint8_t* buffer, std::size_t capacity) {
  const auto& source = *static_cast<const read_source*>(from);
  if (source.stream && !wait_for_data(source)) {
    errno = EINTR;
    return -1;
  }
  for (;;) {
    const ssize_t got = ::read(source.fd, buffer, capacity);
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

// A regular file's size, -1 for anything else.
std::int64_t size_if_regular(const struct stat& status) {
  return S_ISREG(status.st_mode) ? static_cast<std::int64_t>(status.st_size) : -1;
}

int opened_unless_directory(int fd, std::int64_t& regular_size) {
  // A failed open passes through with errno as open() left it, and regular_size is not touched.
  if (fd < 0) return fd;
  struct stat status {};
  int error = 0;
  if (::fstat(fd, &status) != 0)
    error = errno;
  else if (S_ISDIR(status.st_mode))
    error = EISDIR;
  regular_size = size_if_regular(status);
  if (error == 0) return fd;
  ::close(fd);
  // Set after close(), which may change errno itself.
  errno = error;
  return -1;
}

}  // namespace

int open_for_reading(const char* name) {
  std::int64_t regular_size = -1;
  return opened_unless_directory(::open(name, O_RDONLY | O_CLOEXEC), regular_size);
}

int open_without_waiting(const char* name, std::int64_t& regular_size) {
  return opened_unless_directory(::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK), regular_size);
}

std::int64_t regular_file_size(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 ? size_if_regular(status) : -1;
}

void read_as_stream(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

input_stream descriptor_input(read_source* source, std::uint8_t* buffer, std::size_t capacity,
                              std::int64_t size) {
  input_stream in = stream_input(read_descriptor, source, buffer, capacity);
  // A negative size leaves in.size as stream_input set it.
  if (size >= 0) in.size = size;
  return in;
}

int input_descriptor(const input_stream& in) {
  return static_cast<const read_source*>(in.source)->fd;
}

// Once the descriptor is back at offset 0, the input is built anew over the same source, buffer
// and size, so that nothing of the first pass remains in it.
bool rewind_descriptor_input(input_stream& in) {
  auto* source = static_cast<read_source*>(in.source);
  if (::lseek(source->fd, 0, SEEK_SET) != 0) return false;
  in = descriptor_input(source, in.buffer, in.capacity, in.size);
  return true;
}

void descriptor_output(report_output& out, int* fd) {
  out.write_some = write_descriptor;
  out.sink = fd;
}

}  // namespace pixlore
