#include "repair/survey.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "frames/frame_canvas.h"
#include "lib/walk/scanner.h"

namespace pixlore {

namespace {

constexpr std::int64_t screen_descriptor_end = 13;  // the signature, version and screen
constexpr std::int64_t image_descriptor_size = 10;  // with the separator

// A block read to its end is told with its size; one that the end of the
// file cuts ends nowhere.
constexpr std::int64_t cut_block_end = std::numeric_limits<std::int64_t>::max();

std::int64_t table_bytes(const table_facts& table) { return table.present ? 3 * table.entries : 0; }

// The smallest table size a GIF can say (2 to 256 entries) that holds `index`.
std::int16_t entries_holding(std::int16_t index) {
  const auto needed = static_cast<std::uint32_t>(std::max<std::int16_t>(index, 1) + 1);
  return static_cast<std::int16_t>(std::bit_ceil(needed));
}

// Where an image block read to its end ends.
std::int64_t image_end(const image_facts& i) {
  return i.offset + image_descriptor_size + table_bytes(i.local_table) + 1 + i.sub_blocks +
         i.data_bytes + 1;
}

void word(repair_change& change, const char* format, ...) __attribute__((format(printf, 2, 3)));

void word(repair_change& change, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(change.what, sizeof change.what, format, arguments);
  va_end(arguments);
}

void append_words(repair_change& change, const char* text) {
  const std::size_t length = std::strlen(change.what);
  std::snprintf(change.what + length, sizeof change.what - length, "%s", text);
}

// The last block told, for the end of a file cut inside it.
struct told_block {
  enum class kind : std::uint8_t { none, image, extension } is = kind::none;
  std::int64_t offset = 0;
  std::int64_t end = 0;
};

// An image, followed until its findings have come.
struct told_image {
  image_facts facts;
  std::int64_t end = 0;
  std::int64_t control_offset = -1;     // the graphic control extension before it, -1: none
  frame_start start;                    // as browsers start it
  const char* left = nullptr;           // why its data cannot be written anew, or null
  std::int16_t previous_disposal = -1;  // the disposal its mending gave the image before
};

// Whether a frame started so shows the same pixels where its data stop.
bool same_composition(const frame_start& original, const frame_start& copy) {
  return original.independent == copy.independent &&
         (original.independent || original.clears_pending == copy.clears_pending);
}

// Why an image cut short cannot be written anew as browsers show it.
const char* unmendable_composition(const frame_start& original) {
  if (original.independent)
    return "browsers show its missing pixels transparent, which a whole image shows only on an "
           "empty canvas";
  return "browsers show the frame before it where its pixels are missing, which a whole image "
         "cannot";
}

// The disposal fields a repair writes.
constexpr std::int16_t disposal_keep = 1;
constexpr std::int16_t disposal_clear = 2;

struct survey final : check_sink {
  repair_plan& plan;
  check_sink* also;
  survey_result result;
  screen_facts screen_info;
  bool has_extension = false;
  bool uses_89a_fields = false;
  // The canvas browsers compose on, from the first image on.
  bool canvas_known = false;
  frame_composition composition;
  // The same over the copy, whose images written anew may be transparent
  // and whose images before them may dispose otherwise.
  frame_composition copy_composition;
  std::uint64_t images_right = 0;
  std::uint64_t images_bottom = 0;
  std::int64_t images = 0;
  bool image_with_area = false;
  // The images whose findings may still come, the last one last, and the
  // one before the last.
  std::vector<told_image> recent;
  bool has_previous = false;
  told_image previous;
  told_block last;
  std::int64_t complete_end = 0;  // where the last block read whole ends
  bool screen_cut = true;         // the header was not read whole
  // Where browsers stop reading: the images before it, and the finding
  // whose mending makes the others show.
  bool stopped = false;
  std::int64_t images_reached = 0;
  finding_id stop_id = finding_id::truncated;
  std::int64_t stop_offset = 0;
  // The screen set to the images' canvas, for the finding that asks it.
  bool screen_resized = false;
  finding_id resize_id = finding_id::empty_screen;
  std::int64_t resize_offset = 0;
  // Where the canvas is found too large, -1 while it is not: a check that
  // stops before it (an unknown version) does not say so, its copy would.
  std::int64_t canvas_too_large_at = -1;
  bool version_unknown = false;

