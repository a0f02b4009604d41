#include "frames/part_file.h"

#include <fcntl.h>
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

part_file::~part_file() { drop_part_file(*this); }

bool create_part_file(part_file_names& names, const std::string& path, part_file& file,
                      int& error) {
  drop_part_file(file);
  file.path = path;
  file.write_error = 0;
  file.written = 0;
  for (int attempt = 0; attempt < name_attempts; ++attempt) {
    std::string temporary = names.prefix + std::to_string(names.made++) + ".part";
    file.fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (file.fd < 0 && errno == EEXIST) continue;
    if (file.fd < 0) break;
    file.temporary = std::move(temporary);
    file.stream = ::fopencookie(&file, "w", {nullptr, write_file, nullptr, close_file});
    if (file.stream != nullptr) return true;
    error = error_or_eio();
    drop_part_file(file);
    return false;
  }
  error = error_or_eio();
  return false;
}

std::uint64_t part_file_size(part_file& file) {
  std::fflush(file.stream);
  return file.written;
}

bool keep_part_file(part_file& file, int& error) {
  std::fclose(file.stream);
  file.stream = nullptr;
  errno = 0;
  if (file.write_error != 0 || ::rename(file.temporary.c_str(), file.path.c_str()) != 0) {
    error = file.write_error != 0 ? file.write_error : error_or_eio();
    drop_part_file(file);
    return false;
  }
  file.temporary.clear();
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
