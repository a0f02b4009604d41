// Frames mode: each image of each file written as the canvas a browser
// shows at that frame, a damage map beside a frame whose data stop early,
// and one page that shows them all.
#ifndef PIXLORE_FRAMES_REPORT_H
#define PIXLORE_FRAMES_REPORT_H

#include <cstdint>
#include <set>
#include <string>

#include "frames/frame_composer.h"
#include "frames/html_page.h"
#include "frames/png_file.h"
#include "lib/check/exit_status.h"
#include "lib/check/findings.h"
#include "lib/io/counted_input.h"
#include "lib/io/report_output.h"

namespace pixlore {

// What the program asks of frames mode.
struct frames_options {
  std::string directory;
  std::uint64_t max_pixels = default_max_pixels;
  check_rules rules;  // --strict and --ignore, for the statuses and the page
};

// A run of frames mode, from start_frames to finish_frames: what it loaded
// and opened, and what its files have taken.
struct frames_session {
  frames_options options;
  png_library png;
  frames_page page;
  std::set<std::string> names_used;  // each file's frames under a name of its own
  bool write_failed = false;         // a picture could not be written: the run ends
};

// Starts `session`, as declared, for `options`: loads libspng, makes the
// directory if need be and starts its page; a failure is told on standard
// error.
exit_status start_frames(const frames_options& options, frames_session& session);

// Writes the frames of the file `name`, read from `in`, and its line; what
// went wrong (a canvas refused, a picture not written) is told on standard
// error just before the line.
exit_status frames_file(frames_session& session, const char* name, input_stream& in,
                        report_output& out);

// The page's entry and the line of a file that could not be opened, for
// `reason`.
exit_status frames_unopenable(frames_session& session, const char* name, const char* reason,
                              report_output& out);

// Ends the page.
exit_status finish_frames(frames_session& session);

// The name a file's frames take: its last path component without ".gif".
std::string frame_stem(const char* path);

}  // namespace pixlore

#endif  // PIXLORE_FRAMES_REPORT_H
