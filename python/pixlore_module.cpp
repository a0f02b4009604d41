// The pixlore Python module's native part: a file's JSON line from a path,
// from bytes in memory or from a Python file object, and a pool of threads
// that checks many files at once. The package's Python code picks the kind
// of source and turns each line into a dict.

#include <fcntl.h>
#include <pybind11/pybind11.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "classic_report.h"
#include "json_report.h"

namespace py = pybind11;

namespace {

// How to check, as the keywords of check() and check_many() give it.
struct check_settings {
  bool colors = false;
};

pixlore::check_options options_of(const check_settings& settings) {
  pixlore::check_options options;
  options.color_opt = settings.colors ? pixlore::COLOR_DECIMAL : pixlore::COLOR_NONE;
  return options;
}

std::int64_t append_to_string(void* sink, const char* data, std::size_t size) {
  static_cast<std::string*>(sink)->append(data, size);
  return static_cast<std::int64_t>(size);
}

// A report_output that collects the line in a string. Its buffer is large:
// kept on the heap, so that threads' stacks stay small.
struct line_output {
  std::string line;
  std::unique_ptr<pixlore::report_output> out = std::make_unique<pixlore::report_output>();

  line_output() {
    out->write_some = append_to_string;
    out->sink = &line;
  }

  std::string take() {
    pixlore::flush_report(*out);
    return std::move(line);
  }
};

// Reads are this large, as the program's.
constexpr std::size_t read_buffer_size = std::size_t{1} << 17;

// Opens `name` as the program does: a directory counts as a file that
// cannot be opened. Returns -1 with errno set on failure.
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

// The line of the file at `path`; needs no Python object, so runs without
// the GIL.
std::string line_of_path(const std::string& path, const check_settings& settings) {
  line_output output;
  const pixlore::check_options options = options_of(settings);
  const int fd = open_for_reading(path.c_str());
  if (fd < 0) {
    pixlore::json_report_unopenable(path.c_str(), errno, *output.out, options);
    return output.take();
  }
  int reading_fd = fd;
  std::vector<std::uint8_t> buffer(read_buffer_size);
  pixlore::input_stream in = pixlore::descriptor_input(&reading_fd, buffer.data(), buffer.size());
  pixlore::json_report_file(path.c_str(), in, *output.out, options);
  ::close(fd);
  return output.take();
}

std::string line_of_bytes(const std::uint8_t* data, std::size_t size, const std::string& name,
                          const check_settings& settings) {
  line_output output;
  pixlore::input_stream in = pixlore::memory_input(data, size);
  pixlore::json_report_file(name.c_str(), in, *output.out, options_of(settings));
  return output.take();
}

// A held buffer of a Python object (bytes, bytearray, memoryview, mmap,
// array, ...): its bytes stay put, and a bytearray cannot be resized, until
// it is released, which needs the GIL.
class held_bytes {
 public:
  explicit held_bytes(const py::handle& object) {
    if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
  }
  held_bytes(const held_bytes&) = delete;
  held_bytes& operator=(const held_bytes&) = delete;
  ~held_bytes() { PyBuffer_Release(&view_); }

  [[nodiscard]] const std::uint8_t* data() const {
    return static_cast<const std::uint8_t*>(view_.buf);
  }
  [[nodiscard]] std::size_t size() const { return static_cast<std::size_t>(view_.len); }

 private:
  Py_buffer view_{};
};

// A Python file object read through its read() method, with the GIL held.
// An exception it raises ends the reading as a failed read, and is raised
// again once the check is over.
struct python_reader {
  py::object read_method;
  std::optional<py::error_already_set> failure;

  std::int64_t read_into(std::uint8_t* buffer, std::size_t capacity) {
    const py::object got = read_method(capacity);
    if (got.is_none()) throw py::value_error("the file object is non-blocking and has no data");
    if (PyUnicode_Check(got.ptr()) != 0)
      throw py::type_error("the file object is not binary: its read() returned str");
    const held_bytes bytes(got);
    if (bytes.size() > capacity) throw py::value_error("read(n) returned more than n bytes");
    std::memcpy(buffer, bytes.data(), bytes.size());
    return static_cast<std::int64_t>(bytes.size());
  }

