// Fuzz target: what the LZW walk finds must not depend on how reads split
// the data, the largest index among the image's own pixels included (that
// one names the lzw-index finding). Byte 0 gives the minimum code size (0 to
// 8), bytes 1 and 2 the image's own pixel count (low byte first), byte 3
// seeds the sizes of the random pieces; the rest is the image data. The walk
// is fed whole, a byte at a time and in random pieces of 0 to 40 bytes; its
// largest own index must also be the decoder's among the first pixels.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "frames/lzw_decode.h"
#include "lib/walk/lzw_walk.h"

namespace {

[[noreturn]] void fail(const char* what, int got, int want) {
  std::fprintf(stderr, "fuzz_lzw_own: %s (%d, not %d)\n", what, got, want);
  std::abort();
}

enum class split { whole, bytes, random_pieces };

std::uint32_t next_random(std::uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

pixlore::lzw_counts walk_split(pixlore::lzw_walk& walk, std::uint8_t min_code_size,
                               std::uint64_t own, const std::uint8_t* data, std::size_t size,
                               split how, std::uint8_t seed) {
  std::uint32_t random_state = 0x9E3779B9U ^ seed;
  lzw_start(walk, min_code_size, own);
  std::int64_t offset = 1;
  std::size_t at = 0;
  do {
    std::size_t piece = size - at;
    if (how == split::bytes) piece = std::min<std::size_t>(piece, 1);
    if (how == split::random_pieces)
      piece = std::min<std::size_t>(piece, next_random(random_state) % 41);
    lzw_feed(walk, data + at, piece, offset);
    offset += static_cast<std::int64_t>(piece) + 1;
    at += piece;
  } while (at < size);
  return lzw_result(walk);
}

// The largest index among the first `own` pixels the decoder writes.
int decoded_own_max(std::uint8_t min_code_size, std::uint64_t own, const std::uint8_t* data,
                    std::size_t size) {
  static const auto decoder = std::make_unique<pixlore::lzw_decoder>();
  static std::uint8_t out[4096];
  pixlore::lzw_decode_start(*decoder, min_code_size);
  const std::uint8_t* p = data;
  int largest = -1;
  for (std::uint64_t left = own; left > 0;) {
    const std::size_t got = pixlore::lzw_decode(*decoder, p, data + size, out,
                                                std::min<std::uint64_t>(left, sizeof out));
    if (got == 0) break;
    largest = std::max<int>(largest, *std::max_element(out, out + got));
    left -= got;
  }
  return largest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4 || size > (1 << 16)) return 0;
  const auto min_code_size = static_cast<std::uint8_t>(data[0] % 9);
  const std::uint64_t own = data[1] | std::uint64_t{data[2]} << 8;
  const std::uint8_t seed = data[3];
  data += 4;
  size -= 4;
  static const auto walk = std::make_unique<pixlore::lzw_walk>();
  const pixlore::lzw_counts whole =
      walk_split(*walk, min_code_size, own, data, size, split::whole, seed);
  const int decoded = decoded_own_max(min_code_size, own, data, size);
  if (whole.own_max_index != decoded)
    fail("whole, the largest own index is not the decoder's", whole.own_max_index, decoded);
  for (const split how : {split::bytes, split::random_pieces}) {
    const pixlore::lzw_counts& got = walk_split(*walk, min_code_size, own, data, size, how, seed);
    if (got.own_max_index != whole.own_max_index)
      fail("splitting changed the largest own index", got.own_max_index, whole.own_max_index);
    if (got.max_index != whole.max_index)
      fail("splitting changed the largest index", got.max_index, whole.max_index);
    if (got.pixels != whole.pixels)
      fail("splitting changed the pixel count", static_cast<int>(got.pixels),
           static_cast<int>(whole.pixels));
  }
  return 0;
}
