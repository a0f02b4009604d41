/*
 * Turns what a check has measured into findings: an id, an offset, and words that say what is
 * wrong and often what viewers do about it. The functions keep no state and do not test whether a
 * finding is due; the caller has decided that and passes numbers that fit the words. Helpers ahead
 * of them build the closing clause, either how much of an image viewers show or, when a
 * viewer_stop says they did not get that far, where they stopped. Clauses are built in fixed local
 * buffers, and a few findings then have their severity set to suit their words.
 */
#include "lib/check/finding_words.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "lib/io/escaping.h"

namespace pixlore {

namespace {

// The words complete "the file ends ...". An end with no case of its own, such as between_blocks,
// falls to the default and reads "before the trailer".
const char* end_place(walk_end end) {
  switch (end) {
    case walk_end::in_header: return "inside the logical screen descriptor";
    case walk_end::in_global_table: return "inside the global colour table";
    case walk_end::in_descriptor: return "inside an image descriptor";
    case walk_end::in_local_table: return "inside a local colour table";
    case walk_end::at_label: return "where an extension label belongs";
    case walk_end::at_code_size: return "where an image's LZW code size belongs";
    case walk_end::at_extension_length: return "where an extension's next sub-block length belongs";
    case walk_end::in_extension_data: return "inside an extension's data sub-block";
    case walk_end::at_image_length: return "where an image's next sub-block length belongs";
    case walk_end::in_image_data: return "inside an image's data sub-block";
    default: return "before the trailer";
  }
}

// What a file that is no GIF is, told by its first bytes as file(1) tells
// it: a second magic string, when there is one, at `second_at`.
struct file_signature {
  // Compared with the very start of the file.
  std::string_view first;
  std::string_view second;
  // Counted from the start of the file, not from the end of `first`; it has no effect when
  // `second` is empty.
  std::size_t second_at;
  const char* what;
};

// Strings that hold a zero byte are given with their length, because a string_view made from a
// bare literal stops at the first zero: "MM\0*" would shrink to "MM" and match far too much. The
// entries are tried in order and the first match wins.
constexpr file_signature file_signatures[] = {
    {"\x89PNG\r\n\x1A\n", {}, 0, "it is a PNG image"},
    {"\xFF\xD8\xFF", {}, 0, "it is a JPEG image"},
    {"RIFF", "WEBP", 8, "it is a WebP image"},
    {"BM", {"\0\0\0\0", 4}, 6, "it is a BMP image"},  // and reserved bytes of zero
    {{"II*\0", 4}, {}, 0, "it is a TIFF image"},
    {{"MM\0*", 4}, {}, 0, "it is a TIFF image"},
};

// The prefix must be given in lower case, since the text's characters alone are lowered. The size
// test comes first because std::equal reads as many characters of the text as the prefix has.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char lower, char c) {
           // tolower is undefined for a negative char, which a byte above 0x7F becomes where char
           // is signed; hence the casts.
           return std::tolower(static_cast<unsigned char>(c)) == static_cast<unsigned char>(lower);
         });
}

// What can be said of a file that is no GIF: "it is a PNG image".
const char* what_file_is(std::string_view first) {
  // This has to come first: the printable test at the end is true of no bytes at all, and would
  // call an empty file text.
  if (first.empty()) return "it is empty";
  // Signatures are tried before the text tests, since a file may start with printable letters such
  // as "BM" and still be an image.
  for (const file_signature& s : file_signatures) {
    // substr throws when its start is past the end, so the start is clamped to the size. A 5-byte
    // file starting with "RIFF" gives min(8, 5) = 5, an empty rest that does not start with
    // "WEBP", and the search goes on.
    if (first.starts_with(s.first) &&
        (s.second.empty() ||
         first.substr(std::min(s.second_at, first.size())).starts_with(s.second)))
      return s.what;
  }
  std::string_view text = first;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a UTF-8 byte order mark
  // White space may come before the first tag of a page. The result is npos when there is nothing
  // else, and such a file goes on to the printable test.
  const std::size_t tag = text.find_first_not_of(" \t\r\n\f");
  if (tag != std::string_view::npos) {
    const std::string_view rest = text.substr(tag);
    if (starts_with_nocase(rest, "<!doctype html") || starts_with_nocase(rest, "<html"))
      return "it is an HTML page";
  }
  // Printable means ASCII from space to '~', and tab, line feed, form feed and carriage return.
  // One byte of 0x80 or more, as in accented UTF-8 letters, is enough to fail it. A file of
  // nothing but a byte order mark leaves no bytes to fail, and so counts as text.
  const bool printable = std::all_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 0x20 && byte < 0x7F) || (byte >= '\t' && byte <= '\r' && byte != '\v');
  });
  return printable ? "it is text" : "it does not start with \"GIF\"";
}

