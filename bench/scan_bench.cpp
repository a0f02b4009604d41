// The in-process scan of a file held in memory: no system calls, so what is
// measured is the scanner and the report formatting alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "cli/classic_report.h"
#include "gif_writer.h"

namespace {

constexpr std::uint64_t input_size = 32 * 1000 * 1000;

const std::string& input_of(bench::gif_kind kind) {
  static const std::string large = bench::whole_gif(bench::gif_kind::large_images, input_size);
  static const std::string small = bench::whole_gif(bench::gif_kind::small_frames, input_size);
  return kind == bench::gif_kind::large_images ? large : small;
}

// The in-memory file handed out in pieces of the program's buffer size, as
// read(2) would: the scan then finds its input in the cache, as it does when
// the program reads a file.
struct memory_file {
  const std::string& bytes;
  std::size_t offset = 0;
};

constexpr std::size_t input_buffer_size = 1 << 17;

std::int64_t read_memory(void* source, std::uint8_t* buffer, std::size_t capacity) {
  auto& file = *static_cast<memory_file*>(source);
  const std::size_t size = std::min(capacity, file.bytes.size() - file.offset);
  std::memcpy(buffer, file.bytes.data() + file.offset, size);
  file.offset += size;
  return static_cast<std::int64_t>(size);
}

// Takes the report and keeps only its length.
std::int64_t count_bytes(void* sink, const char*, std::size_t size) {
  *static_cast<std::uint64_t*>(sink) += size;
  return static_cast<std::int64_t>(size);
}

void scan(benchmark::State& state, bench::gif_kind kind, bool quiet) {
  const std::string& input = input_of(kind);
  static std::uint8_t buffer[input_buffer_size];
  auto out = std::make_unique<pixlore::report_output>();
  std::uint64_t report_size = 0;
  out->write_some = count_bytes;
  out->sink = &report_size;
  for (auto _ : state) {
    report_size = 0;
    memory_file file{input};
    pixlore::input_stream in;
    in.read_some = read_memory;
    in.source = &file;
    in.buffer = buffer;
    in.capacity = sizeof buffer;
    const pixlore::exit_status status =
        pixlore::classic_report(in, *out, {pixlore::COLOR_NONE, quiet});
    pixlore::flush_report(*out);
    if (status != pixlore::exit_status::ok) state.SkipWithError("the scan flagged the input");
    benchmark::DoNotOptimize(report_size);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
  state.counters["report_bytes"] = static_cast<double>(report_size);
}

void large_images_quiet(benchmark::State& state) {
  scan(state, bench::gif_kind::large_images, true);
}
void large_images_report(benchmark::State& state) {
  scan(state, bench::gif_kind::large_images, false);
}
void small_frames_quiet(benchmark::State& state) {
  scan(state, bench::gif_kind::small_frames, true);
}
void small_frames_report(benchmark::State& state) {
  scan(state, bench::gif_kind::small_frames, false);
}

BENCHMARK(large_images_quiet)->Unit(benchmark::kMillisecond);
BENCHMARK(large_images_report)->Unit(benchmark::kMillisecond);
BENCHMARK(small_frames_quiet)->Unit(benchmark::kMillisecond);
BENCHMARK(small_frames_report)->Unit(benchmark::kMillisecond);

}  // namespace
