// The order in which a file's findings reach the view. The ignored ones are
// left out and the others counted; a finding is held while a question that
// a later block settles is open, since the answer may put a finding before
// it or decide its words, and the findings held are told sorted by offset
// once no question is open.
#ifndef PIXLORE_FINDING_QUEUE_H
#define PIXLORE_FINDING_QUEUE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lib/check/findings.h"
#include "lib/check/gif_check.h"

namespace pixlore {

// What a later block settles, one bit each.
enum class question : std::uint8_t {
  // An extension or an image: its findings come as its parts are read, in
  // no order of offsets, until its end.
  block = 1 << 0,
  // A graphic control extension: an image or a plain text extension uses
  // it; at the end of the file, one that none used is told at its offset.
  control = 1 << 1,
  // Stray data or a graphic control of the wrong size: an image after it,
  // which viewers never show, makes it an error, and says so.
  image_follows = 1 << 2,
  // The screen: the first image may grow the canvas too large, told at the
  // screen's offset.
  canvas = 1 << 3,
  // A screen of no area: an image of some area sizes the canvas, and there
  // is no finding; told at the screen's offset otherwise.
  empty_screen = 1 << 4,
};

class finding_queue {
 public:
  // Past this many held findings, a pathological file's questions are
  // settled as things stand and its findings told, so that memory stays flat.
  static constexpr std::size_t held_limit = 1000;

  finding_queue(check_sink& sink, const check_rules& rules) : sink_(sink), rules_(rules) {}

  // Tells `f` at once, or holds it while a question is open.
  void add(const finding& f);

  // Holds `f` whatever: it lies before findings already held.
  void hold(const finding& f);

  void open(question q) { open_ |= bit(q); }
  bool is_open(question q) const { return (open_ & bit(q)) != 0; }

  // A later block settles `q`: what was held until an image follows is
  // told as an image following it, and a screen of no area has been sized.
  void settle(question q) {
    if (q == question::image_follows) choices_.clear();
    open_ &= static_cast<std::uint8_t>(~bit(q));
  }

  // Holds `if_image_follows`, to be told in its place unless no image
  // follows it, when `otherwise` is told instead.
  void hold_until_image(const finding& if_image_follows, const finding& otherwise);

  // A screen of no area: `f` is told unless an image settles the question.
  void hold_empty_screen(const finding& f) {
    empty_screen_ = f;
    open(question::empty_screen);
  }

  // What a later block would settle, settled by what was read so far: no
  // image follows what waits for one, the screen is the canvas, and a
  // screen of no area stays so. A block and a control not yet used stay
  // open.
  void settle_as_things_stand();

  // Tells what is held if no question is open.
  void release_if_free() {
    if (open_ == 0 && !held_.empty()) release();
  }

  // The file ended where no later block can settle anything: every
  // question is closed as it stands, what waits for an image told as
  // though none follows and an empty screen not at all, and what is held
  // is told.
  void end_of_file();

  // How many were told of each severity.
  std::int64_t errors_told() const { return errors_told_; }
  std::int64_t warnings_told() const { return warnings_told_; }

 private:
  static std::uint8_t bit(question q) { return static_cast<std::uint8_t>(q); }

  // Holds `f` while a question is open, unless the held ones are too many.
  void hold_while_open(const finding& f);

  // No image follows what waits for one: each gets its other words.
  void no_image_follows();

  // Tells every finding held, sorted by offset (in the order they came
  // where offsets are equal).
  void release();

  void tell(const finding& f);

  // A finding held until an image follows: where it waits in held_, and
  // what is told in its place if none does.
  struct image_choice {
    std::size_t at;
    finding otherwise;
  };

  check_sink& sink_;
  const check_rules& rules_;
  std::uint8_t open_ = 0;  // the questions open, one bit each
  std::vector<finding> held_;
  // Never empty but while the image_follows question is open.
  std::vector<image_choice> choices_;
  finding empty_screen_{};  // while that question is open
  std::int64_t errors_told_ = 0;
  std::int64_t warnings_told_ = 0;
};

}  // namespace pixlore

#endif  // PIXLORE_FINDING_QUEUE_H
