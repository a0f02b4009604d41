// The canvas as a browser composes a GIF's frames: transparent black at
// first, each frame drawn over what the last one's disposal left, frames
// clipped to the canvas.
#ifndef PIXLORE_FRAME_CANVAS_H
#define PIXLORE_FRAME_CANVAS_H

#include <array>
#include <cstdint>
#include <vector>

#include "lib/check/facts.h"

namespace pixlore {

// The row of the image that the `decoded`-th row of its data fills.
std::int64_t image_row(std::int64_t decoded, std::int64_t height, bool interlaced);

// How many rows a browser fills with the `decoded`-th row of an interlaced
// first frame while the later passes are still to come: 8, 4, 2 or 1.
std::int64_t rows_filled(std::int64_t decoded, std::int64_t height);

// Where the image's row `row` comes in its data: the inverse of image_row.
std::int64_t decoded_row(std::int64_t row, std::int64_t height, bool interlaced);

// What is done with a frame's area before the next one is drawn, as
// browsers read the disposal field: 2 clears it, 3 and 4 restore what was
// there before, any other value keeps it.
enum class disposal : std::uint8_t { keep, clear, restore };
disposal disposal_of(std::uint8_t field);

struct pixel_rect {
  std::int64_t left = 0;
  std::int64_t top = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool operator==(const pixel_rect&) const = default;
};

// One frame as the canvas needs it.
struct frame_placement {
  pixel_rect rect;  // as the descriptor gives it
  bool interlaced = false;
  std::int16_t transparent_index = -1;  // -1: none
  std::uint8_t disposal_field = 0;
  // The colour table in force (entries x r, g, b), null when there is none:
  // browsers draw indexes past the table, and every pixel without one,
  // opaque black.
  const std::uint8_t* colors = nullptr;
  std::int16_t entries = 0;
};

// How browsers compose each frame, worked out from the frames' places,
// transparency and disposal alone, without a pixel: the canvas below keeps
// it, and a repair can follow it over a whole file at no cost.
struct frame_composition {
  std::uint32_t width = 0;  // the canvas
  std::uint32_t height = 0;
  // What the frame before it left to do, and that frame's area.
  disposal pending = disposal::keep;
  pixel_rect pending_rect;
  // The last frame whose disposal is not restore, which browsers compose
  // the next from, and whether it was composed from nothing.
  bool has_base = false;
  pixel_rect base_rect;
  disposal base_disposal = disposal::keep;
  bool base_independent = false;
  std::int64_t frames = 0;
};

// What a browser does as it starts a frame.
struct frame_start {
  pixel_rect clipped;  // the frame's area on the canvas
  // The last frame's area is cleared first, or put back as it was before
  // that frame was drawn.
  bool clears_pending = false;
  bool restores_pending = false;
  // Composed from an empty canvas rather than from the last frame.
  bool independent = false;
  // Each row is also drawn over the rows below it that later passes fill:
  // browsers show an interlaced first frame so, and where its data stop
  // early those rows stay.
  bool fills_rows_below = false;
};

// The composition of the first frame on a canvas of the size given.
frame_composition start_composition(std::uint32_t width, std::uint32_t height);

// How `frame` is started after the frames `composition` has followed.
frame_start start_of_frame(const frame_composition& composition, const frame_placement& frame);

// Done with the frame started so: its disposal waits for the next.
void end_of_frame(frame_composition& composition, const frame_start& start,
                  std::uint8_t disposal_field);

struct frame_canvas {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width x height x 4, row by row
  frame_composition composition;
  // The frame being drawn: its place and colours, and how it was started.
  frame_placement frame;
  frame_start start;
  std::array<std::uint8_t, 4 * 256> palette{};
  // The index whose pixels leave the canvas as it is (-1: none).
  std::int16_t index_left_alone = -1;
  // The last frame's area as it was before it was drawn (for restore).
  std::vector<std::uint8_t> saved;
};

// The canvas a file's first image gives it: the logical screen grown to
// hold that image, as browsers grow it.
pixel_rect canvas_size(std::uint32_t screen_width, std::uint32_t screen_height,
                       const pixel_rect& first_image);

// Makes a transparent canvas of the size given.
void start_canvas(frame_canvas& canvas, std::uint32_t width, std::uint32_t height);

// The pixels that begin_frame keeps aside for `frame`: its area on the
// canvas when its disposal restores what was there, else none.
std::uint64_t restore_copy_pixels(const frame_canvas& canvas, const frame_placement& frame);

// Does the last frame's disposal and gets the canvas ready for `frame`.
void begin_frame(frame_canvas& canvas, const frame_placement& frame);

// Draws the image's `decoded`-th row of data (frame.rect.width indexes).
void draw_row(frame_canvas& canvas, std::int64_t decoded, const std::uint8_t* indexes);

// Draws the first `count` pixels of a row that the data did not finish.
void draw_row_part(frame_canvas& canvas, std::int64_t decoded, const std::uint8_t* indexes,
                   std::int64_t count);

// Done with the frame: the canvas shows it; its disposal waits for the next.
void end_frame(frame_canvas& canvas);

// The colours the damage map marks pixels with, and its hatch: a pixel the
// data never reached is painted opaque magenta where (x + y) % 4 < 2 and
// dark magenta elsewhere, so that stripes show and no such pixel, not even
// one alone, is left unmarked.
inline constexpr std::array<std::uint8_t, 4> damage_color = {255, 0, 255, 255};
inline constexpr std::array<std::uint8_t, 4> damage_dark_color = {96, 0, 96, 255};
bool damage_hatch(std::int64_t x, std::int64_t y);

// How many of the pixels that the data of the frame just drawn never
// reached (`pixels` were decoded) lie off the canvas, where no damage map
// can show them.
std::int64_t unreached_off_canvas(const frame_canvas& canvas, std::int64_t pixels);

// Row `y` of the damage map of the frame just drawn, of which `pixels` were
// decoded: the canvas row with the pixels never reached marked.
void damage_row(const frame_canvas& canvas, std::int64_t pixels, std::uint32_t y,
                std::uint8_t* out);

}  // namespace pixlore

#endif  // PIXLORE_FRAME_CANVAS_H
