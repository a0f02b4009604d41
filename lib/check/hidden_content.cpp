#include "lib/check/hidden_content.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace pixlore {

namespace {

struct signature {
  std::string_view bytes;
  const char* kind;
  // Only as the place's first bytes: short or common signatures that text
  // or pixels hold by chance anywhere else.
  bool at_start;
  bool any_case;
};

using namespace std::string_view_literals;

constexpr signature signatures[] = {
    {"PK\x03\x04"sv, "a ZIP or JAR archive", false, false},
    {"PK\x05\x06"sv, "a ZIP or JAR archive", false, false},
    {"%PDF-"sv, "a PDF document", false, false},
    {"<?php"sv, "PHP code", false, true},
    {"<script"sv, "an HTML script", false, true},
    {"<html"sv, "an HTML page", false, true},
    {"<!doctype html"sv, "an HTML page", false, true},
    {"\x7f"
     "ELF"sv,
     "an ELF executable", false, false},
    {"Rar!\x1a\x07"sv, "a RAR archive", false, false},
    {"7z\xbc\xaf\x27\x1c"sv, "a 7z archive", false, false},
    {"#!/"sv, "a script (#!)", true, false},
    {"MZ"sv, "a PE executable", true, false},
    {"\x1f\x8b\x08"sv, "a gzip file", true, false},
};

char lower(std::uint8_t c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); }

// Whether `s` starts at `at` in the window, which holds at least its size.
bool matches(const signature& s, const std::uint8_t* at) {
  for (std::size_t i = 0; i < s.bytes.size(); ++i) {
    const char c = s.any_case ? lower(at[i]) : static_cast<char>(at[i]);
    if (c != s.bytes[i]) return false;
  }
  return true;
}

// The pairs of bytes that begin a signature (in any case where it may be):
// one bit each, so that the rest of the scan is skipped for every other
// pair, nearly all of them.
struct pair_set {
  std::array<std::uint64_t, 65536 / 64> bits{};
  constexpr void add(unsigned first, unsigned second) {
    const unsigned pair = first << 8 | second;
    bits[pair / 64] |= std::uint64_t{1} << (pair % 64);
  }
  constexpr bool has(const std::uint8_t* at) const {
    const unsigned pair = static_cast<unsigned>(at[0]) << 8 | at[1];
    return (bits[pair / 64] >> (pair % 64) & 1) != 0;
  }
};

constexpr unsigned upper(unsigned c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

constexpr pair_set first_pairs = [] {
  pair_set pairs;
  for (const signature& s : signatures) {
    const auto first = static_cast<std::uint8_t>(s.bytes[0]);
    const auto second = static_cast<std::uint8_t>(s.bytes[1]);
    pairs.add(first, second);
    if (s.any_case) {
      pairs.add(upper(first), second);
      pairs.add(first, upper(second));
      pairs.add(upper(first), upper(second));
    }
  }
  return pairs;
}();

// The signature at `at`, whose first two bytes are a pair of first_pairs.
const signature* signature_at(const std::uint8_t* at, std::size_t available, bool place_start) {
  for (const signature& s : signatures) {
    if (s.at_start && !place_start) continue;
    if (s.bytes.size() <= available && matches(s, at)) return &s;
  }
  return nullptr;
}

// Looks for a signature at each start in [0, starts) of `window`, which
// holds `size` bytes, the first at place index `first_index`; `offset_of`
// gives a start's file offset. The pair test, inline, is all that nearly
// every start costs.
template <class Offsets>
void search(hidden_scan& scan, const std::uint8_t* window, std::size_t size, std::size_t starts,
            std::int64_t first_index, Offsets offset_of) {
  if (scan.kind != nullptr) return;
  // Every signature is two bytes long at least.
  const std::size_t paired = std::min(starts, size - std::min<std::size_t>(size, 1));
  for (std::size_t i = 0; i < paired; ++i) {
    if (!first_pairs.has(window + i)) continue;
    const bool place_start = first_index + static_cast<std::int64_t>(i) == 0;
    const signature* s = signature_at(window + i, size - i, place_start);
    if (s == nullptr) continue;
    scan.kind = s->kind;
    scan.found_at = offset_of(i);
    return;
  }
}

}  // namespace

void start_hidden_scan(hidden_scan& scan) { scan = hidden_scan{}; }

void scan_hidden(hidden_scan& scan, const std::uint8_t* bytes, std::size_t size,
                 std::int64_t offset) {
  if (size == 0) return;
  if (scan.kind == nullptr) {
    // The starts kept from the last span, judged again with this span's
    // first bytes after them: a signature may straddle the two.
    std::array<std::uint8_t, 2 * hidden_scan::kept> joined{};
    const std::size_t head = std::min(size, hidden_scan::kept);
    std::memcpy(joined.data(), scan.tail.data(), scan.tail_size);
    std::memcpy(joined.data() + scan.tail_size, bytes, head);
    search(scan, joined.data(), scan.tail_size + head, scan.tail_size,
           scan.seen - static_cast<std::int64_t>(scan.tail_size),
           [&scan](std::size_t i) { return scan.tail_offsets[i]; });
    search(scan, bytes, size, size, scan.seen,
           [offset](std::size_t i) { return offset + static_cast<std::int64_t>(i); });
  }
  // Keep the last bytes for the next span.
  std::array<std::uint8_t, hidden_scan::kept> tail{};
  std::array<std::int64_t, hidden_scan::kept> offsets{};
  const std::size_t from_span = std::min(size, hidden_scan::kept);
  const std::size_t from_old = std::min(scan.tail_size, hidden_scan::kept - from_span);
  std::size_t at = 0;
  for (std::size_t i = scan.tail_size - from_old; i < scan.tail_size; ++i, ++at) {
    tail[at] = scan.tail[i];
    offsets[at] = scan.tail_offsets[i];
  }
  for (std::size_t i = size - from_span; i < size; ++i, ++at) {
    tail[at] = bytes[i];
    offsets[at] = offset + static_cast<std::int64_t>(i);
  }
  scan.tail = tail;
  scan.tail_offsets = offsets;
  scan.tail_size = at;
  scan.seen += static_cast<std::int64_t>(size);
  scan.last_offset = offset + static_cast<std::int64_t>(size) - 1;
}

bool hidden_found(const hidden_scan& scan) { return scan.kind != nullptr; }

finding hidden_content_finding(const hidden_scan& scan, const char* place) {
  return make_finding(finding_id::hidden_content, scan.found_at,
                      "%s %s, bytes %s to %s: the file is also another file", scan.kind, place,
                      grouped(scan.found_at).text, grouped(scan.last_offset).text);
}

}  // namespace pixlore
