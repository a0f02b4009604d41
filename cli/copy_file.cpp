#include "cli/copy_file.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace pixlore {

namespace {

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool failed(new_file& file) {
  if (file.error == 0) file.error = errno != 0 ? errno : EIO;
  return false;
}

// Renames without replacing: where the file system cannot say so in one
// step, a hard link that fails on an existing name, and the old name gone.
bool rename_new(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

// The rename lasts once the directory that holds it is on disk.
void flush_directory(const std::string& path) {
  const int fd = ::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool create_beside(new_file& file, const std::string& path, unsigned mode) {
  file.path = path;
  const std::size_t slash = path.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  // A dot first: listings and globs pass over it while it is being written.
  file.temporary = path.substr(0, base) + "." + path.substr(base) + ".XXXXXX";
  file.fd = ::mkostemp(file.temporary.data(), O_CLOEXEC);
  if (file.fd < 0) return failed(file);
  if (::fchmod(file.fd, mode & 07777) != 0) {
    failed(file);
    discard(file);
    return false;
  }
  return true;
}

bool write_all(new_file& file, const std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(file.fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return failed(file);
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool put_in_place(new_file& file, bool replace) {
  bool placed = ::fsync(file.fd) == 0 || failed(file);
  const int fd = file.fd;
  file.fd = -1;
  if (::close(fd) != 0 && placed) placed = failed(file);
  if (placed) {
    placed = replace ? ::rename(file.temporary.c_str(), file.path.c_str()) == 0
                     : rename_new(file.temporary, file.path);
    if (!placed) failed(file);
  }
  if (!placed) {
    discard(file);
    return false;
  }
  flush_directory(file.path);
  return true;
}

void discard(new_file& file) {
  if (file.fd >= 0) ::close(file.fd);
  file.fd = -1;
  ::unlink(file.temporary.c_str());
}

bool path_taken(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

bool names_open_file(const std::string& path, int fd) {
  struct stat named {};
  struct stat open {};
  return ::stat(path.c_str(), &named) == 0 && ::fstat(fd, &open) == 0 &&
         named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

}  // namespace pixlore
