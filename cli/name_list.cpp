/*
 * Hands out the names of a run one per call, the operands first and then the list, whose bytes
 * wait in the buffer of name_list between calls and are refilled by read_more once next has caught
 * up with end.
 */
#include "cli/name_list.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pixlore {

namespace {

// Refills the buffer; false at the end of the list or after a failed read.
bool read_more(name_list& names) {
  for (;;) {
    const ssize_t got = ::read(names.list_fd, names.buffer, sizeof names.buffer);
    if (got > 0) {
      names.next = 0;
      names.end = static_cast<std::size_t>(got);
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) names.read_error = errno;
    names.list_ended = true;
    return false;
  }
}

}  // namespace

bool next_name(name_list& names, std::string& name) {
  if (names.next_operand < names.operand_count) {
    name = names.operands[names.next_operand++];
    return true;
  }
  if (names.list_fd < 0 || names.list_ended) return false;
  name.clear();
  for (;;) {
    if (names.next == names.end && !read_more(names)) {
      // An empty name here means that the list held nothing after its last NUL.
      return names.read_error == 0 && !name.empty();
    }
    const char* const from = names.buffer + names.next;
    const std::size_t available = names.end - names.next;
    const void* nul = std::memchr(from, '\0', available);
    if (nul == nullptr) {
      name.append(from, available);
      names.next = names.end;
      continue;
    }
    const auto length = static_cast<std::size_t>(static_cast<const char*>(nul) - from);
    name.append(from, length);
    // Steps past the NUL too: with "ab", a NUL and "c" from 0, length is 2 and next becomes 3.
    names.next += length + 1;
    return true;
  }
}

}  // namespace pixlore
