// The pixlore Python module's native part: the dict of a file's JSON line
// from a path, from bytes in memory or from a Python file object, and an
// iterator that checks many files on a few threads at once. The GIL is
// released while a file is walked; only the thread that holds it touches
// Python objects.

#include <pybind11/pybind11.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "line_maker.h"
#include "python_values.h"

namespace py = pybind11;

namespace pixlore_python {

namespace {

// A held buffer of a Python object (bytearray, memoryview, mmap, array,
// ...): its bytes stay put, and a bytearray cannot be resized, until it is
// released, which needs the GIL.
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
    if (PyObject_CheckBuffer(got.ptr()) == 0)
      throw py::type_error("the file object is not binary: its read() did not return bytes");
    const held_bytes bytes(got);
    if (bytes.size() > capacity) throw py::value_error("read(n) returned more than n bytes");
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

// What check() was given: a path, bytes in memory, or a file object.
struct source {
  std::string name;                   // the path, or the name the line gives
  std::unique_ptr<held_bytes> bytes;  // the file's bytes, when in memory
  py::object file;                    // a binary file object, not yet read
};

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
        "a path cannot hold a NUL byte (bytes are a path: to check bytes in memory, pass a "
        "bytearray or a memoryview)");
  }
  return bytes;
}

bool is_text_path(const py::handle& object) {
  return PyUnicode_Check(object.ptr()) != 0 || PyBytes_Check(object.ptr()) != 0;
}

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

source source_of(const py::handle& object) {
  // bytes are a path, as for open(); other bytes-like objects are a file's
  // contents.
  if (is_text_path(object)) return {path_bytes(object), nullptr, py::object()};
  if (PyObject_CheckBuffer(object.ptr()) != 0)
    return {unnamed, std::make_unique<held_bytes>(object), py::object()};
  if (is_path_like(object)) return {path_bytes(object), nullptr, py::object()};
  if (is_binary_file(object))
    return {file_name(object), nullptr, py::reinterpret_borrow<py::object>(object)};
  throw py::type_error(
      std::string("pixlore needs a path (str, bytes or os.PathLike), a bytes-like object or a "
                  "binary file object, not ") +
      Py_TYPE(object.ptr())->tp_name);
}

// The line of `from`: without the GIL but for a file object, which is read
// through Python.
void line_of(const source& from, const check_settings& settings, std::string& line) {
  if (from.file) {
    python_reader reader{from.file.attr("read"), std::nullopt};
    line_of_reader(python_reader::read, &reader, from.name, settings, line);
    if (reader.failure) throw std::move(*reader.failure);
    return;
  }
  const py::gil_scoped_release unlocked;
  if (from.bytes)
    line_of_bytes(from.bytes->data(), from.bytes->size(), from.name, settings, line);
  else
    line_of_path(from.name, settings, line);
}

py::object check(const py::handle& object, const check_settings& settings) {
  parsed_line line;
  line_of(source_of(object), settings, line.text);
  parse_line(line);
  return value_maker()(line);
}

// A file put into the pool, and its line once a worker has made it.
struct task {
  source from;
  parsed_line line;
  std::exception_ptr failure;  // what the check threw instead
  bool done = false;
};

// A file object's contents, read whole, in place of the object: the
// workers cannot call Python.
void read_whole(source& from) {
  if (!from.file) return;
  from.bytes = std::make_unique<held_bytes>(from.file.attr("read")());
  from.file = py::object();
}

// Threads that check the files put into the pool (file objects already
// read), in the order they were put, without the GIL. Files are put,
// claimed by workers and taken several at a time: for a small file, a turn
// of the lock or a thread's wake-up costs about as much as the check.
class check_pool {
 public:
  // With `parse` false, the lines are kept as text.
  check_pool(int jobs, const check_settings& settings, bool parse)
      : settings_(settings), parse_(parse) {
    try {
      for (int i = 0; i < jobs; ++i) workers_.emplace_back([this] { work(); });
    } catch (...) {
      // No more threads (RuntimeError): those started must end first.
      stop();
      throw;
    }
  }
  check_pool(const check_pool&) = delete;
  check_pool& operator=(const check_pool&) = delete;

  ~check_pool() { stop(); }

