// The checks of check and JSON modes: a view of the walk that reads the
// file as viewers do, decodes what its blocks hold and finds what is wrong.
#ifndef PIXLORE_GIF_CHECK_H
#define PIXLORE_GIF_CHECK_H

#include <cstdint>

#include "lib/check/exit_status.h"
#include "lib/check/facts.h"
#include "lib/check/file_status.h"
#include "lib/check/findings.h"
#include "lib/io/counted_input.h"
#include "lib/io/escaping.h"

namespace pixlore {

// Browsers refuse a canvas of more pixels than this.
inline constexpr std::uint64_t largest_canvas = std::uint64_t{1} << 29;

// What the checks tell the view that prints them, in file order.
struct check_sink {
  bool wants_colors = false;  // fill the tables' colours
  virtual ~check_sink() = default;
  virtual void screen(const screen_facts&) {}
  virtual void image(const image_facts&) {}
  virtual void extension(const extension_facts&) {}
  virtual void stray(std::int64_t /*offset*/, std::int64_t /*count*/) {}
  virtual void trailer(std::int64_t /*offset*/) {}
  virtual void trailing_data(std::int64_t /*offset*/, std::int64_t /*count*/) {}
  virtual void found(const finding&) {}
  // With wants_pixels: an image's LZW data, after its descriptor, tables
  // and code size (as far as they were read), then in spans as read.
  bool wants_pixels = false;
  virtual void image_data_start(const image_facts&) {}
  virtual void image_data(const std::uint8_t* /*bytes*/, std::size_t /*size*/) {}
  // With wants_pixels: an image whose descriptor was read whole but whose
  // data never began, the file ending before them (browsers count it).
  virtual void image_cut_before_data(const image_facts&) {}
  // Once per file, last: its status in check and JSON modes.
  virtual void finished(exit_status, const file_summary&) {}
  // A sink that can no longer write sets this; the walk stops.
  bool halted = false;
};

// How the size of a file that is no GIF is known: as its input tells it
// (unknown for a pipe, which is read no further), or by reading the input
// to its end (a caller's stream, whose size the caller cannot tell).
enum class not_gif_size : std::uint8_t { as_told, read_to_end };

// Checks one file read from `in`; returns its status.
exit_status check_gif(input_stream& in, check_sink& sink, const check_rules& rules = {},
                      not_gif_size sizing = not_gif_size::as_told);

// A file that could not be opened, for `reason` (the system's words for
// its errno): its finding and status.
exit_status check_unopenable_file(const char* reason, check_sink& sink,
                                  const check_rules& rules = {});

}  // namespace pixlore

#endif  // PIXLORE_GIF_CHECK_H