  static std::int64_t read(void* source, std::uint8_t* buffer, std::size_t capacity) {
    auto& reader = *static_cast<python_reader*>(source);
    try {
      return reader.read_into(buffer, capacity);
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

py::str line_of_path_object(const py::bytes& path, const check_settings& settings) {
  std::string name = path;
  std::string line;
  {
    const py::gil_scoped_release unlocked;
    line = line_of_path(name, settings);
  }
  return line;
}

py::str line_of_buffer_object(const py::object& object, const std::string& name,
                              const check_settings& settings) {
  const held_bytes bytes(object);
  std::string line;
  {
    const py::gil_scoped_release unlocked;
    line = line_of_bytes(bytes.data(), bytes.size(), name, settings);
  }
  return line;
}

py::str line_of_file_object(const py::object& file, const std::string& name,
                            const check_settings& settings) {
  python_reader reader{file.attr("read"), std::nullopt};
  line_output output;
  std::vector<std::uint8_t> buffer(read_buffer_size);
  pixlore::input_stream in = pixlore::descriptor_input(nullptr, buffer.data(), buffer.size());
  in.read_some = python_reader::read;
  in.source = &reader;
  pixlore::json_report_file(name.c_str(), in, *output.out, options_of(settings));
  if (reader.failure) throw std::move(*reader.failure);
  return output.take();
}

// Checks files on a few threads, in the order they were put, without the
// GIL. Only the thread that owns the pool touches Python objects.
class check_pool {
 public:
  check_pool(int jobs, check_settings settings) : settings_(settings) {
    if (jobs < 1) throw py::value_error("jobs must be at least 1");
    for (int i = 0; i < jobs; ++i) workers_.emplace_back([this] { work(); });
  }
  check_pool(const check_pool&) = delete;
  check_pool& operator=(const check_pool&) = delete;

  ~check_pool() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_ready_.notify_all();
    // The workers never take the GIL, so they can be joined while it is held.
    for (std::thread& worker : workers_) worker.join();
  }

  void put_path(const py::bytes& path) { put(task{std::string(path), nullptr, std::nullopt}); }

  void put_buffer(const py::object& object, const std::string& name) {
    put(task{name, std::make_unique<held_bytes>(object), std::nullopt});
  }

  // The line of the oldest file put and not yet taken.
  py::str take() {
    if (tasks_.empty()) throw py::index_error("no file left to take");
    std::optional<std::string> checked;
    std::unique_ptr<held_bytes> bytes;
    {
      const py::gil_scoped_release unlocked;
      std::unique_lock lock(mutex_);
      task_done_.wait(lock, [this] { return tasks_.front().done; });
      checked = std::move(tasks_.front().line);
      bytes = std::move(tasks_.front().bytes);
      tasks_.pop_front();
    }
    if (!checked) throw std::bad_alloc();
    // `bytes` is released here, with the GIL held again.
    return *checked;
  }

  [[nodiscard]] std::size_t pending() const { return tasks_.size(); }

 private:
  struct task {
    std::string name;                   // the path, or the name of bytes in memory
    std::unique_ptr<held_bytes> bytes;  // null for a path; released with the GIL
    std::optional<std::string> line;    // set by the worker that checked it
    bool done = false;                  // without a line: out of memory
  };

  void put(task next) {
    {
      const std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(next));
      ++not_started_;
    }
    work_ready_.notify_one();
  }

  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      work_ready_.wait(lock, [this] { return stopping_ || not_started_ > 0; });
      if (stopping_) return;
      // A deque keeps references to its elements while others are added
      // at the back or taken from the front.
      task& mine = tasks_[tasks_.size() - not_started_];
      --not_started_;
      const held_bytes* bytes = mine.bytes.get();
      lock.unlock();
      std::optional<std::string> line;
      try {
        line = bytes == nullptr ? line_of_path(mine.name, settings_)
                                : line_of_bytes(bytes->data(), bytes->size(), mine.name, settings_);
      } catch (const std::bad_alloc&) {
        // take() raises MemoryError for this file.
        line = std::nullopt;
      }
      lock.lock();
      mine.line = std::move(line);
      mine.done = true;
      task_done_.notify_all();
    }
  }

  check_settings settings_;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable task_done_;
  std::deque<task> tasks_;       // put and not yet taken, oldest first
  std::size_t not_started_ = 0;  // the tasks at the back no worker has started
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace

PYBIND11_MODULE(_pixlore, module) {
  module.doc() = "The native part of pixlore: the JSON lines of checked GIF files.";
  module.attr("version") = PIXLORE_VERSION;

  py::class_<check_settings>(module, "Settings", "How to check: the keywords of check().")
      .def(py::init([](bool colors) { return check_settings{colors}; }), py::kw_only(),
           py::arg("colors") = false);

  module.def("line_of_path", &line_of_path_object, py::arg("path"), py::arg("settings"),
             "The JSON line of the file at `path` (bytes, as os.fsencode gives it).");
  module.def("line_of_buffer", &line_of_buffer_object, py::arg("data"), py::arg("name"),
             py::arg("settings"), "The JSON line of the bytes of `data`, named `name`.");
  module.def("line_of_file", &line_of_file_object, py::arg("file"), py::arg("name"),
             py::arg("settings"),
             "The JSON line of what the binary file object `file` reads, named `name`.");

  py::class_<check_pool>(module, "Pool",
                         "Threads that check the files put in, in order, without the GIL.")
      .def(py::init<int, check_settings>(), py::arg("jobs"), py::arg("settings"))
      .def("put_path", &check_pool::put_path, py::arg("path"))
      .def("put_buffer", &check_pool::put_buffer, py::arg("data"), py::arg("name"))
      .def("take", &check_pool::take, "The next line, in the order the files were put.")
      .def("__len__", &check_pool::pending);
}
