/*
 * Turns one input, be it a path, a descriptor, a caller's read function, bytes in memory or a name
 * that could not be opened, into its line by way of the library's C calls. The settings choose
 * between the JSON and the record set of calls and lend the library their options. Each function
 * empties the caller's string, lets the library write into it through append_to_string, then has
 * check_result turn an error code into a C++ exception. Settings must outlive the calls they are
 * passed to, since the options point into their strings.
 */
#include "line_maker.h"

#include <fcntl.h>
#include <pybind11/pybind11.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace pixlore_python {

namespace {

// `sink` must be the std::string passed beside this function; the text is added at its end, so a
// line written in several pieces comes out joined.
int append_to_string(void* sink, const char* data, std::size_t size) {
  static_cast<std::string*>(sink)->append(data, size);
  return 0;
}

// An open descriptor read to its end, which tells whether its first read
// failed.
struct descriptor_reader {
  int fd;
  bool read_before = false;
  bool first_read_failed = false;

  static std::int64_t read(void* source, void* buffer, std::size_t capacity) {
    auto& reader = *static_cast<descriptor_reader*>(source);
    ssize_t got = 0;
    // A signal that interrupts the read is no failure: the read is tried again, and neither flag
    // changes.
    do {
      got = ::read(reader.fd, buffer, capacity);
    } while (got < 0 && errno == EINTR);
    // Only a failure with no completed read before it sets the flag. A read that gives 0 bytes
    // counts as completed, so an empty file leaves it false.
    if (got < 0 && !reader.read_before) reader.first_read_failed = true;
    reader.read_before = true;
    return got;
  }
};

// Raises the error of a call that made no line. The library took the
// options when the settings were made, and the write cannot fail: what is
// left is running out of memory, and faults inside the library.
void check_result(int result) {
  // Running out of memory gets its own exception type; of the other results only negative ones
  // throw, and zero or positive ones pass.
  if (result == PIXLORE_ERROR_MEMORY) throw std::bad_alloc();
  if (result < 0) throw std::runtime_error(pixlore_result_text(result));
}

// The ids of `ids`, separated by commas, or ValueError naming the first
// that is no finding's.
void validate_ids(const char* ids, const std::string& text) {
  std::size_t offset = 0;
  std::size_t length = 0;
  // The offset and length index `text` too, as `ids` is its own buffer: for "a,bad", offset 2 and
  // length 3 name "bad".
  if (pixlore_validate_ids(ids, &offset, &length) != 0)
    throw pybind11::value_error("no finding has the id \"" + text.substr(offset, length) + "\"");
}

// The pointer is into `ids` itself, so it holds only while that string is neither changed, moved
// nor destroyed.
const char* ids_or_null(const std::string& ids) { return ids.empty() ? nullptr : ids.c_str(); }

// The calls that make a line in one form; their arguments are the same.
struct line_calls {
  // The types come from the JSON calls, so a record call with a different signature would not
  // compile in calls_of.
  decltype(&pixlore_json_buffer) buffer;
  decltype(&pixlore_json_stream) stream;
  decltype(&pixlore_json_unopenable) unopenable;
};

const line_calls& calls_of(const check_settings& settings) {
  // Static storage lets the returned reference outlive the call.
  static constexpr line_calls json{pixlore_json_buffer, pixlore_json_stream,
                                   pixlore_json_unopenable};
  static constexpr line_calls record{pixlore_record_buffer, pixlore_record_stream,
                                     pixlore_record_unopenable};
  return settings.form == line_form::json ? json : record;
}

}  // namespace

check_settings::check_settings(bool strict, std::string ignored_ids, std::string raised_ids,
                               bool colors, bool brief, const check_limits& limits)
    : ignore(std::move(ignored_ids)), error(std::move(raised_ids)) {
  // The defaults come first, or they would overwrite the fields set below.
  pixlore_options_init(&options);
  options.strict = strict ? 1 : 0;
  options.ignore = ids_or_null(ignore);
  options.error = ids_or_null(error);
  options.colors = colors ? 1 : 0;
  options.brief = brief ? 1 : 0;
  options.max_pixels = limits.max_pixels;
  options.max_frames = limits.max_frames;
  options.max_bytes = limits.max_bytes;
  validate_ids(options.ignore, ignore);
  validate_ids(options.error, error);
}

check_settings::check_settings(const check_settings& other)
    : options(other.options), form(other.form), ignore(other.ignore), error(other.error) {
  // The copied pointers still lead into `other`'s strings, so they are set anew to this object's
  // own.
  options.ignore = ids_or_null(ignore);
  options.error = ids_or_null(error);
}

bool line_of_path(const std::string& path, const check_settings& settings, std::string& line) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // True, because a refused path still gets a line.
    line_of_unopenable(path, std::strerror(errno), settings, line);
    return true;
  }
  descriptor_reader reader{fd};
  line.clear();
  const int result = calls_of(settings).stream(descriptor_reader::read, &reader, path.c_str(),
                                               &settings.options, append_to_string, &line, nullptr);
  ::close(fd);
  // The descriptor is closed before this can throw, so an error does not leak it.
  check_result(result);
  return !reader.first_read_failed;
}

void line_of_descriptor(int fd, const std::string& name, const check_settings& settings,
                        std::string& line) {
  // The descriptor stays open for the caller, and a failed first read is not reported here.
  descriptor_reader reader{fd};
  line.clear();
  check_result(calls_of(settings).stream(descriptor_reader::read, &reader, name.c_str(),
                                         &settings.options, append_to_string, &line, nullptr));
}

void line_of_unopenable(const std::string& name, const std::string& reason,
                        const check_settings& settings, std::string& line) {
  line.clear();
  check_result(calls_of(settings).unopenable(name.c_str(), reason.c_str(), &settings.options,
                                             append_to_string, &line, nullptr));
}

void line_of_bytes(const std::uint8_t* data, std::size_t size, const std::string& name,
                   const check_settings& settings, std::string& line) {
  line.clear();
  check_result(calls_of(settings).buffer(data, size, name.c_str(), &settings.options,
                                         append_to_string, &line, nullptr));
}

void line_of_reader(pixlore_read_fn read, void* source, const std::string& name,
                    const check_settings& settings, std::string& line) {
  line.clear();
  check_result(calls_of(settings).stream(read, source, name.c_str(), &settings.options,
                                         append_to_string, &line, nullptr));
}

}  // namespace pixlore_python
