/*
 * Turns the events of a walk through one GIF into composed frames, up to where browsers would
 * stop. The first image's start makes the canvas or refuses it. A start within the limits places
 * the frame and readies the decoder; the data pieces that follow are decoded into a row buffer and
 * drawn as rows fill; the image's end hands the frame to the derived class and then does its
 * disposal. Those three events must come in that order. Once a stop reason is kept or a limit has
 * refused something, no further frame is begun.
 */
#include "frames/frame_composer.h"

#include <algorithm>
#include <cstring>

#include "lib/walk/scanner.h"

namespace pixlore {

namespace {

// LZW strings are at most this long: room for one after a part row.
constexpr std::size_t longest_string = 4096;

// Browsers decode minimum code sizes up to this; an image with a larger one
// shows nothing, and they read no further.
constexpr std::int16_t largest_code_size = 8;

}  // namespace

frame_composer::frame_composer(std::uint64_t max_pixels) : max_pixels_(max_pixels) {
  wants_colors = true;
  wants_pixels = true;
}

// Keeps the first reason, so a later fault cannot replace the place where reading ended.
void frame_composer::stop(const std::string& reason) {
  if (stopped_.empty()) stopped_ = reason;
}

void frame_composer::screen(const screen_facts& s) {
  screen_info_ = s;
  const char* number = s.version + 3;
  if (s.version_read && std::memcmp(number, "87a", 3) != 0 && std::memcmp(number, "89a", 3) != 0)
    stop("browsers refuse a version other than 87a and 89a");
}

void frame_composer::stray(std::int64_t offset, std::int64_t /*count*/) {
  stop("browsers stop at the stray data at offset " + std::to_string(offset));
}

void frame_composer::extension(const extension_facts& e) {
  // Both counts must match: four bytes split over two sub-blocks stop the frames too.
  if (e.label == graphic_control_label && (e.sub_blocks != 1 || e.data_bytes != 4)) {
    stop("browsers stop at the graphic control extension of the wrong size at offset " +
         std::to_string(e.offset));
  }
}

void frame_composer::image_cut_before_data(const image_facts& image) {
  // The checks count no image whose data never begin; browsers do.
  ++images_cut_before_data_;
  // Runs the usual start and end with no data between, so the image becomes a frame with no pixel
  // reached.
  image_data_start(image);
  this->image(image);
}

void frame_composer::make_canvas(const image_facts& image) {
  canvas_rect_ = canvas_size(screen_info_.width, screen_info_.height,
                             {image.left, image.top, image.width, image.height});
  const auto pixels = static_cast<std::uint64_t>(canvas_rect_.width * canvas_rect_.height);
  if (pixels > max_pixels_) {
    refused_ = true;
    canvas_refused(pixels, max_pixels_);
    return;
  }
  // No area sets neither canvas_made_ nor refused_, and canvas_tried_ keeps a later image from
  // trying again.
  if (pixels == 0) {
    // Browsers show nothing for a canvas of no area, and PNG has no such picture.
    return;
  }
  start_canvas(canvas_, static_cast<std::uint32_t>(canvas_rect_.width),
               static_cast<std::uint32_t>(canvas_rect_.height));
  canvas_made_ = true;
  canvas_started(canvas_);
}

// The canvas and the copy kept for the frame's disposal are held together.
bool frame_composer::copy_allowed(const image_facts& image, const frame_placement& placement) {
  const std::uint64_t copy = restore_copy_pixels(canvas_, placement);
  const std::uint64_t pixels = std::uint64_t{canvas_.width} * canvas_.height;
  // With a limit of 64,000,000, a canvas of 8000 × 5000 leaves room for a copy of 24,000,000
  // pixels; one pixel more is refused.
  if (copy == 0 || pixels + copy <= max_pixels_) return true;
  refused_ = true;
  // Frees the pixels held. canvas_made_ stays true, so refused_ is what keeps later images from
  // starting.
  canvas_ = frame_canvas{};
  copy_refused(image, copy, max_pixels_);
  return false;
}

void frame_composer::image_data_start(const image_facts& image) {
  if (!stopped_.empty() || refused_) return;
  if (!canvas_tried_) {
    canvas_tried_ = true;
    make_canvas(image);
  }
  if (!canvas_made_) return;
  frame_placement placement;
  placement.rect = {image.left, image.top, image.width, image.height};
  placement.interlaced = image.interlaced;
  placement.transparent_index = image.control.transparent_index;
  placement.disposal_field = image.control.disposal;
  const table_facts& table =
      image.local_table.present ? image.local_table : screen_info_.global_table;
  if (table.present) {
    placement.colors = table.colors;
    placement.entries = table.entries;
  }
  // in_frame_ is still false on this return, so image() hands on nothing for the refused frame.
  if (!copy_allowed(image, placement)) return;
  begin_frame(canvas_, placement);
  in_frame_ = true;
  frame_width_ = image.width;
  pixels_wanted_ = std::uint64_t{image.width} * image.height;
  pixels_decoded_ = 0;
  buffered_ = 0;
  rows_drawn_ = 0;
  // An image of no area, or with a code size outside 0 to 8, is still a frame, with nothing
  // decoded. The area test also keeps a width of 0 from draw_full_rows, whose loop would not end.
  decoding_ = pixels_wanted_ != 0 && image.lzw_min_code_size >= 0 &&
              image.lzw_min_code_size <= largest_code_size;
  if (decoding_) {
    lzw_decode_start(*decoder_, static_cast<std::uint8_t>(image.lzw_min_code_size));
    // Fewer than a row's pixels wait between decoder calls: a width of 10 gives 4106 bytes, with
    // at least 4097 free.
    row_buffer_.resize(static_cast<std::size_t>(frame_width_) + longest_string);
  }
}

void frame_composer::image_data(const std::uint8_t* bytes, std::size_t size) {
  if (!decoding_) return;
  const std::uint8_t* p = bytes;
  const std::uint8_t* const end = bytes + size;
  while (p != end && !lzw_decode_stopped(*decoder_) && pixels_decoded_ < pixels_wanted_) {
    const auto room = static_cast<std::size_t>(
        std::min<std::uint64_t>(row_buffer_.size() - buffered_, pixels_wanted_ - pixels_decoded_));
    const std::size_t got = lzw_decode(*decoder_, p, end, row_buffer_.data() + buffered_, room);
    buffered_ += got;
    pixels_decoded_ += got;
    draw_full_rows();
  }
}

void frame_composer::draw_full_rows() {
  const auto width = static_cast<std::size_t>(frame_width_);
  std::size_t at = 0;
  for (; buffered_ - at >= width; at += width) draw_row(canvas_, rows_drawn_++, &row_buffer_[at]);
  // With a width of 100 and 250 pixels buffered, two rows are drawn and the last 50 move to the
  // front. When no row was full, source and target are the same bytes, which memcpy does not
  // allow.
  std::memmove(row_buffer_.data(), row_buffer_.data() + at, buffered_ - at);
  buffered_ -= at;
}

void frame_composer::image(const image_facts& image) {
  if (!in_frame_) return;
  in_frame_ = false;
  if (decoding_ && buffered_ != 0) {
    draw_row_part(canvas_, rows_drawn_, row_buffer_.data(), static_cast<std::int64_t>(buffered_));
  }
  const composed_frame frame{image, canvas_, static_cast<std::int64_t>(pixels_decoded_)};
  ++frames_;
  if (frame.damaged()) ++damaged_frames_;
  // The canvas must be handed on before end_frame does the disposal.
  frame_composed(frame);
  end_frame(canvas_);
  if (image.lzw_min_code_size > largest_code_size) {
    stop("browsers stop at image " + std::to_string(image.number) + "'s LZW code size of " +
         std::to_string(image.lzw_min_code_size));
  }
}

}  // namespace pixlore
