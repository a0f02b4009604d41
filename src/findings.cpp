/*
 * Maps a finding id to its printed name and usual severity, and builds finding records with a
 * formatted message.
 */
#include "findings.h"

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
    {"unknown-version", severity::warning},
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
};

static_assert(sizeof finding_kinds / sizeof finding_kinds[0] ==
              static_cast<std::size_t>(finding_id_count));

}  // namespace

const char* finding_name(finding_id id) { return finding_kinds[static_cast<int>(id)].name; }

severity default_severity(finding_id id) { return finding_kinds[static_cast<int>(id)].level; }

// The level starts as the id's usual severity; a caller that judges its case differently changes
// it on the returned copy, as the checker does for an LZW code size of 1.
finding make_finding(finding_id id, std::int64_t offset, const char* format, ...) {
  // The empty braces zero the whole message, so it is a valid string before any formatting.
  finding f{id, default_severity(id), offset, {}};
  std::va_list args;
  va_start(args, format);
  // The size given bounds the write: a longer message is cut to 191 characters and its terminator.
  // The arguments must match the format, which the attribute on the declaration lets the compiler
  // check.
  std::vsnprintf(f.message, sizeof f.message, format, args);
  va_end(args);
  return f;
}

}  // namespace pixlore