  survey(repair_plan& p, check_sink* other) : plan(p), also(other) {
    wants_colors = true;
    wants_pixels = true;
  }

  // ---- the plan's blocks ----

  planned_block& block_at(std::int64_t offset, block_plan kind) {
    for (auto at = plan.blocks.rbegin(); at != plan.blocks.rend(); ++at) {
      if (at->offset == offset && at->kind == kind) return *at;
    }
    planned_block& added = plan.blocks.emplace_back();
    added.offset = offset;
    added.kind = kind;
    return added;
  }

  planned_block& header_block() {
    planned_block& header = block_at(0, block_plan::header);
    header.end = screen_descriptor_end;
    return header;
  }

  void drop(std::int64_t offset, std::int64_t end) {
    planned_block& dropped = block_at(offset, block_plan::dropped);
    dropped.end = end;
  }

  image_plan& image_plan_of(const image_facts& i) {
    planned_block& b = block_at(i.offset, block_plan::image);
    b.image.pixels = std::uint64_t{i.width} * i.height;
    return b.image;
  }

  repair_change& change(const finding& f, bool fixed) {
    repair_change& c = plan.changes.emplace_back();
    c.id = f.id;
    c.offset = f.offset;
    c.fixed = fixed;
    return c;
  }

  void stop_browsers(finding_id why, std::int64_t offset, std::int64_t reached) {
    if (stopped) return;
    stopped = true;
    images_reached = reached;
    stop_id = why;
    stop_offset = offset;
  }

  // ---- the check's events ----

  void screen(const screen_facts& s) override {
    if (also != nullptr) also->screen(s);
    screen_info = s;
    const table_facts& table = s.global_table;
    screen_cut = !s.screen_read || table.color_bytes_read < table_bytes(table);
    if (table.present && table.colors != nullptr) {
      plan.global_entries = table.entries;
      std::memcpy(plan.global_colors.data(), table.colors,
                  static_cast<std::size_t>(3 * table.entries));
    }
    complete_end = screen_descriptor_end + table_bytes(table);
    uses_89a_fields = s.aspect_ratio != 0 || table.sorted;
    const char* number = s.version + 3;
    version_unknown =
        s.version_read && std::memcmp(number, "87a", 3) != 0 && std::memcmp(number, "89a", 3) != 0;
    if (version_unknown) stop_browsers(finding_id::unknown_version, 3, 0);
  }

  void extension(const extension_facts& e) override {
    if (also != nullptr) also->extension(e);
    has_extension = true;
    last = {told_block::kind::extension, e.offset, e.offset + 3 + e.sub_blocks + e.data_bytes};
    complete_end = last.end;
    if (e.label == graphic_control_label && (e.sub_blocks != 1 || e.data_bytes != 4))
      stop_browsers(finding_id::gce_size, e.offset, images);
  }

  void image_data_start(const image_facts& i) override {
    if (also != nullptr) also->image_data_start(i);
  }

  void image_data(const std::uint8_t* bytes, std::size_t size) override {
    if (also != nullptr) also->image_data(bytes, size);
  }

  void image_cut_before_data(const image_facts& i) override {
    if (also != nullptr) also->image_cut_before_data(i);
    image_told(i, true);
  }

  void image(const image_facts& i) override {
    if (also != nullptr) also->image(i);
    image_told(i, false);
  }

  void stray(std::int64_t offset, std::int64_t count) override {
    if (also != nullptr) also->stray(offset, count);
    drop(offset, offset + count);
    complete_end = offset + count;
    last = {};
    stop_browsers(finding_id::stray_data, offset, images);
  }

  void trailer(std::int64_t offset) override {
    if (also != nullptr) also->trailer(offset);
    complete_end = offset + 1;
    last = {};
  }

  void trailing_data(std::int64_t offset, std::int64_t count) override {
    if (also != nullptr) also->trailing_data(offset, count);
    drop(offset, offset + count);
  }

  void found(const finding& f) override {
    if (also != nullptr) also->found(f);
    answer(f);
  }

  void finished(exit_status status, const file_summary& summary) override {
    if (also != nullptr) also->finished(status, summary);
    result.status = status;
    result.screen = screen_info;
    result.summary = summary;
    if (status == exit_status::rejected || status == exit_status::io_error) return;
    plan_header();
    name_frames_now_shown();
    std::stable_sort(
        plan.blocks.begin(), plan.blocks.end(),
        [](const planned_block& a, const planned_block& b) { return a.offset < b.offset; });
    std::stable_sort(
        plan.changes.begin(), plan.changes.end(),
        [](const repair_change& a, const repair_change& b) { return a.offset < b.offset; });
  }

