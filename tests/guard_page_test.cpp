// Loads that stay inside their span: the LZW walk's and the reader's, with
// every span placed against an inaccessible page, so that a load of even
// one byte past it (or before it) kills the test with SIGSEGV. The sanitizer
// does not see a wide load that only partly overlaps a red zone; a guard
// page does.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cli/check_report.h"
#include "cli/classic_report.h"
#include "gif_bytes.h"
#include "lib/json_report.h"
#include "lib/walk/lzw_walk.h"
#include "lzw_data.h"

namespace {

// Writable pages with an inaccessible page on each side.
class guarded_pages {
 public:
  explicit guarded_pages(std::size_t capacity)
      : page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))),
        inner_((capacity + page_ - 1) / page_ * page_) {
    void* mapped = mmap(nullptr, inner_ + 2 * page_, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::runtime_error("mmap failed");
    base_ = static_cast<std::uint8_t*>(mapped);
    if (mprotect(base_, page_, PROT_NONE) != 0 ||
        mprotect(base_ + page_ + inner_, page_, PROT_NONE) != 0) {
      throw std::runtime_error("mprotect failed");
    }
  }
  ~guarded_pages() { munmap(base_, inner_ + 2 * page_); }
  guarded_pages(const guarded_pages&) = delete;
  guarded_pages& operator=(const guarded_pages&) = delete;

  // `bytes` copied to end where the upper guard page begins, or to begin
  // where the lower one ends.
  std::span<const std::uint8_t> place(const std::uint8_t* bytes, std::size_t size, bool at_end) {
    std::uint8_t* to = at_end ? base_ + page_ + inner_ - size : base_ + page_;
    std::memcpy(to, bytes, size);
    return {to, size};
  }
  std::span<const std::uint8_t> place(const std::string& bytes, bool at_end) {
    return place(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), at_end);
  }
  // A buffer of `size` bytes that ends at the upper guard page.
  std::span<std::uint8_t> buffer_at_end(std::size_t size) {
    return {base_ + page_ + inner_ - size, size};
  }

 private:
  std::size_t page_;
  std::size_t inner_;
  std::uint8_t* base_ = nullptr;
};

constexpr std::size_t longest_span = 48;  // a few groups of four 12-bit codes

// ---- the LZW walk ----

// Streams with codes of every width from 3 to 12 bits, a table that fills
// and stays full, data after the end code and bad codes. Pixels of fewer
// bits than the code size show a wrong entry as an index never sent.
std::vector<std::pair<int, std::string>> lzw_streams() {
  std::vector<std::pair<int, std::string>> streams;
  for (const auto& [code_size, colour_bits] : {std::pair{2, 2}, {3, 3}, {5, 5}, {8, 8}, {2, 1}}) {
    const std::vector<std::uint8_t> pixels = bench::random_pixels(11, 6000, colour_bits);
    streams.emplace_back(code_size, bench::lzw_encode(pixels, code_size) + "after");
    std::string damaged = bench::lzw_encode(pixels, code_size);
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x5A);
    streams.emplace_back(code_size, damaged);
    // No clears: 12-bit codes after the table fills.
    const std::vector<std::uint8_t> more = bench::random_pixels(12, 50000, colour_bits);
    streams.emplace_back(code_size, bench::lzw_encode(more, code_size, {.clear_at = 0}));
  }
  return streams;
}

pixlore::lzw_counts walk_from_memory(int min_code_size, const std::string& data) {
  auto walk = std::make_unique<pixlore::lzw_walk>();
  lzw_start(*walk, static_cast<std::uint8_t>(min_code_size));
  lzw_feed(*walk, reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), 0);
  return lzw_result(*walk);
}

void expect_same(const pixlore::lzw_counts& got, const pixlore::lzw_counts& want) {
  EXPECT_EQ(got.pixels, want.pixels);
  EXPECT_EQ(got.max_index, want.max_index);
  EXPECT_EQ(got.end_code_seen, want.end_code_seen);
  EXPECT_EQ(got.bad_code_offset, want.bad_code_offset);
  EXPECT_EQ(got.bytes_after_end, want.bytes_after_end);
}

