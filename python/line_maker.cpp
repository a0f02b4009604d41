#include "line_maker.h"

#include <fcntl.h>
#include <pybind11/pybind11.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace pixlore_python {

namespace {

int append_to_string(void* sink, const char* data, std::size_t size) {
  static_cast<std::string*>(sink)->append(data, size);
  return 0;
}

std::int64_t read_descriptor(void* source, void* buffer, std::size_t capacity) {
  const int fd = *static_cast<const int*>(source);
  for (;;) {
    const ssize_t got = ::read(fd, buffer, capacity);
    if (got >= 0 || errno != EINTR) return got;
  }
}

// Opens `name` as the program does: a directory counts as a file that
// cannot be opened, since reading it would fail only later. Returns -1 with
// errno set on failure.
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

// Raises the error of a call that made no line. The library took the
// options when the settings were made, and the write cannot fail: what is
// left is running out of memory, and faults inside the library.
void check_result(int result) {
  if (result == PIXLORE_ERROR_MEMORY) throw std::bad_alloc();
  if (result < 0) throw std::runtime_error(pixlore_result_text(result));
}

}  // namespace

check_settings::check_settings(bool strict, std::string ignored_ids, bool colors, bool brief)
    : ignore(std::move(ignored_ids)) {
  pixlore_options_init(&options);
  options.strict = strict ? 1 : 0;
  options.ignore = ignore.empty() ? nullptr : ignore.c_str();
  options.colors = colors ? 1 : 0;
  options.brief = brief ? 1 : 0;
  std::size_t offset = 0;
  std::size_t length = 0;
  if (pixlore_validate_ids(options.ignore, &offset, &length) != 0)
    throw pybind11::value_error("no finding has the id \"" + ignore.substr(offset, length) + "\"");
}

check_settings::check_settings(const check_settings& other)
    : options(other.options), ignore(other.ignore) {
  options.ignore = ignore.empty() ? nullptr : ignore.c_str();
}

void line_of_path(const std::string& path, const check_settings& settings, std::string& line) {
  line.clear();
  int fd = open_for_reading(path.c_str());
  if (fd < 0) {
    check_result(pixlore_json_unopenable(path.c_str(), std::strerror(errno), &settings.options,
                                         append_to_string, &line, nullptr));
    return;
  }
  const int result = pixlore_json_stream(read_descriptor, &fd, path.c_str(), &settings.options,
                                         append_to_string, &line, nullptr);
  ::close(fd);
  check_result(result);
}

void line_of_bytes(const std::uint8_t* data, std::size_t size, const std::string& name,
                   const check_settings& settings, std::string& line) {
  line.clear();
  check_result(pixlore_json_buffer(data, size, name.c_str(), &settings.options, append_to_string,
                                   &line, nullptr));
}

void line_of_reader(pixlore_read_fn read, void* source, const std::string& name,
                    const check_settings& settings, std::string& line) {
  line.clear();
  check_result(pixlore_json_stream(read, source, name.c_str(), &settings.options, append_to_string,
                                   &line, nullptr));
}

}  // namespace pixlore_python