  // ---- images ----

  void image_told(const image_facts& i, bool before_data) {
    ++images;
    images_right = std::max<std::uint64_t>(images_right, std::uint64_t{i.left} + i.width);
    images_bottom = std::max<std::uint64_t>(images_bottom, std::uint64_t{i.top} + i.height);
    const frame_placement placement{{i.left, i.top, i.width, i.height},
                                    i.interlaced,
                                    i.control.transparent_index,
                                    i.control.disposal};
    if (!canvas_known) start_canvas_of(placement.rect, i.offset);
    last = {told_block::kind::image, i.offset, before_data ? cut_block_end : image_end(i)};
    if (!before_data) complete_end = last.end;
    keep_recent();
    // The first image with an area lets out the findings held before it,
    // after it is told.
    image_with_area = image_with_area || (i.width != 0 && i.height != 0);
    told_image& told = recent.emplace_back();
    told.facts = i;
    told.end = last.end;
    // The graphic control the check gives the image, as browsers take it.
    told.control_offset = i.control.present ? i.control.offset : -1;
    told.start = start_of_frame(composition, placement);
    frame_placement copy = placement;
    if (cut_short(i, before_data)) plan_rewrite(told, copy);
    end_of_frame(composition, told.start, i.control.disposal);
    end_of_frame(copy_composition, start_of_frame(copy_composition, copy), i.control.disposal);
    if (i.lzw_min_code_size > max_lzw_code_size) {
      // Browsers show nothing of it, and read no further.
      stop_browsers(finding_id::code_size, code_size_offset(i), images);
    }
  }

  // The findings of the images before the one told come before it, unless
  // a screen of no area holds them until an image has some.
  void keep_recent() {
    if (!recent.empty()) {
      has_previous = true;
      previous = recent.back();
    }
    const bool screen_area = screen_info.width != 0 && screen_info.height != 0;
    if (screen_area || image_with_area) recent.clear();
  }

  // The canvas the first image, at `offset`, gives the screen.
  void start_canvas_of(const pixel_rect& first, std::int64_t offset) {
    canvas_known = true;
    const pixel_rect size = canvas_size(screen_info.width, screen_info.height, first);
    composition = start_composition(static_cast<std::uint32_t>(size.width),
                                    static_cast<std::uint32_t>(size.height));
    copy_composition = composition;
    const auto area = static_cast<std::uint64_t>(size.width * size.height);
    if (area == 0) stop_browsers(finding_id::empty_screen, 6, 0);
    if (area <= largest_canvas) return;
    // The screen itself, or the image that grows it, is too large.
    const bool screen_too_large =
        std::uint64_t{screen_info.width} * screen_info.height > largest_canvas;
    canvas_too_large_at = screen_too_large ? 6 : offset;
    stop_browsers(finding_id::screen_too_large, canvas_too_large_at, 0);
  }

  static std::int64_t code_size_offset(const image_facts& i) {
    return i.offset + image_descriptor_size + table_bytes(i.local_table);
  }

  // Whether browsers draw less of the image than it holds: its data stop
  // short, or its code size is one they read otherwise or not at all.
  static bool cut_short(const image_facts& i, bool before_data) {
    if (before_data || !valid_lzw_code_size(i.lzw_min_code_size)) return true;
    return i.pixels_decoded >= 0 &&
           static_cast<std::uint64_t>(i.pixels_decoded) < std::uint64_t{i.width} * i.height;
  }

  // Whether browsers draw every pixel of the image (its code size may be
  // one they read otherwise than others do).
  static bool drawn_whole(const image_facts& i) {
    return i.lzw_min_code_size <= max_lzw_code_size && i.pixels_decoded >= 0 &&
           static_cast<std::uint64_t>(i.pixels_decoded) >= std::uint64_t{i.width} * i.height;
  }

