// Replays the fuzz target over saved inputs without libFuzzer: every file
// named, and every regular file in every directory named, save hidden ones
// (a directory with no inputs yet keeps a dotfile so that it exists).

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

bool replay_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return false;
  }
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  long replayed = 0;
  bool all_read = true;
  for (int i = 1; i < argc; ++i) {
    const fs::path named = argv[i];
    if (fs::is_directory(named)) {
      for (const fs::directory_entry& entry : fs::recursive_directory_iterator(named)) {
        if (!entry.is_regular_file() || entry.path().filename().string().starts_with('.')) continue;
        all_read = replay_file(entry.path()) && all_read;
        ++replayed;
      }
    } else {
      all_read = replay_file(named) && all_read;
      ++replayed;
    }
  }
  std::printf("replayed %ld inputs\n", replayed);
  return all_read ? 0 : 1;
}
