// Writes the fuzz seed corpus into the directory named: whole files built by
// the test builders, each cut short once, and a few shapes that reach the
// scanner's less common branches.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "gif_bytes.h"

namespace {

using namespace std::string_literals;

std::vector<std::pair<std::string, std::string>> seeds() {
  const std::string plain_screen = gif::screen(10, 10, 0x07);
  std::vector<std::pair<std::string, std::string>> named = {
      {"small_example", gif::small_example()},
      {"animation", gif::joined(gif::animation_blocks())},
      {"stray_bytes", gif::joined(gif::stray_bytes_blocks())},
      {"gif87a_no_table",
       "GIF87a"s + gif::screen(3, 3, 0x00).substr(6) + gif::image(3, 3, 0, 2, {2}) + ";"},
      {"long_sub_blocks", plain_screen + gif::image(300, 200, 0x40, 8, {255, 255, 17}) + ";"},
      {"reserved_bits", gif::screen(1, 1, 0x88, 1, 49) + std::string(6, '\0') +
                            gif::image(1, 1, 0x38, 9, {1}) + ";"},
      {"extensions_only",
       plain_screen + gif::extension(1, {12, 3}) + gif::extension(254, {}) + ";"},
      {"not_a_gif", "PNG"},
  };
  // The same files ending inside their last block.
  for (const auto& [name, bytes] : std::vector(named.begin(), named.begin() + 3)) {
    named.emplace_back(name + "_cut", bytes.substr(0, bytes.size() - 3));
  }
  return named;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s directory\n", argc > 0 ? argv[0] : "pixlore_fuzz_seeds");
    return 1;
  }
  const std::filesystem::path directory = argv[1];
  std::filesystem::create_directories(directory);
  for (const auto& [name, bytes] : seeds()) {
    std::ofstream file(directory / (name + ".gif"), std::ios::binary | std::ios::trunc);
    file << bytes;
    if (!file) {
      std::fprintf(stderr, "cannot write %s\n", (directory / name).c_str());
      return 1;
    }
  }
  return 0;
}