  // The index the pixels browsers never reach take: the transparent one
  // when the image has one, else one no pixel drawn uses.
  static std::int16_t unreached_index_for(const image_facts& i) {
    if (i.control.transparent_index >= 0) return i.control.transparent_index;
    // A code size of 1 is read as Chromium reads it, to indexes 0 and 1.
    const std::int16_t drawn = i.lzw_min_code_size == 1 ? 1 : i.max_index;
    return static_cast<std::int16_t>(drawn + 1);
  }

  // Plans the image written anew; `copy` is its place in the copy, made
  // transparent where its pixels are missing.
  void plan_rewrite(told_image& told, frame_placement& copy) {
    const image_facts& i = told.facts;
    if (std::uint64_t{i.width} * i.height > largest_canvas) {
      told.left = "it has more pixels than browsers show (2^29), too many to write anew";
      return;
    }
    if (drawn_whole(i)) {
      // Only its code size is amiss: no pixel is left unreached.
      image_plan& p = image_plan_of(i);
      p.data = image_data_plan::rewritten;
      plan_table(i, p);
      return;
    }
    const std::int16_t unreached = unreached_index_for(i);
    if (unreached > 255) {
      told.left = "it uses all 256 colours, and none is left for the pixels browsers never reach";
      return;
    }
    const std::int16_t transparent = copy.transparent_index;
    copy.transparent_index = unreached;
    if (!stopped && !same_composition(told.start, start_of_frame(copy_composition, copy)) &&
        !change_previous_disposal(told, copy)) {
      told.left = unmendable_composition(told.start);
      copy.transparent_index = transparent;
      return;
    }
    image_plan& p = image_plan_of(i);
    p.data = image_data_plan::rewritten;
    p.unreached_index = unreached;
    p.fills_rows_below = told.start.fills_rows_below;
    plan_table(i, p);
    if (i.control.transparent_index >= 0) return;
    if (told.control_offset >= 0)
      block_at(told.control_offset, block_plan::control).control.transparent_index = unreached;
    else
      image_plan_of(i).control_added = true;
  }

  // Makes the copy of the image before `told` leave the canvas so that
  // `told`, transparent where its data stop, shows as browsers show the
  // file: cleared, where they show those pixels transparent; kept, where
  // they keep the frame before under an opaque image.
  bool change_previous_disposal(told_image& told, const frame_placement& copy) {
    if (!has_previous) return false;
    frame_composition changed = copy_composition;
    std::int16_t field = disposal_clear;
    if (told.start.independent) {
      // The image before must be the one the canvas is composed from, and
      // this one must not put back what it clears.
      if (changed.pending == disposal::restore ||
          disposal_of(told.facts.control.disposal) == disposal::restore)
        return false;
      changed.pending = disposal::clear;
    } else {
      if (changed.pending != disposal::clear) return false;
      changed.pending = disposal::keep;
      field = disposal_keep;
    }
    changed.base_disposal = changed.pending;
    if (!same_composition(told.start, start_of_frame(changed, copy))) return false;
    copy_composition = changed;
    told.previous_disposal = field;
    if (previous.control_offset >= 0) {
      block_at(previous.control_offset, block_plan::control).control.disposal = field;
    } else {
      image_plan& p = image_plan_of(previous.facts);
      p.control_added = true;
      p.added_disposal = field;
    }
    return true;
  }

  // The table the copy gives an image: one that holds every index it
  // draws and its transparent one.
  void plan_table(const image_facts& i, image_plan& p) {
    const std::int16_t in_force = i.local_table.present ? i.local_table.entries
                                  : screen_info.global_table.present
                                      ? screen_info.global_table.entries
                                      : 0;
    const std::int16_t highest =
        std::max({i.max_index, i.control.transparent_index, p.unreached_index});
    const std::int16_t needed = entries_holding(highest);
    if (in_force == 0 || needed > in_force) p.table_entries = needed;
  }

  // ---- findings ----

  // The image a finding is about.
  told_image* image_of(const finding& f) {
    for (auto at = recent.rbegin(); at != recent.rend(); ++at) {
      const bool about = f.id == finding_id::transparent_index
                             ? at->control_offset == f.offset
                             : at->facts.offset <= f.offset && f.offset < at->end;
      if (about) return &*at;
    }
    return nullptr;
  }