// How much of the image a viewer shows: "viewers show 1 of 4 pixels
// (0 of 2 rows whole)".
void shown_part(const image_facts& image, std::uint64_t pixels, char* text, std::size_t size) {
  // Widened before multiplying: 65535 × 65535 is 4,294,836,225, more than a 32-bit int holds.
  const std::uint64_t expected = std::uint64_t{image.width} * image.height;
  const grouped got(pixels);
  const grouped all(expected);
  // The width must not be 0 here. The division drops a row begun but not finished: 25 pixels of an
  // image 10 wide are 2 whole rows.
  const std::uint64_t rows = pixels / image.width;
  if (!image.interlaced) {
    std::snprintf(text, size, "viewers show %s of %s %s (%s of %s %s whole)", got.text, all.text,
                  plural(expected, "pixel", "pixels"), grouped(rows).text,
                  grouped(image.height).text, plural(image.height, "row", "rows"));
    return;
  }
  // Interlaced rows come in four passes; tell how far into which one.
  std::uint64_t left = rows;
  // Takes full passes off the row count until what is left lies within one. With a height of 10
  // the passes have 2, 1, 2 and 5 rows; 4 whole rows leave 2 after the first pass and 1 after the
  // second, so the words are "1 of 2 rows whole in pass 3 of 4".
  std::size_t pass = 0;
  const auto passes = interlace_pass_rows(image.height);
  // The bound of 3 keeps a complete image in the last pass instead of running off the array. The
  // comparison takes equality too, so that passes without rows are stepped over: a height of 2
  // gives passes of 1, 0, 0 and 1, and one whole row leads straight to pass 4.
  while (pass < 3 && left >= static_cast<std::uint64_t>(passes[pass])) {
    left -= static_cast<std::uint64_t>(passes[pass]);
    ++pass;
  }
  const auto pass_rows = static_cast<std::uint64_t>(passes[pass]);
  // Browsers draw each row of an interlaced first frame over the rows
  // below it that later passes fill: a row of the first pass over 7.
  char spread[80] = "";
  // With no whole row there is nothing to spread, and a later image gets no such remark. The text
  // starts with its own semicolon, so that left empty it adds nothing before the closing bracket.
  if (image.number == 1 && rows > 0) {
    if (pass > 0)
      std::snprintf(spread, sizeof spread, "; browsers spread the rows decoded over all %s",
                    grouped(image.height).text);
    else
      std::snprintf(spread, sizeof spread, "; browsers draw each over the 7 rows below it");
  }
  std::snprintf(text, size,
                "viewers show %s of %s %s (interlaced: %s of %s %s whole in pass %d of 4%s)",
                got.text, all.text, plural(expected, "pixel", "pixels"), grouped(left).text,
                grouped(pass_rows).text, plural(pass_rows, "row", "rows"),
                static_cast<int>(pass) + 1, spread);
}

// Room for stop_words(): the longest is 85 bytes.
constexpr std::size_t stop_words_size = 96;

// Where viewers stopped before the thing told: "viewers stop before it, at
// the stray data at offset 700".
void stop_words(const viewer_stop& stop, char* text, std::size_t size) {
  // The lead takes an object after it, so both forms fit the same endings: "viewers refuse the
  // file for" or "viewers stop before it, at", then "the stray data at offset 700".
  const char* lead = stop.refused ? "viewers refuse the file for" : "viewers stop before it, at";
  // %lld needs exactly long long, and std::int64_t is plain long on some platforms.
  const auto offset = static_cast<long long>(stop.offset);
  // The version and canvas cases mean refusal by themselves and do not look at stop.refused. The
  // case for none writes words as well, so the buffer is filled for each named place.
  switch (stop.what) {
    case viewer_stop::at::version: std::snprintf(text, size, "viewers refuse the file"); break;
    case viewer_stop::at::canvas:
      std::snprintf(text, size, "viewers refuse the file for its canvas of more than 2^29 pixels");
      break;
    case viewer_stop::at::stray_data:
      std::snprintf(text, size, "%s the stray data at offset %lld", lead, offset);
      break;
    case viewer_stop::at::control_size:
      std::snprintf(text, size, "%s the wrong-size graphic control at offset %lld", lead, offset);
      break;
    case viewer_stop::at::code_size:
      std::snprintf(text, size, "%s image %s's LZW code size of %d", lead, grouped(stop.image).text,
                    stop.code_size);
      break;
    case viewer_stop::at::none: std::snprintf(text, size, "viewers read it"); break;
  }
}

