// Loaded into pixlor with LD_PRELOAD by the tests: read() on any descriptor
// but the standard ones hands out PIXLORE_FAIL_READ_AFTER bytes in all, then
// fails, as a disk with a bad sector would: with errno
// PIXLORE_FAIL_READ_ERRNO, or EIO.

// This file defines read() itself, which the fortified headers of the C
// library define inline.
#undef _FORTIFY_SOURCE

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

using read_type = ssize_t (*)(int, void*, size_t);

long configured(const char* name, long otherwise) {
  const char* setting = std::getenv(name);
  return setting != nullptr ? std::atol(setting) : otherwise;
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  static const auto real_read = reinterpret_cast<read_type>(dlsym(RTLD_NEXT, "read"));
  static long left = configured("PIXLORE_FAIL_READ_AFTER", LONG_MAX);
  static const int error = static_cast<int>(configured("PIXLORE_FAIL_READ_ERRNO", EIO));
  if (fd <= STDERR_FILENO) return real_read(fd, buffer, count);
  if (left <= 0) {
    errno = error;
    return -1;
  }
  const ssize_t got = real_read(fd, buffer, std::min(count, static_cast<size_t>(left)));
  if (got > 0) left -= got;
  return got;
}