  void answer(const finding& f) {
    switch (f.id) {
      case finding_id::unknown_version: break;  // planned with the whole file known
      case finding_id::empty_screen:
      case finding_id::screen_too_large: note_screen_size(f); break;
      case finding_id::truncated: mend_cut(f); break;
      case finding_id::no_trailer:
        plan.trailer_added = true;
        word(change(f, true), "trailer added");
        break;
      case finding_id::trailing_data:
        word(change(f, true), "the bytes after the trailer dropped");
        break;
      case finding_id::stray_data: word(change(f, true), "the stray bytes dropped"); break;
      case finding_id::gce_size: mend_control_size(f); break;
      case finding_id::code_size:
      case finding_id::lzw_short:
      case finding_id::lzw_bad_code:
      case finding_id::lzw_extra:
      case finding_id::lzw_no_end:
      case finding_id::lzw_index:
      case finding_id::transparent_index:
      case finding_id::no_color_table: answer_image(f); break;
      case finding_id::no_image:
        word(change(f, false), "the file holds no image: there is nothing to show");
        break;
      default:
        if (f.level == severity::error) word(change(f, false), "%s", f.message);
        break;
    }
  }

  void answer_image(const finding& f) {
    told_image* told = image_of(f);
    if (told == nullptr) {
      if (f.level == severity::error) word(change(f, false), "%s", f.message);
      return;
    }
    switch (f.id) {
      case finding_id::lzw_extra:
      case finding_id::lzw_no_end: mend_data_end(f, *told); break;
      case finding_id::lzw_index:
      case finding_id::transparent_index:
      case finding_id::no_color_table: mend_table(f, *told); break;
      default: tell_rewrite(f, *told); break;
    }
  }

  void note_screen_size(const finding& f) {
    screen_resized = true;
    resize_id = f.id;
    resize_offset = f.offset;
  }

  void tell_rewrite(const finding& f, const told_image& told) {
    const image_facts& i = told.facts;
    const grouped number(i.number);
    if (told.left != nullptr) {
      word(change(f, false), "image %s left as it is: %s", number.text, told.left);
      return;
    }
    repair_change& c = change(f, true);
    if (drawn_whole(i)) {
      word(c, "image %s written anew at a code size of 2 to 8 from the pixels browsers draw",
           number.text);
    } else if (i.pixels_decoded >= 0 && valid_lzw_code_size(i.lzw_min_code_size)) {
      word(c,
           "image %s written anew from the %s of %s pixels browsers draw, the rest transparent "
           "as they leave them",
           number.text, grouped(i.pixels_decoded).text,
           grouped(std::uint64_t{i.width} * i.height).text);
    } else {
      word(c,
           "image %s written anew at a code size of 2 to 8 from the pixels browsers draw, the rest "
           "transparent as they leave them",
           number.text);
    }
    if (told.previous_disposal >= 0) {
      char note[96];
      std::snprintf(note, sizeof note, "; image %s now %s", grouped(i.number - 1).text,
                    told.previous_disposal == disposal_clear ? "clears its area after it"
                                                             : "leaves its area as it is");
      append_words(c, note);
    }
  }

  void mend_data_end(const finding& f, const told_image& told) {
    image_plan& p = image_plan_of(told.facts);
    // An image written anew ends with its last pixel all the same.
    if (p.data == image_data_plan::rewritten) {
      tell_rewrite(f, told);
      return;
    }
    p.data = image_data_plan::trimmed;
    word(change(f, true), "image %s's data ended at its last pixel, with an end code",
         grouped(told.facts.number).text);
  }

  void mend_table(const finding& f, const told_image& told) {
    image_plan& p = image_plan_of(told.facts);
    plan_table(told.facts, p);
    word(change(f, true), "image %s given a local colour table of %d entries, black past %s",
         grouped(told.facts.number).text, p.table_entries,
         f.id == finding_id::no_color_table ? "none" : "the table in force");
  }

  void mend_control_size(const finding& f) {
    block_at(f.offset, block_plan::control);
    word(change(f, true), "graphic control extension written as one sub-block of 4 bytes");
  }