// The place alone decides; the refused flag is not consulted.
bool stopped(const viewer_stop& stop) { return stop.what != viewer_stop::at::none; }

// What viewers make of the image's first `pixels`: how much they show, or
// where they stopped before it.
void shown_or_stopped(const image_facts& image, std::uint64_t pixels, const viewer_stop& stop,
                      char* text, std::size_t size) {
  // With no stop before the image, the pixels decoded are the pixels shown. After a stop they are
  // merely decoded, and the words must not claim that viewers show them.
  if (!stopped(stop)) {
    shown_part(image, pixels, text, size);
    return;
  }
  char where[stop_words_size];
  stop_words(stop, where, sizeof where);
  // For a 2×2 image with one pixel decoded: "1 of 4 pixels decoded, but viewers stop before it, at
  // the stray data at offset 700".
  std::snprintf(text, size, "%s of %s pixels decoded, but %s", grouped(pixels).text,
                grouped(std::uint64_t{image.width} * image.height).text, where);
}

}  // namespace

// ---- the file as a whole ----

finding cannot_open_finding(const char* reason) {
  // The reason goes in as an argument, not as the format, so a percent sign in it is printed as it
  // stands. Nothing was read, so the offset is 0.
  return make_finding(finding_id::cannot_open, 0, "cannot be opened: %s", reason);
}

// `first` may be shorter than any signature, or empty; what_file_is copes with both.
finding not_gif_finding(std::string_view first) {
  return make_finding(finding_id::not_gif, 0, "not a GIF file: %s", what_file_is(first));
}

// `error` is an errno value, which the caller must have saved before another call could change it.
finding read_error_finding(std::int64_t offset, int error) {
  return make_finding(finding_id::read_error, offset, "read failed: %s", std::strerror(error));
}

// The offset is the file's length, where the first missing byte would be. A length under 6
// overrides `end`: a 4-byte file is told to end inside the signature and version, whatever state
// the walk was in.
finding truncated_finding(std::int64_t length, walk_end end) {
  // Six bytes are the signature and the version.
  return make_finding(finding_id::truncated, length, "the file ends %s",
                      length < 6 ? "inside the signature and version" : end_place(end));
}

// Kept apart from truncated_finding because here the last block is complete and just the trailer
// is absent.
finding no_trailer_finding(std::int64_t length) {
  return make_finding(finding_id::no_trailer, length,
                      "the file ends after its last block without a trailer");
}

finding no_image_finding(std::int64_t offset) {
  return make_finding(finding_id::no_image, offset,
                      "the file holds no image: viewers show nothing or refuse it");
}

// `count` must not be negative: the cast to unsigned would turn it into a huge number.
finding trailing_data_finding(std::int64_t offset, std::int64_t count) {
  return make_finding(finding_id::trailing_data, offset, "%s %s after the trailer",
                      grouped(static_cast<std::uint64_t>(count)).text,
                      plural(static_cast<std::uint64_t>(count), "byte", "bytes"));
}

// Called with true and with false, this gives the two forms that finding_queue::hold_until_image
// chooses between. Both have the same id and offset, so the choice changes the words and the
// severity, not the place in the order.
finding stray_data_finding(std::int64_t offset, std::int64_t count, bool image_follows) {
  finding f = make_finding(finding_id::stray_data, offset, "%s %s of stray data between blocks%s",
                           grouped(static_cast<std::uint64_t>(count)).text,
                           plural(static_cast<std::uint64_t>(count), "byte", "bytes"),
                           image_follows ? ": viewers show no image after it" : "");
  // An image lost to viewers makes this an error; otherwise the level stays as make_finding set
  // it.
  if (image_follows) f.level = severity::error;
  return f;
}

// ---- the limits ----

