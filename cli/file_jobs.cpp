#include "cli/file_jobs.h"

#include <malloc.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace pixlore {

namespace {

// A file whose output is not yet due keeps this much of it, then waits for
// its turn and writes the rest straight through.
constexpr std::size_t held_limit = 1 << 20;

// Files taken ahead of the one being written: enough to keep every thread
// busy past a slow file (or a thread the system set aside for a while), few
// enough that memory stays flat.
constexpr std::size_t max_queued = 4096;

// A thread takes another file only while all the files not yet due keep
// less than this between them: so many small files' output, or a few large
// ones', stays in memory at a time, and no more.
constexpr std::size_t held_budget = 4 << 20;

// Buffers of held output are kept for the next files, up to this many of
// up to this size: the output of many small files would otherwise be
// allocated by one thread and freed by another for each file, and the
// allocator would hand memory back to the system (and make every core drop
// its address translations) time and again.
constexpr std::size_t spare_buffers = 64;
constexpr std::size_t spare_buffer_size = 16 << 10;

// The room's lock is held for well under a microsecond at a time: a thread
// that finds it taken tries again for some microseconds before it sleeps,
// since being put to sleep and woken costs tens of them.
std::unique_lock<std::mutex> take_lock(std::mutex& lock) {
  constexpr int attempts = 2000;
  for (int i = 0; i < attempts; ++i) {
    if (lock.try_lock()) return std::unique_lock(lock, std::adopt_lock);
  }
  return std::unique_lock(lock);
}

// A file's place in the output, and what it wrote before its turn came.
struct job {
  std::string name;
  std::size_t index = 0;  // the names before it
  std::string held;
  bool done = false;
  // Its reads may wait: when its turn comes, what the files before it
  // wrote goes out at once, not with the next large write.
  bool may_wait = false;
};

struct job_room {
  const file_work& work;
  // Where every file's output goes, in order. The front job of the queue
  // is the one whose output is due; only the thread checking it, or the
  // thread that finished the one before it, touches `out`, so that the
  // output of many small files goes out in large writes.
  report_output& out;
  // The rest is under `lock`.
  std::mutex lock;
  int write_error = 0;  // out.write_error, for every thread to see
  bool names_ended = false;
  std::size_t names_taken = 0;
  std::condition_variable turn_passed;  // a new front job, or a failed write
  std::condition_variable room_freed;   // room for another file, or a failed write
  std::deque<job> queue;                // references stay valid as jobs come and go at the ends
  std::size_t held_bytes = 0;
  std::vector<std::string> spare;  // emptied buffers of held output
  exit_status status = exit_status::ok;

