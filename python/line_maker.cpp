#include "line_maker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <utility>

#include "classic_report.h"
#include "json_report.h"

namespace pixlore_python {

namespace {

pixlore::check_options options_of(const check_settings& settings) {
  pixlore::check_options options;
  options.color_opt = settings.colors ? pixlore::COLOR_DECIMAL : pixlore::COLOR_NONE;
  return options;
}

std::int64_t append_to_string(void* sink, const char* data, std::size_t size) {
  static_cast<std::string*>(sink)->append(data, size);
  return static_cast<std::int64_t>(size);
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

}  // namespace

std::string line_maker::of_path(const std::string& path, const check_settings& settings) {
  const int fd = open_for_reading(path.c_str());
  if (fd < 0) {
    const int error = errno;
    pixlore::json_report_unopenable(path.c_str(), error, fresh_output(), options_of(settings));
    return taken_line();
  }
  int reading_fd = fd;
  pixlore::input_stream in =
      pixlore::descriptor_input(&reading_fd, buffer_.get(), read_buffer_size);
  pixlore::json_report_file(path.c_str(), in, fresh_output(), options_of(settings));
  ::close(fd);
  return taken_line();
}

std::string line_maker::of_bytes(const std::uint8_t* data, std::size_t size,
                                 const std::string& name, const check_settings& settings) {
  pixlore::input_stream in = pixlore::memory_input(data, size);
  pixlore::json_report_file(name.c_str(), in, fresh_output(), options_of(settings));
  return taken_line();
}

std::string line_maker::of_reader(pixlore::read_function read, void* source,
                                  const std::string& name, const check_settings& settings) {
  pixlore::input_stream in = pixlore::descriptor_input(nullptr, buffer_.get(), read_buffer_size);
  in.read_some = read;
  in.source = source;
  pixlore::json_report_file(name.c_str(), in, fresh_output(), options_of(settings));
  return taken_line();
}

// The output as new, its large buffer left as it is.
pixlore::report_output& line_maker::fresh_output() {
  std::destroy_at(out_.get());
  ::new (out_.get()) pixlore::report_output;
  out_->write_some = append_to_string;
  out_->sink = &line_;
  return *out_;
}

std::string line_maker::taken_line() {
  pixlore::flush_report(*out_);
  return std::exchange(line_, std::string());
}

}  // namespace pixlore_python