  // The end of a file cut inside a block: the image it cuts ended from
  // what it holds, any other block dropped, and the trailer added.
  void mend_cut(const finding& f) {
    const std::int64_t length = f.offset;
    if (screen_cut) {
      word(change(f, false), "the file ends inside its header: there is nothing to show");
      return;
    }
    if (last.is == told_block::kind::image && last.end > length) {
      const told_image& told = recent.back();
      if (told.left != nullptr) {
        word(change(f, false), "left cut: image %s cannot be ended as browsers show it",
             grouped(told.facts.number).text);
        return;
      }
      image_plan& p = image_plan_of(told.facts);
      if (p.data == image_data_plan::copied) p.data = image_data_plan::trimmed;
      plan.trailer_added = true;
      word(change(f, true), "image %s ended with the pixels it holds, and the trailer added",
           grouped(told.facts.number).text);
      return;
    }
    const std::int64_t from =
        last.is == told_block::kind::extension && last.end > length ? last.offset : complete_end;
    // What the cut block holds goes with it.
    std::erase_if(plan.blocks, [from](const planned_block& b) { return b.offset >= from; });
    std::erase_if(plan.changes, [from](const repair_change& c) { return c.offset >= from; });
    drop(from, length);
    plan.trailer_added = true;
    word(change(f, true), "the %s cut %s dropped, and the trailer added",
         grouped(length - from).text,
         plural(static_cast<std::uint64_t>(length - from), "byte", "bytes"));
    // The copy ends whole, but holds nothing to show.
    if (images == 0) {
      const finding none{finding_id::no_image, severity::error, length, {}};
      word(change(none, false), "the file holds no image: there is nothing to show");
    }
  }

  // ---- the header, once the whole file is known ----

  void plan_header() {
    if (version_unknown) {
      const bool needs_89a = has_extension || uses_89a_fields;
      planned_block& header = header_block();
      std::memcpy(header.version, needs_89a ? "89a" : "87a", 3);
      const finding f{finding_id::unknown_version, severity::error, 3, {}};
      word(change(f, true), "version set to %.3s, which the file's blocks need", header.version);
    }
    // A cut file is not judged for an empty screen; its copy is.
    if (!screen_resized && !screen_cut && !image_with_area &&
        (screen_info.width == 0 || screen_info.height == 0)) {
      note_screen_size({finding_id::empty_screen, severity::error, 6, {}});
    }
    if (!screen_resized && canvas_too_large_at >= 0) {
      note_screen_size({finding_id::screen_too_large, severity::error, canvas_too_large_at, {}});
    }
    if (screen_resized) plan_screen_size();
  }

  // The screen set to the images' canvas: browsers refuse a canvas of no
  // area or of too many pixels.
  // Where browsers show a canvas, the screen takes its size; where they
  // show none, the images' extent.
  void plan_screen_size() {
    constexpr std::uint64_t largest_side = 0xFFFF;
    const std::uint64_t canvas = std::uint64_t{composition.width} * composition.height;
    const bool shown = canvas != 0 && canvas <= largest_canvas &&
                       composition.width <= largest_side && composition.height <= largest_side;
    const std::uint64_t width =
        shown ? composition.width : std::clamp<std::uint64_t>(images_right, 1, largest_side);
    const std::uint64_t height =
        shown ? composition.height : std::clamp<std::uint64_t>(images_bottom, 1, largest_side);
    const finding f{resize_id, severity::error, resize_offset, {}};
    if (!shown && (width * height > largest_canvas || images_right > largest_side ||
                   images_bottom > largest_side)) {
      word(change(f, false), "the images need a canvas of %s×%s, more than browsers show",
           grouped(images_right).text, grouped(images_bottom).text);
      return;
    }
    planned_block& header = header_block();
    header.screen_width = static_cast<std::uint16_t>(width);
    header.screen_height = static_cast<std::uint16_t>(height);
    word(change(f, true), "the logical screen set to %s×%s, the images' canvas",
         grouped(width).text, grouped(height).text);
  }

  // The images browsers never reached follow those they did.
  void name_frames_now_shown() {
    if (!stopped || images <= images_reached) return;
    for (repair_change& c : plan.changes) {
      if (c.id != stop_id || c.offset != stop_offset || !c.fixed) continue;
      char text[96];
      if (images == images_reached + 1) {
        std::snprintf(text, sizeof text, "; browsers now reach image %s", grouped(images).text);
      } else {
        std::snprintf(text, sizeof text, "; browsers now reach images %s to %s",
                      grouped(images_reached + 1).text, grouped(images).text);
      }
      append_words(c, text);
      return;
    }
  }
};

}  // namespace

survey_result survey_gif(input_stream& in, repair_plan& plan, check_sink* also) {
  survey view(plan, also);
  check_gif(in, view);
  return view.result;
}

}  // namespace pixlore
