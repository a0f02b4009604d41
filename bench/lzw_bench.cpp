// The LZW walk alone, over images put through the real encoder and fed in
// 255-byte sub-blocks joined as the check mode joins them; reports codes per
// second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

#include "lib/walk/lzw_joiner.h"
#include "lib/walk/lzw_walk.h"
#include "lzw_data.h"

namespace {

struct encoded_input {
  std::string data;
  std::uint64_t codes;
  std::uint64_t pixels;
};

// About 16 MB of data: enough to leave the caches, like a large file.
encoded_input encode(int min_code_size, int colour_bits, std::size_t mean_run,
                     std::uint32_t clear_at, std::size_t pixel_count) {
  const std::vector<std::uint8_t> pixels =
      bench::random_pixels(42, pixel_count, colour_bits, mean_run);
  bench::lzw_encoder encoder = bench::start_encoder(min_code_size, {.clear_at = clear_at});
  encode_pixels(encoder, pixels);
  encoded_input input;
  input.data = finish_encoder(encoder);
  input.codes = encoder.codes_sent;
  input.pixels = pixel_count;
  return input;
}

// One walk of the image, its data in 255-byte sub-blocks joined as the
// check mode joins them. Not inlined, so that instructions can be counted
// in it alone.
[[gnu::noinline]] const pixlore::lzw_counts& walk_once(pixlore::lzw_walk& lzw,
                                                       pixlore::lzw_joiner& joiner,
                                                       const std::string& image,
                                                       int min_code_size) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(image.data());
  lzw_start(lzw, static_cast<std::uint8_t>(min_code_size));
  for (std::size_t at = 0; at < image.size(); at += 255) {
    // Each sub-block's data after its length byte.
    joiner.add(lzw, data + at, std::min<std::size_t>(255, image.size() - at),
               static_cast<std::int64_t>(at / 255 * 256 + 1));
  }
  joiner.feed(lzw);
  return lzw_result(lzw);
}

void walk(benchmark::State& state, const encoded_input& input, int min_code_size) {
  auto lzw = std::make_unique<pixlore::lzw_walk>();
  auto joiner = std::make_unique<pixlore::lzw_joiner>();
  for (auto _ : state) {
    const pixlore::lzw_counts& counts = walk_once(*lzw, *joiner, input.data, min_code_size);
    if (counts.pixels != input.pixels) state.SkipWithError("wrong pixel count");
    benchmark::DoNotOptimize(counts);
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["codes"] = benchmark::Counter(static_cast<double>(input.codes) * iterations,
                                               benchmark::Counter::kIsRate);
  state.counters["pixels"] = benchmark::Counter(static_cast<double>(input.pixels) * iterations,
                                                benchmark::Counter::kIsRate);
  // Per walk, for counts of instructions a code (bench/lzw_instructions.sh).
  state.counters["codes_per_walk"] = static_cast<double>(input.codes);
  state.SetBytesProcessed(static_cast<std::int64_t>(input.data.size()) * state.iterations());
}

// 256-colour noise: nearly every code is a literal or a pair, and most of
// them are 12 bits wide before the table fills and is cleared.
void noise_256_colours(benchmark::State& state) {
  static const encoded_input input = encode(8, 8, 1, 4096, 12'000'000);
  walk(state, input, 8);
}

// The same, cleared before the width grows: 9-bit codes only, as simple
// encoders write them.
void noise_256_colours_9_bits(benchmark::State& state) {
  static const encoded_input input = encode(8, 8, 1, 512, 12'000'000);
  walk(state, input, 8);
}

// Two colours in runs (mean 8): long strings at up to 12 bits.
void runs_of_2_colours(benchmark::State& state) {
  static const encoded_input input = encode(2, 1, 8, 4096, 100'000'000);
  walk(state, input, 2);
}

// Sixteen colours in short runs (mean 3), between the two.
void runs_of_16_colours(benchmark::State& state) {
  static const encoded_input input = encode(4, 4, 3, 4096, 40'000'000);
  walk(state, input, 4);
}

}  // namespace

BENCHMARK(noise_256_colours)->Unit(benchmark::kMillisecond);
BENCHMARK(noise_256_colours_9_bits)->Unit(benchmark::kMillisecond);
BENCHMARK(runs_of_2_colours)->Unit(benchmark::kMillisecond);
BENCHMARK(runs_of_16_colours)->Unit(benchmark::kMillisecond);
