// Fuzz target: the LZW walk alone, and the decoder beside it. The first
// byte gives the minimum code size (0 to 8), the rest is the image data. The
// walk must find the same counts however the data comes: whole, a byte at a
// time, or in pieces whose sizes are taken from the data itself, each piece
// after a length byte as sub-blocks are laid out. The decoder must write as
// many pixels as the walk counts, their largest as its largest index, and
// stop where it stops.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "frames/lzw_decode.h"
#include "lib/walk/lzw_walk.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_lzw: %s\n", what);
  std::abort();
}

enum class split { whole, bytes, pieces };

// Feeds the data; `offsets` gets the file offset of every data byte: the
// first is at 1, and each piece comes one byte after the last.
void feed(pixlore::lzw_walk& walk, const std::uint8_t* data, std::size_t size, split how,
          std::int64_t* offsets) {
  std::int64_t offset = 1;
  std::size_t at = 0;
  do {
    std::size_t piece = size - at;
    if (how == split::bytes) piece = std::min<std::size_t>(piece, 1);
    if (how == split::pieces && at < size) {
      // Now and then a piece of nothing, as a view with no new data may feed.
      if (data[at] % 17 == 0) lzw_feed(walk, data + at, 0, offset);
      piece = std::min<std::size_t>(piece, 1 + data[at] % 17);
    }
    lzw_feed(walk, data + at, piece, offset);
    for (std::size_t k = 0; k < piece; ++k) offsets[at + k] = offset + static_cast<std::int64_t>(k);
    offset += static_cast<std::int64_t>(piece) + 1;
    at += piece;
  } while (at < size);
}

struct decoded {
  std::uint64_t pixels = 0;
  int max_index = -1;
};

// Decodes the data in pieces of at most `piece` bytes into room of `room`
// pixels, counting what comes out.
decoded decode(pixlore::lzw_decoder& decoder, std::uint8_t min_code_size, const std::uint8_t* data,
               std::size_t size, std::size_t piece, std::size_t room) {
  static std::uint8_t out[1 << 16];
  pixlore::lzw_decode_start(decoder, min_code_size);
  decoded result;
  for (std::size_t at = 0; at < size; at += piece) {
    const std::uint8_t* p = data + at;
    const std::uint8_t* const end = data + std::min(size, at + piece);
    for (;;) {
      const std::size_t got = pixlore::lzw_decode(decoder, p, end, out, room);
      result.pixels += got;
      for (std::size_t i = 0; i < got; ++i)
        result.max_index = std::max<int>(result.max_index, out[i]);
      if (got < room) break;
    }
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto min_code_size = static_cast<std::uint8_t>(data[0] % 9);
  ++data;
  --size;
  static const auto walk = std::make_unique<pixlore::lzw_walk>();
  static const auto offsets = std::make_unique<std::int64_t[]>(1 << 20);
  if (size > (1 << 20)) return 0;

  lzw_start(*walk, min_code_size);
  feed(*walk, data, size, split::whole, offsets.get());
  const pixlore::lzw_counts whole = lzw_result(*walk);
  if (whole.max_index >= (1 << min_code_size)) fail("a pixel index beyond the literals");
  if ((whole.pixels == 0) != (whole.max_index < 0)) fail("a largest index without pixels");
  if (whole.end_code_seen && whole.bad_code_offset >= 0) fail("both an end code and a bad code");
  if (!whole.end_code_seen && whole.bytes_after_end != 0) fail("bytes after an end never seen");
  if (whole.bytes_after_end > size) fail("more bytes after the end than data");
  if (whole.bad_code_offset >= 1 + static_cast<std::int64_t>(size))
    fail("a bad code past the data");
  // Whole, data byte i is at offset 1 + i.
  const std::int64_t bad_index = whole.bad_code_offset - 1;

  for (const split how : {split::bytes, split::pieces}) {
    lzw_start(*walk, min_code_size);
    feed(*walk, data, size, how, offsets.get());
    const pixlore::lzw_counts& split_counts = lzw_result(*walk);
    if (split_counts.pixels != whole.pixels) fail("splitting changed the pixel count");
    if (split_counts.max_index != whole.max_index) fail("splitting changed the largest index");
    if (split_counts.end_code_seen != whole.end_code_seen) fail("splitting changed the end code");
    if (split_counts.bytes_after_end != whole.bytes_after_end)
      fail("splitting changed the bytes after the end");
    const std::int64_t expected_bad =
        bad_index < 0 ? -1 : offsets[static_cast<std::size_t>(bad_index)];
    if (split_counts.bad_code_offset != expected_bad) fail("splitting moved the bad code");
  }

  static const auto decoder = std::make_unique<pixlore::lzw_decoder>();
  for (const auto& [piece, room] :
       {std::pair<std::size_t, std::size_t>{size + 1, 1 << 16}, {1, 4096}, {1 + size / 3, 1}}) {
    const decoded got = decode(*decoder, min_code_size, data, size, piece, room);
    if (got.pixels != whole.pixels) fail("the decoder wrote another number of pixels");
    if (got.max_index != whole.max_index) fail("the decoder's largest index differs");
    if (decoder->end_code_seen != whole.end_code_seen)
      fail("the decoder and the walk differ on the end");
    if (decoder->bad_code != (whole.bad_code_offset >= 0))
      fail("the decoder and the walk differ on a bad code");
  }
  return 0;
}
