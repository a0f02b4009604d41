// Frames mode: each image of each file written as the canvas a browser
// shows at that frame, a damage map beside a frame whose data stop early,
// and one page that shows them all.
#ifndef PIXLORE_FRAMES_REPORT_H
#define PIXLORE_FRAMES_REPORT_H

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "frames/frame_composer.h"
#include "frames/html_page.h"
#include "frames/part_file.h"
#include "frames/png_file.h"
#include "frames/stop_signals.h"
#include "lib/check/exit_status.h"
#include "lib/check/findings.h"
#include "lib/io/counted_input.h"
#include "lib/io/report_output.h"

namespace pixlore {

// A file's frames stop at this many images, and its reading and its
// pictures at this many bytes: a small file must not fill a disk (100,000
// frames of an 8000 x 8000 canvas, 2.3 MB of GIF, would write 110 GB).
inline constexpr std::uint64_t default_max_frames = 10'000;
inline constexpr std::uint64_t default_max_bytes = 1'000'000'000;

// What the program asks of frames mode.
struct frames_options {
  std::string directory;
  std::uint64_t max_pixels = default_max_pixels;
  // 0: no limit. Past one, over-limit, and nothing after it is read.
  std::uint64_t max_frames = default_max_frames;
  std::uint64_t max_bytes = default_max_bytes;  // of the file, and of its pictures
  check_rules rules;  // --strict and --ignore, for the statuses and the page
};

// A run of frames mode, from start_frames to finish_frames: what it loaded
// and opened, and what its files have taken.
struct frames_session {
  frames_options options;
  png_library png;
  part_file_names new_names;
  part_file page_file;  // the page, under a temporary name until it is whole
  frames_page page;
  stop_signals signals;
  std::set<std::string> names_used;  // each file's frames under a name of its own
  bool write_failed = false;         // a picture could not be written: the run ends
  int stopped_by = 0;                // the signal that ends the run; 0 while none came
  // The pictures an earlier run left in the directory, by the name of their
  // file: a file's new pictures replace its old ones.
  std::map<std::string, std::vector<std::string>> old_pictures;
};

// Starts `session`, as declared, for `options`: loads libspng, makes the
// directory if need be, starts its page and holds back the signals that
// would end the run; a failure is told on standard error.
exit_status start_frames(const frames_options& options, frames_session& session);

// Writes the frames of the file `name`, read from `in`, and its line; what
// went wrong (a canvas refused, a picture not written, memory short) is
// told on standard error just before the line.
exit_status frames_file(frames_session& session, const char* name, input_stream& in,
                        report_output& out);

// The page's entry and the line of a file that could not be opened, for
// `reason`.
exit_status frames_unopenable(frames_session& session, const char* name, const char* reason,
                              report_output& out);

// Whether no further file is to be read: a picture was not written, or a
// signal asked the run to end.
bool frames_run_ended(const frames_session& session);

// A descriptor that becomes readable when a signal asks the run to end
// (-1: none), for the waits of reads from streams.
int frames_stop_fd(const frames_session& session);

// Ends the page and puts it in place, writes out `out`, then lets the
// signals through: one that came ends the program there.
exit_status finish_frames(frames_session& session, report_output& out);

// The name a file's frames take: its last path component without ".gif".
std::string frame_stem(const char* path);

}  // namespace pixlore

#endif  // PIXLORE_FRAMES_REPORT_H
