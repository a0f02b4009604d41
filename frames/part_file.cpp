#include "frames/part_file.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace pixlore {

namespace {

// Names taken by others (a file left by a run that was killed, one placed
// there) are passed over, up to this many.
constexpr int name_attempts = 100;

int error_or_eio() { return errno != 0 ? errno : EIO; }

void keep_error(part_file& file, int error) {
  if (file.write_error == 0) file.write_error = error;
}

// The stream's writes, which keep why one failed: stdio tells only that
// one did, and errno is gone by the time the file is flushed or closed.
ssize_t write_file(void* cookie, const char* data, std::size_t size) {
  part_file& file = *static_cast<part_file*>(cookie);
  for (std::size_t done = 0; done < size;) {
    const ssize_t step = ::write(file.fd, data + done, size - done);
    if (step < 0 && errno == EINTR) continue;
    if (step <= 0) {
      keep_error(file, step < 0 ? errno : EIO);
      return -1;
    }
    done += static_cast<std::size_t>(step);
  }
  file.written += size;
  return static_cast<ssize_t>(size);
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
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

int close_file(void* cookie) {
  part_file& file = *static_cast<part_file*>(cookie);
  const int closed = ::close(file.fd);
  if (closed != 0) keep_error(file, errno);
  file.fd = -1;
  return closed;
}

}  // namespace

void start_part_file_names(part_file_names& names, const std::string& directory) {
  names.prefix = directory + "/.pixlor-" + std::to_string(::getpid()) + "-";
  names.made = 0;
}

void start_part_file_names_beside(part_file_names& names, const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  names.prefix =
      path.substr(0, base) + "." + path.substr(base) + "-" + std::to_string(::getpid()) + "-";
  names.made = 0;
}

part_file::~part_file() { drop_part_file(*this); }

bool create_part_file(part_file_names& names, const std::string& path, part_file& file, int& error,
                      const part_file_options& options) {
  drop_part_file(file);
  file.path = path;
  file.options = options;
  file.write_error = 0;
  file.written = 0;
  for (int attempt = 0; attempt < name_attempts; ++attempt) {
    std::string temporary = names.prefix + std::to_string(names.made++) + ".part";
    file.fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     options.mode.has_value() ? 0600 : 0666);
    if (file.fd < 0 && errno == EEXIST) continue;
    if (file.fd < 0) break;
    file.temporary = std::move(temporary);
    // fchmod, as the umask has no say in bits given.
    if (options.mode.has_value() && ::fchmod(file.fd, *options.mode & 07777) != 0) break;
    file.stream = ::fopencookie(&file, "w", {nullptr, write_file, nullptr, close_file});
    if (file.stream != nullptr) return true;
    error = error_or_eio();
    drop_part_file(file);
    return false;
  }
  error = error_or_eio();
  drop_part_file(file);
  return false;
}

bool write_part_file(part_file& file, const std::uint8_t* bytes, std::size_t size) {
  return std::fflush(file.stream) == 0 &&
         write_file(&file, reinterpret_cast<const char*>(bytes), size) >= 0;
}

std::uint64_t part_file_size(part_file& file) {
  std::fflush(file.stream);
  return file.written;
}

bool keep_part_file(part_file& file, int& error) {
  if (file.options.sync && std::fflush(file.stream) == 0 && ::fsync(file.fd) != 0)
    keep_error(file, errno);
  std::fclose(file.stream);
  file.stream = nullptr;
  errno = 0;
  if (file.write_error != 0 ||
      !(file.options.replace ? ::rename(file.temporary.c_str(), file.path.c_str()) == 0
                             : rename_new(file.temporary, file.path))) {
    error = file.write_error != 0 ? file.write_error : error_or_eio();
    drop_part_file(file);
    return false;
  }
  file.temporary.clear();
  if (file.options.sync) flush_directory(file.path);
  return true;
}

void drop_part_file(part_file& file) {
  if (file.stream != nullptr) std::fclose(file.stream);
  file.stream = nullptr;
  if (file.fd >= 0) ::close(file.fd);
  file.fd = -1;
  if (!file.temporary.empty()) ::unlink(file.temporary.c_str());
  file.temporary.clear();
}

}  // namespace pixlore
