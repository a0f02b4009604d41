// The floor of checking many files: N threads that open, read whole and
// close each file of a list, and nothing else. bench/floor.sh times pixlor
// against it. With "drop", each file's pages are dropped from the page
// cache instead (posix_fadvise DONTNEED), for cold rounds that touch no
// other file's.
//
//   pixlore_read_floor THREADS LIST
//   pixlore_read_floor drop LIST
//
// LIST holds the file names, each ended by a NUL, as --files0-from takes
// them.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> names_of(const char* list) {
  std::ifstream in(list, std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> names;
  std::size_t start = 0;
  for (std::size_t end = all.find('\0'); end != std::string::npos; end = all.find('\0', start)) {
    names.emplace_back(all, start, end - start);
    start = end + 1;
  }
  return names;
}

// Reads the file whole, in reads as large as pixlor's; false when it
// cannot be opened or read.
bool read_whole(const std::string& name, std::vector<char>& buffer) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t got = 0;
  do {
    got = ::read(fd, buffer.data(), buffer.size());
  } while (got > 0 || (got < 0 && errno == EINTR));
  ::close(fd);
  return got == 0;
}

bool drop_pages(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const int failed = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
  return failed == 0;
}

int read_all(const std::vector<std::string>& names, unsigned threads) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      std::vector<char> buffer(1 << 16);
      for (std::size_t i = next++; i < names.size(); i = next++) {
        if (!read_whole(names[i], buffer)) failed = true;
      }
    });
  }
  for (std::thread& thread : pool) thread.join();
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pixlore_read_floor THREADS|drop LIST\n");
    return 2;
  }
  const std::vector<std::string> names = names_of(argv[2]);
  if (std::strcmp(argv[1], "drop") == 0) {
    int status = 0;
    for (const std::string& name : names) {
      if (!drop_pages(name)) status = 1;
    }
    return status;
  }
  const int threads = std::atoi(argv[1]);
  if (threads < 1) {
    std::fprintf(stderr, "pixlore_read_floor: THREADS must be at least 1\n");
    return 2;
  }
  return read_all(names, static_cast<unsigned>(threads));
}
