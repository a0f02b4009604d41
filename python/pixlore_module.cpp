// The pixlore Python module's native part: the dict of a file's line (its
// record, the JSON line's values without the text) from a path, from bytes in memory or from a
// Python file object, and the iterator of check_many(), whose files are checked in batches on
// threads of the module's own, in the order pixlore/__init__.py keeps. The GIL is released while a
// file is walked; only the thread that holds it touches Python objects.

#include <pybind11/pybind11.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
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
#include "sources.h"

namespace py = pybind11;

namespace pixlore_python {

namespace {

py::object check(const py::handle& object, const check_settings& settings) {
  std::string record;
  line_of(source_of(object), settings, record);
  return value_maker()(record);
}

// A file of a batch, and its line once checked.
struct task {
  source from;
  std::string line;
  std::exception_ptr failure;  // what the check raised instead
  bool made = false;           // false for a line for Python's open() to make
};

// Files checked together by a thread of the pool: for a small file, a turn
// of the pool costs more than its check. A batch is filled by the run's
// sources, checked on a thread of the pool, its lines taken in order, then
// filled again: the lines of its next files are made in the room those
// before them left.
class check_batch {
 public:
  explicit check_batch(std::shared_ptr<const check_settings> settings)
      : settings_(std::move(settings)) {}
  check_batch(const check_batch&) = delete;
  check_batch& operator=(const check_batch&) = delete;

  // Puts `count` sources of `taken`, from `first` on, in place of the files
  // before.
  void fill(std::vector<source>& taken, std::size_t first, std::size_t count) {
    tasks_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      tasks_[i].from = std::move(taken[first + i]);
      tasks_[i].failure = nullptr;
    }
    failure_.reset();
  }

  // What the source after the last one raised when it was taken.
  void end_with(py::error_already_set&& failure) { failure_ = std::move(failure); }

  // Makes the lines, without the GIL; a path whose first read failed is
  // left for Python's open() to judge, with it.
  void check() {
    for (task& mine : tasks_) {
      try {
        mine.made = line_without_gil(mine.from, *settings_, mine.line);
      } catch (...) {
        mine.failure = std::current_exception();
      }
    }
  }

  [[nodiscard]] std::size_t size() const { return tasks_.size(); }
  task& at(std::size_t index) { return tasks_[index]; }
  std::optional<py::error_already_set>& failure() { return failure_; }

  bool checked = true;  // guarded by the mutex of the threads it was put for

 private:
  std::shared_ptr<const check_settings> settings_;
  std::vector<task> tasks_;
  std::optional<py::error_already_set> failure_;
};

// The threads that check the batches put, one batch after another, without
// the GIL; the order of the results is kept by whoever puts the batches and
// waits for them (pixlore/__init__.py). They are the module's own, not the
// interpreter's: a Python thread would need the GIL between two batches,
// and wait for it while the dicts of other files are made (at times for
// milliseconds, its core idle); and as the interpreter exits, one left
// waiting would hold the exit, and one woken would have to take the GIL.
class check_threads {
 public:
  // RuntimeError when no more threads can be started.
  explicit check_threads(std::size_t jobs) {
    try {
      for (std::size_t i = 0; i < jobs; ++i) threads_.emplace_back([this] { work(); });
    } catch (...) {
      // Those started must end first.
      stop();
      throw;
    }
  }
  check_threads(const check_threads&) = delete;
  check_threads& operator=(const check_threads&) = delete;
  ~check_threads() { stop(); }

  // `batch` for the next free thread; it must live until waited for, or
  // until the threads are stopped.
  void put(check_batch& batch) {
    {
      const std::lock_guard lock(mutex_);
      batch.checked = false;
      waiting_.push_back(&batch);
    }
    work_ready_.notify_one();
  }

  // Returns once `batch` is checked.
  void wait(const check_batch& batch) {
    const py::gil_scoped_release unlocked;
    std::unique_lock lock(mutex_);
    batch_done_.wait(lock, [&batch] { return batch.checked; });
  }

