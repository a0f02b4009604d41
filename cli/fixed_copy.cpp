/*
 * Mends one file into a copy that is built in a part file and kept under its own name only once
 * the repair has gone through. fix_file first refuses a copy name that is the input or is taken,
 * then opens the part file and runs repair_gif with two receivers: fix_lines writes the copy's
 * bytes and the lines about it, and refusal_lines holds what the input's own check says in case
 * there is no copy. After that the part file is either dropped or kept.
 */
#include "cli/fixed_copy.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "cli/check_report.h"
#include "cli/descriptors.h"
#include "cli/file_loop.h"
#include "frames/part_file.h"
#include "lib/io/escaping.h"
#include "repair/repair.h"

namespace pixlore {

namespace {

// The lines of fix mode: the changes under the file's name, then the
// copy's summary line under the copy's.
struct fix_lines final : repair_report {
  // Check mode's defaults, which the lines keep a reference to.
  const check_line_options line_options{};
  std::string name;
  const std::string& copy_name;
  report_output& out;
  part_file& copy;

  fix_lines(const char* file_name, const std::string& copy_path, report_output& output,
            part_file& file)
      : name(escaped_name(file_name)), copy_name(copy_path), out(output), copy(file) {}

  void change(const repair_change& c) override {
    print(out, "%s:%lld: %s: %s [%s]\n", name.c_str(), static_cast<long long>(c.offset),
          c.fixed ? "fixed" : "not fixed", c.what, finding_name(c.id));
  }

  bool write(const std::uint8_t* bytes, std::size_t size) override {
    return write_part_file(copy, bytes, size);
  }

  // Passes on no finding, so the copy gets its summary without a line per finding.
  void copy_checked(exit_status status, const screen_facts& screen,
                    const file_summary& summary) override {
    const std::unique_ptr<check_sink> lines =
        make_check_lines(copy_name.c_str(), out, line_options);
    lines->screen(screen);
    lines->finished(status, summary);
  }
};

// The file's own check, told only when it gets no copy: why it is not a
// GIF, or why it could not be read, and its summary line.
struct refusal_lines final : check_sink {
  // Stands before lines because members are built in this order, and the constructor hands a
  // reference to it to make_check_lines.
  const check_line_options line_options{};
  std::unique_ptr<check_sink> lines;
  screen_facts screen_info;
  std::vector<finding> reasons;

  refusal_lines(const char* name, report_output& out)
      : lines(make_check_lines(name, out, line_options)) {}

  // Held back, since only finished learns whether anything is to be told.
  void screen(const screen_facts& s) override { screen_info = s; }

  void found(const finding& f) override {
    if (f.id == finding_id::not_gif || f.id == finding_id::read_error) reasons.push_back(f);
  }

  void finished(exit_status status, const file_summary& summary) override {
    // With any other status the reasons gathered so far are left untold.
    if (status != exit_status::rejected && status != exit_status::io_error) return;
    lines->screen(screen_info);
    for (const finding& f : reasons) lines->found(f);
    lines->finished(status, summary);
  }
};

// Whether `path` names anything (a file, a link, a directory).
bool path_taken(const std::string& path) {
  // lstat looks at a link itself, so a symbolic link that points nowhere still takes the name.
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// Whether `path` names the file open as `fd`.
bool names_open_file(const std::string& path, int fd) {
  // stat follows symbolic links, so a link to the input counts as the input; so does a hard link,
  // which shares its device and inode.
  struct stat named {};
  struct stat open {};
  return ::stat(path.c_str(), &named) == 0 && ::fstat(fd, &open) == 0 &&
         named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

bool rewind_file(void*, input_stream& in) { return rewind_descriptor_input(in); }

exit_status refuse_copy(const std::string& copy_name, const char* why, exit_status status,
                        report_output& out) {
  // Lines still held in out go first, so that the message doesn't overtake them.
  flush_before_stderr(out);
  std::fprintf(stderr, "Can't write %s: %s\n", copy_name.c_str(), why);
  return status;
}

}  // namespace

exit_status fix_file(const char* name, const std::string& copy_name, bool force, input_stream& in,
                     report_output& out) {
  const int fd = input_descriptor(in);
  // Tested before force is looked at, so --force doesn't let a copy replace its own input.
  if (names_open_file(copy_name, fd)) {
    return refuse_copy(copy_name, "it is the file being mended", exit_status::rejected, out);
  }
  if (!force && path_taken(copy_name)) {
    return refuse_copy(copy_name, "it exists (--force replaces it)", exit_status::rejected, out);
  }
  struct stat status {};
  // Only the permission bits pass to the copy: a mode of 0100755 gives 0755.
  const unsigned mode = ::fstat(fd, &status) == 0 ? status.st_mode & 0777 : 0644;
  part_file_names names;
  start_part_file_names_beside(names, copy_name);
  part_file copy;
  int error = 0;
  if (!create_part_file(names, copy_name, copy, error, {mode, true, force})) {
    return refuse_copy(copy_name, std::strerror(error), exit_status::io_error, out);
  }
  fix_lines lines(name, copy_name, out, copy);
  refusal_lines refusal(name, out);
  const repair_result result = repair_gif({in, rewind_file, nullptr}, lines, &refusal);
  if (!result.copy_made || result.write_failed || result.read_error != 0) {
    drop_part_file(copy);
    // A failed write is told ahead of a failed read, and its status is io_error whatever
    // result.status holds.
    if (result.write_failed)
      return refuse_copy(copy_name, std::strerror(copy.write_error), exit_status::io_error, out);
    if (result.read_error != 0) {
      flush_before_stderr(out);
      std::fprintf(stderr, "Error reading file %s: %s\n", name, std::strerror(result.read_error));
    }
    return result.status;
  }
  if (!keep_part_file(copy, error)) {
    // The name can be taken while the repair runs, after path_taken found it free, so EEXIST gets
    // the same message and status as that earlier refusal.
    const bool taken = error == EEXIST;
    return refuse_copy(copy_name, taken ? "it exists (--force replaces it)" : std::strerror(error),
                       taken ? exit_status::rejected : exit_status::io_error, out);
  }
  return result.status;
}

}  // namespace pixlore
