// What each mode does with the files of a run: the classic report, check
// mode and JSON Lines, frames mode, fix mode.
#ifndef PIXLORE_FILE_MODES_H
#define PIXLORE_FILE_MODES_H

#include <memory>

#include "cli/file_loop.h"
#include "cli/options.h"

namespace pixlore {

// The mode `options` asks for, which reads them and, in frames mode,
// keeps its page in them, for as long as it lives.
std::unique_ptr<file_mode> make_file_mode(run_options& options);

}  // namespace pixlore

#endif  // PIXLORE_FILE_MODES_H