finding canvas_over_limit_finding(std::int64_t offset, std::uint64_t width, std::uint64_t height,
                                  std::uint64_t limit) {
  // The product is taken in 64 bits, so the sides must be small enough for it not to wrap.
  return make_finding(finding_id::over_limit, offset,
                      "the canvas is %s×%s, %s pixels, more than the limit of %s: nothing after "
                      "is read",
                      grouped(width).text, grouped(height).text, grouped(width * height).text,
                      grouped(limit).text);
}

// The descriptor's sides are 16 bits wide, so one factor is widened before the product is taken,
// as in shown_part.
finding image_pixels_over_limit_finding(const image_facts& image, std::uint64_t limit) {
  return make_finding(finding_id::over_limit, image.offset,
                      "image %s is %s×%s, %s pixels, more than the limit of %s: nothing after "
                      "is read",
                      grouped(image.number).text, grouped(image.width).text,
                      grouped(image.height).text,
                      grouped(std::uint64_t{image.width} * image.height).text, grouped(limit).text);
}

// The finding stands at the first image not allowed, so image.number is normally the limit plus
// one.
finding image_count_over_limit_finding(const image_facts& image, std::uint64_t limit) {
  return make_finding(finding_id::over_limit, image.offset,
                      "image %s is past the limit of %s %s: nothing after is read",
                      grouped(image.number).text, grouped(limit).text,
                      plural(limit, "image", "images"));
}

finding bytes_over_limit_finding(std::uint64_t limit) {
  // Offsets start at 0, so the limit is itself the offset of the first byte past it: with a limit
  // of 100, bytes 0 to 99 are read and the finding is at 100.
  return make_finding(finding_id::over_limit, static_cast<std::int64_t>(limit),
                      "the file is longer than the limit of %s %s: nothing after is read",
                      grouped(limit).text, plural(limit, "byte", "bytes"));
}

// The limit is on the pictures of the whole file together, so a small image can be the one that
// crosses it.
finding pictures_over_limit_finding(const image_facts& image, std::uint64_t limit) {
  return make_finding(finding_id::over_limit, image.offset,
                      "image %s's picture would take the file's pictures past the limit of %s "
                      "%s: nothing after is read",
                      grouped(image.number).text, grouped(limit).text,
                      plural(limit, "byte", "bytes"));
}

// ---- the screen ----

finding unknown_version_finding(const char* number) {
  // The three-byte signature comes before the version, hence offset 3. Three bytes of `number` are
  // handed over with their count, and they are escaped because a damaged file can hold anything
  // there.
  return make_finding(finding_id::unknown_version, 3,
                      "version \"%s\" is neither 87a nor 89a: viewers refuse the file",
                      escaped_text(number, 3).text);
}

finding screen_sort_flag_in_87a_finding() {
  // The screen flags follow the 6 bytes of signature and version and the two 2-byte sides: 6 + 2 +
  // 2 = 10.
  return make_finding(finding_id::reserved_bits, 10,
                      "reserved bit 0x08 of the screen flags is set in a GIF87a file");
}

// `entries` is a count, so the last valid index is one less: index 4 is not in a 4-colour table.
finding background_index_finding(std::int16_t background, std::int16_t entries) {
  return make_finding(finding_id::background_index, 11,
                      "background index %d is not in the %d-colour global table", background,
                      entries);
}

// GIF89a gives this byte a meaning, the pixel aspect ratio, while GIF87a wants it 0. It is the
// last of the screen descriptor, at offset 12.
finding aspect_byte_in_87a_finding(std::int16_t aspect) {
  return make_finding(finding_id::reserved_bits, 12,
                      "reserved byte after the background index is %d, not 0", aspect);
}

finding screen_too_large_finding(std::uint64_t width, std::uint64_t height,
                                 const image_facts* image) {
  // A null image means the size the screen itself states is too large, and the finding points at
  // that size, at offset 6. Otherwise an image enlarged the canvas and is where the finding
  // points. 2^29 is 536,870,912, so a canvas of 30000×20000, 600,000,000 pixels, is over it.
  if (image == nullptr) {
    return make_finding(finding_id::screen_too_large, 6,
                        "the canvas is %s×%s, %s pixels, more than 2^29: viewers refuse the file",
                        grouped(width).text, grouped(height).text, grouped(width * height).text);
  }
  return make_finding(finding_id::screen_too_large, image->offset,
                      "image %s grows the canvas to %s×%s, %s pixels, more than 2^29: viewers "
                      "refuse the file",
                      grouped(image->number).text, grouped(width).text, grouped(height).text,
                      grouped(width * height).text);
}

