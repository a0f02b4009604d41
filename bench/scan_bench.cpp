// The in-process scan of a file held in memory: no system calls, so what is
// measured is the scanner and the report formatting alone.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "gif_writer.h"
#include "scanner.h"

namespace {

constexpr std::uint64_t input_size = 32 * 1000 * 1000;

const std::string& input_of(bench::gif_kind kind) {
  static const std::string large = bench::whole_gif(bench::gif_kind::large_images, input_size);
  static const std::string small = bench::whole_gif(bench::gif_kind::small_frames, input_size);
  return kind == bench::gif_kind::large_images ? large : small;
}

// Takes the report and keeps only its length.
std::int64_t count_bytes(void* sink, const char*, std::size_t size) {
  *static_cast<std::uint64_t*>(sink) += size;
  return static_cast<std::int64_t>(size);
}

void scan(benchmark::State& state, bench::gif_kind kind, bool quiet) {
  const std::string& input = input_of(kind);
  const auto* data = reinterpret_cast<const std::uint8_t*>(input.data());
  auto out = std::make_unique<pixlore::report_output>();
  std::uint64_t report_size = 0;
  out->write_some = count_bytes;
  out->sink = &report_size;
  pixlore::quiet = quiet;
  for (auto _ : state) {
    report_size = 0;
    pixlore::input_stream in = pixlore::memory_input(data, input.size());
    const pixlore::exit_status status = pixlore::scan_gif(in, *out, pixlore::COLOR_NONE);
    pixlore::flush_report(*out);
    if (status != pixlore::exit_status::ok) state.SkipWithError("the scan flagged the input");
    benchmark::DoNotOptimize(report_size);
  }
  pixlore::quiet = false;
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
  state.counters["report_bytes"] = static_cast<double>(report_size);
}

void large_images_quiet(benchmark::State& state) { scan(state, bench::gif_kind::large_images, true); }
void large_images_report(benchmark::State& state) { scan(state, bench::gif_kind::large_images, false); }
void small_frames_quiet(benchmark::State& state) { scan(state, bench::gif_kind::small_frames, true); }
void small_frames_report(benchmark::State& state) { scan(state, bench::gif_kind::small_frames, false); }

BENCHMARK(large_images_quiet)->Unit(benchmark::kMillisecond);
BENCHMARK(large_images_report)->Unit(benchmark::kMillisecond);
BENCHMARK(small_frames_quiet)->Unit(benchmark::kMillisecond);
BENCHMARK(small_frames_report)->Unit(benchmark::kMillisecond);

}  // namespace
