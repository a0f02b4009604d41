// The words of a file's JSON line: its keys and the strings its values
// take from a fixed set. The JSON text writes them; the C API's record
// names them by number (pixlore_word), so that a reader makes each once.
#ifndef PIXLORE_LINE_WORDS_H
#define PIXLORE_LINE_WORDS_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lib/check/exit_status.h"

namespace pixlore {

// One list, so that the numbers and the texts cannot drift apart: each
// word is its own name; the library's version comes last.
// clang-format off
#define PIXLORE_LINE_WORDS(X) \
  X(file) \
  X(version) \
  X(screen) \
  X(blocks) \
  X(width) \
  X(height) \
  X(color_resolution) \
  X(background_index) \
  X(aspect_ratio) \
  X(color_table) \
  X(offset) \
  X(entries) \
  X(sorted) \
  X(colors) \
  X(type) \
  X(number) \
  X(left) \
  X(top) \
  X(interlaced) \
  X(lzw_min_code_size) \
  X(data_bytes) \
  X(sub_blocks) \
  X(pixels) \
  X(pixels_decoded) \
  X(max_index) \
  X(delay_cs) \
  X(disposal) \
  X(user_input) \
  X(transparent_index) \
  X(label) \
  X(name) \
  X(identifier) \
  X(auth_code) \
  X(loop_count) \
  X(text) \
  X(text_truncated) \
  X(bytes) \
  X(summary) \
  X(images) \
  X(duration_cs) \
  X(played_ms) \
  X(comments) \
  X(errors) \
  X(warnings) \
  X(findings) \
  X(id) \
  X(severity) \
  X(message) \
  X(findings_omitted) \
  X(status) \
  X(verdict) \
  X(pixlor) \
  X(image) \
  X(extension) \
  X(stray) \
  X(trailing_data) \
  X(trailer) \
  X(graphic_control) \
  X(comment) \
  X(application) \
  X(plain_text) \
  X(unknown) \
  X(error) \
  X(warning) \
  X(ok) \
  X(flagged) \
  X(truncated) \
  X(rejected) \
  X(unreadable)
// clang-format on

#define PIXLORE_WORD_ENUM(identifier) identifier,
enum class word : std::uint8_t { PIXLORE_LINE_WORDS(PIXLORE_WORD_ENUM) library_version };
#undef PIXLORE_WORD_ENUM

#define PIXLORE_WORD_TEXT(identifier) std::string_view(#identifier),
inline constexpr std::string_view word_texts[] = {PIXLORE_LINE_WORDS(PIXLORE_WORD_TEXT)
                                                      std::string_view(PIXLORE_VERSION)};
#undef PIXLORE_WORD_TEXT

inline constexpr std::size_t word_count = std::size(word_texts);
// The record gives a word's number in one byte.
static_assert(word_count <= 256);

constexpr std::string_view word_text(word w) { return word_texts[static_cast<std::size_t>(w)]; }

// The verdict of a status as the JSON line gives it, verdict()'s words.
constexpr word verdict_word(exit_status status) {
  switch (status) {
    case exit_status::ok: return word::ok;
    case exit_status::flagged: return word::flagged;
    case exit_status::end_inside_data:
    case exit_status::end_before_terminator: return word::truncated;
    case exit_status::rejected: return word::rejected;
    case exit_status::io_error: return word::unreadable;
  }
  return word::unreadable;
}

}  // namespace pixlore

#endif  // PIXLORE_LINE_WORDS_H
