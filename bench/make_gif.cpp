// pixlore_make_gif: writes one benchmark input.
//   pixlore_make_gif large|small|compressed SIZE FILE
//   pixlore_make_gif tree SIZE COUNT DIR
// SIZE is in bytes, with an optional decimal suffix k, M or G; the file ends
// at the first block boundary past SIZE - 1, so it is SIZE bytes or a little
// more. A tree is COUNT files of small frames of SIZE bytes each, a
// thousand to a directory under DIR.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gif_writer.h"

namespace {

// Blocks are gathered up to this much before each write.
constexpr std::size_t write_chunk = 1 << 20;

bool parse_size(const char* text, std::uint64_t& size) {
  char* rest = nullptr;
  errno = 0;
  const unsigned long long number = std::strtoull(text, &rest, 10);
  if (errno != 0 || rest == text) return false;
  std::uint64_t scale = 1;
  if (std::strcmp(rest, "k") == 0)
    scale = 1000;
  else if (std::strcmp(rest, "M") == 0)
    scale = 1000 * 1000;
  else if (std::strcmp(rest, "G") == 0)
    scale = 1000 * 1000 * 1000;
  else if (*rest != '\0')
    return false;
  size = number * scale;
  return size > 0;
}

const bench::gif_kind* kind_named(const char* name) {
  static constexpr struct {
    const char* name;
    bench::gif_kind kind;
  } kinds[] = {{"large", bench::gif_kind::large_images},
               {"small", bench::gif_kind::small_frames},
               {"compressed", bench::gif_kind::compressed_images}};
  for (const auto& known : kinds) {
    if (std::strcmp(name, known.name) == 0) return &known.kind;
  }
  return nullptr;
}

bool write_out(std::FILE* file, std::string& bytes) {
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  bytes.clear();
  return written;
}

// Files in each directory of a tree.
constexpr std::uint64_t tree_fanout = 1000;

int write_tree(const char* size_text, const char* count_text, const std::string& root) {
  std::uint64_t size = 0;
  std::uint64_t count = 0;
  if (!parse_size(size_text, size) || !parse_size(count_text, count)) {
    std::fputs("usage: pixlore_make_gif tree SIZE[k|M|G] COUNT[k|M] DIR\n", stderr);
    return 2;
  }
  const std::string bytes = bench::whole_gif(bench::gif_kind::small_frames, size);
  ::mkdir(root.c_str(), 0777);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::string dir = root + "/" + std::to_string(i / tree_fanout);
    if (i % tree_fanout == 0) ::mkdir(dir.c_str(), 0777);
    const std::string path = dir + "/" + std::to_string(i) + ".gif";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const bool ok =
        file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file == nullptr || std::fclose(file) != 0 || !ok) {
      std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), std::strerror(errno));
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc == 5 && std::strcmp(argv[1], "tree") == 0) return write_tree(argv[2], argv[3], argv[4]);
  std::uint64_t size = 0;
  const bench::gif_kind* kind = argc == 4 ? kind_named(argv[1]) : nullptr;
  if (kind == nullptr || !parse_size(argv[2], size)) {
    std::fputs(
        "usage: pixlore_make_gif large|small|compressed SIZE[k|M|G] FILE\n"
        "       pixlore_make_gif tree SIZE[k|M|G] COUNT[k|M] DIR\n",
        stderr);
    return 2;
  }
  std::FILE* file = std::fopen(argv[3], "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "cannot create %s: %s\n", argv[3], std::strerror(errno));
    return 1;
  }

  bench::gif_writer writer = bench::start_gif(*kind);
  std::string pending;
  bench::append_header(writer, pending);
  std::uint64_t total = 0;
  bool ok = true;
  while (ok && total + pending.size() + 1 < size) {
    bench::append_next_block(writer, pending);
    if (pending.size() >= write_chunk) {
      total += pending.size();
      ok = write_out(file, pending);
    }
  }
  bench::append_trailer(pending);
  ok = ok && write_out(file, pending);
  ok = std::fclose(file) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "cannot write %s: %s\n", argv[3], std::strerror(errno));
    return 1;
  }
  return 0;
}
