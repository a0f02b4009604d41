// What the C API's calls share with the C functions of the library's other
// rooms (frames, repair): the checks run for the caller with a view of their own
// beside the summary, and no exception let out.
#ifndef PIXLORE_API_CALL_H
#define PIXLORE_API_CALL_H

#include <pixlore/pixlore.h>

#include <cstddef>
#include <new>

#include "lib/check/gif_check.h"

namespace pixlore {

// Checks the `size` bytes at `data` (null only when `size` is 0), or those
// `read` gives from `source`, as pixlore_check_buffer and
// pixlore_check_stream do, telling `view` everything the walk tells; fills
// `summary` (may be null) and returns the file's status or an error.
int check_with_view(const void* data, std::size_t size, const pixlore_options* options,
                    check_sink& view, pixlore_summary* summary);
int check_stream_with_view(pixlore_read_fn read, void* source, const pixlore_options* options,
                           check_sink& view, pixlore_summary* summary);

// The summary of a check that ended with `status`, as the C API tells it.
void fill_summary(exit_status status, const screen_facts& screen, const file_summary& summary,
                  pixlore_summary& out);

inline bool valid_buffer(const void* data, std::size_t size) {
  return data != nullptr || size == 0;
}

// Runs `call`, turning whatever it throws into an error.
template <typename Call>
int guarded(Call call) noexcept {
  try {
    return call();
  } catch (const std::bad_alloc&) {
    return PIXLORE_ERROR_MEMORY;
  } catch (...) {
    return PIXLORE_ERROR_INTERNAL;
  }
}

}  // namespace pixlore

#endif  // PIXLORE_API_CALL_H
