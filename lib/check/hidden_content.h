// Another kind of file inside a GIF: bytes after the trailer, or inside
// comment, application, plain text or unknown extension data, that begin a
// ZIP archive, a PDF, an HTML page or a script, PHP, a shell script, an
// executable or a compressed archive (a polyglot: an upload that a server
// or a browser may also take as that other file).
#ifndef PIXLORE_HIDDEN_CONTENT_H
#define PIXLORE_HIDDEN_CONTENT_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "lib/check/findings.h"

namespace pixlore {

// The bytes of one place (the data after the trailer, one extension's
// data), scanned as they come in spans, each at its own file offset, with
// what is known of the first file kind found in them.
struct hidden_scan {
  static constexpr std::size_t kept = 15;  // the longest signature, less one
  std::int64_t seen = 0;                   // bytes of the place scanned
  std::int64_t last_offset = -1;           // of the last byte scanned
  // The last bytes scanned, and their offsets: a signature may straddle
  // two spans (sub-blocks, reads).
  std::array<std::uint8_t, kept> tail{};
  std::array<std::int64_t, kept> tail_offsets{};
  std::size_t tail_size = 0;
  const char* kind = nullptr;  // of the first signature found, or null
  std::int64_t found_at = -1;
};

void start_hidden_scan(hidden_scan& scan);

// `size` bytes of the place, the first at file offset `offset`, the rest
// after it.
void scan_hidden(hidden_scan& scan, const std::uint8_t* bytes, std::size_t size,
                 std::int64_t offset);

// Whether a kind was found, and then its finding: the kind and the bytes
// from its first to the place's last, in `place` ("after the trailer").
bool hidden_found(const hidden_scan& scan);
finding hidden_content_finding(const hidden_scan& scan, const char* place);

}  // namespace pixlore

#endif  // PIXLORE_HIDDEN_CONTENT_H
