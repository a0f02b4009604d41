#include "sources.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

namespace py = pybind11;

namespace pixlore_python {

held_bytes::held_bytes(const py::handle& object) {
  if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
}

held_bytes::~held_bytes() { PyBuffer_Release(&view_); }

namespace {

// What read(capacity) gives, a buffer of no more than `capacity` bytes.
py::object read_piece(const py::object& read_method, std::size_t capacity) {
  py::object got = read_method(capacity);
  if (got.is_none()) throw py::value_error("the file object is non-blocking and has no data");
  if (PyObject_CheckBuffer(got.ptr()) == 0)
    throw py::type_error("the file object is not binary: its read() did not return bytes");
  if (held_bytes(got).size() > capacity)
    throw py::value_error("read(n) returned more than n bytes");
  return got;
}

// A Python file object read through its read() method, with the GIL held.
// An exception it raises ends the reading as a failed read, and is raised
// again once the check is over.
struct python_reader {
  py::object read_method;
  std::optional<py::error_already_set> failure;

  std::int64_t read_into(std::uint8_t* buffer, std::size_t capacity) {
    const held_bytes bytes(read_piece(read_method, capacity));
    std::memcpy(buffer, bytes.data(), bytes.size());
    return static_cast<std::int64_t>(bytes.size());
  }

  static std::int64_t read(void* source, void* buffer, std::size_t capacity) {
    auto& reader = *static_cast<python_reader*>(source);
    try {
      return reader.read_into(static_cast<std::uint8_t*>(buffer), capacity);
    } catch (py::error_already_set& error) {
      reader.failure = std::move(error);
    } catch (py::builtin_exception& error) {
      error.set_error();
      reader.failure = py::error_already_set();
    }
    errno = EIO;
    return -1;
  }
};

// The name of bytes that come from no named file, as the program names
// standard input.
constexpr const char* unnamed = "-";

// A path's bytes, as the system takes it; ValueError for a NUL byte.
std::string path_bytes(const py::handle& path) {
  const py::object text = py::reinterpret_steal<py::object>(PyOS_FSPath(path.ptr()));
  if (!text) throw py::error_already_set();
  const py::bytes encoded =
      PyBytes_Check(text.ptr()) != 0
          ? py::reinterpret_borrow<py::bytes>(text)
          : py::reinterpret_steal<py::bytes>(PyUnicode_EncodeFSDefault(text.ptr()));
  if (!encoded) throw py::error_already_set();
  std::string bytes = encoded;
  if (bytes.find('\0') != std::string::npos) {
    throw py::value_error(
        "a path cannot hold a NUL byte (to check a file's contents, pass them as bytes)");
  }
  return bytes;
}

bool is_text_path(const py::handle& object) { return PyUnicode_Check(object.ptr()) != 0; }

bool is_path_like(const py::handle& object) {
  return py::hasattr(py::type::handle_of(object), "__fspath__");
}

// What a file object is called: the path it was opened by, else "-".
std::string file_name(const py::handle& file) {
  const py::object name = py::getattr(file, "name", py::none());
  if (PyUnicode_Check(name.ptr()) != 0 || PyBytes_Check(name.ptr()) != 0) return path_bytes(name);
  return unnamed;
}

bool is_binary_file(const py::handle& object) {
  if (py::isinstance(object, py::module_::import("io").attr("TextIOBase")))
    throw py::type_error("a text file was given: open the file in binary mode ('rb')");
  return PyCallable_Check(py::getattr(object, "read", py::none()).ptr()) != 0;
}

}  // namespace

source source_of(const py::handle& object) {
  // A str is a path; bytes and every other bytes-like object are a file's
  // contents, as a request's body is: bytes taken as a path would let an
  // upload name a file of the server.
  if (is_text_path(object)) return {path_bytes(object), nullptr, py::object()};
  if (PyObject_CheckBuffer(object.ptr()) != 0)
    return {unnamed, std::make_unique<held_bytes>(object), py::object()};
  if (is_path_like(object)) return {path_bytes(object), nullptr, py::object()};
  if (is_binary_file(object))
    return {file_name(object), nullptr, py::reinterpret_borrow<py::object>(object)};
  throw py::type_error(
      std::string("pixlore needs a path (str or os.PathLike), the bytes of a file (bytes, "
                  "bytearray, memoryview, mmap, ...) or a binary file object, not ") +
      Py_TYPE(object.ptr())->tp_name);
}

void read_whole(source& from, std::uint64_t max_bytes) {
  if (!from.file) return;
  constexpr std::size_t piece = 1 << 16;
  const py::object read_method = from.file.attr("read");
  py::bytearray whole;
  std::uint64_t size = 0;
  // One byte past the limit tells the check that the file passes it.
  while (max_bytes == 0 || size <= max_bytes) {
    const std::size_t wanted =
        max_bytes == 0
            ? piece
            : static_cast<std::size_t>(std::min<std::uint64_t>(piece, max_bytes + 1 - size));
    const py::object got = read_piece(read_method, wanted);
    const held_bytes bytes(got);
    if (bytes.size() == 0) break;
    if (PyByteArray_Resize(whole.ptr(), static_cast<Py_ssize_t>(size + bytes.size())) != 0)
      throw py::error_already_set();
    std::memcpy(PyByteArray_AsString(whole.ptr()) + size, bytes.data(), bytes.size());
    size += bytes.size();
  }
  from.bytes = std::make_unique<held_bytes>(whole);
  from.file = py::object();
}

namespace {

// The words of the OSError being handled, in the bytes strerror(3) gave
// Python; the error again when it has none.
std::string system_words(const py::error_already_set& error) {
  const py::object words = error.value().attr("strerror");
  if (PyUnicode_Check(words.ptr()) == 0) throw error;
  const auto encoded =
      py::reinterpret_steal<py::bytes>(PyUnicode_EncodeLocale(words.ptr(), "surrogateescape"));
  if (!encoded) throw py::error_already_set();
  return encoded;
}

// A file opened by io.FileIO, closed with the GIL.
class python_file {
 public:
  explicit python_file(py::object file) : file_(std::move(file)) {}
  python_file(const python_file&) = delete;
  python_file& operator=(const python_file&) = delete;
  ~python_file() {
    // Closing a file that was only read loses nothing: a failure is let
    // go, as the program lets it go.
    PyObject* closed = PyObject_CallMethod(file_.ptr(), "close", nullptr);
    if (closed == nullptr)
      PyErr_Clear();
    else
      Py_DECREF(closed);
  }