// Whether this is true is known after the images have been seen, though its offset is near the
// start; finding_queue holds it until then.
finding empty_screen_finding(const screen_facts& screen) {
  return make_finding(finding_id::empty_screen, 6,
                      "the logical screen is %s×%s and no image has an area to size the "
                      "canvas: viewers refuse the file",
                      grouped(screen.width).text, grouped(screen.height).text);
}

// ---- extensions ----

finding extension_in_87a_finding(std::int64_t offset, std::int16_t label) {
  // Two hexadecimal digits, padded with a zero: label 1 reads 0x01.
  return make_finding(finding_id::extension_in_87a, offset,
                      "extension 0x%02X in a GIF87a file, which has no extensions", label);
}

finding unknown_extension_finding(std::int64_t offset, std::int16_t label) {
  return make_finding(finding_id::unknown_extension, offset, "unknown extension label 0x%02X",
                      label);
}

// Both totals are told because either can be wrong alone: 4 bytes split over 2 sub-blocks are as
// unusable as 5 bytes in one. `before_first_image` picks between the two ways viewers fail.
finding gce_size_finding(std::int64_t offset, const sub_blocks_summary& data,
                         bool before_first_image) {
  const auto bytes = static_cast<std::uint64_t>(data.data_bytes);
  const auto sub_blocks = static_cast<std::uint64_t>(data.sub_blocks);
  return make_finding(finding_id::gce_size, offset,
                      "graphic control extension holds %s %s in %s %s, not 4 in one: "
                      "viewers %s",
                      grouped(bytes).text, plural(bytes, "byte", "bytes"), grouped(sub_blocks).text,
                      plural(sub_blocks, "sub-block", "sub-blocks"),
                      before_first_image ? "refuse the file" : "stop there");
}

// The same fault as in gce_size_finding, for the case where it costs viewers nothing more: they
// had already stopped, or no image comes after it.
finding gce_size_unread_finding(std::int64_t offset, const sub_blocks_summary& data,
                                const viewer_stop& stop) {
  const auto bytes = static_cast<std::uint64_t>(data.data_bytes);
  const auto sub_blocks = static_cast<std::uint64_t>(data.sub_blocks);
  char where[stop_words_size];
  if (stopped(stop))
    stop_words(stop, where, sizeof where);
  else
    std::snprintf(where, sizeof where, "no image follows, so viewers lose nothing");
  finding f =
      make_finding(finding_id::gce_size, offset,
                   "graphic control extension holds %s %s in %s %s, not 4 in one: %s",
                   grouped(bytes).text, plural(bytes, "byte", "bytes"), grouped(sub_blocks).text,
                   plural(sub_blocks, "sub-block", "sub-blocks"), where);
  // Set here, whatever level the id has by default, because this block is not what loses an image.
  f.level = severity::warning;
  return f;
}

finding disposal_reserved_finding(std::int64_t offset, std::uint8_t disposal) {
  return make_finding(finding_id::disposal_reserved, offset,
                      "disposal method %d is reserved (0 to 3 are defined)", disposal);
}

// `reserved & (reserved - 1)` clears the lowest set bit, so 0 means there was just one: 0x40 &
// 0x3F is 0 and reads "bit", while 0x60 & 0x5F is 0x40 and reads "bits". `reserved` must not be 0,
// which would count as one bit.
finding gce_reserved_bits_finding(std::int64_t offset, int reserved) {
  // The flags byte follows the introducer, the label and the length.
  const bool one = (reserved & (reserved - 1)) == 0;
  return make_finding(finding_id::reserved_bits, offset + 3,
                      "reserved %s 0x%02X of the graphic control flags %s set",
                      one ? "bit" : "bits", reserved, one ? "is" : "are");
}

// `offset` is that of the later extension, the one in force; `overridden` is that of the earlier
// one, which loses its effect.
finding gce_duplicate_finding(std::int64_t offset, std::int64_t overridden) {
  return make_finding(finding_id::gce_duplicate, offset,
                      "second graphic control extension for the same image; the one at "
                      "offset %lld is overridden",
                      static_cast<long long>(overridden));
}

finding gce_unused_finding(std::int64_t offset) {
  return make_finding(finding_id::gce_unused, offset,
                      "graphic control extension that no image follows");
}

