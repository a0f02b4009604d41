// A new file written whole or not at all: under a temporary name beside
// its own, flushed to disk, then renamed to it.
#ifndef PIXLORE_COPY_FILE_H
#define PIXLORE_COPY_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace pixlore {

struct new_file {
  std::string path;       // the name it takes once whole
  std::string temporary;  // the name it is written under, in the same directory
  int fd = -1;
  int error = 0;  // errno of the first failure, 0 while none
};

// Creates the temporary file beside `path`, with the permission bits
// `mode`; false with file.error set.
bool create_beside(new_file& file, const std::string& path, unsigned mode);

// Writes all of `bytes`; false with file.error set.
bool write_all(new_file& file, const std::uint8_t* bytes, std::size_t size);

// Flushes the file to disk and renames it to its path, which it replaces
// only when `replace` is set (else EEXIST). False with file.error set, and
// the temporary file removed.
bool put_in_place(new_file& file, bool replace);

// Closes and removes the temporary file.
void discard(new_file& file);

// Whether `path` names anything (a file, a link, a directory).
bool path_taken(const std::string& path);

// Whether `path` names the file open as `fd`.
bool names_open_file(const std::string& path, int fd);

}  // namespace pixlore

#endif  // PIXLORE_COPY_FILE_H
