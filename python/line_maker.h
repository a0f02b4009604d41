// A file's JSON line, made without the GIL: nothing here touches Python.
#ifndef PIXLORE_PYTHON_LINE_MAKER_H
#define PIXLORE_PYTHON_LINE_MAKER_H

#include <pixlore/pixlore.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace pixlore_python {

// How to check, as the keywords of check() and check_many() give it.
struct check_settings {
  pixlore_options options{};
  std::string ignore;  // what options.ignore points to, ids separated by commas

  // Invalid options (an unknown finding id) raise ValueError.
  check_settings(bool strict, std::string ignored_ids, bool colors, bool brief);
  check_settings(const check_settings& other);
  check_settings& operator=(const check_settings& other) = delete;
};

// Each call replaces `line` with a file's JSON line, in the room `line`
// already has: a thread that makes line after line allocates little.

// The line of the file at `path`; one that cannot be opened (a directory
// counts as one) gets its cannot-open line, as in the program.
void line_of_path(const std::string& path, const check_settings& settings, std::string& line);

// The line of `size` bytes at `data`, named `name`.
void line_of_bytes(const std::uint8_t* data, std::size_t size, const std::string& name,
                   const check_settings& settings, std::string& line);

// The line of what `read` gives from `source`, named `name`.
void line_of_reader(pixlore_read_fn read, void* source, const std::string& name,
                    const check_settings& settings, std::string& line);

}  // namespace pixlore_python

#endif  // PIXLORE_PYTHON_LINE_MAKER_H