// Told at the start of the extension, not at the length byte that is wrong.
finding app_size_finding(std::int64_t offset, std::uint8_t first_length) {
  return make_finding(finding_id::app_size, offset,
                      "application extension's first sub-block holds %d %s, not 11", first_length,
                      plural(first_length, "byte", "bytes"));
}

finding loop_sub_block_finding(std::int64_t offset) {
  return make_finding(finding_id::loop_extension, offset,
                      "loop extension's sub-block is not 3 bytes starting with 1");
}

// Shares its id with loop_sub_block_finding, so a rule that ignores or raises one does the same to
// the other.
finding second_loop_extension_finding(std::int64_t offset) {
  return make_finding(finding_id::loop_extension, offset,
                      "a second loop extension; viewers take the first");
}

finding plain_text_size_finding(std::int64_t offset, std::uint8_t first_length) {
  return make_finding(finding_id::plain_text_size, offset,
                      "plain text extension's first sub-block holds %d %s, not 12", first_length,
                      plural(first_length, "byte", "bytes"));
}

// ---- images ----

finding no_color_table_finding(const image_facts& image, const viewer_stop& stop) {
  char what[stop_words_size];
  // Viewers that stopped earlier do not draw this image, so the remark about browsers would be
  // untrue. The findings below that take a stop choose their ending the same way.
  if (stopped(stop))
    stop_words(stop, what, sizeof what);
  else
    std::snprintf(what, sizeof what, "browsers draw it black");
  return make_finding(finding_id::no_color_table, image.offset,
                      "image %s has no local colour table and the file has no global one: %s",
                      grouped(image.number).text, what);
}

finding empty_frame_finding(const image_facts& image) {
  return make_finding(finding_id::empty_frame, image.offset, "image %s is %s×%s: it shows nothing",
                      grouped(image.number).text, grouped(image.width).text,
                      grouped(image.height).text);
}

finding frame_outside_screen_finding(const image_facts& image, const screen_facts& screen,
                                     bool past_right, bool past_bottom) {
  // The sums are made in int, as 65535 + 65535 would not fit the 16 bits of the fields. They are
  // the edges just past the image: left 90 and width 20 reach x 110 on a screen 100 wide.
  const int right = image.left + image.width;
  const int bottom = image.top + image.height;
  char reach[80];
  // At least one of the flags must be set. With neither, the second form would still name y and
  // the bottom edge.
  if (past_right && past_bottom)
    std::snprintf(reach, sizeof reach, "x %s and y %s", grouped(right).text, grouped(bottom).text);
  else
    std::snprintf(reach, sizeof reach, "%s %s", past_right ? "x" : "y",
                  grouped(past_right ? right : bottom).text);
  return make_finding(finding_id::frame_outside_screen, image.offset,
                      "image %s reaches %s on a %s×%s screen", grouped(image.number).text, reach,
                      grouped(screen.width).text, grouped(screen.height).text);
}

// As for the graphic control flags, `reserved` must have a bit set for the choice between "bit"
// and "bits" to hold.
finding image_reserved_bits_finding(const image_facts& image, int reserved) {
  // The flags byte is the descriptor's last: 9 bytes after the separator.
  const bool one = (reserved & (reserved - 1)) == 0;
  return make_finding(finding_id::reserved_bits, image.offset + 9,
                      "reserved %s 0x%02X of image %s's flags %s set", one ? "bit" : "bits",
                      reserved, grouped(image.number).text, one ? "is" : "are");
}

// Points at the graphic control extension, where the index was read, and not at the image whose
// table lacks it. image.control must therefore be one that is present.
finding transparent_index_finding(const image_facts& image, std::int16_t entries, bool local) {
  return make_finding(finding_id::transparent_index, image.control.offset,
                      "transparent index %d is not in image %s's %d-colour %s table",
                      image.control.transparent_index, grouped(image.number).text, entries,
                      local ? "local" : "global");
}

finding code_size_finding(std::int64_t offset, const image_facts& image, std::int16_t size,
                          const viewer_stop& stop) {
  char what[stop_words_size];
  // This test comes before the one for a stop: a size that can still be decoded gets these words
  // even if viewers had stopped earlier. Beyond max_lzw_code_size the image cannot be shown, and
  // the ending depends on the stop.
  if (size <= max_lzw_code_size)
    std::snprintf(what, sizeof what,
                  "browsers show the pixels counted here, other decoders other pixels");
  else if (stopped(stop))
    stop_words(stop, what, sizeof what);
  else
    std::snprintf(what, sizeof what, "browsers show none of it and stop there");
  return make_finding(finding_id::code_size, offset,
                      "image %s's LZW minimum code size is %d, outside 2 to 8: %s",
                      grouped(image.number).text, size, what);
}