  void put(std::vector<source>& batch) {
    {
      const std::lock_guard lock(mutex_);
      for (source& from : batch) tasks_.push_back(task{std::move(from), {}, nullptr});
      not_started_ += batch.size();
      for (parsed_line& line : spent_) spares_.push_back(std::move(line));
    }
    spent_.clear();
    queued_ += batch.size();
    batch.clear();
    work_ready_.notify_all();
  }

  // The files put and not yet taken.
  [[nodiscard]] std::size_t pending() const { return ready_.size() + queued_; }

  // The line of the oldest file put, once it is made.
  parsed_line take() {
    if (ready_.empty()) wait_for_oldest();
    task oldest = std::move(ready_.front());
    ready_.pop_front();
    // The held bytes are released here, with the GIL.
    if (oldest.failure) std::rethrow_exception(oldest.failure);
    return std::move(oldest.line);
  }

  // A line taken and used, whose room the workers use again: freed here,
  // memory a worker allocated would cost more than it does there.
  void give_back(parsed_line&& line) { spent_.push_back(std::move(line)); }

 private:
  void stop() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_ready_.notify_all();
    // The workers never take the GIL, so they can be joined while it is held.
    for (std::thread& worker : workers_) worker.join();
  }

  // Moves the oldest task, once done, and every done one after it into ready_.
  void wait_for_oldest() {
    const py::gil_scoped_release unlocked;
    std::unique_lock lock(mutex_);
    taker_waiting_ = true;
    task_done_.wait(lock, [this] { return tasks_.front().done; });
    taker_waiting_ = false;
    while (!tasks_.empty() && tasks_.front().done) {
      ready_.push_back(std::move(tasks_.front()));
      tasks_.pop_front();
      --queued_;
    }
  }

  // Up to this many files are claimed at once, fewer when there are few
  // for each worker, so that none idles while another holds a run.
  static constexpr std::size_t longest_claim = 16;

  void work() {
    std::vector<task*> claimed;
    std::unique_lock lock(mutex_);
    for (;;) {
      work_ready_.wait(lock, [this] { return stopping_ || not_started_ > 0; });
      if (stopping_) return;
      const std::size_t count =
          std::clamp<std::size_t>(not_started_ / (2 * workers_.size()), 1, longest_claim);
      // A deque keeps references to its elements while others are added
      // at the back or taken from the front.
      for (std::size_t i = tasks_.size() - not_started_; claimed.size() < count; ++i) {
        claimed.push_back(&tasks_[i]);
        if (!spares_.empty()) {
          tasks_[i].line = std::move(spares_.back());
          spares_.pop_back();
        }
      }
      not_started_ -= count;
      lock.unlock();
      for (task* mine : claimed) check(*mine);
      lock.lock();
      for (task* mine : claimed) mine->done = true;
      if (taker_waiting_ && tasks_.front().done) task_done_.notify_one();
      claimed.clear();
    }
  }

  void check(task& mine) const {
    try {
      const held_bytes* bytes = mine.from.bytes.get();
      if (bytes != nullptr)
        line_of_bytes(bytes->data(), bytes->size(), mine.from.name, settings_, mine.line.text);
      else
        line_of_path(mine.from.name, settings_, mine.line.text);
      if (parse_) parse_line(mine.line);
    } catch (...) {
      mine.failure = std::current_exception();
    }
  }

  check_settings settings_;
  bool parse_;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable task_done_;
  std::deque<task> tasks_;           // put and not yet taken, oldest first
  std::vector<parsed_line> spares_;  // lines given back, for the workers
  std::size_t not_started_ = 0;      // the tasks at the back no worker has claimed
  bool stopping_ = false;
  bool taker_waiting_ = false;  // take() waits for the oldest task
  std::vector<std::thread> workers_;
  // Touched only by the thread that holds the GIL:
  std::deque<task> ready_;          // done, taken out of tasks_ in one turn of the lock
  std::size_t queued_ = 0;          // tasks_.size(), which only this thread changes
  std::vector<parsed_line> spent_;  // given back since the last put
};

