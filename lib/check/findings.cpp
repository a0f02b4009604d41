/*
 * Keeps one table that pairs the text of each finding id with its usual severity, and builds
 * findings from it. The numeric value of an id is its index in the table, so lookups by id are
 * direct, while a name is searched for from the start. Parsing an ignore list turns names into ids
 * and ids into bits of a mask. Message text is formatted into the finding's own fixed buffer, so a
 * finding owns no heap memory.
 */
#include "lib/check/findings.h"

#include <cstdarg>
#include <cstdio>

namespace pixlore {

namespace {

struct finding_kind {
  const char* name;
  severity level;
};

// In the order of finding_id.
constexpr finding_kind finding_kinds[] = {
    {"cannot-open", severity::error},
    {"read-error", severity::error},
    {"not-gif", severity::error},
    {"unknown-version", severity::error},
    {"truncated", severity::error},
    {"no-trailer", severity::warning},
    {"trailing-data", severity::warning},
    {"stray-data", severity::warning},
    {"reserved-bits", severity::warning},
    {"code-size", severity::error},
    {"no-color-table", severity::error},
    {"background-index", severity::warning},
    {"empty-frame", severity::warning},
    {"frame-outside-screen", severity::warning},
    {"unknown-extension", severity::warning},
    {"extension-in-87a", severity::warning},
    {"gce-size", severity::error},
    {"gce-duplicate", severity::warning},
    {"gce-unused", severity::warning},
    {"disposal-reserved", severity::warning},
    {"transparent-index", severity::warning},
    {"app-size", severity::warning},
    {"loop-extension", severity::warning},
    {"plain-text-size", severity::warning},
    {"lzw-short", severity::error},
    {"lzw-bad-code", severity::error},
    {"lzw-no-end", severity::warning},
    {"lzw-extra", severity::warning},
    {"lzw-index", severity::warning},
    {"empty-screen", severity::error},
    {"screen-too-large", severity::error},
    {"no-image", severity::error},
    {"over-limit", severity::error},
    {"hidden-content", severity::warning},
};

// Catches a missing or surplus row, but not two rows swapped: a new id needs its row at the same
// position as in the enum.
static_assert(sizeof finding_kinds / sizeof finding_kinds[0] == finding_id_count);

}  // namespace

const char* finding_name(finding_id id) { return finding_kinds[static_cast<int>(id)].name; }

severity default_severity(finding_id id) { return finding_kinds[static_cast<int>(id)].level; }

bool finding_id_named(std::string_view name, finding_id& id) {
  for (std::size_t i = 0; i < finding_id_count; ++i) {
    if (name == finding_kinds[i].name) {
      id = static_cast<finding_id>(i);
      return true;
    }
  }
  return false;
}

// Names match exactly, so a space or an empty name, as after a final comma, fails. Bits set before
// the failure stay in `ids`.
bool add_ignored_ids(std::string_view list, std::uint64_t& ids, std::string_view& unknown) {
  for (;;) {
    const std::size_t comma = list.find(',');
    const std::string_view name = list.substr(0, comma);
    finding_id id{};
    if (!finding_id_named(name, id)) {
      unknown = name;
      return false;
    }
    // The one must be 64 bits wide: hidden_content is bit 33.
    ids |= std::uint64_t{1} << static_cast<int>(id);
    if (comma == std::string_view::npos) return true;
    list.remove_prefix(comma + 1);
  }
}

void grouped::write(std::uint64_t value) {
  // The largest 64-bit value has 20 digits; with 6 commas and the terminator it takes 27 of the 32
  // bytes of `text`.
  char digits[20];
  int length = 0;
  // Digits come out last first; testing after the division lets zero still give "0".
  do {
    digits[length++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  char* to = text;
  for (int i = length - 1; i >= 0; --i) {
    *to++ = digits[i];
    // `i` digits are still to come: 8560 gets its comma after the 8, at i = 3.
    if (i != 0 && i % 3 == 0) *to++ = ',';
  }
  *to = '\0';
}

const char* plural(std::uint64_t count, const char* one, const char* many) {
  return count == 1 ? one : many;
}

finding make_finding(finding_id id, std::int64_t offset, const char* format, ...) {
  finding f{id, default_severity(id), offset, {}};
  std::va_list args;
  va_start(args, format);
  // A longer message is cut to 191 characters and still terminated.
  std::vsnprintf(f.message, sizeof f.message, format, args);
  va_end(args);
  return f;
}

}  // namespace pixlore
