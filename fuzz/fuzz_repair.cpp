// Fuzz target: the repair in-process on arbitrary bytes (the file, as the
// seeds are). Beyond "no crash": a copy that says it has no error checks
// with none, its own check is the one the repair told, and mending the copy
// changes no byte of it. Files with an image of more than 2^20 pixels are
// left out, so that each input stays fast.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lib/check/gif_check.h"
#include "lib/io/counted_input.h"
#include "repair/repair.h"

namespace {

using namespace pixlore;

constexpr std::uint64_t largest_image = std::uint64_t{1} << 20;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_repair: %s\n", what);
  std::abort();
}

struct largest_area final : check_sink {
  std::uint64_t pixels = 0;
  void image(const image_facts& i) override {
    pixels = std::max(pixels, std::uint64_t{i.width} * i.height);
  }
  void image_cut_before_data(const image_facts& i) override { image(i); }
  largest_area() { wants_pixels = true; }
};

struct file_in_memory {
  const std::string& bytes;
};

bool read_again(void* context, input_stream& in) {
  const std::string& bytes = static_cast<file_in_memory*>(context)->bytes;
  in = memory_input(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return true;
}

// The copy's bytes and what the repair told of it.
struct kept_copy final : repair_report {
  std::string bytes;
  bool checked = false;
  exit_status status = exit_status::ok;
  bool write(const std::uint8_t* data, std::size_t size) override {
    bytes.append(reinterpret_cast<const char*>(data), size);
    return true;
  }
  void copy_checked(exit_status s, const screen_facts&, const file_summary&) override {
    checked = true;
    status = s;
  }
};

repair_result mend(const std::string& bytes, kept_copy& copy) {
  file_in_memory file{bytes};
  input_stream in = memory_input(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return repair_gif({in, read_again, &file}, copy);
}

exit_status checked(const std::string& bytes) {
  input_stream in = memory_input(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  check_sink none;
  return check_gif(in, none);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    input_stream in = memory_input(data, size);
    largest_area largest;
    check_gif(in, largest);
    if (largest.pixels > largest_image) return 0;
  }
  kept_copy copy;
  const repair_result result = mend(bytes, copy);
  if (!result.copy_made) return 0;
  if (!copy.checked) fail("a copy made was not checked");
  if (checked(copy.bytes) != copy.status) fail("the copy checks otherwise than the repair told");
  if (result.status == exit_status::ok && copy.status != exit_status::ok)
    fail("status 0 for a copy with an error");
  kept_copy again;
  mend(copy.bytes, again);
  if (again.bytes != copy.bytes) fail("mending the copy changes it");
  return 0;
}
