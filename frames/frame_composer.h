// Frames as browsers compose them: a view of the checks that decodes each
// image onto the canvas and hands on each frame as browsers show it, up to
// where they stop reading the file. What becomes of a frame (a picture and
// a page, or a caller's callback) is the business of the view built on it.
#ifndef PIXLORE_FRAME_COMPOSER_H
#define PIXLORE_FRAME_COMPOSER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frames/frame_canvas.h"
#include "frames/lzw_decode.h"
#include "lib/check/gif_check.h"

namespace pixlore {

// A canvas of more pixels than this is refused, not allocated; so is the
// copy that a frame's disposal 3 keeps of its area when, with the canvas,
// it would pass this.
inline constexpr std::uint64_t default_max_pixels = 64'000'000;

// A frame once its image is drawn: the canvas shows it, and its disposal
// has not yet been done.
struct composed_frame {
  const image_facts& image;
  const frame_canvas& canvas;
  std::int64_t pixels_shown;  // of the image's width × height, those its data reach
  bool damaged() const { return pixels_shown < std::int64_t{image.width} * image.height; }
};

class frame_composer : public check_sink {
 public:
  explicit frame_composer(std::uint64_t max_pixels);

  void screen(const screen_facts& s) override;
  void stray(std::int64_t offset, std::int64_t count) override;
  void extension(const extension_facts& e) override;
  void image_cut_before_data(const image_facts& image) override;
  void image_data_start(const image_facts& image) override;
  void image_data(const std::uint8_t* bytes, std::size_t size) override;
  void image(const image_facts& image) override;

  // Where browsers stop reading the file, in words; empty while they read on.
  const std::string& stopped() const { return stopped_; }
  // The canvas the first image gave (also when refused), and whether it
  // was made: a refused one or one of no area is not. Refused also when a
  // frame's copy for disposal 3 would pass the limit: no frame is composed
  // from that one on.
  const pixel_rect& canvas_rect() const { return canvas_rect_; }
  bool canvas_made() const { return canvas_made_; }
  bool refused() const { return refused_; }
  std::int64_t frames() const { return frames_; }
  std::int64_t damaged_frames() const { return damaged_frames_; }
  // Images whose descriptor ends the file: browsers show them as frames,
  // and the checks' summary does not count them.
  std::int64_t images_cut_before_data() const { return images_cut_before_data_; }

 protected:
  // What the composer tells the view built on it, in file order.
  virtual void canvas_started(const frame_canvas& /*canvas*/) {}
  virtual void canvas_refused(std::uint64_t /*pixels*/, std::uint64_t /*max_pixels*/) {}
  virtual void copy_refused(const image_facts& /*image*/, std::uint64_t /*pixels*/,
                            std::uint64_t /*max_pixels*/) {}
  virtual void frame_composed(const composed_frame& frame) = 0;

 private:
  void stop(const std::string& reason);
  void make_canvas(const image_facts& image);
  bool copy_allowed(const image_facts& image, const frame_placement& placement);
  void draw_full_rows();

  std::uint64_t max_pixels_;
  screen_facts screen_info_;
  frame_canvas canvas_;
  pixel_rect canvas_rect_;
  bool canvas_made_ = false;
  bool canvas_tried_ = false;  // at the first image: made, or refused for good
  bool refused_ = false;
  std::string stopped_;  // no frame is composed after it
  // The image being decoded, and its rows not yet drawn.
  std::unique_ptr<lzw_decoder> decoder_ = std::make_unique<lzw_decoder>();
  bool in_frame_ = false;
  bool decoding_ = false;
  std::int64_t frame_width_ = 0;
  std::uint64_t pixels_wanted_ = 0;
  std::uint64_t pixels_decoded_ = 0;
  std::vector<std::uint8_t> row_buffer_;
  std::size_t buffered_ = 0;
  std::int64_t rows_drawn_ = 0;
  std::int64_t frames_ = 0;
  std::int64_t damaged_frames_ = 0;
  std::int64_t images_cut_before_data_ = 0;
};

}  // namespace pixlore

#endif  // PIXLORE_FRAME_COMPOSER_H