finding lzw_bad_code_finding(const image_facts& image, std::uint64_t pixels,
                             std::int64_t bad_code_offset, const viewer_stop& stop) {
  // Larger than stop_words_size because shown_or_stopped adds pixel counts to the stop words, and
  // the wording for an interlaced image can be longer still.
  char shown[200];
  shown_or_stopped(image, pixels, stop, shown, sizeof shown);
  return make_finding(finding_id::lzw_bad_code, bad_code_offset,
                      "image %s is cut short by a bad code: %s", grouped(image.number).text, shown);
}

// Running out has no offending byte to point at, so unlike a bad code it is told at the image's
// own offset.
finding lzw_short_finding(const image_facts& image, std::uint64_t pixels, const viewer_stop& stop) {
  char shown[200];
  shown_or_stopped(image, pixels, stop, shown, sizeof shown);
  return make_finding(finding_id::lzw_short, image.offset, "image %s's data run out: %s",
                      grouped(image.number).text, shown);
}

finding lzw_no_end_finding(const image_facts& image) {
  return make_finding(finding_id::lzw_no_end, image.offset,
                      "image %s's data end without an end-of-information code",
                      grouped(image.number).text);
}

finding lzw_extra_pixels_finding(const image_facts& image, std::uint64_t pixels,
                                 const viewer_stop& stop) {
  // `pixels` must be more than this, or the unsigned difference below wraps. A 3×2 image whose
  // data decode to 8 pixels is told as 2 more than its 3×2.
  const std::uint64_t expected = std::uint64_t{image.width} * image.height;
  char what[stop_words_size];
  if (stopped(stop))
    stop_words(stop, what, sizeof what);
  else
    std::snprintf(what, sizeof what, "viewers drop the rest");
  return make_finding(finding_id::lzw_extra, image.offset,
                      "image %s's data decode to %s %s, %s more than its %s×%s; %s",
                      grouped(image.number).text, grouped(pixels).text,
                      plural(pixels, "pixel", "pixels"), grouped(pixels - expected).text,
                      grouped(image.width).text, grouped(image.height).text, what);
}

// The image is complete by then, so this has the id for extra data and not the one for a bad code,
// and stands at the image, with the code's own offset in the words.
finding lzw_bad_code_after_last_pixel_finding(const image_facts& image,
                                              std::int64_t bad_code_offset,
                                              const viewer_stop& stop) {
  char what[stop_words_size];
  if (stopped(stop))
    stop_words(stop, what, sizeof what);
  else
    std::snprintf(what, sizeof what, "viewers show it whole");
  return make_finding(finding_id::lzw_extra, image.offset,
                      "image %s's data hold a bad code at offset %lld, after its last pixel; %s",
                      grouped(image.number).text, static_cast<long long>(bad_code_offset), what);
}

finding lzw_bytes_after_end_finding(const image_facts& image, std::uint64_t bytes,
                                    const viewer_stop& stop) {
  char what[stop_words_size];
  if (stopped(stop))
    stop_words(stop, what, sizeof what);
  else
    std::snprintf(what, sizeof what, "viewers ignore %s", plural(bytes, "it", "them"));
  // The pronoun follows the count: one byte gives "viewers ignore it", three give "viewers ignore
  // them".
  return make_finding(finding_id::lzw_extra, image.offset,
                      "image %s's data go on for %s %s after the end-of-information code; %s",
                      grouped(image.number).text, grouped(bytes).text,
                      plural(bytes, "byte", "bytes"), what);
}

// `entries` is the size of the table the image uses; an index equal to it is already outside.
finding lzw_index_finding(const image_facts& image, std::int16_t index, std::int16_t entries,
                          const viewer_stop& stop) {
  char what[stop_words_size];
  if (stopped(stop))
    stop_words(stop, what, sizeof what);
  else
    std::snprintf(what, sizeof what, "browsers draw those pixels black");
  return make_finding(finding_id::lzw_index, image.offset,
                      "image %s: pixel index %d is not in its %d-colour table; %s",
                      grouped(image.number).text, index, entries, what);
}

}  // namespace pixlore
