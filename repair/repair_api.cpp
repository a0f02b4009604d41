// The C API's repair: the changes to the caller's callback, the copy to its
// writer and the copy's check to its summary, as pixlor --fix gives them.
#include <pixlore/pixlore.h>

#include "lib/api_call.h"
#include "repair/repair.h"

namespace pixlore {

namespace {

struct caller_repair final : repair_report {
  pixlore_write_fn write_fn;
  void* sink;
  pixlore_change_fn on_change;
  void* user;
  pixlore_summary* summary;
  bool stopped_by_caller = false;

  caller_repair(pixlore_write_fn writer, void* write_sink, pixlore_change_fn callback,
                void* callback_user, pixlore_summary* copy_summary)
      : write_fn(writer),
        sink(write_sink),
        on_change(callback),
        user(callback_user),
        summary(copy_summary) {}

  void change(const repair_change& c) override {
    if (on_change == nullptr || stopped_by_caller) return;
    const pixlore_change told{finding_name(c.id), c.offset, c.fixed ? 1 : 0, c.what};
    stopped_by_caller = on_change(user, &told) != 0;
  }

  // The changes all come before the first byte: a stop ends the repair
  // there, with nothing written.
  bool write(const std::uint8_t* bytes, std::size_t size) override {
    if (stopped_by_caller) return false;
    return write_fn(sink, reinterpret_cast<const char*>(bytes), size) == 0;
  }

  void copy_checked(exit_status status, const screen_facts& screen,
                    const file_summary& copy) override {
    if (summary != nullptr) fill_summary(status, screen, copy, *summary);
  }
};

struct memory_file {
  const std::uint8_t* data;
  std::size_t size;
};

bool rewind_memory(void* context, input_stream& in) {
  const auto& file = *static_cast<const memory_file*>(context);
  in = memory_input(file.data, file.size);
  return true;
}

}  // namespace

}  // namespace pixlore

extern "C" {

int pixlore_fix_buffer(const void* data, size_t size, pixlore_write_fn write, void* sink,
                       pixlore_change_fn on_change, void* user, pixlore_summary* summary) {
  if (!pixlore::valid_buffer(data, size) || write == nullptr) return PIXLORE_ERROR_INVALID;
  return pixlore::guarded([&]() -> int {
    pixlore::memory_file file{static_cast<const std::uint8_t*>(data), size};
    pixlore::input_stream in = pixlore::memory_input(file.data, file.size);
    pixlore::caller_repair report(write, sink, on_change, user, summary);
    // The file's own check, for the summary of a file that gets no copy.
    pixlore::check_outcome original;
    const pixlore::repair_result result =
        pixlore::repair_gif({in, pixlore::rewind_memory, &file}, report, &original);
    if (report.stopped_by_caller) return PIXLORE_ERROR_STOPPED;
    if (result.write_failed) return PIXLORE_ERROR_WRITE;
    if (!result.copy_made && summary != nullptr) {
      pixlore::fill_summary(original.status, original.screen_info, original.summary, *summary);
    }
    return static_cast<int>(result.status);
  });
}

}  // extern "C"
