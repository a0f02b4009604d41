// The files of a run, in order: the operands, then the names of a list of
// NUL-separated names (as `find -print0` writes them), read as they are
// needed, so that a list of any length takes no more memory than one name.
#ifndef PIXLORE_NAME_LIST_H
#define PIXLORE_NAME_LIST_H

#include <cstddef>
#include <string>

namespace pixlore {

struct name_list {
  char* const* operands = nullptr;
  int operand_count = 0;
  int next_operand = 0;
  int list_fd = -1;  // the open list, or -1 when there is none
  bool list_ended = false;
  int read_error = 0;  // errno of a failed read of the list, 0 while none has
  std::size_t next = 0;
  std::size_t end = 0;
  char buffer[1 << 16];
};

// Puts the next name in `name`; false once there is none. A last name with
// no NUL after it counts; a read that fails ends the list, with read_error
// set and the name it cut off dropped.
bool next_name(name_list& names, std::string& name);

}  // namespace pixlore

#endif  // PIXLORE_NAME_LIST_H