  // Drops the batches not yet begun and ends the threads, each once its
  // batch is checked. They never take the GIL: they can be joined while it
  // is held.
  void stop() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
      waiting_.clear();
    }
    work_ready_.notify_all();
    for (std::thread& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      work_ready_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      if (stopping_) return;
      check_batch& mine = *waiting_.front();
      waiting_.pop_front();
      lock.unlock();
      mine.check();
      lock.lock();
      mine.checked = true;
      batch_done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable batch_done_;
  std::deque<check_batch*> waiting_;  // put, not yet begun, oldest first
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The sources of a run, taken from their iterable as the work goes, and
// how they are checked. Once taking one has raised, the sources are over.
class run_sources {
 public:
  run_sources(const py::iterable& sources, const check_settings& settings, bool lines)
      : sources_(py::iter(sources)),
        settings_(std::make_shared<const check_settings>(form_of(settings, lines))),
        lines_(lines) {}

  // The next source, or none at their end.
  std::optional<source> next() {
    if (over_) return std::nullopt;
    over_ = true;
    const auto object = py::reinterpret_steal<py::object>(PyIter_Next(sources_.ptr()));
    if (!object) {
      if (PyErr_Occurred() != nullptr) throw py::error_already_set();
      return std::nullopt;
    }
    source from = source_of(object);
    over_ = false;
    return from;
  }

  // Up to `count` sources (file objects read whole: the pool's threads
  // cannot call Python) in batches for `jobs` threads, two batches for each
  // or more, of at most longest_batch files; `spares` are spent batches to
  // fill again. A source that cannot be taken ends them: what it raised is
  // raised after the files before it.
  py::list take(std::size_t count, std::size_t jobs, py::list spares) {
    std::vector<source> taken;
    std::optional<py::error_already_set> failure;
    while (taken.size() < count) {
      try {
        std::optional<source> from = next();
        if (!from) break;
        read_whole(*from, settings_->options.max_bytes);
        taken.push_back(std::move(*from));
      } catch (py::error_already_set& error) {
        failure = std::move(error);
      } catch (py::builtin_exception& error) {
        error.set_error();
        failure = py::error_already_set();
      }
      if (failure) break;
    }
    py::list batches;
    if (taken.empty() && !failure) return batches;
    const std::size_t size = std::clamp<std::size_t>(
        taken.size() / (2 * std::max<std::size_t>(jobs, 1)), 1, longest_batch);
    std::size_t first = 0;
    do {
      py::object batch = spare_batch(spares);
      auto& filled = batch.cast<check_batch&>();
      const std::size_t files = std::min(size, taken.size() - first);
      filled.fill(taken, first, files);
      first += files;
      if (first == taken.size() && failure) filled.end_with(std::move(*failure));
      batches.append(batch);
    } while (first < taken.size());
    return batches;
  }

  [[nodiscard]] const check_settings& settings() const { return *settings_; }
  [[nodiscard]] bool lines() const { return lines_; }

 private:
  static constexpr std::size_t longest_batch = 16;

  // The settings, for lines of JSON text or records.
  static check_settings form_of(const check_settings& settings, bool lines) {
    check_settings made(settings);
    made.form = lines ? line_form::json : line_form::record;
    return made;
  }

  py::object spare_batch(py::list& spares) const {
    if (!spares.empty()) return spares.attr("pop")();
    return py::cast(new check_batch(settings_), py::return_value_policy::take_ownership);
  }

  py::iterator sources_;
  std::shared_ptr<const check_settings> settings_;
  bool lines_;  // the lines are given as text, not parsed into dicts
  bool over_ = false;
};

// check_many()'s iterator: the results of the sources, in order. With no
// batches, the files are checked in the calling thread one after the
// other; else `batches` gives them checked, in order. Threads may share
// it: each next() waits for the one before, so that every result goes to
// one of them. Once it has raised, it is over, as a generator would be.
class check_run {
 public:
  check_run(const py::object& sources, py::object batches)
      : sources_object_(sources),
        sources_(sources.cast<run_sources&>()),
        batches_(batches.is_none() ? py::object() : std::move(batches)) {}

  py::object next() {
    const unsigned long me = PyThread_get_thread_ident();
    // Called again from inside a next() (by the sources' iterable), as a
    // generator would be.
    if (taker_ == me) throw py::value_error("check_many() iterator already executing");
    std::unique_lock turn(turn_, std::try_to_lock);
    if (!turn.owns_lock()) {
      const py::gil_scoped_release unlocked;
      turn.lock();
    }
    taker_ = me;
    try {
      py::object result = next_in_turn();
      taker_ = 0;
      return result;
    } catch (...) {
      taker_ = 0;
      // The pool's threads end with the batches.
      over_ = true;
      batches_ = py::object();
      throw;
    }
  }

 private:
  py::object next_in_turn() {
    if (over_) throw py::stop_iteration();
    return batches_ ? next_from_batches() : next_checked();
  }

  py::object next_checked() {
    const std::optional<source> from = sources_.next();
    if (!from) throw py::stop_iteration();
    line_of(*from, sources_.settings(), line_);
    return result(line_);
  }

  py::object next_from_batches() {
    for (;;) {
      if (batch_ != nullptr && next_task_ < batch_->size()) {
        task& mine = batch_->at(next_task_++);
        if (mine.failure) std::rethrow_exception(mine.failure);
        if (!mine.made) {
          line_by_python_open(mine.from.name, sources_.settings(), mine.line);
        }
        return result(mine.line);
      }
      if (batch_ != nullptr && batch_->failure()) {
        py::error_already_set failure = std::move(*batch_->failure());
        batch_->failure().reset();
        throw failure;
      }
      // The batches take a spent one back to fill again.
      batch_ = nullptr;
      batch_object_ = py::object();
      auto next = py::reinterpret_steal<py::object>(PyIter_Next(batches_.ptr()));
      if (!next) {
        if (PyErr_Occurred() != nullptr) throw py::error_already_set();
        throw py::stop_iteration();
      }
      batch_ = &next.cast<check_batch&>();
      batch_object_ = std::move(next);
      next_task_ = 0;
    }
  }

  py::object result(const std::string& line) {
    return sources_.lines() ? py::str(line) : values_(line);
  }

  py::object sources_object_;
  run_sources& sources_;
  py::object batches_;  // null with one job, and once over
  py::object batch_object_;
  check_batch* batch_ = nullptr;  // the batch being taken
  std::size_t next_task_ = 0;
  std::string line_;  // with one job, the room each line is made in
  value_maker values_;
  bool over_ = false;
  std::mutex turn_;          // held by the thread taking the next result
  unsigned long taker_ = 0;  // that thread, while it does
};

}  // namespace

}  // namespace pixlore_python

