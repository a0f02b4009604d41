// The C API's frames: the composer's frames handed to the caller's callback,
// each with its damage map when its data stop early.
#include <pixlore/pixlore.h>

#include <string>
#include <vector>

#include "frames/frame_composer.h"
#include "lib/api_call.h"

namespace pixlore {

namespace {

// Passes composed frames to a C callback and remembers whether the callback asked to stop. One
// object serves one call, and its damage buffer is reused from frame to frame.
struct caller_frames final : frame_composer {
  pixlore_frame_fn on_frame;
  void* user;
  std::vector<std::uint8_t> damage;  // made at the first frame that needs one
  bool stopped_by_caller = false;

  caller_frames(std::uint64_t max_pixels, pixlore_frame_fn callback, void* callback_user)
      : frame_composer(max_pixels), on_frame(callback), user(callback_user) {}

  void frame_composed(const composed_frame& frame) override {
    // Without a callback the frames are still composed and counted, so the summary is filled all
    // the same.
    if (on_frame == nullptr) return;
    const image_facts& image = frame.image;
    const frame_canvas& canvas = frame.canvas;
    pixlore_frame told{};
    told.number = image.number;
    told.offset = image.offset;
    told.width = canvas.width;
    told.height = canvas.height;
    // Points into the composer's own canvas, which end_frame and later images change: the callback
    // must copy what it wants to keep.
    told.rgba = canvas.rgba.data();
    // The field stays null, from the zeroed struct, when the data reached every pixel.
    if (frame.damaged()) told.damage = damage_map(frame);
    told.left = image.left;
    told.top = image.top;
    told.image_width = image.width;
    told.image_height = image.height;
    told.pixels_shown = frame.pixels_shown;
    told.delay_cs = image.control.present ? image.control.delay_cs : -1;
    told.disposal = image.control.disposal;
    told.transparent_index = image.control.transparent_index;
    // Any nonzero answer ends the walk. The frame just told is already counted by then.
    if (on_frame(user, &told) != 0) {
      stopped_by_caller = true;
      halted = true;
    }
  }

  const std::uint8_t* damage_map(const composed_frame& frame) {
    const frame_canvas& canvas = frame.canvas;
    // Widened before multiplying, so the product is not cut to 32 bits. A canvas of 3 × 2 has rows
    // of 12 bytes and a map of 24.
    const std::size_t row_bytes = std::size_t{4} * canvas.width;
    damage.resize(row_bytes * canvas.height);
    for (std::uint32_t y = 0; y < canvas.height; ++y) {
      damage_row(canvas, frame.pixels_shown, y, damage.data() + row_bytes * y);
    }
    return damage.data();
  }
};

// The size comes from canvas_rect, which is set even for a refused canvas, so the caller can see
// what was too large.
void fill_frames_summary(const caller_frames& view, pixlore_frames_summary& out) {
  out = pixlore_frames_summary{};
  out.width = static_cast<std::uint32_t>(view.canvas_rect().width);
  out.height = static_cast<std::uint32_t>(view.canvas_rect().height);
  out.refused = view.refused() ? 1 : 0;
  out.frames = view.frames();
  out.damaged = view.damaged_frames();
  // Cut to the room, and ended by the NUL the zeroed summary holds.
  view.stopped().copy(out.stopped, sizeof out.stopped - 1);
}

// The result of a call whose frames were composed, as pixlor --frames
// gives it: a refused canvas rejects the file.
int frames_result(const caller_frames& view, int result, pixlore_summary* summary,
                  pixlore_frames_summary* frames) {
  // The caller's own stop comes before any other result. This return and the next leave the frames
  // summary unwritten.
  if (view.stopped_by_caller) return PIXLORE_ERROR_STOPPED;
  if (result < 0) return result;
  if (view.refused()) {
    // A refusal is the composer's finding, unknown to the checks' result, so the status and
    // verdict already in the summary are replaced to agree with the value returned.
    result = PIXLORE_REJECTED;
    if (summary != nullptr) {
      summary->status = result;
      summary->verdict = pixlore_verdict(result);
    }
  }
  if (frames != nullptr) fill_frames_summary(view, *frames);
  return result;
}

// Zero picks the default of 64,000,000 pixels, so a caller cannot ask for a limit of zero.
std::uint64_t pixel_limit(std::uint64_t max_pixels) {
  return max_pixels != 0 ? max_pixels : default_max_pixels;
}

}  // namespace

}  // namespace pixlore

extern "C" {

int pixlore_frames_buffer(const void* data, size_t size, const pixlore_options* options,
                          uint64_t max_pixels, pixlore_frame_fn on_frame, void* user,
                          pixlore_summary* summary, pixlore_frames_summary* frames) {
  if (!pixlore::valid_buffer(data, size)) return PIXLORE_ERROR_INVALID;
  return pixlore::guarded([&] {
    // Built inside the guarded call because its constructor allocates the decoder and can throw.
    // The view lives only for this call, and so do the buffers its frames point to.
    pixlore::caller_frames view(pixlore::pixel_limit(max_pixels), on_frame, user);
    const int result = pixlore::check_with_view(data, size, options, view, summary);
    return pixlore::frames_result(view, result, summary, frames);
  });
}

int pixlore_frames_stream(pixlore_read_fn read, void* source, const pixlore_options* options,
                          uint64_t max_pixels, pixlore_frame_fn on_frame, void* user,
                          pixlore_summary* summary, pixlore_frames_summary* frames) {
  if (read == nullptr) return PIXLORE_ERROR_INVALID;
  return pixlore::guarded([&] {
    pixlore::caller_frames view(pixlore::pixel_limit(max_pixels), on_frame, user);
    // Runs to its end before frames_result, which reads the view's final counts and may revise the
    // summary.
    const int result = pixlore::check_stream_with_view(read, source, options, view, summary);
    return pixlore::frames_result(view, result, summary, frames);
  });
}

}  // extern "C"
