// A file's line, made without the GIL: nothing here touches Python. A line
// is pixlor -j's JSON text, or pixlore.h's record of it, which the dicts
// are made from without parsing text.
#ifndef PIXLORE_PYTHON_LINE_MAKER_H
#define PIXLORE_PYTHON_LINE_MAKER_H

#include <pixlore/pixlore.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace pixlore_python {

// The limits of check() and check_many(): 0 for none.
struct check_limits {
  std::uint64_t max_pixels = 0;
  std::uint64_t max_frames = 0;
  std::uint64_t max_bytes = 0;
};

// What a line is made as.
enum class line_form : bool { record, json };

// How to check, as the keywords of check() and check_many() give it, and
// what the lines are made as.
struct check_settings {
  pixlore_options options{};
  line_form form = line_form::record;
  std::string ignore;  // what options.ignore points to, ids separated by commas
  std::string error;   // what options.error points to

  // Ids the library does not know raise ValueError.
  check_settings(bool strict, std::string ignored_ids, std::string raised_ids, bool colors,
                 bool brief, const check_limits& limits);
  check_settings(const check_settings& other);
  check_settings& operator=(const check_settings& other) = delete;
};

// Each call replaces `line` with a file's line, in the room `line`
// already has: a thread that makes line after line allocates little.

// The line of the file at `path`, opened by open(2) alone: a path it
// refuses gets the line of a file that cannot be opened, in the words of
// its errno, as Python's open() words it. False when open(2) took the path
// but the first read failed, as it does for a directory: `line` is then no
// line, and the path is for Python's open() to judge.
bool line_of_path(const std::string& path, const check_settings& settings, std::string& line);

// The line of what the open descriptor `fd` holds, read to its end, named
// `name`.
void line_of_descriptor(int fd, const std::string& name, const check_settings& settings,
                        std::string& line);

// The line of the file `name`, which could not be opened for `reason`.
void line_of_unopenable(const std::string& name, const std::string& reason,
                        const check_settings& settings, std::string& line);

// The line of `size` bytes at `data`, named `name`.
void line_of_bytes(const std::uint8_t* data, std::size_t size, const std::string& name,
                   const check_settings& settings, std::string& line);

// The line of what `read` gives from `source`, named `name`.
void line_of_reader(pixlore_read_fn read, void* source, const std::string& name,
                    const check_settings& settings, std::string& line);

}  // namespace pixlore_python

#endif  // PIXLORE_PYTHON_LINE_MAKER_H