  job_room(const file_work& chosen, report_output& output) : work(chosen), out(output) {}
};

void tell_failed_write(job_room& room) {
  room.write_error = room.out.write_error;
  room.turn_passed.notify_all();
  room.room_freed.notify_all();
}

// Writes out what the run's output holds, with the lock held by a thread
// that holds the turn or passes it on.
void flush_with_lock(job_room& room) {
  if (!flush_report(room.out) && room.write_error == 0) tell_failed_write(room);
}

// Adds the bytes to the run's output, with the lock released and the turn
// held; false after a failed write, which every thread then sees.
bool write_out(job_room& room, const char* data, std::size_t size) {
  append_text(room.out, data, size);
  if (room.work.write_through) flush_report(room.out);
  if (room.out.write_error == 0) return true;
  const std::unique_lock guard = take_lock(room.lock);
  tell_failed_write(room);
  return false;
}

bool queue_full(const job_room& room) {
  return room.queue.size() >= max_queued || room.held_bytes >= held_budget;
}

// Writes what `j` held; its turn has come.
bool write_held(job_room& room, job& j) {
  if (j.held.empty()) return true;
  const bool written = write_out(room, j.held.data(), j.held.size());
  const std::unique_lock guard = take_lock(room.lock);
  room.held_bytes -= j.held.size();
  j.held.clear();
  if (j.held.capacity() <= spare_buffer_size && room.spare.size() < spare_buffers) {
    room.spare.push_back(std::move(j.held));
  }
  std::string().swap(j.held);
  // Other threads may have filled the queue while the lock was released:
  // whoever waits for room is told whenever there is some.
  if (!queue_full(room)) room.room_freed.notify_all();
  return written;
}

struct worker {
  job_room& room;
  job* current = nullptr;
};

// The write function of a thread's output: straight through when its file
// is due, else kept up to held_limit, then it waits for its turn.
std::int64_t write_job_output(void* sink, const char* data, std::size_t size) {
  worker& w = *static_cast<worker*>(sink);
  job_room& room = w.room;
  job& j = *w.current;
  {
    std::unique_lock guard = take_lock(room.lock);
    for (;;) {
      if (room.write_error != 0) {
        errno = room.write_error;
        return -1;
      }
      if (&room.queue.front() == &j) break;
      if (j.held.size() + size <= held_limit) {
        // A file that holds nothing yet takes a spare buffer. Its own is
        // empty but never of no capacity: libstdc++'s strings have room
        // for 15 bytes inside them.
        if (j.held.empty() && !room.spare.empty()) {
          j.held.swap(room.spare.back());
          room.spare.pop_back();
        }
        room.held_bytes += size;
        guard.unlock();
        // No other thread touches what a file holds before it is done.
        j.held.append(data, size);
        return static_cast<std::int64_t>(size);
      }
      room.turn_passed.wait(guard);
    }
  }
  if (!write_held(room, j) || !write_out(room, data, size)) {
    errno = room.out.write_error;
    return -1;
  }
  return static_cast<std::int64_t>(size);
}

// Marks the file of `j` done; when its output was due, writes the output of
// the files after it that are done too, and passes the turn on.
void finish_job(job_room& room, std::unique_lock<std::mutex>& guard, job& j) {
  j.done = true;
  if (&room.queue.front() != &j) return;
  while (!room.queue.empty() && room.queue.front().done) {
    job& front = room.queue.front();
    guard.unlock();
    write_held(room, front);
    guard.lock();
    room.queue.pop_front();
  }
  if (!room.queue.empty() && room.queue.front().may_wait) flush_with_lock(room);
  room.turn_passed.notify_all();
  if (!queue_full(room)) room.room_freed.notify_all();
}

// Ends the file of `finished` (null at the start) with `status`, then takes
// the next file, queued behind the others: null at the end of the names or
// after a failed write. One lock for both, since they come in pairs.
job* next_job(job_room& room, job* finished, exit_status status) {
  std::unique_lock guard = take_lock(room.lock);
  room.status = worse(room.status, status);
  if (finished != nullptr) finish_job(room, guard, *finished);
  room.room_freed.wait(guard, [&] { return room.write_error != 0 || !queue_full(room); });
  // The name is read and queued under the lock, so that the queue keeps the
  // names' order.
  std::string name;
  if (room.write_error != 0 || room.names_ended || !room.work.next_name(name)) {
    room.names_ended = true;
    return nullptr;
  }
  job& taken = room.queue.emplace_back();
  taken.name = std::move(name);
  taken.index = room.names_taken++;
  return &taken;
}

void run_worker(job_room& room) {
  worker w{room};
  // Left uninitialised, so that a thread that gets no file costs no memory.
  const auto scratch = std::make_unique_for_overwrite<std::uint8_t[]>(room.work.scratch_size);
  const auto out = std::make_unique_for_overwrite<report_output>();
  out->write_some = write_job_output;
  out->sink = &w;
  exit_status status = exit_status::ok;
  while ((w.current = next_job(room, w.current, status)) != nullptr) {
    status = room.work.check(w.current->name.c_str(), w.current->index, *out,
                             {scratch.get(), room.work.scratch_size});
    flush_report(*out);
    if (out->write_error != 0) status = exit_status::io_error;
  }
}

// One job: each file after the other, straight into `out`, which is
// flushed only when full or by the files themselves.
exit_status check_in_turn(const file_work& work, report_output& out) {
  const auto scratch = std::make_unique_for_overwrite<std::uint8_t[]>(work.scratch_size);
  exit_status status = exit_status::ok;
  std::string name;
  for (std::size_t index = 0; out.write_error == 0 && work.next_name(name); ++index) {
    status =
        worse(status, work.check(name.c_str(), index, out, {scratch.get(), work.scratch_size}));
  }
  return out.write_error == 0 ? status : exit_status::io_error;
}

}  // namespace

void write_earlier_output(report_output& out) {
  if (out.write_some != write_job_output) {
    flush_report(out);
    return;
  }
  const worker& w = *static_cast<const worker*>(out.sink);
  const std::unique_lock guard = take_lock(w.room.lock);
  w.current->may_wait = true;
  // Else the thread that passes the turn on writes it.
  if (&w.room.queue.front() == w.current) flush_with_lock(w.room);
}

exit_status check_files(const file_work& work, report_output& out) {
  if (work.jobs <= 1) return check_in_turn(work, out);
  if (!flush_report(out)) return exit_status::io_error;
  // Output held by one thread is freed by another: the C library would
  // hand the freed memory back to the system and fault it in again, time
  // and again, which costs JSON Lines on eight threads a sixth more CPU
  // time. What it keeps instead is bounded by what the room holds.
  if (work.jobs > 1) ::mallopt(M_TRIM_THRESHOLD, 32 << 20);
  job_room room(work, out);
  std::vector<std::jthread> helpers;
  for (unsigned i = 1; i < work.jobs; ++i) {
    try {
      helpers.emplace_back(run_worker, std::ref(room));
    } catch (const std::system_error&) {
      break;  // fewer threads than asked for: the same output, later
    }
  }
  run_worker(room);
  helpers.clear();
  return flush_report(out) ? room.status : exit_status::io_error;
}

}  // namespace pixlore