// Every stream's first bytes, up to a few dozen, fed whole as one span.
TEST(GuardPageLzw, EveryShortSpanFedWhole) {
  guarded_pages pages(longest_span);
  for (const auto& [min_code_size, data] : lzw_streams()) {
    for (std::size_t size = 1; size <= longest_span; ++size) {
      const std::string span = data.substr(0, size);
      const pixlore::lzw_counts want = walk_from_memory(min_code_size, span);
      for (const bool at_end : {true, false}) {
        SCOPED_TRACE(testing::Message()
                     << "code size " << min_code_size << ", " << size << " bytes, "
                     << (at_end ? "ending at" : "after") << " a guard page");
        const std::span<const std::uint8_t> placed = pages.place(span, at_end);
        auto walk = std::make_unique<pixlore::lzw_walk>();
        lzw_start(*walk, static_cast<std::uint8_t>(min_code_size));
        lzw_feed(*walk, placed.data(), placed.size(), 0);
        expect_same(lzw_result(*walk), want);
      }
    }
  }
}

// Whole streams split into spans of every length up to a few dozen bytes,
// after a first span of 0 to 7 bytes so that the codes fall at every bit
// of every span; each span is placed against a guard page in turn.
TEST(GuardPageLzw, EveryStreamSplitIntoShortSpans) {
  guarded_pages pages(longest_span);
  for (const auto& [min_code_size, data] : lzw_streams()) {
    const pixlore::lzw_counts want = walk_from_memory(min_code_size, data);
    auto walk = std::make_unique<pixlore::lzw_walk>();
    for (std::size_t size = 1; size <= longest_span; ++size) {
      for (std::size_t first = 0; first < 8; ++first) {
        for (const bool at_end : {true, false}) {
          lzw_start(*walk, static_cast<std::uint8_t>(min_code_size));
          for (std::size_t at = 0; at < data.size();) {
            const std::size_t piece =
                std::min(at == 0 && first != 0 ? first : size, data.size() - at);
            const std::span<const std::uint8_t> placed =
                pages.place(reinterpret_cast<const std::uint8_t*>(data.data()) + at, piece, at_end);
            lzw_feed(*walk, placed.data(), piece, static_cast<std::int64_t>(at));
            at += piece;
          }
          const pixlore::lzw_counts& got = lzw_result(*walk);
          SCOPED_TRACE(testing::Message() << "code size " << min_code_size << ", spans of " << size
                                          << " after " << first);
          expect_same(got, want);
          if (testing::Test::HasFailure()) return;
        }
      }
    }
  }
}

// The image's last own pixel at every few pixels of clean streams split
// into spans that end at a guard page: where it falls, the walk reads its
// span's codes again.
TEST(GuardPageLzw, LastOwnPixelInEverySpanPlace) {
  guarded_pages pages(longest_span);
  for (const auto& [code_size, colour_bits] : {std::pair{2, 2}, {8, 8}, {2, 1}}) {
    const std::vector<std::uint8_t> pixels = bench::random_pixels(13, 3000, colour_bits);
    const std::string data = bench::lzw_encode(pixels, code_size, {.clear_at = 512});
    for (const std::size_t size : {std::size_t{7}, std::size_t{23}, longest_span}) {
      for (std::size_t own = 1; own <= pixels.size(); own += 37) {
        auto walk = std::make_unique<pixlore::lzw_walk>();
        lzw_start(*walk, static_cast<std::uint8_t>(code_size), own);
        for (std::size_t at = 0; at < data.size(); at += size) {
          const std::size_t piece = std::min(size, data.size() - at);
          const std::span<const std::uint8_t> placed =
              pages.place(reinterpret_cast<const std::uint8_t*>(data.data()) + at, piece, true);
          lzw_feed(*walk, placed.data(), piece, static_cast<std::int64_t>(at));
        }
        const auto own_pixels = pixels.begin() + static_cast<std::ptrdiff_t>(own);
        ASSERT_EQ(lzw_result(*walk).own_max_index, *std::max_element(pixels.begin(), own_pixels))
            << "code size " << code_size << ", spans of " << size << ", " << own << " own pixels";
      }
    }
  }
}