PYBIND11_MODULE(_pixlore, module) {
  using namespace pixlore_python;
  module.doc() = "The native part of pixlore: checked GIF files as dicts of their JSON lines.";
  module.attr("version") = pixlore_version();

  py::class_<check_settings>(module, "Settings", "How to check: the keywords of check().")
      .def(
          py::init([](bool strict, std::string ignore, std::string error, bool colors, bool brief,
                      std::uint64_t max_pixels, std::uint64_t max_frames, std::uint64_t max_bytes) {
            return check_settings(strict, std::move(ignore), std::move(error), colors, brief,
                                  {max_pixels, max_frames, max_bytes});
          }),
          py::kw_only(), py::arg("strict") = false, py::arg("ignore") = "", py::arg("error") = "",
          py::arg("colors") = false, py::arg("brief") = false, py::arg("max_pixels") = 0,
          py::arg("max_frames") = 0, py::arg("max_bytes") = 0);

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

  py::class_<check_batch>(module, "Batch", "Files checked together on a thread of the pool.")
      .def("__len__", &check_batch::size);

  py::class_<check_threads>(module, "CheckThreads",
                            "Threads that check the batches put, without the GIL.")
      .def(py::init<std::size_t>(), py::arg("jobs"))
      .def("put", &check_threads::put, py::arg("batch"), "`batch` for the next free thread.")
      .def("wait", &check_threads::wait, py::arg("batch"), "Returns once `batch` is checked.")
      .def("stop", &check_threads::stop,
           "Drops the batches not yet begun; each thread ends once its batch is checked.");

  py::class_<run_sources>(module, "Sources",
                          "The sources of a run, taken as the work goes, and how to check them.")
      .def(py::init<const py::iterable&, const check_settings&, bool>(), py::arg("sources"),
           py::arg("settings"), py::arg("lines") = false)
      .def("take", &run_sources::take, py::arg("count"), py::arg("jobs"), py::arg("spares"),
           "Up to `count` sources in batches for `jobs` threads, filling `spares` first.");

  py::class_<check_run>(module, "CheckRun",
                        "check_many()'s iterator: dicts (or with lines, the JSON lines) of "
                        "the sources, in order.")
      .def(py::init<const py::object&, py::object>(), py::arg("sources"),
           py::arg("batches") = py::none())
      .def("__iter__", [](py::object self) { return self; })
      .def("__next__", &check_run::next);
}
