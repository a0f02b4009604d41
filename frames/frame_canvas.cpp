/*
 * Composes GIF frames onto one RGBA canvas. After start_canvas, a frame goes through begin_frame,
 * then draw_row or draw_row_part for its decoded rows, then end_frame. The last of these just
 * records the frame's disposal in the composition, and the next begin_frame carries it out. The
 * composition functions touch no pixels, so they can also run without a canvas. damage_row and
 * unreached_off_canvas read the current frame's state, so they belong between its end_frame and
 * the next begin_frame.
 */
#include "frames/frame_canvas.h"

#include <algorithm>
#include <cstring>

namespace pixlore {

namespace {

// Clamps both edges and takes the size from them: left 90 and width 20 on a canvas 100 wide give
// left 90, width 10. A rect wholly outside becomes all zeros, position included, and the row loops
// and range tests then find no rows in it.
pixel_rect clip(const pixel_rect& r, std::uint32_t width, std::uint32_t height) {
  const std::int64_t left = std::clamp<std::int64_t>(r.left, 0, width);
  const std::int64_t top = std::clamp<std::int64_t>(r.top, 0, height);
  const std::int64_t right = std::clamp<std::int64_t>(r.left + r.width, 0, width);
  const std::int64_t bottom = std::clamp<std::int64_t>(r.top + r.height, 0, height);
  if (right <= left || bottom <= top) return {};
  return {left, top, right - left, bottom - top};
}

// As Skia has it: no rect contains an empty one.
bool contains(const pixel_rect& outer, const pixel_rect& inner) {
  return inner.width > 0 && inner.height > 0 && outer.left <= inner.left &&
         outer.top <= inner.top && inner.left + inner.width <= outer.left + outer.width &&
         inner.top + inner.height <= outer.top + outer.height;
}

// There is no bounds check: x and y must lie on the canvas, which callers ensure by passing
// clipped areas. On a canvas 10 wide, pixel (3, 2) starts at byte 4 * (2 * 10 + 3) = 92.
std::uint8_t* pixel_at(frame_canvas& canvas, std::int64_t x, std::int64_t y) {
  return canvas.rgba.data() +
         4 * (static_cast<std::size_t>(y) * canvas.width + static_cast<std::size_t>(x));
}

// Copies a rect's pixels out of the canvas (`into` true) or back.
void copy_rect(frame_canvas& canvas, const pixel_rect& r, bool into) {
  const auto row_bytes = static_cast<std::size_t>(4 * r.width);
  // Copying back relies on `saved` having been filled from a rect of the same size. That holds
  // because begin_frame saves start.clipped and end_of_frame passes the same rect on as
  // pending_rect.
  if (into) canvas.saved.resize(row_bytes * static_cast<std::size_t>(r.height));
  for (std::int64_t y = 0; y < r.height; ++y) {
    std::uint8_t* on_canvas = pixel_at(canvas, r.left, r.top + y);
    std::uint8_t* kept = canvas.saved.data() + row_bytes * static_cast<std::size_t>(y);
    if (into)
      std::memcpy(kept, on_canvas, row_bytes);
    else
      std::memcpy(on_canvas, kept, row_bytes);
  }
}

void clear_rect(frame_canvas& canvas, const pixel_rect& r) {
  for (std::int64_t y = 0; y < r.height; ++y) {
    std::memset(pixel_at(canvas, r.left, r.top + y), 0, static_cast<std::size_t>(4 * r.width));
  }
}

// Whether browsers compose the frame from an empty canvas rather than from
// the last one (Skia's "no required frame"). The result differs only where
// a frame cut short leaves pixels undrawn: they stay transparent.
bool composed_from_nothing(const frame_composition& c, const pixel_rect& clipped,
                           bool see_through) {
  // has_base is still false when every frame so far had a restoring disposal: each was undone, so
  // the canvas is as empty as at the start.
  if (c.frames == 0 || !c.has_base) return true;
  const pixel_rect whole{0, 0, c.width, c.height};
  if (!see_through && clipped == whole) return true;
  // Clearing the base leaves an empty canvas if the base covered all of it, or if it was itself
  // drawn on an empty one.
  if (c.base_disposal == disposal::clear && (c.base_rect == whole || c.base_independent))
    return true;
  // Transparent pixels let the base show through, so from here on such a frame depends on it.
  if (see_through) return false;
  // Browsers walk further back through the frames this one covers; only
  // the first step is followed here.
  return contains(clipped, c.base_rect) && c.base_independent;
}

// Fills all 256 entries, whatever the table's size, so that draw_row_part can look up any 8-bit
// index without a range check.
void fill_palette(frame_canvas& canvas) {
  const frame_placement& f = canvas.frame;
  for (std::size_t i = 0; i < 256; ++i) {
    std::uint8_t* entry = canvas.palette.data() + 4 * i;
    const bool in_table = f.colors != nullptr && i < static_cast<std::size_t>(f.entries);
    for (std::size_t c = 0; c < 3; ++c) entry[c] = in_table ? f.colors[3 * i + c] : 0;
    entry[3] = 255;
  }
  // A frame whose rows are drawn over the rows below writes its transparent
  // pixels, so that a later pass clears what an earlier one put there; it
  // is the first frame, drawn on an empty canvas, so nothing else changes.
  canvas.index_left_alone = f.transparent_index;
  if (canvas.start.fills_rows_below && f.transparent_index >= 0) {
    std::fill_n(canvas.palette.data() + 4 * f.transparent_index, 4, std::uint8_t{0});
    canvas.index_left_alone = -1;
  }
}

// Copies the frame's part of canvas row `y` over the `count` - 1 rows
// below it, within the frame and the canvas.
void fill_below(frame_canvas& canvas, std::int64_t y, std::int64_t count) {
  const pixel_rect& c = canvas.start.clipped;
  // The count may run past the end: with y = 0, count 8 and a clipped area of 5 rows from the top,
  // last is 5 and rows 1 to 4 are filled.
  const std::int64_t last = std::min(y + count, c.top + c.height);
  const std::uint8_t* from = pixel_at(canvas, c.left, y);
  for (std::int64_t below = y + 1; below < last; ++below) {
    std::memcpy(pixel_at(canvas, c.left, below), from, static_cast<std::size_t>(4 * c.width));
  }
}

}  // namespace

// Takes whole passes off `decoded` until the rest falls within one. For height 10 the passes hold
// 2, 1, 2 and 5 rows, so decoded row 4 becomes 4 - 2 - 1 = 1 in the third pass, which is image row
// 2 + 4 * 1 = 6.
std::int64_t image_row(std::int64_t decoded, std::int64_t height, bool interlaced) {
  if (!interlaced) return decoded;
  const auto passes = interlace_pass_rows(height);
  constexpr std::int64_t starts[] = {0, 4, 2, 1};
  constexpr std::int64_t steps[] = {8, 8, 4, 2};
  std::size_t pass = 0;
  while (pass < 3 && decoded >= passes[pass]) decoded -= passes[pass++];
  return starts[pass] + steps[pass] * decoded;
}

// The count reaches just short of the next row an earlier pass has drawn: the second pass's row 4
// fills rows 4 to 7 and leaves row 8 alone.
std::int64_t rows_filled(std::int64_t decoded, std::int64_t height) {
  const auto passes = interlace_pass_rows(height);
  if (decoded < passes[0]) return 8;
  if (decoded < passes[0] + passes[1]) return 4;
  if (decoded < passes[0] + passes[1] + passes[2]) return 2;
  return 1;
}

// The remainder tells the pass, and the rows of the passes before it are added. For height 10, row
// 6 has 6 % 4 == 2, giving 2 + 1 + 6 / 4 = 4, which image_row turns back into 6.
std::int64_t decoded_row(std::int64_t row, std::int64_t height, bool interlaced) {
  if (!interlaced) return row;
  const auto passes = interlace_pass_rows(height);
  if (row % 8 == 0) return row / 8;
  if (row % 8 == 4) return passes[0] + row / 8;
  if (row % 4 == 2) return passes[0] + passes[1] + row / 4;
  return passes[0] + passes[1] + passes[2] + row / 2;
}

disposal disposal_of(std::uint8_t field) {
  switch (field) {
    case 2: return disposal::clear;
    case 3:
    case 4: return disposal::restore;
    default: return disposal::keep;
  }
}

// The sums are made in 64 bits, so they cannot wrap at the 32-bit limit. A screen 100 wide with a
// first image at left 90, width 20, gives a canvas 110 wide.
pixel_rect canvas_size(std::uint32_t screen_width, std::uint32_t screen_height,
                       const pixel_rect& first_image) {
  return {0, 0, std::max<std::int64_t>(screen_width, first_image.left + first_image.width),
          std::max<std::int64_t>(screen_height, first_image.top + first_image.height)};
}

frame_composition start_composition(std::uint32_t width, std::uint32_t height) {
  frame_composition composition;
  composition.width = width;
  composition.height = height;
  return composition;
}

// Must run before end_of_frame counts this frame: `composition` has to describe the frames before
// it, and frames == 0 marks the first.
frame_start start_of_frame(const frame_composition& composition, const frame_placement& frame) {
  frame_start start;
  start.clipped = clip(frame.rect, composition.width, composition.height);
  const bool see_through = frame.transparent_index >= 0;
  // Browsers do not clear the last frame's area when this one covers it
  // with opaque pixels: the same picture, unless the data stop short.
  const bool covered = !see_through && contains(start.clipped, composition.pending_rect);
  start.clears_pending = composition.pending == disposal::clear && !covered;
  start.restores_pending = composition.pending == disposal::restore;
  start.independent = composed_from_nothing(composition, start.clipped, see_through);
  start.fills_rows_below = composition.frames == 0 && frame.interlaced;
  return start;
}

void end_of_frame(frame_composition& composition, const frame_start& start,
                  std::uint8_t disposal_field) {
  composition.pending = disposal_of(disposal_field);
  composition.pending_rect = start.clipped;
  // A restoring frame leaves the canvas as it found it, so the earlier base stands. After a kept
  // frame and then a restoring one, the third frame is still composed from the first.
  if (composition.pending != disposal::restore) {
    composition.has_base = true;
    composition.base_rect = start.clipped;
    composition.base_disposal = composition.pending;
    composition.base_independent = start.independent;
  }
  ++composition.frames;
}

void start_canvas(frame_canvas& canvas, std::uint32_t width, std::uint32_t height) {
  canvas = frame_canvas{};
  canvas.width = width;
  canvas.height = height;
  // Starting the product with a std::size_t keeps it from being computed in 32 bits where size_t
  // is wider.
  canvas.rgba.assign(std::size_t{4} * width * height, 0);
  canvas.composition = start_composition(width, height);
}

// Counts pixels, not bytes: `saved` takes four bytes for each. The area is the same clipped one
// that begin_frame copies.
std::uint64_t restore_copy_pixels(const frame_canvas& canvas, const frame_placement& frame) {
  if (disposal_of(frame.disposal_field) != disposal::restore) return 0;
  const pixel_rect area = clip(frame.rect, canvas.width, canvas.height);
  return static_cast<std::uint64_t>(area.width * area.height);
}

void begin_frame(frame_canvas& canvas, const frame_placement& frame) {
  canvas.frame = frame;
  canvas.start = start_of_frame(canvas.composition, frame);
  const frame_composition& composition = canvas.composition;
  // The last frame's disposal comes before anything is saved for this one. With two restoring
  // frames in a row, `saved` must be put back before the second overwrites it, and the second must
  // keep the picture without the first.
  if (canvas.start.clears_pending) clear_rect(canvas, composition.pending_rect);
  if (canvas.start.restores_pending) copy_rect(canvas, composition.pending_rect, false);
  if (canvas.start.independent) std::fill(canvas.rgba.begin(), canvas.rgba.end(), std::uint8_t{0});
  if (disposal_of(frame.disposal_field) == disposal::restore) {
    copy_rect(canvas, canvas.start.clipped, true);
  }
  // The colours are copied into canvas.palette, and the row drawing reads that rather than
  // frame.colors.
  fill_palette(canvas);
}

void draw_row_part(frame_canvas& canvas, std::int64_t decoded, const std::uint8_t* indexes,
                   std::int64_t count) {
  const frame_placement& f = canvas.frame;
  const std::int64_t y = f.rect.top + image_row(decoded, f.rect.height, f.interlaced);
  const pixel_rect& c = canvas.start.clipped;
  // An empty clipped area ends here too, since its height is 0.
  if (y < c.top || y >= c.top + c.height) return;
  const std::int64_t from = c.left - f.rect.left;
  // Bounded by the canvas edge and by the indexes supplied: a frame at left 90, width 20, on a
  // canvas 100 wide draws columns 0 to 9, or 0 to 4 when count is 5.
  const std::int64_t to = std::min(from + c.width, count);
  std::uint8_t* out = pixel_at(canvas, c.left, y);
  const std::int16_t transparent = canvas.index_left_alone;
  for (std::int64_t x = from; x < to; ++x, out += 4) {
    const std::uint8_t index = indexes[x];
    // With -1 no 8-bit index matches, so each pixel is written, transparent ones included.
    if (index == transparent) continue;
    std::memcpy(out, canvas.palette.data() + 4 * index, 4);
  }
}

void draw_row(frame_canvas& canvas, std::int64_t decoded, const std::uint8_t* indexes) {
  const frame_placement& f = canvas.frame;
  // The row has to be on the canvas before fill_below, which copies it from there. A row cut short
  // goes through draw_row_part alone and is not spread downwards.
  draw_row_part(canvas, decoded, indexes, f.rect.width);
  if (!canvas.start.fills_rows_below) return;
  const std::int64_t y = f.rect.top + image_row(decoded, f.rect.height, true);
  const pixel_rect& c = canvas.start.clipped;
  if (y >= c.top && y < c.top + c.height) {
    fill_below(canvas, y, rows_filled(decoded, f.rect.height));
  }
}

// Changes no pixels, so the finished picture can be read from canvas.rgba until the next
// begin_frame.
void end_frame(frame_canvas& canvas) {
  end_of_frame(canvas.composition, canvas.start, canvas.frame.disposal_field);
}

bool damage_hatch(std::int64_t x, std::int64_t y) { return (x + y) % 4 < 2; }

std::int64_t unreached_off_canvas(const frame_canvas& canvas, std::int64_t pixels) {
  const frame_placement& f = canvas.frame;
  const pixel_rect& c = canvas.start.clipped;
  std::int64_t off = 0;
  for (std::int64_t row = 0; row < f.rect.height; ++row) {
    // The row's pixels from `from` on were never reached.
    const std::int64_t decoded = decoded_row(row, f.rect.height, f.interlaced);
    // Pixels are counted in data order. With width 10 and 25 pixels decoded, decoded row 2 gives
    // 25 - 20 = 5, so its columns 5 to 9 are missing; row 3 gives -5, clamped to 0, and is missing
    // whole.
    const std::int64_t from =
        std::clamp<std::int64_t>(pixels - decoded * f.rect.width, 0, f.rect.width);
    const std::int64_t unreached = f.rect.width - from;
    const std::int64_t y = f.rect.top + row;
    if (y < c.top || y >= c.top + c.height || c.width == 0) {
      off += unreached;
      continue;
    }
    // Those on the canvas: columns [max(from, c.left - left), c.left + c.width - left).
    const std::int64_t on_from = std::max(from, c.left - f.rect.left);
    const std::int64_t on_to = c.left + c.width - f.rect.left;
    // For a frame at left 90, width 20, on a canvas 100 wide with from = 5, 15 pixels are
    // unreached and columns 5 to 9 are visible, so 10 are added. With from = 15 the difference is
    // negative, and the max keeps it from inflating the count.
    off += unreached - std::max<std::int64_t>(0, on_to - on_from);
  }
  return off;
}

// Works on a copy, so the canvas keeps its picture. `out` must hold 4 * canvas.width bytes, and y
// must be below canvas.height.
void damage_row(const frame_canvas& canvas, std::int64_t pixels, std::uint32_t y,
                std::uint8_t* out) {
  const std::size_t row_bytes = std::size_t{4} * canvas.width;
  std::memcpy(out, canvas.rgba.data() + row_bytes * y, row_bytes);
  const pixel_rect& c = canvas.start.clipped;
  const frame_placement& f = canvas.frame;
  if (y < c.top || y >= c.top + c.height) return;
  const std::int64_t row = decoded_row(y - f.rect.top, f.rect.height, f.interlaced);
  for (std::int64_t x = c.left; x < c.left + c.width; ++x) {
    // Compares the pixel's place in the data, not in the image. With width 10, height 10,
    // interlaced, and 25 pixels decoded, image row 4 is decoded row 2: column 4 is pixel 24 and
    // was reached, column 5 is pixel 25 and was not.
    const bool reached = row * f.rect.width + (x - f.rect.left) < pixels;
    if (!reached) {
      std::memcpy(out + 4 * x, (damage_hatch(x, y) ? damage_color : damage_dark_color).data(), 4);
    }
  }
}

}  // namespace pixlore