  [[nodiscard]] int fd() const {
    const int fd = PyObject_AsFileDescriptor(file_.ptr());
    if (fd < 0) throw py::error_already_set();
    return fd;
  }

 private:
  py::object file_;
};

}  // namespace

bool line_without_gil(const source& from, const check_settings& settings, std::string& line) {
  if (from.is_path()) return line_of_path(from.name, settings, line);
  line_of_bytes(from.bytes->data(), from.bytes->size(), from.name, settings, line);
  return true;
}

void line_by_python_open(const std::string& path, const check_settings& settings,
                         std::string& line) {
  py::object opened;
  try {
    opened = py::module_::import("io").attr("FileIO")(py::bytes(path));
  } catch (py::error_already_set& error) {
    if (!error.matches(PyExc_OSError)) throw;
    line_of_unopenable(path, system_words(error), settings, line);
    return;
  }
  const python_file file(std::move(opened));
  const int fd = file.fd();
  const py::gil_scoped_release unlocked;
  line_of_descriptor(fd, path, settings, line);
}

void line_of(const source& from, const check_settings& settings, std::string& line) {
  if (from.file) {
    python_reader reader{from.file.attr("read"), std::nullopt};
    line_of_reader(python_reader::read, &reader, from.name, settings, line);
    if (reader.failure) throw std::move(*reader.failure);
    return;
  }
  bool made = false;
  {
    const py::gil_scoped_release unlocked;
    made = line_without_gil(from, settings, line);
  }
  if (!made) line_by_python_open(from.name, settings, line);
}

}  // namespace pixlore_python
