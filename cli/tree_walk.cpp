/*
 * Walks a directory tree with an explicit stack, walk.pending, in place of recursion. A caller
 * seeds it through enter_directory and then calls next_in_tree until it returns false; that in
 * turn pops entries and uses enter_directory again for the directories it meets. Each listing is
 * read whole and closed at once, so a deep tree costs memory, not open descriptors.
 */
#include "cli/tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

namespace pixlore {

namespace {

bool named_as_gif(const std::string& path) {
  constexpr std::size_t suffix = 4;
  if (path.size() < suffix) return false;
  std::string end = path.substr(path.size() - suffix);
  for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return end == ".gif";
}

bool starts_as_gif(const std::string& path) {
  // O_NONBLOCK keeps the open from hanging if a FIFO now stands at this path, and O_NOFOLLOW makes
  // it fail on a symbolic link.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  char first[4] = {};
  ssize_t got = 0;
  do {
    got = ::read(fd, first, sizeof first);
  } while (got < 0 && errno == EINTR);
  ::close(fd);
  return got == sizeof first && std::memcmp(first, "GIF8", sizeof first) == 0;
}

}  // namespace

bool is_directory(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool enter_directory(tree_walk& walk, const std::string& path) {
  DIR* directory = ::opendir(path.c_str());
  if (directory == nullptr) return false;
  const std::string prefix = path.ends_with('/') ? path : path + '/';
  std::vector<tree_entry> entries;
  while (const dirent* entry = ::readdir(directory)) {
    // Following these two would bring the walk back to the same directory or its parent without
    // end.
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    entries.push_back({prefix + entry->d_name, entry->d_type});
  }
  ::closedir(directory);
  // Sorted in descending order because the walk pops from the back: b.gif is stored before a.gif,
  // so a.gif comes out first.
  std::sort(entries.begin(), entries.end(),
            [](const tree_entry& a, const tree_entry& b) { return a.path > b.path; });
  walk.pending.insert(walk.pending.end(), std::make_move_iterator(entries.begin()),
                      std::make_move_iterator(entries.end()));
  return true;
}

namespace {

// The entry's type, from the listing where it tells, else from lstat (a
// link is a link, not what it points at); DT_UNKNOWN when it is gone.
unsigned char entry_type(const tree_entry& entry) {
  if (entry.type != DT_UNKNOWN) return entry.type;
  struct stat status {};
  if (::lstat(entry.path.c_str(), &status) != 0) return DT_UNKNOWN;
  return static_cast<unsigned char>(IFTODT(status.st_mode));
}

}  // namespace

bool next_in_tree(tree_walk& walk, std::string& name) {
  while (!walk.pending.empty()) {
    tree_entry entry = std::move(walk.pending.back());
    walk.pending.pop_back();
    const unsigned char type = entry_type(entry);
    std::string path = std::move(entry.path);
    if (type == DT_DIR) {
      if (enter_directory(walk, path)) continue;
      // An unlistable directory is told, not lost.
      name = std::move(path);
      return true;
    }
    // Links, FIFOs and devices are dropped here, as are entries whose type stayed unknown.
    if (type != DT_REG) continue;
    // The name is tried first, so a file ending in .gif is not opened here.
    if (named_as_gif(path) || starts_as_gif(path)) {
      name = std::move(path);
      return true;
    }
  }
  return false;
}

}  // namespace pixlore