// ---- the reader ----

// Files whose descriptors, sub-blocks, extensions and colour tables the
// reader takes from its buffer.
std::vector<std::string> reader_files() {
  std::string long_data = gif::screen(64, 64, 0x87) + gif::color_table(256) + "," + gif::word(0) +
                          gif::word(0) + gif::word(64) + gif::word(64) + '\0' + '\x08';
  const std::string data = bench::lzw_encode(bench::random_pixels(5, 64 * 64, 8), 8);
  for (std::size_t at = 0; at < data.size(); at += 37) {
    const std::string piece = data.substr(at, 37);
    long_data += static_cast<char>(piece.size()) + piece;
  }
  long_data += std::string(1, '\0') + ";";
  return {gif::small_example(), gif::joined(gif::animation_blocks()),
          gif::joined(gif::stray_bytes_blocks()), long_data};
}

// The outputs of the three modes on `in_of()`'s input.
struct mode_outputs {
  std::string classic;
  std::string check;
  std::string json;
  bool operator==(const mode_outputs&) const = default;
};

template <typename MakeInput>
mode_outputs run_modes(MakeInput make_input) {
  mode_outputs outputs;
  {
    const auto out = report_into(outputs.classic);
    pixlore::input_stream in = make_input();
    pixlore::classic_report(in, *out, {pixlore::COLOR_HEX, false});
    pixlore::flush_report(*out);
  }
  {
    const auto out = report_into(outputs.check);
    pixlore::input_stream in = make_input();
    pixlore::check_gif(in, *pixlore::make_check_lines("f", *out, {}));
    pixlore::flush_report(*out);
  }
  {
    const auto out = report_into(outputs.json);
    pixlore::input_stream in = make_input();
    pixlore::json_options options;
    options.with_colors = true;
    pixlore::check_gif(in, *pixlore::make_json_line("f", *out, options));
    pixlore::flush_report(*out);
  }
  return outputs;
}

mode_outputs run_modes_on(const std::string& bytes) {
  return run_modes([&] {
    return pixlore::memory_input(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  });
}

// Each file cut at every length, in memory that ends at a guard page (or
// begins after one): the reader's whole-descriptor and whole-sub-block
// loads, and the LZW walk on the reader's spans, stay inside the file.
TEST(GuardPageReader, EveryCutOfAFileInMemory) {
  for (const std::string& file : reader_files()) {
    guarded_pages pages(file.size());
    for (std::size_t length = 0; length <= file.size(); ++length) {
      const std::string cut = file.substr(0, length);
      const mode_outputs want = run_modes_on(cut);
      for (const bool at_end : {true, false}) {
        const std::span<const std::uint8_t> placed = pages.place(cut, at_end);
        const mode_outputs got =
            run_modes([&] { return pixlore::memory_input(placed.data(), placed.size()); });
        ASSERT_TRUE(got == want) << "cut at " << length << " of " << file.size();
      }
    }
  }
}

// Each file read through a buffer of every size up to a few dozen bytes
// that ends at a guard page, so that every full read ends there.
TEST(GuardPageReader, EveryBufferSizeEndingAtAGuardPage) {
  guarded_pages pages(longest_span);
  for (const std::string& file : reader_files()) {
    const mode_outputs want = run_modes_on(file);
    for (std::size_t capacity = 1; capacity <= longest_span; ++capacity) {
      const std::span<std::uint8_t> buffer = pages.buffer_at_end(capacity);
      piecemeal source(file, capacity);
      const mode_outputs got = run_modes([&] {
        source.at = 0;
        return piecemeal_input(source, buffer);
      });
      ASSERT_TRUE(got == want) << "buffer of " << capacity << " bytes";
    }
  }
}

}  // namespace
