// A file's JSON line, made without the GIL: nothing here touches Python.
#ifndef PIXLORE_PYTHON_LINE_MAKER_H
#define PIXLORE_PYTHON_LINE_MAKER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "counted_input.h"
#include "report_output.h"

namespace pixlore_python {

// How to check, as the keywords of check() and check_many() give it.
struct check_settings {
  bool colors = false;
};

// Makes the lines of file after file with one read buffer and one output,
// kept by a thread from file to file: making them afresh for each small
// file would cost more than checking it.
class line_maker {
 public:
  // The program's reads are as large.
  static constexpr std::size_t read_buffer_size = std::size_t{1} << 17;

  // The line of the file at `path`; one that cannot be opened (a directory
  // counts as one) gets its cannot-open line, as in the program.
  std::string of_path(const std::string& path, const check_settings& settings);

  // The line of `size` bytes at `data`, named `name`.
  std::string of_bytes(const std::uint8_t* data, std::size_t size, const std::string& name,
                       const check_settings& settings);

  // The line of what `read` gives from `source`, named `name`.
  std::string of_reader(pixlore::read_function read, void* source, const std::string& name,
                        const check_settings& settings);

 private:
  pixlore::report_output& fresh_output();
  std::string taken_line();

  std::unique_ptr<std::uint8_t[]> buffer_ =
      std::make_unique_for_overwrite<std::uint8_t[]>(read_buffer_size);
  std::unique_ptr<pixlore::report_output> out_ =
      std::make_unique_for_overwrite<pixlore::report_output>();
  std::string line_;
};

}  // namespace pixlore_python

#endif  // PIXLORE_PYTHON_LINE_MAKER_H
