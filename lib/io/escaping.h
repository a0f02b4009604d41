// Text from outside (file names, bytes of the file) made safe to print:
// nothing in it can split a record or reach a terminal as a control.
#ifndef PIXLORE_ESCAPING_H
#define PIXLORE_ESCAPING_H

#include <cstddef>
#include <string>

namespace pixlore {

// Bytes from the file as printable ASCII: others as \xHH, so that a hostile
// file cannot send a terminal escape sequences. At most 16 bytes.
struct escaped_text {
  static constexpr std::size_t most = 16;  // bytes
  char text[4 * most + 1];
  escaped_text(const char* bytes, std::size_t size);
};

// A file name as given, but for the bytes that would split a record or
// reach a terminal as a control: those as \xHH.
std::string escaped_name(const char* name);

}  // namespace pixlore

#endif  // PIXLORE_ESCAPING_H
