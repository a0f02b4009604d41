// Files that appear whole or not at all: each is written under a temporary
// name of its own in the directory it goes to, created afresh (O_EXCL,
// O_NOFOLLOW: never through a symbolic link someone placed there, nor into
// a file that is already there), and renamed over its final name once
// written and closed. Unless told not to, the rename replaces what has
// that name, a symbolic link too, and follows none. A file not kept is
// removed. Frames mode's pictures and page take the defaults; fix mode's
// copy keeps its original's permission bits, goes to disk, and replaces
// only with --force.
#ifndef PIXLORE_PART_FILE_H
#define PIXLORE_PART_FILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace pixlore {

// The temporary names of one run in one directory: DIR/.pixlor-PID-N.part.
struct part_file_names {
  std::string prefix;
  std::uint64_t made = 0;
};

void start_part_file_names(part_file_names& names, const std::string& directory);

// The temporary names beside `path` alone: DIR/.NAME-PID-N.part, which
// runs on other threads, each writing a name of its own, do not contend for.
void start_part_file_names_beside(part_file_names& names, const std::string& path);

struct part_file_options {
  std::optional<unsigned> mode;  // permission bits as they are; unset: 0666 less the umask
  bool sync = false;             // fsync: the file before its rename, its directory after
  bool replace = true;           // the final name replaced when taken, else EEXIST
};

// A file being written: removed, if not kept, when it goes (a failure, an
// exception, the end of the run).
struct part_file {
  std::string path;             // its final name
  std::string temporary;        // where it is written until then; empty when none
  std::FILE* stream = nullptr;  // writes to `fd`, each failure kept
  int fd = -1;
  int write_error = 0;  // errno of the first write or close that failed, 0 while none
  std::uint64_t written = 0;
  part_file_options options;

  part_file() = default;
  ~part_file();
  part_file(const part_file&) = delete;
  part_file& operator=(const part_file&) = delete;
};

// Creates the file that is to be `path`; false with an errno `error`.
bool create_part_file(part_file_names& names, const std::string& path, part_file& file, int& error,
                      const part_file_options& options = {});

// Writes all of `bytes` now, after what the stream holds; false when a
// write failed, its errno then in file.write_error.
bool write_part_file(part_file& file, const std::uint8_t* bytes, std::size_t size);

// The bytes written to the file so far, all flushed (a failed write is
// told by keep_part_file).
std::uint64_t part_file_size(part_file& file);

// Closes the file and renames it to its final name; false with `error`
// when a write, the flush to disk, the close or the rename failed, the file
// then removed.
bool keep_part_file(part_file& file, int& error);

// Closes the file, if open, and removes it.
void drop_part_file(part_file& file);

}  // namespace pixlore

#endif  // PIXLORE_PART_FILE_H
