// Loaded into pixlor with LD_PRELOAD by the tests: read() on any descriptor
// but the standard ones hands out PIXLORE_FAIL_READ_AFTER bytes in all, then
// fails with EIO, as a disk with a bad sector would.

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {

using read_type = ssize_t (*)(int, void*, size_t);

long configured_limit() {
  const char* setting = std::getenv("PIXLORE_FAIL_READ_AFTER");
  return setting != nullptr ? std::atol(setting) : 0L;
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  static const auto real_read = reinterpret_cast<read_type>(dlsym(RTLD_NEXT, "read"));
  static long left = configured_limit();
  if (fd <= STDERR_FILENO) return real_read(fd, buffer, count);
  if (left <= 0) {
    errno = EIO;
    return -1;
  }
  const ssize_t got = real_read(fd, buffer, std::min(count, static_cast<size_t>(left)));
  if (got > 0) left -= got;
  return got;
}
