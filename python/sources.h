// What check() and check_many() are given: paths, bytes in memory, binary
// file objects; how each is read, and its JSON line made.
#ifndef PIXLORE_PYTHON_SOURCES_H
#define PIXLORE_PYTHON_SOURCES_H

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "line_maker.h"

namespace pixlore_python {

// A held buffer of a Python object (bytearray, memoryview, mmap, array,
// ...): its bytes stay put, and a bytearray cannot be resized, until it is
// released, which needs the GIL.
class held_bytes {
 public:
  explicit held_bytes(const pybind11::handle& object);
  held_bytes(const held_bytes&) = delete;
  held_bytes& operator=(const held_bytes&) = delete;
  ~held_bytes();

  [[nodiscard]] const std::uint8_t* data() const {
    return static_cast<const std::uint8_t*>(view_.buf);
  }
  [[nodiscard]] std::size_t size() const { return static_cast<std::size_t>(view_.len); }

 private:
  Py_buffer view_{};
};

// One source: a path, bytes in memory, or a file object.
struct source {
  std::string name;                   // the path, or the name the line gives
  std::unique_ptr<held_bytes> bytes;  // the file's bytes, when in memory
  pybind11::object file;              // a binary file object, not yet read

  [[nodiscard]] bool is_path() const { return !bytes && !file; }
};

// The source `object` is: TypeError for an object of another kind,
// ValueError for a path holding a NUL byte.
source source_of(const pybind11::handle& object);

// A file object's contents, read in pieces to its end, or to one byte past
// `max_bytes` (0: no limit), which the check tells as over-limit, in place
// of the object: threads without the GIL can then check them.
void read_whole(source& from, std::uint64_t max_bytes);

// The line of a source at a path or in memory (a file object read whole),
// made without the GIL.
// False for a path open(2) took but could not read from its first byte:
// its line is then for line_by_python_open() to make.
bool line_without_gil(const source& from, const check_settings& settings, std::string& line);

// The line of the file at `path`, opened by Python's open() (io.FileIO),
// which also refuses a directory, with EISDIR, as the program does: so
// the module keeps no rules of its own for what cannot be opened. With the
// GIL, released while the file is read.
void line_by_python_open(const std::string& path, const check_settings& settings,
                         std::string& line);

// The line of `from`, made without the GIL but for a file object, which is
// read through Python.
void line_of(const source& from, const check_settings& settings, std::string& line);

}  // namespace pixlore_python

#endif  // PIXLORE_PYTHON_SOURCES_H
