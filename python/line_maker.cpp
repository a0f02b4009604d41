#include "line_maker.h"

#include <fcntl.h>
#include <pybind11/pybind11.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "lib/check/findings.h"
#include "lib/check/gif_check.h"
#include "lib/json_report.h"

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

// The line of a file that cannot be opened. The library's API checks bytes
// and streams, never opens a file, so it has no call for this line: it
// comes from the view the library and the program share.
void write_unopenable(const std::string& path, int error, const check_settings& settings,
                      std::string& line) {
  // The output's buffer is too large for the stack of every thread.
  const auto out = std::make_unique<pixlore::report_output>();
  out->write_some = [](void* sink, const char* data, std::size_t size) -> std::int64_t {
    static_cast<std::string*>(sink)->append(data, size);
    return static_cast<std::int64_t>(size);
  };
  out->sink = &line;
  // The options as the library reads them; the settings' ids were
  // taken by it when they were made.
  pixlore::json_options options;
  options.with_colors = settings.options.colors != 0;
  options.brief = settings.options.brief != 0;
  pixlore::check_rules rules;
  rules.strict = settings.options.strict != 0;
  std::string_view unknown;
  pixlore::add_ignored_ids(settings.ignore, rules.ignored, unknown);
  const auto view = pixlore::make_json_line(path.c_str(), *out, options);
  pixlore::check_unopenable_file(std::strerror(error), *view, rules);
  pixlore::flush_report(*out);
}

// Raises the error of a call that made no line. The options were taken
// when the settings were made, and the write cannot fail: what is left is
// running out of memory, and faults inside the library.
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
  std::uint64_t ignored = 0;
  std::string_view unknown;
  if (!ignore.empty() && !pixlore::add_ignored_ids(ignore, ignored, unknown))
    throw pybind11::value_error("no finding has the id \"" + std::string(unknown) + "\"");
  // Checking no bytes tells whether the library takes the options.
  const int result = pixlore_check_buffer(nullptr, 0, &options, nullptr, nullptr, nullptr);
  if (result == PIXLORE_ERROR_INVALID) throw pybind11::value_error("options the library refuses");
}

check_settings::check_settings(const check_settings& other)
    : options(other.options), ignore(other.ignore) {
  options.ignore = ignore.empty() ? nullptr : ignore.c_str();
}

void line_of_path(const std::string& path, const check_settings& settings, std::string& line) {
  line.clear();
  int fd = open_for_reading(path.c_str());
  if (fd < 0) {
    write_unopenable(path, errno, settings, line);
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