// check_many()'s iterator: the sources are taken from their iterable as
// the work goes, a few files ahead of the one to be yielded. With one job
// the files are checked in the calling thread, one after the other. Once
// it has raised an exception (a source of the wrong type, an iterable or a
// file object that failed), the iterator is over, as a generator would be.
class check_run {
 public:
  check_run(const py::iterable& sources, int jobs, const check_settings& settings, bool lines)
      : sources_(py::iter(sources)), settings_(settings), lines_(lines) {
    if (jobs < 1) throw py::value_error("jobs must be at least 1");
    if (jobs > 1) {
      pool_.emplace(jobs, settings_, !lines_);
      // Enough files ahead to keep every thread busy while dicts are made.
      ahead_ = 64 * static_cast<std::size_t>(jobs);
    }
  }

  py::object next() {
    if (pool_) return next_from_pool();
    if (over_) throw py::stop_iteration();
    over_ = true;
    const py::object object = next_source();
    if (!object) throw py::stop_iteration();
    line_of(source_of(object), settings_, line_.text);
    if (!lines_) parse_line(line_);
    py::object checked = result(line_);
    over_ = false;
    return checked;
  }

 private:
  // The next source, or a null object at the end of the sources.
  py::object next_source() {
    auto next = py::reinterpret_steal<py::object>(PyIter_Next(sources_.ptr()));
    if (!next && PyErr_Occurred() != nullptr) throw py::error_already_set();
    return next;
  }

  py::object next_from_pool() {
    fill();
    if (pool_->pending() != 0) {
      parsed_line line = pool_->take();
      py::object checked = result(line);
      pool_->give_back(std::move(line));
      return checked;
    }
    if (deferred_) {
      std::optional<py::error_already_set> error = std::move(deferred_);
      deferred_.reset();
      throw std::move(*error);
    }
    throw py::stop_iteration();
  }

  // Once half the files ahead have been taken, puts sources into the pool
  // up to ahead_ again. A source that cannot be put ends the sources: its
  // exception waits until the files before it have been yielded.
  void fill() {
    if (over_ || pool_->pending() > ahead_ / 2) return;
    std::vector<source> batch;
    while (!over_ && pool_->pending() + batch.size() < ahead_) {
      try {
        const py::object object = next_source();
        if (!object) {
          over_ = true;
          break;
        }
        source from = source_of(object);
        read_whole(from);
        batch.push_back(std::move(from));
      } catch (py::error_already_set& error) {
        deferred_ = std::move(error);
        over_ = true;
      } catch (py::builtin_exception& error) {
        error.set_error();
        deferred_ = py::error_already_set();
        over_ = true;
      }
    }
    pool_->put(batch);
  }

  py::object result(const parsed_line& line) { return lines_ ? py::str(line.text) : values_(line); }

  py::iterator sources_;
  check_settings settings_;
  bool lines_;
  bool over_ = false;  // no source is left to take
  std::size_t ahead_ = 0;
  parsed_line line_;  // with one job, the room each line is made in
  value_maker values_;
  std::optional<check_pool> pool_;
  std::optional<py::error_already_set> deferred_;
};

}  // namespace

}  // namespace pixlore_python

PYBIND11_MODULE(_pixlore, module) {
  using namespace pixlore_python;
  module.doc() = "The native part of pixlore: checked GIF files as dicts of their JSON lines.";
  module.attr("version") = pixlore_version();

  py::class_<check_settings>(module, "Settings", "How to check: the keywords of check().")
      .def(py::init<bool, std::string, bool, bool>(), py::kw_only(), py::arg("strict") = false,
           py::arg("ignore") = "", py::arg("colors") = false, py::arg("brief") = false);

  module.def(
      "worse_status",
      [](int a, int b) {
        const int worse = pixlore_worse_status(a, b);
        if (worse < 0) throw py::value_error("a status is from 0 to 5");
        return worse;
      },
      py::arg("a"), py::arg("b"), "The worse of two statuses, as pixlor ranks a run's files.");

  module.def("check", &check, py::arg("source"), py::arg("settings"),
             "The dict of the JSON line of `source`: a path, a bytes-like object or a binary "
             "file object.");

  py::class_<check_run>(module, "CheckRun",
                        "check_many()'s iterator: dicts (or with lines=True, the JSON lines) "
                        "of the sources, in order.")
      .def(py::init<const py::iterable&, int, const check_settings&, bool>(), py::arg("sources"),
           py::arg("jobs"), py::arg("settings"), py::arg("lines") = false)
      .def("__iter__", [](py::object self) { return self; })
      .def("__next__", &check_run::next);
}
