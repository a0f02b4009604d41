// Frames mode's share of the checks: each image's LZW data handed on to a
// sink that wants_pixels as the walk reads them, with the image's facts as
// far as they were read before its data.
#ifndef PIXLORE_PIXEL_RELAY_H
#define PIXLORE_PIXEL_RELAY_H

#include <cstddef>
#include <cstdint>

#include "lib/check/facts.h"
#include "lib/check/gif_check.h"

namespace pixlore {

class pixel_relay {
 public:
  explicit pixel_relay(check_sink& sink) : sink_(sink), wanted_(sink.wants_pixels) {}

  void image_started() { awaiting_data_ = false; }

  // The image's descriptor was read whole: its data may follow.
  void descriptor_read() { awaiting_data_ = wanted_; }

  // The image's data begin (its code size was read); true when they are
  // wanted, so that the walk must pass them on.
  bool data_started(const image_facts& image) {
    awaiting_data_ = false;
    if (!wanted_) return false;
    sink_.image_data_start(image);
    return true;
  }

  void data(const std::uint8_t* bytes, std::size_t size) {
    if (wanted_) sink_.image_data(bytes, size);
  }

  // The walk ended; an image whose descriptor was read whole but whose data
  // never began is told all the same (browsers count it).
  void walk_ended(const image_facts& image) {
    if (awaiting_data_) sink_.image_cut_before_data(image);
  }

 private:
  check_sink& sink_;
  const bool wanted_;
  bool awaiting_data_ = false;  // a descriptor read whole, the data not begun
};

}  // namespace pixlore

#endif  // PIXLORE_PIXEL_RELAY_H
