// Writes the seed corpus of the LZW fuzz target into the directory named:
// each seed is a minimum code size byte and data from the encoder (widths
// growing to 12, a table kept full, 9-bit codes only) or made by hand (the
// next entry's code, a bad code, data after the end code).

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "lzw_data.h"

namespace {

std::string seed(int min_code_size, const std::string& data) {
  return static_cast<char>(min_code_size) + data;
}

std::vector<std::pair<std::string, std::string>> seeds() {
  using bench::lzw_encode;
  using bench::random_pixels;
  bench::lzw_encoder kept_full = bench::start_encoder(8, {.clear_at = 0});
  encode_pixels(kept_full, random_pixels(1, 5000, 8));
  send_clear(kept_full);
  encode_pixels(kept_full, random_pixels(2, 100, 8));
  return {
      {"noise_256", seed(8, lzw_encode(random_pixels(3, 1500, 8), 8))},
      {"runs_of_2", seed(2, lzw_encode(random_pixels(4, 20000, 1, 8), 2))},
      {"runs_of_16", seed(4, lzw_encode(random_pixels(5, 3000, 4, 3), 4))},
      {"nine_bits", seed(8, lzw_encode(random_pixels(6, 600, 8), 8, {.clear_at = 512}))},
      {"kept_full", seed(8, finish_encoder(kept_full))},
      {"next_entry", seed(2, bench::packed_codes({{4, 3}, {1, 3}, {6, 3}, {7, 3}, {5, 4}}))},
      {"bad_code", seed(2, bench::packed_codes({{4, 3}, {1, 3}, {2, 3}, {0, 3}, {9, 4}, {5, 4}}))},
      {"after_end", seed(3, bench::packed_codes({{8, 4}, {1, 4}, {9, 4}}) + "tail")},
      // Codes of 1 and 2 bits first, as browsers read sizes 0 and 1.
      {"size_0", seed(0, bench::packed_codes({{0, 1}, {0, 2}, {3, 3}, {4, 3}, {2, 3}}))},
      {"size_1", seed(1, bench::packed_codes({{1, 2}, {0, 3}, {4, 3}, {5, 3}, {3, 3}}))},
  };
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s directory\n", argc > 0 ? argv[0] : "pixlore_fuzz_lzw_seeds");
    return 1;
  }
  const std::filesystem::path directory = argv[1];
  std::filesystem::create_directories(directory);
  for (const auto& [name, bytes] : seeds()) {
    std::ofstream file(directory / name, std::ios::binary | std::ios::trunc);
    file << bytes;
    if (!file) {
      std::fprintf(stderr, "cannot write %s\n", (directory / name).c_str());
      return 1;
    }
  }
  return 0;
}
